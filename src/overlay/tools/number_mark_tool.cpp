// The number tool: placing numbered, check and cross marks, the controls around the selected
// mark (delete, resize, step up and down, restart numbering) and the in-place editing of a
// mark's number with a blinking caret.

#include "overlay/tools/number_mark_tool.h"

#include <algorithm>

#include "annotation/number_mark.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace nm = number_marks;

namespace {

// Turns presses and keys into changes of the document's number marks. A press is tried against the
// mark controls, then against a step control that cannot step, then against the marks, and places
// a new mark when it hits none of them. Marks are addressed by index and changed through the host,
// which is then told that the document changed. During an edit the digits live in a draft with a
// caret: a typed digit reaches the mark at once, a deletion waits for the next digit or the
// commit. A timer blinks the caret until the edit is cleared.
constexpr double kControlSlop = 3;
// In seconds, for one half of the blink: the caret is on for 0.5 and off for 0.5, a full cycle of
// one second.
constexpr double kCaretBlinkInterval = 0.5;

// A mark of the document changed in place through the host: a copy is changed and put back
// (no history entry; the caller tells the host the document changed).
template <class Change>
void changeMark(OverlayToolHost& host, size_t index, Change change) {
    const std::vector<CaptureAnnotation>& annotations = host.toolAnnotations();
    // An index past the end changes nothing, so callers may pass one that no longer fits the
    // document.
    if (index >= annotations.size()) return;
    CaptureAnnotation mark = annotations[index];
    change(mark);
    host.replaceAnnotation(index, std::move(mark));
}

}  // namespace

NumberMarkTool::~NumberMarkTool() {
    if (numberCaretBlinkTimer_) numberCaretBlinkTimer_->stop();
}

bool NumberMarkTool::isNumberGroupManual(const nm::GroupID& group) const {
    return nm::isGroupManual(host_.toolAnnotations(), group);
}

// Every numbered mark of the group keeps its number from now on (through the document, one mark
// at a time).
void NumberMarkTool::markNumberGroupManual(const nm::GroupID& groupID) {
    // The argument may refer into a mark of the document, as it does from commitNumberEditing, and
    // changeMark replaces such marks during the loop. The copy keeps the comparison steady.
    const nm::GroupID group = groupID;
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    for (size_t i = 0; i < annotations.size(); ++i) {
        const CaptureAnnotation& a = annotations[i];
        if (!nm::isNumberTypeMark(a) || a.numberSequenceGroupID != group || a.numberSequenceIsManual)
            continue;
        changeMark(host_, i, [](CaptureAnnotation& mark) { mark.numberSequenceIsManual = true; });
    }
}

