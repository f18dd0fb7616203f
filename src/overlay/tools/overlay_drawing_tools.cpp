// The view's side of drawing: the draft the layers draw (the active drawing tool's or the
// magnifier's), the area a draft change redisplays, dropping drafts, the undo entry of an
// added annotation, the active tool's style and which kinds belong to the active tool.

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/magnifier_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// The active tool holds its own draft.
std::optional<CaptureAnnotation> SelectionOverlayView::draftAnnotation() const {
    // Without an active tool there is no draft, and the result is empty.
    return activeOverlayTool_ ? activeOverlayTool_->draftAnnotation() : std::nullopt;
}

Rect SelectionOverlayView::draftDirtyRect(const std::optional<CaptureAnnotation>& from,
                                          const std::optional<CaptureAnnotation>& to) const {
    return AnnotationGeometry::draftDirtyRect(from, to, lockedSelectionRect_, bounds());
}

// Only a drawing tool is cancelled here; any other active tool keeps its state. The magnifier's
// draft is dropped separately, whichever tool is active.
void SelectionOverlayView::clearDrawingDrafts() {
    if (activeTool_.isDrawing() && activeOverlayTool_) activeOverlayTool_->cancel();
    if (MagnifierTool* tool = magnifierTool()) tool->clearDraft();
}

// Call this once the annotation is in annotations_, because the entry copies it from there
// together with its index. An index out of range records nothing and leaves the document's edited
// state alone.
void SelectionOverlayView::recordAnnotationAdded(size_t index) {
    if (index >= annotations_.size()) return;
    history_.record({AnnotationHistoryEntry::Add{annotations_[index], index}});
    document_.markEdited();
}

// Copies the current style into the slot of the active tool, so each tool gets its own style back.
// A tool without a slot returns before anything is saved.
void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    using AK = CaptureAnnotationKind;
    if (activeTool_.isText()) {
        textStyle_ = currentStyle_;
    } else if (activeTool_.isNumberMark()) {
        numberStyle_ = currentStyle_;
        // Only the stored copy is limited: a text size of 96 is kept as 72, while currentStyle_
        // still holds 96.
        numberStyle_.textSize = std::clamp(numberStyle_.textSize, 1.0, 72.0);
    } else if (activeTool_.isMagnifier()) {
        magnifierStyle_ = currentStyle_;
        magnifierStyle_.strokePattern = CaptureStrokePattern::solid;
    } else if (activeTool_.isDrawing()) {
        switch (currentShapeKind_) {
            case AK::rectangle:
            case AK::ellipse:
                shapeStyle_ = currentStyle_;
                // Rectangle and ellipse share one style, so the kind used last is remembered
                // beside it. The mosaic kinds below do the same.
                preferredShapeKind_ = currentShapeKind_;
                break;
            case AK::arrowLine:
                arrowStyle_ = currentStyle_;
                break;
            case AK::brush:
                brushStyle_ = currentStyle_;
                break;
            case AK::marker:
                markerStyle_ = currentStyle_;
                break;
            case AK::mosaicStroke:
            case AK::mosaicRectangle:
                mosaicStyle_ = currentStyle_;
                preferredMosaicKind_ = currentShapeKind_;
                break;
            default:
                break;
        }
    } else {
        return;
    }
    saveToolPreferences();
}

bool SelectionOverlayView::isSelectableByActiveTool(CaptureAnnotationKind kind) const {
    using AK = CaptureAnnotationKind;
    if (activeTool_.isText()) return kind == AK::text;
    if (activeTool_.isNumberMark()) return kind == AK::numberSequence;
    if (activeTool_.isMagnifier()) return kind == AK::magnifier;
    if (!activeTool_.isDrawing()) return false;
    // Paired kinds count as one family: with the rectangle active, an ellipse can be selected too.
    // Brush strokes can't be selected through the drawing tool at all.
    switch (currentShapeKind_) {
        case AK::rectangle:
        case AK::ellipse:
            return kind == AK::rectangle || kind == AK::ellipse;
        case AK::mosaicStroke:
        case AK::mosaicRectangle:
            return kind == AK::mosaicStroke || kind == AK::mosaicRectangle;
        case AK::arrowLine:
        case AK::marker:
        case AK::text:
        case AK::numberSequence:
        case AK::magnifier:
            return kind == currentShapeKind_;
        case AK::brush:
        case AK::watermark:
            return false;
    }
    // Reached only if the value matches none of the cases. The switch has no default, so a
    // compiler that checks enum switches can point out a newly added kind.
    return false;
}

}  // namespace tarnix
