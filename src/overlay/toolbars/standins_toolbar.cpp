// Stand-ins for operations of the other editing areas that the toolbar calls, until their
// own versions arrive. Each is the least that keeps the toolbar's behaviour right.

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using K = CaptureAnnotationKind;

// Copies the working style into the active tool's slot and saves every slot.
void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    if (isTextToolActive_) {
        textStyle_ = currentStyle_;
    } else if (isNumberToolActive_) {
        numberStyle_ = currentStyle_;
        numberStyle_.textSize = std::clamp(numberStyle_.textSize, 1.0, 72.0);
    } else if (isMagnifierToolActive_) {
        magnifierStyle_ = currentStyle_;
        magnifierStyle_.strokePattern = CaptureStrokePattern::solid;
    } else if (isShapeToolActive_) {
        switch (currentShapeKind_) {
            case K::rectangle:
            case K::ellipse:
                shapeStyle_ = currentStyle_;
                preferredShapeKind_ = currentShapeKind_;
                break;
            case K::arrowLine:
                arrowStyle_ = currentStyle_;
                break;
            case K::brush:
                brushStyle_ = currentStyle_;
                break;
            case K::marker:
                markerStyle_ = currentStyle_;
                break;
            case K::mosaicStroke:
            case K::mosaicRectangle:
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
    if (isTextToolActive_) return kind == K::text;
    if (isNumberToolActive_) return kind == K::numberSequence;
    if (isMagnifierToolActive_) return kind == K::magnifier;
    if (!isShapeToolActive_) return false;
    switch (currentShapeKind_) {
        case K::rectangle:
        case K::ellipse:
            return kind == K::rectangle || kind == K::ellipse;
        case K::arrowLine:
        case K::marker:
            return kind == currentShapeKind_;
        case K::mosaicStroke:
        case K::mosaicRectangle:
            return kind == K::mosaicStroke || kind == K::mosaicRectangle;
        default:
            return false;
    }
}

std::optional<size_t> SelectionOverlayView::topmostUnmaskedMagnifierIndex() const {
    for (size_t i = annotations_.size(); i-- > 0;) {
        if (annotations_[i].kind == K::magnifier && isAnnotationEditable(i)) return i;
    }
    return std::nullopt;
}

bool SelectionOverlayView::clearAllAnnotations() {
    const bool removed = !annotations_.empty() || !eraserMasks_.empty();
    annotations_.clear();
    eraserMasks_.clear();
    eraserMasksByAnnotationID_.clear();
    selectedAnnotationIndex_.reset();
    if (removed) {
        annotationsDidChange();
        ++editorDocumentRevision_;
    }
    setNeedsDisplay();
    return removed;
}

void SelectionOverlayView::commitNumberEditing() {}

void SelectionOverlayView::clearColorSampler() {}

std::optional<platform::Rect> SelectionOverlayView::optionsToolbarFrame() const {
    return std::nullopt;
}

}  // namespace tarnix
