// The view's side of a style change on the options toolbar: carrying the active tool's state
// over to the selected annotation.
//
// A restyle of the selected annotation is one history entry (the steps of one slider drag
// make one together): undo puts the annotation's old style back, redo the new one.

#include <algorithm>
#include <cmath>

#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/text_editor_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using Kind = CaptureAnnotationKind;

namespace {

// Brush and watermark annotations are left out when applyCurrentStyleToSelection copies the
// working style over.
bool keepsOwnStyle(Kind kind) {
    return kind == Kind::brush || kind == Kind::watermark;
}

// Both mosaic kinds carry a redaction setting beside their style, so the methods below treat them
// as one group.
bool isMosaic(Kind kind) {
    return kind == Kind::mosaicStroke || kind == Kind::mosaicRectangle;
}

}  // namespace

// Works in three steps: copy the old annotation, change style and kind-specific fields in place,
// then record one edit against the copy. An absent or out-of-range selection, or an annotation
// with an eraser mask, returns before anything changes.
void SelectionOverlayView::applyCurrentStyleToSelection() {
    if (!selectedAnnotationIndex_ || *selectedAnnotationIndex_ >= annotations_.size()) return;
    const size_t index = *selectedAnnotationIndex_;
    if (eraserMasksByAnnotationID_.contains(annotations_[index].id)) return;
    // This reference points into annotations_, so calls made while it is in use must not add or
    // remove entries there.
    CaptureAnnotation& a = annotations_[index];
    const CaptureAnnotation before = a;
    // Read before the style is overwritten; the number-mark case needs it to tell whether the size
    // changed.
    const double oldTextSize = a.style.textSize;
    if (!keepsOwnStyle(a.kind)) a.style = currentStyle_;
    annotationsDidChange();
    if (isMosaic(a.kind)) {
        a.mosaicRedaction = currentMosaicRedaction();
        annotationsDidChange();
        resetMosaicCaches();
    }
    switch (a.kind) {
        case Kind::rectangle:
        case Kind::ellipse:
        case Kind::marker:
        case Kind::mosaicStroke:
        case Kind::mosaicRectangle:
            // Shapes, marker and mosaics share this case, so a restyle can also turn the selected
            // annotation from one of these kinds into another.
            a.kind = currentShapeKind_;
            annotationsDidChange();
            break;
        case Kind::arrowLine:
            if (a.arrowLine) {
                a.arrowLine->startArrowType = currentStartArrowType_;
                a.arrowLine->endArrowType = currentEndArrowType_;
                a.rect = boundingRect({a.arrowLine->start, a.arrowLine->end, a.arrowLine->control});
                annotationsDidChange();
            }
            break;
        case Kind::text:
            // The refit comes first, so the editor is restyled when the annotation already has its
            // new style and rectangle.
            refitTextAnnotation(index);
            textEditing_.restyleTextEditor(index);
            break;
        case Kind::numberSequence:
            if (a.numberSequenceIndex) {
                // An existing number is held to 1 through 999: 0 becomes 1 and 1200 becomes 999. A
                // mark without a number stays without one.
                a.numberSequenceIndex = std::clamp(*a.numberSequenceIndex, 1, 999);
                annotationsDidChange();
            }
            // Only a real size change resizes the mark, so a colour change leaves its rectangle
            // alone.
            if (std::fabs(a.style.textSize - oldTextSize) > 0.001) {
                a.style.textSize = std::clamp(a.style.textSize, 1.0, 72.0);
                const Rect old = a.rect.standardized();
                const double d = CaptureAnnotationRenderer::numberMarkDiameter(a.style.textSize);
                // The mark grows or shrinks about its centre: a 20-point mark at x 100 has its
                // middle at 110, so a diameter of 30 puts it at x 95.
                a.rect = Rect(old.midX() - d / 2, old.midY() - d / 2, d, d);
                annotationsDidChange();
            }
            break;
        case Kind::magnifier:
            a.magnifierShape = currentMagnifierShape_;
            a.magnifierZoom = currentMagnifierZoom_;
            annotationsDidChange();
            break;
        default:
            break;
    }
    // Recorded after the switch, so one entry covers the style and the kind-specific changes
    // together.
    recordAnnotationEdit(before);
    ++editorDocumentRevision_;
    setNeedsDisplay();
    if (configuration_.annotationHistoryChanged) configuration_.annotationHistoryChanged();
}

