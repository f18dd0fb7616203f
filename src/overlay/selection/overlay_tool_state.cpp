// The tool state the overlay keeps between captures: every tool's style slot and the other
// remembered settings, loaded from the tool-preferences store of the overlay's editor
// context when the view is created and written back after every change.

#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>

#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/core/system_log.h"
#include "platform/ui/text_editor_view.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

// Accepts plain ASCII digits only, so signs, spaces and the empty string fail. std::stoi on a text
// that passes therefore always finds a number to read.
bool isDigitString(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The order of the tests decides. The teaching pen wins over everything else; the finish button
// marks an editor, and the move cursor then tells a pinned image from a long image. All other
// overlays are plain captures.
AnnotationToolPreferencesContext SelectionOverlayView::toolPreferencesContext() const {
    if (configuration_.isTeachingPen) return AnnotationToolPreferencesContext::teachingPen;
    if (configuration_.showsFinishEditingButton) {
        return configuration_.usesMoveCursorInsideSelectionWhenIdle
                   ? AnnotationToolPreferencesContext::pinnedImage
                   : AnnotationToolPreferencesContext::longImage;
    }
    return AnnotationToolPreferencesContext::capture;
}

void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    toolSettings_.storeWorkingStyle(activeTool_);
}

bool SelectionOverlayView::isSelectableByActiveTool(CaptureAnnotationKind kind) const {
    return toolSettings_.isSelectableBy(activeTool_, kind);
}

void SelectionOverlayView::setMosaicRedactionValue(int value) {
    // If the settings report no change, nothing further happens, so no history entry or repaint
    // comes from setting the same value again.
    if (!toolSettings_.setMosaicRedactionValue(value)) return;
    // options: a selected mosaic takes the new strength at once.
    applyMosaicRedactionToSelection();
    setNeedsDisplay();
}

void SelectionOverlayView::beginMosaicValueEditing() {
    // An empty string means that editing has begun with nothing typed yet, while an empty optional
    // means that no editing is going on. handleMosaicValueKey depends on that difference.
    toolSettings_.mosaicValueEditingText = std::string();
}

void SelectionOverlayView::commitMosaicValueEditing() {
    // Committing an empty field keeps the present value. Editing ends either way.
    if (toolSettings_.mosaicValueEditingText && isDigitString(*toolSettings_.mosaicValueEditingText)) {
        setMosaicRedactionValue(std::stoi(*toolSettings_.mosaicValueEditingText));
    }
    toolSettings_.mosaicValueEditingText.reset();
    setNeedsDisplay();
}

// Returns false only when the field is not being edited, so that the key can be used elsewhere.
// During editing every key is consumed, including those that change nothing.
bool SelectionOverlayView::handleMosaicValueKey(const platform::KeyEvent& event) {
    using namespace platform;
    if (!toolSettings_.mosaicValueEditingText) return false;
    if (event.keyCode == vk::Return || event.keyCode == vk::KeypadEnter) {
        commitMosaicValueEditing();
        return true;
    }
    std::string& text = *toolSettings_.mosaicValueEditingText;
    if (event.keyCode == vk::Delete) {
        if (!text.empty()) text.pop_back();
    } else if (isDigitString(event.charactersIgnoringModifiers)) {
        // Only the first two digits are kept: typing 4, 5, 6 gives "4", "45" and again "45". Each
        // digit is applied at once, so the value follows the typing before Return is pressed.
        // Deleting the last digit leaves the value as it was.
        text = (text + event.charactersIgnoringModifiers).substr(0, 2);
        if (!text.empty()) setMosaicRedactionValue(std::stoi(text));
    }
    setNeedsDisplay();
    return true;
}

// The view's side of a style change on the options toolbar: carrying the active tool's state
// over to the selected annotation.
//
// A restyle of the selected annotation is one history entry (the steps of one slider drag
// make one together): undo puts the annotation's old style back, redo the new one.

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

}  // namespace

