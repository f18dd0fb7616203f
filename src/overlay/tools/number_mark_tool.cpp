// The number tool: placing numbered, check and cross marks, the controls around the selected
// mark (delete, resize, step up and down, restart numbering), numbering within groups and the
// in-place editing of a mark's number with a blinking caret.

#include <QTimer>
#include <algorithm>

#include "annotation/number_mark.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace nm = number_marks;

namespace {

constexpr double kControlSlop = 3;
constexpr double kCaretBlinkInterval = 0.5;

}  // namespace

bool SelectionOverlayView::isNumberGroupManual(const nm::GroupID& group) const {
    return nm::isGroupManual(annotations_, group);
}

void SelectionOverlayView::renumberNumberGroup(const nm::GroupID& group) {
    if (nm::renumberGroup(annotations_, group)) annotationsDidChange();
}

void SelectionOverlayView::markNumberGroupManual(const nm::GroupID& group) {
    if (nm::markGroupManual(annotations_, group)) annotationsDidChange();
}

// Presses with the number tool: a control of the selected mark, a disabled step control
// (swallowed), a mark (select, then move or, on a double click, edit), else a new mark.
bool SelectionOverlayView::handleNumberToolMouseDown(Point p, int clickCount) {
    if (!lockedSelectionRect_ || isPointInToolbarArea(p)) return false;
    if (auto hit = numberMarkControl(p)) {
        const size_t index = hit->first;
        selectAnnotationAdoptingStyle(index);
        switch (hit->second) {
            case NumberMarkControl::remove:
                deleteSelectedAnnotation();
                break;
            case NumberMarkControl::resize:
                beginAnnotationResize(OverlayResizeHandle::bottomRight);
                break;
            case NumberMarkControl::increment:
                stepNumberMark(index, +1);
                break;
            case NumberMarkControl::decrement:
                stepNumberMark(index, -1);
                break;
            case NumberMarkControl::restartNumbering:
                restartNumbering(index);
                break;
        }
        return true;
    }
    if (isPointOnDisabledNumberStepControl(p)) return true;
    if (auto index = numberMarkIndex(p)) {
        selectAnnotationAdoptingStyle(*index);
        if (clickCount < 2)
            beginAnnotationMove(*index, p);
        else
            beginNumberEditing(*index);
        return true;
    }
    placeNumberMark(p);
    return true;
}

void SelectionOverlayView::placeNumberMark(Point p) {
    CaptureAnnotationStyle style = currentStyle_;
    style.textSize = std::clamp(style.textSize, 1.0, 72.0);
    const double d = CaptureAnnotationRenderer::numberMarkDiameter(style.textSize);
    Rect rect(p.x - d / 2, p.y - d / 2, d, d);
    if (lockedSelectionRect_)
        rect = rect.offsetBy(-lockedSelectionRect_->minX(), -lockedSelectionRect_->minY());
    CaptureAnnotation mark;
    mark.kind = CaptureAnnotationKind::numberSequence;
    mark.rect = rect;
    mark.style = style;
    mark.numberMarkType = currentNumberMarkType_;
    const bool numbered = currentNumberMarkType_ == CaptureNumberMarkType::number;
    if (numbered) {
        mark.numberSequenceIndex = nextSequenceNumber();
        mark.numberSequenceIsManual = isNumberGroupManual(currentNumberSequenceGroupID_);
        mark.numberSequenceGroupID = currentNumberSequenceGroupID_;
    }
    annotations_.push_back(mark);
    annotationsDidChange();
    if (numbered && nextNumberSequenceIndexAfterReset_)
        nextNumberSequenceIndexAfterReset_ = std::min(*mark.numberSequenceIndex + 1, nm::kMaximumNumber);
    const size_t index = annotations_.size() - 1;
    recordAnnotationAdded(index);
    selectedAnnotationIndex_ = index;
    setInteractionMode(InteractionMode::placingNumberMark);
    revealedNumberControlsIndex_.reset();
    selectedNumberAnnotationCanFollowTypeDropdown_ = false;
    numberStyle_ = style;
    ++editorDocumentRevision_;
    updateCursor(p);
    setNeedsDisplay();
}