// False leaves the press to others: without a locked selection, or on a toolbar. Elsewhere the
// press is used up, even when it changes nothing.
bool NumberMarkTool::handleNumberToolMouseDown(Point p, int clickCount) {
    if (!host_.lockedSelection() || host_.isOnToolbars(p)) return false;
    if (auto hit = host_.hitTesting().numberMarkControl(p)) {
        const size_t index = hit->first;
        // Selecting comes first because deleteSelectedAnnotation and beginAnnotationResize take no
        // index and work on the selected mark.
        host_.selectAnnotationAdoptingStyle(index);
        switch (hit->second) {
            case NumberMarkControl::remove:
                host_.deleteSelectedAnnotation();
                break;
            case NumberMarkControl::resize:
                host_.beginAnnotationResize(OverlayResizeHandle::bottomRight);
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
    // This has to stand before the placing below, which would otherwise drop a mark under the
    // control.
    if (isPointOnDisabledNumberStepControl(p)) return true;
    if (auto index = host_.hitTesting().numberMarkIndex(p)) {
        host_.selectAnnotationAdoptingStyle(*index);
        // The first press of a double click begins a move; the second, with a click count of 2,
        // opens the number for editing.
        if (clickCount < 2)
            host_.beginAnnotationMove(*index, p);
        else
            beginNumberEditing(*index);
        return true;
    }
    placeNumberMark(p);
    return true;
}

void NumberMarkTool::placeNumberMark(Point p) {
    CaptureAnnotationStyle style = host_.workingStyle();
    style.textSize = std::clamp(style.textSize, 1.0, 72.0);
    const double d = CaptureAnnotationRenderer::numberMarkDiameter(style.textSize);
    // Centres the badge on the press: a diameter of 30 at (100, 100) gives the origin (85, 85).
    // The offset below then brings it from view to selection space, in which the document keeps
    // its marks.
    Rect rect(p.x - d / 2, p.y - d / 2, d, d);
    if (const std::optional<Rect> locked = host_.lockedSelection())
        rect = rect.offsetBy(-locked->minX(), -locked->minY());
    CaptureAnnotation mark;
    mark.kind = CaptureAnnotationKind::numberSequence;
    mark.rect = rect;
    mark.style = style;
    mark.numberMarkType = host_.numberMarkType();
    const bool numbered = mark.numberMarkType == CaptureNumberMarkType::number;
    // Check and cross marks get no number and no group, so they neither use nor advance the
    // numbering.
    if (numbered) {
        const nm::GroupID group = state_.currentNumberSequenceGroupID();
        mark.numberSequenceIndex = state_.nextSequenceNumber(host_.toolAnnotations(), std::nullopt, true);
        // The new mark takes over the group's manual state, which is read before the mark joins
        // the document.
        mark.numberSequenceIsManual = isNumberGroupManual(group);
        mark.numberSequenceGroupID = group;
    }
    const size_t index = host_.addAnnotation(mark);
    // After a restart nextSequenceNumber answers with the stored number without looking at the
    // marks, so it must be moved on by hand: the mark that takes 2 leaves 3 for the next one. At
    // kMaximumNumber it stays there.
    if (numbered && state_.nextNumberSequenceIndexAfterReset())
        state_.setNextNumberSequenceIndexAfterReset(
            std::min(*mark.numberSequenceIndex + 1, nm::kMaximumNumber));
    host_.selectAnnotation(index);
    host_.setInteractionMode(OverlayInteractionMode::placingNumberMark);
    state_.setRevealedNumberControlsIndex(std::nullopt);
    state_.setSelectedNumberAnnotationCanFollowTypeDropdown(false);
    host_.setNumberStyle(style);
    host_.documentDidChange();
    host_.updateCursorAt(p);
    host_.redisplay();
}

// Steps by trading places: in a group numbered 1, 2, 3, stepping 2 up gives the old 3 the number 2
// and this mark the number 3. Without a mark to trade with, the step goes through in a manual
// group alone.
void NumberMarkTool::stepNumberMark(size_t index, int delta) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || !nm::isNumberTypeMark(annotations[index])) return;
    const int old = annotations[index].numberSequenceIndex.value_or(1);
    const int target = std::clamp(old + delta, nm::kMinimumNumber, nm::kMaximumNumber);
    // Taken by value, since changeMark below replaces marks that a reference would point into.
    const nm::GroupID group = annotations[index].numberSequenceGroupID;
    bool swapped = false;
    for (size_t i = 0; i < annotations.size(); ++i) {
        const auto& other = annotations[i];
        if (i == index || !nm::isNumberTypeMark(other) || other.numberSequenceGroupID != group ||
            other.numberSequenceIndex.value_or(1) != target)
            continue;
        changeMark(host_, i, [&](CaptureAnnotation& mark) { mark.numberSequenceIndex = old; });
        swapped = true;
        // One holder of the target number is enough; further marks with the same number keep it.
        break;
    }
    // An automatic group stays as it is when no other mark holds the target number, so a step
    // cannot open a gap in its numbering.
    if (!swapped && !isNumberGroupManual(group)) return;
    changeMark(host_, index, [&](CaptureAnnotation& mark) { mark.numberSequenceIndex = target; });
    host_.selectAnnotation(index);
    host_.documentDidChange();
    host_.redisplay();
}

void NumberMarkTool::restartNumbering(size_t index) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size()) return;
    const CaptureAnnotation& mark = annotations[index];
    // A mark already numbered 1 has nothing to restart, and a missing number counts as 0 here, so
    // both are refused.
    if (mark.kind != CaptureAnnotationKind::numberSequence || mark.numberSequenceIndex.value_or(0) < 2)
        return;
    const platform::Uuid group = platform::Uuid::random();
    // This mark alone moves to the new group, as its number 1; the other marks keep their group
    // and their numbers.
    changeMark(host_, index, [&](CaptureAnnotation& restarted) {
        restarted.numberSequenceIndex = 1;
        restarted.numberSequenceIsManual = false;
        restarted.numberSequenceGroupID = group;
    });
    // The next mark placed joins the new group as 2, following the mark just made 1.
    state_.restartGroup(group, 2);
    host_.selectAnnotation(index);
    host_.documentDidChange();
    host_.redisplay();
}