// Does nothing without a valid selection, or when the selected annotation has eraser masks. The
// changes are made in several steps, but only one history entry is recorded, from the copy taken
// before the first step.
void SelectionOverlayView::applyCurrentStyleToSelection() {
    if (!selectedAnnotationIndex_ || *selectedAnnotationIndex_ >= annotations_.size()) return;
    const size_t index = *selectedAnnotationIndex_;
    if (eraserMasksByAnnotationID_.contains(annotations_[index].id)) return;
    const CaptureAnnotation before = annotations_[index];
    const double oldTextSize = before.style.textSize;
    const auto change = [&](const std::function<void(CaptureAnnotation&)>& edit) {
        document_.changeAnnotation(index, edit);
    };
    change([&](CaptureAnnotation& a) {
        // Brush strokes and watermarks keep the style they have; the other kinds take over the
        // working style whole.
        if (!keepsOwnStyle(a.kind)) a.style = toolSettings_.currentStyle;
    });
    if (isMosaic(before.kind)) {
        change([&](CaptureAnnotation& a) { a.mosaicRedaction = currentMosaicRedaction(); });
        annotationLayers_.resetMosaicCaches();
    }
    // This refers to the element in the list and not to a copy, so the text size compared further
    // down is the new one, while oldTextSize holds the earlier value.
    const CaptureAnnotation& a = annotations_[index];
    switch (a.kind) {
        case Kind::rectangle:
        case Kind::ellipse:
        case Kind::marker:
        case Kind::mosaicStroke:
        case Kind::mosaicRectangle:
            // The shape itself follows the toolbar too: a selected rectangle becomes an ellipse if
            // that is the current shape kind.
            change([&](CaptureAnnotation& changed) { changed.kind = toolSettings_.currentShapeKind; });
            break;
        case Kind::arrowLine:
            if (a.arrowLine) {
                change([&](CaptureAnnotation& changed) {
                    changed.arrowLine->startArrowType = toolSettings_.startArrowType;
                    changed.arrowLine->endArrowType = toolSettings_.endArrowType;
                    // The stored rectangle has to enclose both ends and the control point, so it
                    // is rebuilt from the three.
                    changed.rect = boundingRect(
                        {changed.arrowLine->start, changed.arrowLine->end, changed.arrowLine->control});
                });
            }
            break;
        case Kind::text:
            // The frame is refitted before the open editor is restyled, so that the editor meets
            // the new measurements.
            refitTextAnnotation(index);
            textEditing_.restyleTextEditor(index);
            break;
        case Kind::numberSequence:
            if (a.numberSequenceIndex) {
                change([&](CaptureAnnotation& changed) {
                    changed.numberSequenceIndex = std::clamp(*changed.numberSequenceIndex, 1, 999);
                });
            }
            // The mark is resized only if the text size really changed; the tolerance absorbs
            // rounding. It grows around its centre: a 20-point mark at 100, 100 has its centre at
            // 110, so a diameter of 30 puts the origin at 95, 95.
            if (std::fabs(a.style.textSize - oldTextSize) > 0.001) {
                change([&](CaptureAnnotation& changed) {
                    changed.style.textSize = std::clamp(changed.style.textSize, 1.0, 72.0);
                    const Rect old = changed.rect.standardized();
                    const double d = CaptureAnnotationRenderer::numberMarkDiameter(changed.style.textSize);
                    changed.rect = Rect(old.midX() - d / 2, old.midY() - d / 2, d, d);
                });
            }
            break;
        case Kind::magnifier:
            change([&](CaptureAnnotation& changed) {
                changed.magnifierShape = toolSettings_.magnifierShape;
                changed.magnifierZoom = toolSettings_.magnifierZoom;
            });
            break;
        default:
            break;
    }
    recordAnnotationEdit(before);
    document_.markEdited();
    setNeedsDisplay();
    if (configuration_.annotationHistoryChanged) configuration_.annotationHistoryChanged();
}

