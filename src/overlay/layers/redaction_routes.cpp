// The redaction routes of the annotation pass. A redaction hides everything below it in the
// list, annotations included, so it is drawn from a composite of what lies below; the pass
// tries these routes in order and takes the first that draws. A redaction whose composite or
// preview cannot be made is covered opaquely, never left out.

#include <cmath>
#include <cstdio>

#include "overlay/layers/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::GraphicsContext;
using platform::Image;
using platform::Rect;

namespace {

bool nearlyEqual(const Rect& a, const Rect& b) {
    return std::fabs(a.origin.x - b.origin.x) <= 0.001 && std::fabs(a.origin.y - b.origin.y) <= 0.001 &&
           std::fabs(a.size.width - b.size.width) <= 0.001 &&
           std::fabs(a.size.height - b.size.height) <= 0.001;
}

// Points are compared pairwise in order. Lists of different length differ, and the length test
// also keeps b[i] in range; two empty lists are equal.
bool pointsNearlyEqual(const std::vector<platform::Point>& a, const std::vector<platform::Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].x - b[i].x) > 0.001 || std::fabs(a[i].y - b[i].y) > 0.001) return false;
    return true;
}

// Replaces the pixels under rect instead of blending over them, so transparent parts of the image
// replace what was there too. Interpolation is off to keep pixel edges hard, and the saved state
// keeps these settings from reaching later drawing.
void drawImageCopying(GraphicsContext& g, const Image& image, const Rect& rect) {
    g.saveGState();
    g.setBlendMode(platform::BlendMode::copy);
    g.setAlpha(1);
    g.setInterpolation(false);
    g.drawImage(image, rect);
    g.restoreGState();
}

}  // namespace

// Compares only what the current interaction can change: the angle, the rect, or the rect and
// stroke points. An annotation without a start copy counts as changed in these modes; any other
// mode, or an index past the end, gives false.
bool SelectionOverlayView::mosaicGeometryChanged(size_t index) const {
    if (index >= annotations_.size()) return false;
    const CaptureAnnotation& now = annotations_[index];
    const CaptureAnnotation* start = nullptr;
    // Start copies are matched by id, not by position, so the two lists need not line up.
    for (const CaptureAnnotation& a : mosaicGeometryEditingStartAnnotations_)
        if (a.id == now.id) start = &a;
    switch (interactionMode_) {
        case InteractionMode::rotatingMosaicRectangle:
            return !start || std::fabs(now.rotationAngle - start->rotationAngle) > 0.001;
        case InteractionMode::resizingShape:
            return !start || !nearlyEqual(now.rect, start->rect);
        case InteractionMode::movingShape:
            if (!start || !nearlyEqual(now.rect, start->rect)) return true;
            // The rect is known to be unchanged here and start is not null, so only a stroke can
            // still tell the two apart. A stroke that has since gone counts as a change.
            if (!start->mosaicStroke) return false;
            return !now.mosaicStroke ||
                   !pointsNearlyEqual(now.mosaicStroke->points, start->mosaicStroke->points);
        default:
            return false;
    }
}

