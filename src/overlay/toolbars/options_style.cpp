// Carrying the active tool's state over to the selected annotation, the two style sliders
// (corner radius, redaction strength) and the corner-radius panel's steppers.
//
// A restyle of the selected annotation is one history entry (the steps of one slider drag
// make one together): undo puts the annotation's old style back, redo the new one.

#include <algorithm>
#include <cmath>

#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/options_toolbar_layout.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/ui/text_editor_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using Kind = CaptureAnnotationKind;

namespace {

bool keepsOwnStyle(Kind kind) {
    return kind == Kind::brush || kind == Kind::watermark;
}

bool isMosaic(Kind kind) {
    return kind == Kind::mosaicStroke || kind == Kind::mosaicRectangle;
}

// The fraction of a track under x; a track narrower than `minimumWidth` maps x itself.
double trackFraction(const Rect& track, double x, bool wideEnough) {
    const double offset = x - track.minX();
    const double f = wideEnough ? offset / track.width() : offset;
    return std::clamp(f, 0.0, 1.0);
}

}  // namespace

void SelectionOverlayView::applyCurrentStyleToSelection() {
    if (!selectedAnnotationIndex_ || *selectedAnnotationIndex_ >= annotations_.size()) return;
    const size_t index = *selectedAnnotationIndex_;
    if (eraserMasksByAnnotationID_.contains(annotations_[index].id)) return;
    CaptureAnnotation& a = annotations_[index];
    const CaptureAnnotation before = a;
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
            refitTextAnnotation(index);
            restyleTextEditor(index);
            break;
        case Kind::numberSequence:
            if (a.numberSequenceIndex) {
                a.numberSequenceIndex = std::clamp(*a.numberSequenceIndex, 1, 999);
                annotationsDidChange();
            }
            if (std::fabs(a.style.textSize - oldTextSize) > 0.001) {
                a.style.textSize = std::clamp(a.style.textSize, 1.0, 72.0);
                const Rect old = a.rect.standardized();
                const double d = CaptureAnnotationRenderer::numberMarkDiameter(a.style.textSize);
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
    recordAnnotationEdit(before);
    ++editorDocumentRevision_;
    setNeedsDisplay();
    if (configuration_.annotationHistoryChanged) configuration_.annotationHistoryChanged();
}

void SelectionOverlayView::refitTextAnnotation(size_t index) {
    if (index >= annotations_.size() || annotations_[index].kind != Kind::text) return;
    CaptureAnnotation& a = annotations_[index];
    const platform::Size size = CaptureAnnotationRenderer::measureText(a.text.value_or(""), a.style);
    Rect r = resizedRectKeepingRotatedTopLeft(a.rect.standardized(), size, a.rotationAngle);
    a.rect = r;
    annotationsDidChange();
    if (lockedSelectionRect_) {
        const Rect sel = lockedSelectionRect_->standardized();
        r = clampedRect(r.offsetBy(sel.minX(), sel.minY()), sel).offsetBy(-sel.minX(), -sel.minY());
        a.rect = r;
        annotationsDidChange();
    }
}

void SelectionOverlayView::restyleTextEditor(size_t index) {
    if (editingTextAnnotationIndex_ != index || !textEditor_ || index >= annotations_.size()) return;
    applyTextEditorStyle(annotations_[index].style, *textEditor_);
    layoutTextEditor();
    textEditor_->makeFirstResponder();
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
    if (a.mosaicRedaction && *a.mosaicRedaction == r) return;
    const CaptureAnnotation before = a;
    a.mosaicRedaction = r;
    annotationsDidChange();
    recordAnnotationEdit(before);  // the document revision stays: a strength is an option
    resetMosaicRedactionCaches();
    setNeedsDisplay();
}

// ---- Sliders and steppers ----

namespace {

struct CornerRadiusPanelParts {
    Rect valueBox, up, down, track;
};

CornerRadiusPanelParts cornerRadiusPanelParts(const Rect& p, double labelWidth) {
    CornerRadiusPanelParts parts;
    parts.valueBox = Rect(p.maxX() - 55, p.minY() + 3, 52, 24);
    const Rect& v = parts.valueBox;
    parts.up = Rect(v.maxX() - 17, v.midY(), 18, v.height() / 2);
    parts.down = Rect(v.maxX() - 17, v.minY(), 18, v.height() / 2);
    parts.track = Rect(p.minX() + labelWidth, p.minY() + 13, v.minX() - p.minX() - labelWidth - 8, 4);
    return parts;
}

}  // namespace

void SelectionOverlayView::dragCornerRadiusSlider(Point point) {
    const auto panel = optionsToolbar_->cornerRadiusPanelRect();
    if (!panel) return;
    const Rect track = cornerRadiusPanelParts(*panel, optionsToolbar_->cornerRadiusLabelWidth()).track;
    currentStyle_.cornerRadius = std::round(30 * trackFraction(track, point.x, track.width() >= 1));
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
}

bool SelectionOverlayView::handleCornerRadiusPanelMouseDown(Point point) {
    if (!optionsToolbar_->popups().showsCornerRadiusPanel) return false;
    const auto panel = optionsToolbar_->cornerRadiusPanelRect();
    if (!panel) return false;
    const auto parts = cornerRadiusPanelParts(*panel, optionsToolbar_->cornerRadiusLabelWidth());
    if (parts.up.contains(point) || parts.down.contains(point)) {
        const double r = currentStyle_.cornerRadius;
        currentStyle_.cornerRadius = parts.up.contains(point) ? std::min(r + 1, 30.0) : std::max(r - 1, 0.0);
        storeCurrentStyleForActiveTool();
        applyCurrentStyleToSelection();
        setNeedsDisplay();
        return true;
    }
    if (parts.track.insetBy(-8, -8).contains(point)) {
        setInteractionMode(InteractionMode::draggingCornerRadius);
        dragCornerRadiusSlider(point);
        setNeedsDisplay();
        return true;
    }
    return panel->contains(point);
}

void SelectionOverlayView::dragMosaicValueSlider(Point point) {
    const auto frame = optionsToolbar_->frame();
    if (!frame) return;
    const Rect base = configuration_.isTeachingPen ? optionsToolbar_->verticalLayout(*frame).strokeStyle
                                                   : SelectionToolbarState::mosaicValueSliderRect(*frame);
    const Rect track = SelectionToolbarState::mosaicValueSliderTrackRect(base);
    setMosaicRedactionValue(int(std::lround(5 + 15 * trackFraction(track, point.x, track.width() > 1))));
}

}  // namespace tarnix
