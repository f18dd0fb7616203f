// The redaction routes of the annotation pass. A redaction hides everything below it in the
// list, annotations included, so it is drawn from a composite of what lies below; the pass
// tries these routes in order and takes the first that draws. A redaction whose composite or
// preview cannot be made is covered opaquely, never left out.

#include <cmath>
#include <cstdio>

#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::GraphicsContext;
using platform::Image;
using platform::Rect;

namespace {

// Each edge may differ by up to 0.001 inclusive, so rounding left over from repeated moves does
// not count as a change; widths of 10 and 10.0005 are equal here, 10 and 10.002 are not.
bool nearlyEqual(const Rect& a, const Rect& b) {
    return std::fabs(a.origin.x - b.origin.x) <= 0.001 && std::fabs(a.origin.y - b.origin.y) <= 0.001 &&
           std::fabs(a.size.width - b.size.width) <= 0.001 &&
           std::fabs(a.size.height - b.size.height) <= 0.001;
}

bool pointsNearlyEqual(const std::vector<platform::Point>& a, const std::vector<platform::Point>& b) {
    // Comparing sizes first makes a stroke that gained or lost points count as different, and
    // keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].x - b[i].x) > 0.001 || std::fabs(a[i].y - b[i].y) > 0.001) return false;
    return true;
}

void drawImageCopying(GraphicsContext& g, const Image& image, const Rect& rect) {
    // The saved state keeps copy mode, full alpha and nearest sampling from leaking into later
    // drawing. Copy mode replaces the pixels under rect, transparent ones included, instead of
    // blending with what an earlier step left there.
    g.saveGState();
    g.setBlendMode(platform::BlendMode::copy);
    g.setAlpha(1);
    g.setInterpolation(false);
    g.drawImage(image, rect);
    g.restoreGState();
}

}  // namespace

// Compares the annotation with its state in the list kept from the start of the gesture, looking
// just at what the current gesture can alter. An index past the end or any other mode gives false;
// in the three gestures, an annotation without a start state counts as changed.
bool OverlayAnnotationLayers::mosaicGeometryChanged(size_t index) const {
    if (index >= source_.annotations().size()) return false;
    const CaptureAnnotation& now = source_.annotations()[index];
    const CaptureAnnotation* start = nullptr;
    // Matched by id and not by index, so the comparison does not rely on both lists having the
    // same order.
    for (const CaptureAnnotation& a : mosaicGeometryEditingStartAnnotations_)
        if (a.id == now.id) start = &a;
    switch (source_.interactionMode()) {
        case InteractionMode::rotatingMosaicRectangle:
            return !start || std::fabs(now.rotationAngle - start->rotationAngle) > 0.001;
        case InteractionMode::resizingShape:
            return !start || !nearlyEqual(now.rect, start->rect);
        case InteractionMode::movingShape:
            if (!start || !nearlyEqual(now.rect, start->rect)) return true;
            // A mosaic that began without a stroke is described by its rect alone, already found
            // equal above. With a stroke, the points must match too, and a stroke that has since
            // gone counts as a change.
            if (!start->mosaicStroke) return false;
            return !now.mosaicStroke ||
                   !pointsNearlyEqual(now.mosaicStroke->points, start->mosaicStroke->points);
        default:
            return false;
    }
}

// Returns false without having drawn anything when the index is out of range, the annotation is no
// redaction or no preview can be made; the caller then has to cover the redaction itself.
bool OverlayAnnotationLayers::drawSelectedLocalPreview(GraphicsContext& g, size_t index, const Image& base,
                                                       const std::string& baseKey) {
    const double start = wallClockSeconds();
    if (index < source_.annotations().size() && isRedaction(source_.annotations()[index])) {
        if (auto preview = localRedactionPreview(source_.annotations()[index], base, baseKey)) {
            drawRedactionThroughOutline(g, source_.annotations()[index], preview);
            logRedactionEvent("draw-selected-local-preview",
                              "selectedIndex=" + std::to_string(index) +
                                  " drawRect=" + platform::rectLogText(preview->second),
                              start, true);
            return true;
        }
    }
    logRedactionEvent("draw-selected-local-preview-miss", "selectedIndex=" + std::to_string(index), start,
                      false);
    return false;
}