// Sizes the rectangle to the text in its current style, holding the rotated top-left corner in
// place, then clamps the result to the locked selection if there is one. Missing text is measured
// as an empty string.
void SelectionOverlayView::refitTextAnnotation(size_t index) {
    if (index >= annotations_.size() || annotations_[index].kind != Kind::text) return;
    CaptureAnnotation& a = annotations_[index];
    const platform::Size size = CaptureAnnotationRenderer::measureText(a.text.value_or(""), a.style);
    Rect r = resizedRectKeepingRotatedTopLeft(a.rect.standardized(), size, a.rotationAngle);
    a.rect = r;
    annotationsDidChange();
    if (lockedSelectionRect_) {
        const Rect sel = lockedSelectionRect_->standardized();
        // Annotation rectangles are relative to the selection's minimum corner, while the clamp
        // works in view coordinates. With that corner at (200, 100), a rectangle at (10, 20) is
        // clamped as (210, 120) and, if it already fits, comes back as (10, 20).
        r = clampedRect(r.offsetBy(sel.minX(), sel.minY()), sel).offsetBy(-sel.minX(), -sel.minY());
        a.rect = r;
        annotationsDidChange();
    }
}

void SelectionOverlayView::applyMagnifierSettingsToSelection() {
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
        annotations_[*selectedAnnotationIndex_].kind == Kind::magnifier) {
        CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
        const CaptureAnnotation before = a;
        a.magnifierShape = currentMagnifierShape_;
        annotationsDidChange();
        a.magnifierZoom = currentMagnifierZoom_;
        annotationsDidChange();
        recordAnnotationEdit(before);
        ++editorDocumentRevision_;
    }
    // Runs even when no magnifier is selected, so the settings are kept for the tool either way.
    storeCurrentStyleForActiveTool();
}

void SelectionOverlayView::applyNumberMarkTypeToSelection(CaptureNumberMarkType type) {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return;
    const size_t index = *selectedAnnotationIndex_;
    if (annotations_[index].kind != Kind::numberSequence || !selectedNumberAnnotationCanFollowTypeDropdown_)
        return;
    const CaptureAnnotation before = annotations_[index];
    annotations_[index].numberMarkType = type;
    annotationsDidChange();
    // Types other than number carry no sequence number. Switching a mark numbered 4 away and back
    // therefore asks nextSequenceNumber for a new value rather than restoring the 4, whereas
    // choosing number for an already numbered mark keeps its number and manual flag.
    if (type != CaptureNumberMarkType::number) {
        annotations_[index].numberSequenceIndex.reset();
        annotationsDidChange();
        annotations_[index].numberSequenceIsManual = false;
        annotationsDidChange();
    } else if (!annotations_[index].numberSequenceIndex) {
        const int next = nextSequenceNumber(index, false);
        annotations_[index].numberSequenceIndex = next;
        annotationsDidChange();
        annotations_[index].numberSequenceIsManual = false;
        annotationsDidChange();
    }
    recordAnnotationEdit(before);
    ++editorDocumentRevision_;
    setNeedsDisplay();
}

void SelectionOverlayView::applyMosaicRedactionToSelection() {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return;
    CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    if (!isMosaic(a.kind)) return;
    const CaptureMosaicRedaction r = currentMosaicRedaction();
    // Choosing the redaction already in place adds no history entry; an annotation with none set
    // counts as different.
    if (a.mosaicRedaction && *a.mosaicRedaction == r) return;
    const CaptureAnnotation before = a;
    a.mosaicRedaction = r;
    annotationsDidChange();
    recordAnnotationEdit(before);  // the document revision stays: a strength is an option
    resetMosaicRedactionCaches();
    setNeedsDisplay();
}

}  // namespace tarnix
