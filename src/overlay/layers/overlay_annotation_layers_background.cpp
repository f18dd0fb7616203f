// The layers the frame's background pass draws inside the selection before anything else:
// the editing scene's tiles when the frame has them, else the redaction layer over the
// desktop. Outside the selection the veiled desktop stays as the plain background pass drew
// it (only the selection becomes the finished image), except under the parts of redactions
// that reach beyond the selection: those are redacted there too, and veiled.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/final_image_rendering.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "overlay/layers/redaction_preview.h"

namespace tarnix {

using platform::Rect;

// Clips to the selection: a plain rectangle clip, and the rounded outline only where the
// frame reaches a rounded corner (a path clip costs a scan of its whole height).
void OverlayAnnotationLayers::clipToSelectionForFrame(platform::GraphicsContext& g) {
    const Rect sel = source_.lockedSelectionRect()->standardized();
    g.clipToRect(sel);
    const double r = std::ceil(effectiveCornerRadius(sel, source_.selectionCornerRadius()));
    if (r <= 0) return;
    const Rect dirty = source_.drawingDirtyRect().value_or(source_.bounds());
    const Rect corners[] = {Rect(sel.minX(), sel.minY(), r, r), Rect(sel.maxX() - r, sel.minY(), r, r),
                            Rect(sel.minX(), sel.maxY() - r, r, r),
                            Rect(sel.maxX() - r, sel.maxY() - r, r, r)};
    for (const Rect& corner : corners) {
        if (corner.intersects(dirty)) {
            g.clipToPath(source_.selectionPath(sel));
            return;
        }
    }
}

void OverlayAnnotationLayers::drawRedactionLayerInBackground(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
    const bool anyRedaction =
        std::any_of(source_.annotations().begin(), source_.annotations().end(),
                    [&](const CaptureAnnotation& a) {
                        return isRedaction(a.kind) && !source_.suppressedAnnotationIDs().contains(a.id);
                    }) ||
        (draft && isRedaction(draft->kind));
    if (!anyRedaction) return;
    g.saveGState();
    clipToSelectionForFrame(g);
    drawAnnotationLayers(g);
    g.restoreGState();
    drawRedactionsOutsideSelection(g);
}

void OverlayAnnotationLayers::drawEditingSceneTiles(platform::GraphicsContext& g) {
    copyEditingSceneTiles(g);
    drawRedactionsOutsideSelection(g);
}

// Each redaction's part outside the selection, computed over the desktop for the frame's dirty
// part only, then veiled as the rest of the outside is. A part that cannot be computed is
// covered opaquely, so no clear pixel shows under a redaction beside the selection either.
void OverlayAnnotationLayers::drawRedactionsOutsideSelection(platform::GraphicsContext& g) {
    if (!source_.lockedSelectionRect() || source_.configuration().isTeachingPen) return;
    const Rect S = source_.lockedSelectionRect()->standardized(), b = source_.bounds();
    const Rect dirty = source_.drawingDirtyRect().value_or(b).intersection(b);
    if (dirty.isNull() || dirty.isEmpty()) return;
    std::vector<std::pair<CaptureAnnotation, platform::Path>> reaching;
    auto consider = [&](const CaptureAnnotation& a) {
        if (!isRedaction(a.kind) || !a.mosaicRedaction) return;
        // Most lie well inside: their bounds, cheaper than their outline, tell.
        if (S.contains(CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(a)).standardized()))
            return;
        std::optional<platform::Path> outline = outlinePath(a);
        if (!outline) return;
        const Rect box = outline->boundingBox().standardized();
        if (S.contains(box) || !box.intersects(dirty)) return;
        reaching.emplace_back(a, std::move(*outline));
    };
    for (const CaptureAnnotation& a : source_.annotations())
        if (!source_.suppressedAnnotationIDs().contains(a.id)) consider(a);
    if (const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
        draft && isAnnotationLargeEnough(*draft))
        consider(*draft);
    if (reaching.empty()) return;

    const std::optional<platform::Image> background = redactionBackground();
    const double H = b.height();
    g.saveGState();
    g.clipToRect(dirty);
    g.clipToPath(outsideSelectionClipPath(S), platform::FillRule::evenOdd);
    platform::Path veil;
    for (const auto& [a, outline] : reaching) {
        const Rect area =
            outline.boundingBox().standardized().insetBy(-1, -1).intersection(dirty).integral().intersection(
                b);
        if (area.isNull() || area.isEmpty()) continue;
        std::optional<platform::Image> pixels;
        if (background) {
            auto rendered = CaptureAnnotationRenderer::renderRegion(
                *background, {viewSpaceAnnotation(a).flippedVertically(H)}, {},
                Rect(area.minX(), H - area.maxY(), area.width(), area.height()),
                {.throwing = true, .failingStage = std::nullopt});
            if (rendered && !rendered->isNull()) pixels = std::move(*rendered);
        }
        g.saveGState();
        g.clipToPath(outline);
        g.setBlendMode(platform::BlendMode::copy);
        g.setAlpha(1);
        if (pixels) {
            g.setInterpolation(false);
            g.drawImage(*pixels, area);
        } else {
            g.setFillColor(coverColor(std::nullopt));
            g.fillPath(outline);
        }
        g.restoreGState();
        veil.addPath(outline);
    }
    if (source_.configuration().outsideSelectionDimAlpha > 0) {
        g.setFillColor(platform::Color::black().withAlpha(source_.configuration().outsideSelectionDimAlpha));
        g.fillPath(veil, platform::FillRule::nonZero);
    }
    g.restoreGState();
}

}  // namespace tarnix