void SelectionOverlayView::refitTextAnnotation(size_t index) {
    if (index >= annotations_.size() || annotations_[index].kind != Kind::text) return;
    const CaptureAnnotation& a = annotations_[index];
    const platform::Size size = CaptureAnnotationRenderer::measureText(a.text.value_or(""), a.style);
    Rect r = resizedRectKeepingRotatedTopLeft(a.rect.standardized(), size, a.rotationAngle);
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = r; });
    if (lockedSelectionRect_) {
        const Rect sel = lockedSelectionRect_->standardized();
        // The annotation's rectangle is relative to the selection's corner, whereas the clamp
        // works in view coordinates, so it is shifted there and back. With the selection at 200,
        // 100 a text at 10, 10 is tested as 210, 110 and, if it fits, returns to 10, 10.
        r = clampedRect(r.offsetBy(sel.minX(), sel.minY()), sel).offsetBy(-sel.minX(), -sel.minY());
        document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.rect = r; });
    }
}

void SelectionOverlayView::applyMagnifierSettingsToSelection() {
    if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
        annotations_[*selectedAnnotationIndex_].kind == Kind::magnifier) {
        const size_t index = *selectedAnnotationIndex_;
        const CaptureAnnotation before = annotations_[index];
        document_.changeAnnotation(index, [&](CaptureAnnotation& a) {
            a.magnifierShape = toolSettings_.magnifierShape;
            a.magnifierZoom = toolSettings_.magnifierZoom;
        });
        recordAnnotationEdit(before);
        document_.markEdited();
    }
    // The settings are stored even when no magnifier is selected, so the choice is kept for the
    // next one drawn.
    storeCurrentStyleForActiveTool();
}

void SelectionOverlayView::applyNumberMarkTypeToSelection(CaptureNumberMarkType type) {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return;
    const size_t index = *selectedAnnotationIndex_;
    if (annotations_[index].kind != Kind::numberSequence ||
        !numberMarks_.selectedNumberAnnotationCanFollowTypeDropdown())
        return;
    const CaptureAnnotation before = annotations_[index];
    document_.changeAnnotation(index, [&](CaptureAnnotation& a) { a.numberMarkType = type; });
    // Only marks of the number type carry a sequence number. Switching to another type drops it,
    // and switching back finds none and takes the next free one, counted as automatic and not
    // manual. A mark that already has a number keeps it.
    if (type != CaptureNumberMarkType::number) {
        document_.changeAnnotation(index, [&](CaptureAnnotation& a) {
            a.numberSequenceIndex.reset();
            a.numberSequenceIsManual = false;
        });
    } else if (!annotations_[index].numberSequenceIndex) {
        const int next = numberMarks_.nextSequenceNumber(annotations_, index, false);
        document_.changeAnnotation(index, [&](CaptureAnnotation& a) {
            a.numberSequenceIndex = next;
            a.numberSequenceIsManual = false;
        });
    }
    recordAnnotationEdit(before);
    document_.markEdited();
    setNeedsDisplay();
}

void SelectionOverlayView::applyMosaicRedactionToSelection() {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return;
    const size_t index = *selectedAnnotationIndex_;
    const CaptureAnnotation& a = annotations_[index];
    if (!isMosaic(a.kind)) return;
    const CaptureMosaicRedaction r = currentMosaicRedaction();
    // An unchanged strength returns before anything is recorded, which keeps empty steps out of
    // the undo history.
    if (a.mosaicRedaction && *a.mosaicRedaction == r) return;
    // A real copy is needed, because a refers to the element that the next statement changes.
    const CaptureAnnotation before = a;
    document_.changeAnnotation(index, [&](CaptureAnnotation& changed) { changed.mosaicRedaction = r; });
    recordAnnotationEdit(before);  // the document revision stays: a strength is an option
    annotationLayers_.resetMosaicRedactionCaches();
    setNeedsDisplay();
}

}  // namespace tarnix