void SelectionOverlayView::stepNumberMark(size_t index, int delta) {
    if (index >= annotations_.size() || !nm::isNumberTypeMark(annotations_[index])) return;
    const int old = annotations_[index].numberSequenceIndex.value_or(1);
    const int target = std::clamp(old + delta, nm::kMinimumNumber, nm::kMaximumNumber);
    const nm::GroupID group = annotations_[index].numberSequenceGroupID;
    bool swapped = false;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        auto& other = annotations_[i];
        if (i == index || !nm::isNumberTypeMark(other) || other.numberSequenceGroupID != group ||
            other.numberSequenceIndex.value_or(1) != target)
            continue;
        other.numberSequenceIndex = old;
        annotationsDidChange();
        swapped = true;
        break;
    }
    if (!swapped && !isNumberGroupManual(group)) return;
    annotations_[index].numberSequenceIndex = target;
    annotationsDidChange();
    selectedAnnotationIndex_ = index;
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    setNeedsDisplay();
}

bool SelectionOverlayView::canStepSelectedNumberMark(int delta) const {
    if (!selectedAnnotationIndex_) return false;
    return nm::canStep(annotations_, *selectedAnnotationIndex_, delta);
}

void SelectionOverlayView::restartNumbering(size_t index) {
    if (index >= annotations_.size()) return;
    CaptureAnnotation& mark = annotations_[index];
    if (mark.kind != CaptureAnnotationKind::numberSequence || mark.numberSequenceIndex.value_or(0) < 2)
        return;
    const platform::Uuid group = platform::Uuid::random();
    mark.numberSequenceIndex = 1;
    mark.numberSequenceIsManual = false;
    mark.numberSequenceGroupID = group;
    annotationsDidChange();
    currentNumberSequenceGroupID_ = group;
    nextNumberSequenceIndexAfterReset_ = 2;
    selectedAnnotationIndex_ = index;
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    setNeedsDisplay();
}

// A press on the square of a step control that cannot step is swallowed, so that no new
// mark lands under a disabled control.
bool SelectionOverlayView::isPointOnDisabledNumberStepControl(Point p) const {
    if (interactionMode_ != InteractionMode::annotating || !selectedAnnotationIndex_ ||
        *selectedAnnotationIndex_ >= annotations_.size())
        return false;
    const CaptureAnnotation& mark = annotations_[*selectedAnnotationIndex_];
    if (mark.kind != CaptureAnnotationKind::numberSequence || !isSelectableByActiveTool(mark.kind))
        return false;
    for (auto [control, delta] :
         {std::pair{NumberMarkControl::increment, +1}, {NumberMarkControl::decrement, -1}}) {
        const auto rect = numberMarkControlRect(mark, control);
        if (rect && rect->insetBy(-kControlSlop, -kControlSlop).contains(p) &&
            !canStepSelectedNumberMark(delta))
            return true;
    }
    return false;
}

bool SelectionOverlayView::numberMarkControlsRegion(const CaptureAnnotation& mark, Point p) const {
    if (mark.kind != CaptureAnnotationKind::numberSequence) return false;
    const Rect view = viewSpaceAnnotation(mark).rect.standardized();
    if (view.insetBy(-20, -20).contains(p)) return true;
    for (NumberMarkControl control : nm::kAllControls) {
        if (auto rect = numberMarkControlRect(mark, control); rect && rect->insetBy(-8, -8).contains(p))
            return true;
    }
    return false;
}

