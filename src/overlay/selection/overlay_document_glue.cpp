// Bookkeeping of the annotation document: what the view derives from the annotations (the
// next number of a number group, clipped renderings, magnifier sources, the colour sampler's
// pixel source) is kept honest after every change, and the small resets that tool switches
// and the presentation pen's palette need.

#include <algorithm>
#include <unordered_set>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/color_sampler_tool.h"

namespace tarnix {

using platform::Point;

void SelectionOverlayView::annotationsDidChange() {
    annotationLayerCache_.reset();
    numberMarks_.annotationsDidChange();
    colorSamplerPixels_->dropRetainedPatch();
    // A move rewrites the list on every drag step and prunes once when it ends.
    if (isApplyingTransientAnnotationMove_) return;
    eraserPreviewScene_.reset();
    ++eraserMaskedCompositeRevision_;
    eraserMaskedCompositeCache_.reset();
    pruneAnnotationCaches(maintainedAnnotationCount_ != annotations_.size());
    maintainedAnnotationCount_ = annotations_.size();
}

// Clipped renderings are kept only for annotations that still exist (never for a magnifier,
// whose picture depends on what lies below it); the magnifier sources go whenever the number
// of annotations changed.
void SelectionOverlayView::pruneAnnotationCaches(bool countChanged) {
    std::unordered_set<platform::Uuid> kept;
    for (const CaptureAnnotation& a : annotations_)
        if (a.kind != CaptureAnnotationKind::magnifier) kept.insert(a.id);
    outsideMaskedAnnotationCache_.retainIf(
        [&](const platform::Uuid& id, const auto&) { return kept.contains(id); });
    if (countChanged) magnifierSourceCompositeCache_.removeAll();
}

// A scrolling capture that starts or pauses takes the colour sampler's loupe, its measuring
// line and its copied notice with it.
void SelectionOverlayView::scrollCaptureOverlayStateDidChange() {
    if (scrollCaptureOverlayState_.isActive()) {
        clearColorSampler();
        if (ColorSamplerTool* sampler = colorSamplerTool()) sampler->endEyedropperMeasurement();
        colorSamplerLoupe_->endCopyNotice();
    } else {
        scrollCaptureOutputHeight_.reset();  // the next scrolling capture starts without a height
    }
    refreshCursor();
    setNeedsDisplay();
}

// The overlay draws no text-outline toolbar of its own: closing it leaves only the drag of
// its outline-width slider.
void SelectionOverlayView::closeTextOutlineToolbar() {
    if (interactionMode_ != InteractionMode::draggingTextOutlineWidth) return;
    setInteractionMode(InteractionMode::annotating);
    refreshCursor();
    setNeedsDisplay();
}

// Tells the host that the history changed; false when the host ended the overlay meanwhile
// (the view is gone then and must not be touched).
bool SelectionOverlayView::notifyAnnotationHistoryChanged() {
    const auto handler = configuration_.annotationHistoryChanged;
    if (!handler) return true;
    const std::shared_ptr<bool> alive = eventLifetime_.alive;
    handler();
    return *alive;
}

// The presentation pen: a press away from its palette sends the palette back to its place.
void SelectionOverlayView::clearTeachingPenToolbarAnchor(Point point) {
    if (!configuration_.isTeachingPen || !mainToolbar_->teachingPenAnchor() || isPointInToolbarArea(point))
        return;
    mainToolbar_->setTeachingPenAnchor(std::nullopt);
    optionsToolbar_->closePopups();
    refreshCursor();
    setNeedsDisplay();
}

}  // namespace tarnix