// During a move, resize or rotation, draws the composite kept from the start of the gesture and
// then the edited redaction on top. All conditions are tested before the first draw, so false
// leaves g untouched for the next route.
bool OverlayAnnotationLayers::drawCachedEditingComposite(GraphicsContext& g, size_t i) {
    const double start = wallClockSeconds();
    const bool editing = source_.interactionMode() == InteractionMode::movingShape ||
                         source_.interactionMode() == InteractionMode::resizingShape ||
                         source_.interactionMode() == InteractionMode::rotatingMosaicRectangle;
    if (i >= source_.annotations().size() || !isRedaction(source_.annotations()[i]) || !editing ||
        mosaicGeometryEditingStartAnnotations_.empty() || !mosaicGeometryEditingStartComposite_ ||
        !mosaicGeometryEditingStartCompositeKey_)
        return false;
    // Nothing above the edited redaction is drawn separately here, so a plain annotation higher in
    // the list sends the frame to another route.
    for (size_t j = i + 1; j < source_.annotations().size(); ++j)
        if (!isRedaction(source_.annotations()[j])) return false;
    const auto& [image, drawRect] = *mosaicGeometryEditingStartComposite_;
    ++mosaicCounters_.compositeDraws;
    drawImageCopying(g, image, drawRect);
    const std::string annotationRect =
        platform::rectLogText(viewSpaceAnnotation(source_.annotations()[i]).rect);
    std::string detail;
    bool missed = false;
    // The composite doubles as the base of the local preview. While the geometry still matches the
    // start, the composite alone makes up the frame and no preview is computed.
    if (mosaicGeometryChanged(i)) {
        const bool drawn = drawSelectedLocalPreview(g, i, image, *mosaicGeometryEditingStartCompositeKey_);
        // The moved redaction must never show what it hides, preview or not.
        if (!drawn) drawRedactionThroughOutline(g, source_.annotations()[i], std::nullopt);
        missed = !drawn;
        detail = "selectedIndex=" + std::to_string(i) + " localPreview=" + (drawn ? "hit" : "miss");
    } else {
        detail = "selectedIndex=" + std::to_string(i) + " geometryChanged=false localPreview=skipped";
    }
    detail += " compositeRect=" + platform::rectLogText(drawRect) + " annotationRect=" + annotationRect;
    logRedactionEvent("draw-cached-editing-composite", detail, start, !missed);
    // True even after a preview miss, since the composite and the opaque cover are already drawn;
    // the miss shows up just in the log.
    return true;
}

// Meant to run after the redaction is drawn, so that these annotations lie over it. List order is
// kept, the later ones landing on top.
void OverlayAnnotationLayers::drawPlainAnnotationsAbove(GraphicsContext& g, size_t index) {
    for (size_t j = index + 1; j < source_.annotations().size(); ++j) {
        const CaptureAnnotation& a = source_.annotations()[j];
        if (isRedaction(a) || source_.suppressedAnnotationIDs().contains(a.id)) continue;
        drawAnnotation(g, a, true, true);
    }
}

bool OverlayAnnotationLayers::drawEditedRedactionWithLocalPreview(GraphicsContext& g, size_t i) {
    if (i >= source_.annotations().size() || !isRedaction(source_.annotations()[i])) return false;
    size_t redactionsAfter = 0;
    for (size_t j = i + 1; j < source_.annotations().size(); ++j)
        redactionsAfter += isRedaction(source_.annotations()[j]);
    // Cannot wrap below zero, as i was checked against the size. With five annotations and i = 1,
    // three lie above: no redactions among them takes the first branch, one or two the ordered
    // pass, three the last branch.
    const size_t after = source_.annotations().size() - i - 1;
    std::vector<CaptureAnnotation> existing;
    bool drawsPlainAbove = false;
    if (redactionsAfter == 0) {
        existing.assign(source_.annotations().begin(), source_.annotations().begin() + ptrdiff_t(i));
        drawsPlainAbove = true;
    } else if (redactionsAfter < after) {
        // Plain annotations and redactions are mixed above, so no single base or top layer would
        // keep their order; the ordered pass draws the whole list instead.
        drawAnnotationsInOrderWithRedactionComposites(g, std::nullopt, std::nullopt);
        return true;
    } else {
        // With nothing but redactions above, they all go into the base along with what lies below,
        // and the edited one is drawn last.
        existing = source_.annotations();
        existing.erase(existing.begin() + ptrdiff_t(i));
    }
    const std::optional<Image> background = redactionBackground();
    if (!background) return false;
    if (auto composite = mosaicPreviewComposite(existing, true)) {
        ++mosaicCounters_.compositeDraws;
        drawImageCopying(g, composite->first, composite->second);
    }
    const auto preview = localRedactionPreviewWithBase(source_.annotations()[i], existing, *background);
    // The composite may already be on g at this point, so after false the caller still needs
    // another route to draw the redaction.
    if (!preview) return false;
    drawRedactionThroughOutline(g, source_.annotations()[i], preview);
    if (drawsPlainAbove) drawPlainAnnotationsAbove(g, i);
    return true;
}