void SelectionOverlayView::updateRevealedNumberControls(Point p) {
    if (editingNumberAnnotationIndex_ && *editingNumberAnnotationIndex_ < annotations_.size() &&
        !numberMarkControlsRegion(annotations_[*editingNumberAnnotationIndex_], p))
        commitNumberEditing();
    std::optional<size_t> revealed = numberMarkIndex(p);
    if (!revealed && revealedNumberControlsIndex_ && *revealedNumberControlsIndex_ < annotations_.size() &&
        numberMarkControlsRegion(annotations_[*revealedNumberControlsIndex_], p))
        revealed = revealedNumberControlsIndex_;
    if (revealed == revealedNumberControlsIndex_) return;
    revealedNumberControlsIndex_ = revealed;
    setNeedsDisplay();
}

void SelectionOverlayView::selectAnnotationAdoptingStyle(size_t index) {
    if (index >= annotations_.size() || eraserMasksByAnnotationID_.contains(annotations_[index].id) ||
        !isSelectableByActiveTool(annotations_[index].kind)) {
        selectedAnnotationIndex_.reset();
        return;
    }
    selectedAnnotationIndex_ = index;
    const CaptureAnnotation a = annotations_[index];
    switch (a.kind) {
        case CaptureAnnotationKind::magnifier:
            activateMagnifierTool();
            selectedAnnotationIndex_ = index;
            currentStyle_ = a.style;
            magnifierStyle_ = a.style;
            currentMagnifierShape_ = a.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
            currentMagnifierZoom_ = a.magnifierZoom.value_or(2);
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::numberSequence:
            activateNumberTool();
            selectedAnnotationIndex_ = index;
            if (nm::isNumberTypeMark(a)) {
                currentNumberSequenceGroupID_ = a.numberSequenceGroupID;
                nextNumberSequenceIndexAfterReset_.reset();
            }
            selectedNumberAnnotationCanFollowTypeDropdown_ = true;
            currentNumberMarkType_ = a.numberMarkType.value_or(CaptureNumberMarkType::number);
            currentStyle_ = a.style;
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::text:
            activateTextTool();
            selectedAnnotationIndex_ = index;
            currentStyle_ = a.style;
            storeCurrentStyleForActiveTool();
            break;
        default:
            activateShapeTool(a.kind);
            selectedAnnotationIndex_ = index;
            currentStyle_ = a.style;
            storeCurrentStyleForActiveTool();
            if (a.arrowLine) {
                currentStartArrowType_ = a.arrowLine->startArrowType;
                currentEndArrowType_ = a.arrowLine->endArrowType;
            }
            if (a.mosaicRedaction) {
                mosaicRedactionType_ = a.mosaicRedaction->type;
                (a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur ? gaussianBlurValue_
                                                                                     : pixelMosaicValue_) =
                    a.mosaicRedaction->value;
            }
            saveToolPreferences();
            if (a.kind == CaptureAnnotationKind::marker) refreshCursor();
            break;
    }
}

// In-place editing of a number.

void SelectionOverlayView::beginNumberEditing(size_t index) {
    if (index >= annotations_.size() || !nm::isNumberTypeMark(annotations_[index])) return;
    editingNumberAnnotationIndex_ = index;
    editingNumberDraft_ = std::to_string(nm::displayedNumber(annotations_[index]));
    editingNumberHasDraft_ = true;
    editingNumberDraftWasEdited_ = false;
    editingNumberCaretIndex_ = editingNumberDraft_.size();
    selectedAnnotationIndex_ = index;
    revealedNumberControlsIndex_ = index;
    startNumberCaretBlink();
    setFocus();
    setNeedsDisplay();
}

void SelectionOverlayView::commitNumberEditing() {
    const auto index = editingNumberAnnotationIndex_;
    if (!index || *index >= annotations_.size() ||
        annotations_[*index].kind != CaptureAnnotationKind::numberSequence) {
        clearNumberEditingState();
        return;
    }
    if (editingNumberDraftWasEdited_) {
        markNumberGroupManual(annotations_[*index].numberSequenceGroupID);
        if (auto number = nm::committedNumber(editingNumberDraft_);
            number && annotations_[*index].numberSequenceIndex != *number) {
            annotations_[*index].numberSequenceIndex = *number;
            annotationsDidChange();
        }
    }
    clearNumberEditingState();
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    setNeedsDisplay();
}