// A press on the square of a step control that cannot step is swallowed, so that no new
// mark lands under a disabled control.
bool NumberMarkTool::isPointOnDisabledNumberStepControl(Point p) const {
    const std::optional<size_t> selected = host_.selectedAnnotationIndex();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (host_.interactionMode() != OverlayInteractionMode::annotating || !selected ||
        *selected >= annotations.size())
        return false;
    const CaptureAnnotation& mark = annotations[*selected];
    if (mark.kind != CaptureAnnotationKind::numberSequence || !host_.hitTesting().selects(mark.kind))
        return false;
    for (auto [control, delta] :
         {std::pair{NumberMarkControl::increment, +1}, {NumberMarkControl::decrement, -1}}) {
        const auto rect = AnnotationGeometry::numberMarkControlRect(host_.viewSpaceAnnotation(mark), control);
        // The negative inset widens the square by kControlSlop on each side, so a control 20 wide
        // catches presses over 26. The square is computed in view space because the point is.
        if (rect && rect->insetBy(-kControlSlop, -kControlSlop).contains(p) &&
            !nm::canStep(annotations, *selected, delta))
            return true;
    }
    return false;
}

// In-place editing of a number.

std::optional<NumberMarkEditLook> NumberMarkTool::editLookOf(const CaptureAnnotation& annotation) const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingNumberAnnotationIndex_;
    // The edited mark is recognised by its rectangle, so the annotation passed in must still be in
    // selection space, as the document holds it.
    if (!index || *index >= annotations.size() || annotations[*index].rect != annotation.rect)
        return std::nullopt;
    NumberMarkEditLook look;
    if (editingNumberHasDraft_) look.draft = editingNumberDraft_;
    // In the dark half of the blink no caret index is given, and the drawing then leaves the caret
    // out.
    if (numberCaretVisible_) look.caretIndex = editingNumberCaretIndex_;
    return look;
}

void NumberMarkTool::drawEditedMarkCaret(platform::GraphicsContext& g) const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingNumberAnnotationIndex_;
    if (!index || *index >= annotations.size()) return;
    const CaptureAnnotation& mark = annotations[*index];
    // The look is asked for with the document's own mark, because editLookOf compares rectangles
    // before any conversion. The final true suppresses the badge, so the caret alone is painted.
    drawOverlayNumberMark(g, host_.viewSpaceAnnotation(mark), editLookOf(mark), true);
}

void NumberMarkTool::beginNumberEditing(size_t index) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || !nm::isNumberTypeMark(annotations[index])) return;
    editingNumberAnnotationIndex_ = index;
    // The draft starts as the number shown with the caret behind it: 12 gives "12" and caret 2. It
    // counts as unedited, so committing it untouched leaves the number and the group's manual
    // state alone.
    editingNumberDraft_ = std::to_string(nm::displayedNumber(annotations[index]));
    editingNumberHasDraft_ = true;
    editingNumberDraftWasEdited_ = false;
    editingNumberCaretIndex_ = editingNumberDraft_.size();
    host_.selectAnnotation(index);
    state_.setRevealedNumberControlsIndex(index);
    startNumberCaretBlink();
    host_.focusOverlay();
    host_.redisplay();
}

void NumberMarkTool::commitNumberEditing() {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingNumberAnnotationIndex_;
    // If the mark is gone or is no longer a number mark, the edit is dropped without touching the
    // document.
    if (!index || *index >= annotations.size() ||
        annotations[*index].kind != CaptureAnnotationKind::numberSequence) {
        clearNumberEditingState();
        return;
    }
    if (editingNumberDraftWasEdited_) {
        markNumberGroupManual(annotations[*index].numberSequenceGroupID);
        // A draft that yields no number leaves the mark with the one it has.
        if (auto number = nm::committedNumber(editingNumberDraft_);
            number && annotations[*index].numberSequenceIndex != *number) {
            changeMark(host_, *index, [&](CaptureAnnotation& mark) { mark.numberSequenceIndex = *number; });
        }
    }
    // Cleared before the host hears of the change, so that no edit is under way when it reacts.
    clearNumberEditingState();
    host_.documentDidChange();
    host_.redisplay();
}

void NumberMarkTool::clearNumberEditingState() {
    editingNumberAnnotationIndex_.reset();
    editingNumberDraft_.clear();
    editingNumberHasDraft_ = false;
    editingNumberDraftWasEdited_ = false;
    editingNumberCaretIndex_ = 0;
    stopNumberCaretBlink();
}