// Draws nothing when it returns false; the caller then has to hide the area itself, as
// drawCachedEditingComposite does with a cover.
bool SelectionOverlayView::drawSelectedLocalPreview(GraphicsContext& g, size_t index, const Image& base,
                                                    const std::string& baseKey) {
    const double start = wallClockSeconds();
    if (index < annotations_.size() && isRedaction(annotations_[index])) {
        if (auto preview = localRedactionPreview(annotations_[index], base, baseKey)) {
            drawRedactionThroughOutline(g, annotations_[index], preview);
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

// Reuses the composite kept from the start of the edit, so a drag step needs only one new preview
// over it. Every check that can refuse comes before the first drawing call, so false leaves the
// context untouched for the next route.
bool SelectionOverlayView::drawCachedEditingComposite(GraphicsContext& g, size_t i) {
    const double start = wallClockSeconds();
    const bool editing = interactionMode_ == InteractionMode::movingShape ||
                         interactionMode_ == InteractionMode::resizingShape ||
                         interactionMode_ == InteractionMode::rotatingMosaicRectangle;
    if (i >= annotations_.size() || !isRedaction(annotations_[i]) || !editing ||
        mosaicGeometryEditingStartAnnotations_.empty() || !mosaicGeometryEditingStartComposite_ ||
        !mosaicGeometryEditingStartCompositeKey_)
        return false;
    // Nothing above i is drawn separately here, so a single plain annotation above it rules the
    // route out. With i last in the list the loop does not run and the route stays open.
    for (size_t j = i + 1; j < annotations_.size(); ++j)
        if (!isRedaction(annotations_[j])) return false;
    const auto& [image, drawRect] = *mosaicGeometryEditingStartComposite_;
    ++mosaicCounters_.compositeDraws;
    drawImageCopying(g, image, drawRect);
    const std::string annotationRect = platform::rectLogText(viewSpaceAnnotation(annotations_[i]).rect);
    std::string detail;
    bool missed = false;
    // While the geometry still matches the start copy, the composite alone is the right picture
    // and no preview is computed.
    if (mosaicGeometryChanged(i)) {
        const bool drawn = drawSelectedLocalPreview(g, i, image, *mosaicGeometryEditingStartCompositeKey_);
        // The moved redaction must never show what it hides, preview or not.
        if (!drawn) drawRedactionThroughOutline(g, annotations_[i], std::nullopt);
        missed = !drawn;
        detail = "selectedIndex=" + std::to_string(i) + " localPreview=" + (drawn ? "hit" : "miss");
    } else {
        detail = "selectedIndex=" + std::to_string(i) + " geometryChanged=false localPreview=skipped";
    }
    detail += " compositeRect=" + platform::rectLogText(drawRect) + " annotationRect=" + annotationRect;
    logRedactionEvent("draw-cached-editing-composite", detail, start, !missed);
    // True even after a preview miss: the composite and the cover are already on screen, and the
    // frame needs no further route.
    return true;
}

// Draws in list order, so later annotations end up on top. Redactions are skipped and left to the
// caller, which uses this only when none lies above index.
void SelectionOverlayView::drawPlainAnnotationsAbove(GraphicsContext& g, size_t index) {
    for (size_t j = index + 1; j < annotations_.size(); ++j) {
        const CaptureAnnotation& a = annotations_[j];
        if (isRedaction(a) || suppressedAnnotationIDs_.contains(a.id)) continue;
        drawAnnotation(g, a, true, true);
    }
}

// Splits on what lies above i. With five annotations and i = 1, three lie above: if none is a
// redaction, the base is entry 0 and the three are drawn afterwards; if one or two are, the whole
// list is drawn in order; if all three are, the base is the other four entries.
bool SelectionOverlayView::drawEditedRedactionWithLocalPreview(GraphicsContext& g, size_t i) {
    if (i >= annotations_.size() || !isRedaction(annotations_[i])) return false;
    size_t redactionsAfter = 0;
    for (size_t j = i + 1; j < annotations_.size(); ++j) redactionsAfter += isRedaction(annotations_[j]);
    const size_t after = annotations_.size() - i - 1;
    std::vector<CaptureAnnotation> existing;
    bool drawsPlainAbove = false;
    if (redactionsAfter == 0) {
        existing.assign(annotations_.begin(), annotations_.begin() + ptrdiff_t(i));
        drawsPlainAbove = true;
    } else if (redactionsAfter < after) {
        // Plain annotations and redactions mixed above i must keep their order, which one base
        // with one preview on top cannot express.
        drawAnnotationsInOrderWithRedactionComposites(g, std::nullopt, std::nullopt);
        return true;
    } else {
        existing = annotations_;
        existing.erase(existing.begin() + ptrdiff_t(i));
    }
    // Tested before the composite is drawn, so a missing background leaves the context untouched.
    const std::optional<Image> background = redactionBackground();
    if (!background) return false;
    if (auto composite = mosaicPreviewComposite(existing, true)) {
        ++mosaicCounters_.compositeDraws;
        drawImageCopying(g, composite->first, composite->second);
    }
    const auto preview = localRedactionPreviewWithBase(annotations_[i], existing, *background);
    // The composite may already be drawn at this point, so false means the redaction is not shown
    // yet, not that nothing was drawn.
    if (!preview) return false;
    drawRedactionThroughOutline(g, annotations_[i], preview);
    // Has to follow the preview, which would otherwise paint over annotations that belong above
    // it.
    if (drawsPlainAbove) drawPlainAnnotationsAbove(g, i);
    return true;
}

// Takes only lists where every plain annotation comes before the first redaction, so one composite
// of the whole list serves all redactions. An index being rotated or having its value dragged is
// refused, since those previews belong to the in-order route.
bool SelectionOverlayView::drawRedactionLayerOverPlainAnnotations(GraphicsContext& g,
                                                                  std::optional<size_t> rotatingIndex,
                                                                  std::optional<size_t> valueDragIndex) {
    if (rotatingIndex || valueDragIndex) return false;
    // The list size stands for "no redaction found yet".
    size_t firstRedaction = annotations_.size();
    for (size_t j = 0; j < annotations_.size(); ++j) {
        const bool redaction = isRedaction(annotations_[j]);
        if (redaction && firstRedaction == annotations_.size()) firstRedaction = j;
        // For text, mosaic, text this refuses at j = 2, because the first redaction is at 1.
        // Before a redaction is found the value is the list size, which is never below j.
        if (!redaction && firstRedaction < j) return false;
    }
    if (firstRedaction == annotations_.size()) return false;
    for (size_t j = 0; j < firstRedaction; ++j) drawAnnotation(g, annotations_[j], true, true);
    const bool culls = (interactionMode_ == InteractionMode::movingShape ||
                        interactionMode_ == InteractionMode::drawingShape) &&
                       currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->isEmpty();
    std::vector<CaptureAnnotation> visible;
    for (size_t j = firstRedaction; j < annotations_.size(); ++j) {
        const CaptureAnnotation& a = annotations_[j];
        if (culls && !clippedDrawingBounds(a).intersects(*currentDrawingDirtyRect_)) continue;
        visible.push_back(a);
    }
    // The plain annotations are already drawn, so the frame is complete although no redaction
    // touches the dirty rectangle.
    if (visible.empty()) return true;
    // Built from the full list, not from the visible part, so culling changes which redactions are
    // drawn but not what they show.
    if (auto composite = mosaicPreviewComposite(annotations_, true)) {
        ++mosaicCounters_.compositeDraws;
        drawRedactionComposite(g, composite->first, visible, composite->second);
    } else {
        for (const CaptureAnnotation& a : visible) drawRedactionThroughOutline(g, a, std::nullopt);
    }
    return true;
}

// Handles any mix of kinds by giving each redaction a composite of the list up to and including
// itself. It reports no failure: a redaction ends as a special preview, a composite or a cover.
void SelectionOverlayView::drawAnnotationsInOrderWithRedactionComposites(
    GraphicsContext& g, std::optional<size_t> rotatingIndex, std::optional<size_t> valueDragIndex) {
    const bool culls = (interactionMode_ == InteractionMode::movingShape ||
                        interactionMode_ == InteractionMode::drawingShape) &&
                       currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->isEmpty();
    for (size_t j = 0; j < annotations_.size(); ++j) {
        const CaptureAnnotation& a = annotations_[j];
        if (suppressedAnnotationIDs_.contains(a.id)) continue;
        if (culls && !clippedDrawingBounds(a).intersects(*currentDrawingDirtyRect_)) continue;
        if (!isRedaction(a)) {
            if (configuration_.isTeachingPen && !eraserMasks_.empty())
                drawAnnotationApplyingEraserMasks(g, a);
            else
                drawAnnotation(g, a, true, true);
            continue;
        }
        // A special preview that returns false falls through to the composite below, so the
        // redaction is still drawn. An empty index never equals j.
        if (rotatingIndex == j && drawRotatingMosaicRectangle(g, j, false)) continue;
        if (valueDragIndex == j &&
            drawMosaicValuePreview(
                g, j,
                std::vector<CaptureAnnotation>(annotations_.begin(), annotations_.begin() + ptrdiff_t(j))))
            continue;
        // Includes the redaction itself: for j = 2 it holds entries 0 to 2, while the value
        // preview above gets only 0 and 1, the picture beneath it.
        const std::vector<CaptureAnnotation> upTo(annotations_.begin(),
                                                  annotations_.begin() + ptrdiff_t(j) + 1);
        if (auto composite = mosaicPreviewComposite(upTo, true)) {
            ++mosaicCounters_.compositeDraws;
            // Only this redaction is passed, since those below it were handled in their own turn.
            drawRedactionComposite(g, composite->first, {a}, composite->second);
        } else {
            drawRedactionThroughOutline(g, a, std::nullopt);
        }
    }
}

}  // namespace tarnix