void SelectionOverlayView::clearNumberEditingState() {
    editingNumberAnnotationIndex_.reset();
    editingNumberDraft_.clear();
    editingNumberHasDraft_ = false;
    editingNumberDraftWasEdited_ = false;
    editingNumberCaretIndex_ = 0;
    stopNumberCaretBlink();
}

// Keys while a number is edited: Return commits, the arrows move the caret, Delete removes
// the digit before it, digits are typed in (at most three, 1...999, written back at once).
bool SelectionOverlayView::handleNumberEditingKey(const platform::KeyEvent& event) {
    using namespace platform;
    const auto index = editingNumberAnnotationIndex_;
    if (!index || *index >= annotations_.size() ||
        annotations_[*index].kind != CaptureAnnotationKind::numberSequence)
        return false;
    if (event.keyCode == vk::Return || event.keyCode == vk::KeypadEnter) {
        commitNumberEditing();
        return true;
    }
    const nm::GroupID group = annotations_[*index].numberSequenceGroupID;
    if (event.keyCode == vk::LeftArrow) {
        if (editingNumberCaretIndex_ > 0) --editingNumberCaretIndex_;
    } else if (event.keyCode == vk::RightArrow) {
        editingNumberCaretIndex_ = std::min(editingNumberCaretIndex_ + 1, editingNumberDraft_.size());
    } else if (event.keyCode == vk::Delete) {
        editingNumberHasDraft_ = true;
        editingNumberDraftWasEdited_ = true;
        if (editingNumberCaretIndex_ > 0) {
            editingNumberCaretIndex_ = std::min(editingNumberCaretIndex_, editingNumberDraft_.size());
            editingNumberDraft_.erase(editingNumberCaretIndex_ - 1, 1);
            --editingNumberCaretIndex_;
        }
        markNumberGroupManual(group);
    } else if (auto typed = nm::insertDigits(editingNumberDraft_, editingNumberCaretIndex_,
                                             event.charactersIgnoringModifiers)) {
        editingNumberDraft_ = typed->text;
        editingNumberHasDraft_ = true;
        editingNumberDraftWasEdited_ = true;
        editingNumberCaretIndex_ = typed->caret;
        markNumberGroupManual(group);
        annotations_[*index].numberSequenceIndex = typed->value;
        annotationsDidChange();
        redoAnnotationEntries_.clear();
        ++editorDocumentRevision_;
    }
    revealNumberCaret();
    return true;
}

void SelectionOverlayView::startNumberCaretBlink() {
    stopTimer(numberCaretBlinkTimer_);
    numberCaretVisible_ = true;
    numberCaretBlinkTimer_ = std::make_unique<QTimer>();
    numberCaretBlinkTimer_->setInterval(int(kCaretBlinkInterval * 1000));
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(numberCaretBlinkTimer_.get(), &QTimer::timeout, [weak] {
        auto self = weak.lock();
        if (!self || !(*self)->editingNumberAnnotationIndex_) return;
        (*self)->numberCaretVisible_ = !(*self)->numberCaretVisible_;
        (*self)->redisplayEditedNumberMark();
    });
    numberCaretBlinkTimer_->start();
}

void SelectionOverlayView::stopNumberCaretBlink() {
    stopTimer(numberCaretBlinkTimer_);
    numberCaretVisible_ = false;
}

void SelectionOverlayView::revealNumberCaret() {
    numberCaretVisible_ = true;
    redisplayEditedNumberMark();
}

void SelectionOverlayView::redisplayEditedNumberMark() {
    const auto index = editingNumberAnnotationIndex_;
    if (!index || *index >= annotations_.size()) return;
    const CaptureAnnotation& mark = annotations_[*index];
    setNeedsDisplayInRect(annotationChangeDirtyRect(mark, mark, *index));
}

}  // namespace tarnix