// Digits are typed in at most three at a time, 1...999, written back at once.
bool NumberMarkTool::handleNumberEditingKey(const platform::KeyEvent& event) {
    using namespace platform;
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingNumberAnnotationIndex_;
    // False lets the key go on to others when no edit is under way. From here on the edit uses up
    // the key, even one that changes nothing.
    if (!index || *index >= annotations.size() ||
        annotations[*index].kind != CaptureAnnotationKind::numberSequence)
        return false;
    if (event.keyCode == vk::Return || event.keyCode == vk::KeypadEnter) {
        commitNumberEditing();
        return true;
    }
    // Copied because the marks are replaced while the group is still needed.
    const nm::GroupID group = annotations[*index].numberSequenceGroupID;
    if (event.keyCode == vk::LeftArrow) {
        if (editingNumberCaretIndex_ > 0) --editingNumberCaretIndex_;
    } else if (event.keyCode == vk::RightArrow) {
        editingNumberCaretIndex_ = std::min(editingNumberCaretIndex_ + 1, editingNumberDraft_.size());
    } else if (event.keyCode == vk::Delete) {
        editingNumberHasDraft_ = true;
        editingNumberDraftWasEdited_ = true;
        if (editingNumberCaretIndex_ > 0) {
            // The caret is brought back within the draft before the erase, since
            // std::string::erase throws for a position past the end. The digit before the caret
            // goes: "123" with caret 2 becomes "13" with caret 1.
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
        // The number is written while the edit goes on, so the document already holds it before
        // Return.
        changeMark(host_, *index, [&](CaptureAnnotation& mark) { mark.numberSequenceIndex = typed->value; });
        host_.documentDidChange();
    }
    // Shows the caret at its new place even in the dark half of the blink; the same redisplay
    // paints the changed draft.
    revealNumberCaret();
    return true;
}

// The timer belongs to the tool and goes with it, so its ticks never outlive the tool.
void NumberMarkTool::startNumberCaretBlink() {
    // A fresh timer begins a full interval, so the caret stays visible for the first half second
    // of an edit.
    if (numberCaretBlinkTimer_) numberCaretBlinkTimer_->stop();
    numberCaretBlinkTimer_.reset();
    numberCaretVisible_ = true;
    numberCaretBlinkTimer_ = std::make_unique<QTimer>();
    numberCaretBlinkTimer_->setInterval(int(kCaretBlinkInterval * 1000));
    QObject::connect(numberCaretBlinkTimer_.get(), &QTimer::timeout, [this] {
        // A tick with no mark under edit leaves the caret state alone and redisplays nothing.
        if (!editingNumberAnnotationIndex_) return;
        numberCaretVisible_ = !numberCaretVisible_;
        redisplayEditedNumberMark();
    });
    numberCaretBlinkTimer_->start();
}

void NumberMarkTool::stopNumberCaretBlink() {
    if (numberCaretBlinkTimer_) numberCaretBlinkTimer_->stop();
    numberCaretBlinkTimer_.reset();
    numberCaretVisible_ = false;
}

void NumberMarkTool::revealNumberCaret() {
    numberCaretVisible_ = true;
    redisplayEditedNumberMark();
}

void NumberMarkTool::redisplayEditedNumberMark() {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingNumberAnnotationIndex_;
    if (!index || *index >= annotations.size()) return;
    const CaptureAnnotation& mark = annotations[*index];
    // The mark is passed as both the old and the new state, since the blink changes neither its
    // place nor its size.
    host_.redisplayRect(host_.annotationChangeDirtyRect(mark, mark, *index));
}

// The tool's side of the view: its cursor and what its edit shows.

std::optional<OverlayCursorStyle> NumberMarkTool::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    using M = OverlayInteractionMode;
    const AnnotationHitTesting hits = host_.hitTesting();
    // Controls are asked before the marks, in the same order as a press, so the cursor shows what
    // a press there would do.
    if (auto control = hits.numberMarkControl(p))
        return control->second == NumberMarkControl::resize ? S::resizeBottomRight : S::arrow;
    if (host_.interactionMode() == M::movingShape ||
        (host_.interactionMode() == M::annotating && hits.numberMarkIndex(p)))
        return S::move;
    // Away from controls and marks the cursor shows the type of mark a press would place.
    switch (host_.numberMarkType()) {
        case CaptureNumberMarkType::check:
            return S::numberCheck;
        case CaptureNumberMarkType::cross:
            return S::numberCross;
        default:
            return S::numberMark;
    }
}

std::optional<OverlayTypedDraft> NumberMarkTool::typedDraft() const {
    // The draft is reported with the index of its mark, so both must be present.
    if (!editingNumberHasDraft_ || !editingNumberAnnotationIndex_) return std::nullopt;
    return OverlayTypedDraft{*editingNumberAnnotationIndex_, editingNumberDraft_};
}

}  // namespace tarnix