// Handles lists where all plain annotations come before all redactions, so one composite can serve
// every redaction. Other lists, and frames with a rotating or value-dragged redaction, are refused
// before anything is drawn.
bool OverlayAnnotationLayers::drawRedactionLayerOverPlainAnnotations(GraphicsContext& g,
                                                                     std::optional<size_t> rotatingIndex,
                                                                     std::optional<size_t> valueDragIndex) {
    if (rotatingIndex || valueDragIndex) return false;
    // The list size stands for "none found yet". For plain, redaction, plain, firstRedaction
    // becomes 1 and the plain one at 2 returns false; for plain, plain, redaction it ends at 2 and
    // the route goes on.
    size_t firstRedaction = source_.annotations().size();
    for (size_t j = 0; j < source_.annotations().size(); ++j) {
        const bool redaction = isRedaction(source_.annotations()[j]);
        if (redaction && firstRedaction == source_.annotations().size()) firstRedaction = j;
        if (!redaction && firstRedaction < j) return false;
    }
    if (firstRedaction == source_.annotations().size()) return false;
    for (size_t j = 0; j < firstRedaction; ++j) drawAnnotation(g, source_.annotations()[j], true, true);
    // Culling applies just while moving or drawing a shape with a non-empty dirty rectangle;
    // otherwise each redaction is kept.
    const bool culls = (source_.interactionMode() == InteractionMode::movingShape ||
                        source_.interactionMode() == InteractionMode::drawingShape) &&
                       source_.drawingDirtyRect() && !source_.drawingDirtyRect()->isEmpty();
    std::vector<CaptureAnnotation> visible;
    for (size_t j = firstRedaction; j < source_.annotations().size(); ++j) {
        const CaptureAnnotation& a = source_.annotations()[j];
        if (culls && !source_.clippedDrawingBounds(a).intersects(*source_.drawingDirtyRect())) continue;
        visible.push_back(a);
    }
    // The plain annotations are already drawn and no redaction reaches the dirty rectangle, so the
    // frame is complete.
    if (visible.empty()) return true;
    // Built from the whole list, not from the visible part: culling limits which redactions are
    // drawn, not what the composite is made of.
    if (auto composite = mosaicPreviewComposite(source_.annotations(), true)) {
        ++mosaicCounters_.compositeDraws;
        drawRedactionComposite(g, composite->first, visible, composite->second);
    } else {
        for (const CaptureAnnotation& a : visible) drawRedactionThroughOutline(g, a, std::nullopt);
    }
    return true;
}

// Walks the list once from bottom to top, giving each redaction its own composite. This costs more
// than one shared composite but keeps the order right for any mix of kinds.
void OverlayAnnotationLayers::drawAnnotationsInOrderWithRedactionComposites(
    GraphicsContext& g, std::optional<size_t> rotatingIndex, std::optional<size_t> valueDragIndex) {
    const bool culls = (source_.interactionMode() == InteractionMode::movingShape ||
                        source_.interactionMode() == InteractionMode::drawingShape) &&
                       source_.drawingDirtyRect() && !source_.drawingDirtyRect()->isEmpty();
    for (size_t j = 0; j < source_.annotations().size(); ++j) {
        const CaptureAnnotation& a = source_.annotations()[j];
        if (source_.suppressedAnnotationIDs().contains(a.id)) continue;
        if (culls && !source_.clippedDrawingBounds(a).intersects(*source_.drawingDirtyRect())) continue;
        if (!isRedaction(a)) {
            if (source_.configuration().isTeachingPen && !source_.eraserMasks().empty())
                drawAnnotationApplyingEraserMasks(g, a);
            else
                drawAnnotation(g, a, true, true);
            continue;
        }
        // An empty optional equals no index, so frames without such a gesture skip both previews.
        // When a preview returns false, the redaction falls through to the composite below.
        if (rotatingIndex == j && drawRotatingMosaicRectangle(g, j, false)) continue;
        if (valueDragIndex == j && drawMosaicValuePreview(g, j,
                                                          std::vector<CaptureAnnotation>(
                                                              source_.annotations().begin(),
                                                              source_.annotations().begin() + ptrdiff_t(j))))
            continue;
        // The range ends one past j, so it includes the redaction itself, whereas the value
        // preview above gets just what lies below. For j = 2 that is annotations 0 to 2 here and 0
        // to 1 there.
        const std::vector<CaptureAnnotation> upTo(source_.annotations().begin(),
                                                  source_.annotations().begin() + ptrdiff_t(j) + 1);
        if (auto composite = mosaicPreviewComposite(upTo, true)) {
            ++mosaicCounters_.compositeDraws;
            drawRedactionComposite(g, composite->first, {a}, composite->second);
        } else {
            drawRedactionThroughOutline(g, a, std::nullopt);
        }
    }
}

}  // namespace tarnix
