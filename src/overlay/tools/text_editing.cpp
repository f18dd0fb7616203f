// In-place editing of text annotations: the text tool's press, the pending press on an
// existing text, beginning, synchronising, committing, cancelling and ending an edit, and
// the keys and text input of an edit.

#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr double kTextEdgeTolerance = 6;
constexpr double kPendingDragThreshold = 3;

const char* optionalHandleName(std::optional<OverlayResizeHandle> handle) {
    return handle ? resizeHandleName(*handle) : "none";
}

long indexOrNone(std::optional<size_t> index) {
    return index ? long(*index) : -1;
}

// The room left of a new draft's text: the outline's padding, at least 8 pt.
double draftPadding(const CaptureAnnotationStyle& style) {
    if (!style.textOutlineEnabled || !std::isfinite(style.textOutlineWidth)) return 8;
    const double c = std::ceil(std::max(style.textOutlineWidth, 0.0) + 1);
    return c >= 8 ? c : 8;
}

CaptureAnnotationStyle draftStyle(CaptureAnnotationStyle style) {
    style.strokeWidth = 0;
    style.strokePattern = CaptureStrokePattern::solid;
    style.fillEnabled = false;
    if (!(style.textSize > 0)) style.textSize = 8;
    return style;
}

}  // namespace

Rect SelectionOverlayView::viewRect(const CaptureAnnotation& annotation) const {
    Rect r = annotation.rect;
    if (lockedSelectionRect_) {
        const Rect s = lockedSelectionRect_->standardized();
        r = r.offsetBy(s.minX(), s.minY());
    }
    return r.standardized();
}

std::optional<Rect> SelectionOverlayView::annotationViewRect(size_t index) const {
    if (index >= annotations_.size()) return std::nullopt;
    return viewRect(annotations_[index]);
}

bool SelectionOverlayView::textEditorHasValidEdit() const {
    return editingTextAnnotationIndex_ && *editingTextAnnotationIndex_ < annotations_.size() &&
           annotations_[*editingTextAnnotationIndex_].kind == CaptureAnnotationKind::text;
}

std::optional<size_t> SelectionOverlayView::validEditingTextAnnotationIndex() {
    if (textEditorHasValidEdit()) return editingTextAnnotationIndex_;
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    return std::nullopt;
}

void SelectionOverlayView::clearPendingTextEdit() {
    pendingTextEditAnnotationIndex_.reset();
    pendingTextEditStartPoint_.reset();
    pendingTextEditResizeHandle_.reset();
    pendingTextEditShouldBeginEditing_ = true;
}

// A press on an existing text waits for its release (edit) or a drag (move or resize).
void SelectionOverlayView::armPendingTextEdit(size_t index, Point point) {
    pendingTextEditAnnotationIndex_ = index;
    pendingTextEditStartPoint_ = point;
    std::optional<OverlayResizeHandle> handle = selectedAnnotationResizeHandle(point);
    if (!handle) handle = selectionFillingTextEdgeHandle(annotations_[index], point);
    pendingTextEditResizeHandle_ = handle;
    pendingTextEditShouldBeginEditing_ = true;
    if (rotatedBorderContains(annotations_[index], point, kTextEdgeTolerance)) {
        pendingTextEditShouldBeginEditing_ =
            handle == OverlayResizeHandle::left || handle == OverlayResizeHandle::right;
    }
}

bool SelectionOverlayView::handleTextToolMouseDown(Point point, const Rect& selectionRect) {
    commitTextEditing();
    const std::optional<size_t> hit = textAnnotationIndex(point);
    platform::systemLogf("tarnix text mouseDown point=(%.0f, %.0f) insideSelection=%s existingTextHit=%ld",
                         point.x, point.y, platform::yesNo(selectionRect.contains(point)), indexOrNone(hit));
    if (hit) {
        selectAnnotationAdoptingStyle(*hit);
        armPendingTextEdit(*hit, point);
        platform::systemLogf(
            "tarnix text existing selected index=%ld rect=%s pendingDrag=yes pendingResize=%s "
            "beginEditing=%s",
            long(*hit), platform::rectFrameLogText(viewRect(annotations_[*hit])).c_str(),
            optionalHandleName(pendingTextEditResizeHandle_),
            platform::yesNo(pendingTextEditShouldBeginEditing_));
        setNeedsDisplay();
        return true;
    }
    const double padding = draftPadding(currentStyle_);
    const Size size = CaptureAnnotationRenderer::measureText("", currentStyle_);
    const Rect inView(point.x - padding, point.y - size.height * 0.5, size.width, size.height);
    CaptureAnnotation draft;
    draft.kind = CaptureAnnotationKind::text;
    draft.rect = inView.offsetBy(-selectionRect.minX(), -selectionRect.minY());
    draft.style = draftStyle(currentStyle_);
    draft.text = std::string();
    annotations_.push_back(draft);
    const size_t index = annotations_.size() - 1;
    annotationsDidChange();
    recordAnnotationAdded(index);
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    textDraftAnnotationID_ = draft.id;
    beginTextEditing(index, true, std::nullopt);
    platform::systemLogf("tarnix text draft created index=%ld rect=(%.0f, %.0f, %.0f, %.0f)", long(index),
                         inView.minX(), inView.minY(), inView.width(), inView.height());
    setNeedsDisplay();
    return true;
}

bool SelectionOverlayView::textEditorMouseDownForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    clearTeachingPenToolbarAnchor(p);
    const std::optional<size_t> hit = textAnnotationIndex(p);
    const std::string selection = lockedSelectionRect_
                                      ? platform::rectFrameLogText(lockedSelectionRect_->standardized())
                                      : std::string("nil");
    platform::systemLogf(
        "tarnix text editor forwarding mouseDown point=(%.0f, %.0f) mode=%d textTool=%s editing=%ld hit=%ld "
        "selectionRect=%s",
        p.x, p.y, int(interactionMode_), platform::yesNo(activeTool_.isText()),
        indexOrNone(editingTextAnnotationIndex_), indexOrNone(hit), selection.c_str());
    if (interactionMode_ != InteractionMode::annotating || !activeTool_.isText()) return false;
    syncTextAnnotationFromEditor();
    const std::optional<size_t> target = textAnnotationIndex(p);
    if (!target) {
        // A press beside the edited text ends the edit and acts as any press of the tool.
        commitTextEditing();
        handleAnnotatingMouseDown(1, p);
        setNeedsDisplay();
        return true;
    }
    selectedAnnotationIndex_ = *target;
    currentStyle_ = annotations_[*target].style;
    storeCurrentStyleForActiveTool();
    armPendingTextEdit(*target, p);
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = textEditor_ != nullptr;
    platform::systemLogf(
        "tarnix text editor prepared existing drag index=%ld rect=%s pendingResize=%s beginEditing=%s "
        "editorAlive=%s",
        long(*target), platform::rectFrameLogText(viewRect(annotations_[*target])).c_str(),
        optionalHandleName(pendingTextEditResizeHandle_), platform::yesNo(pendingTextEditShouldBeginEditing_),
        platform::yesNo(textEditor_ != nullptr));
    setNeedsDisplay();
    return true;
}

bool SelectionOverlayView::textEditorMouseDraggedForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    platform::systemLogf(
        "tarnix text editor forwarding mouseDragged point=(%.0f, %.0f) mode=%d pendingText=%ld", p.x, p.y,
        int(interactionMode_), indexOrNone(pendingTextEditAnnotationIndex_));
    mouseDragged(event);
    return true;
}

bool SelectionOverlayView::dragPendingTextEdit(Point point) {
    if (!pendingTextEditAnnotationIndex_ || !pendingTextEditStartPoint_ ||
        *pendingTextEditAnnotationIndex_ >= annotations_.size()) {
        return false;
    }
    const size_t index = *pendingTextEditAnnotationIndex_;
    const Point start = *pendingTextEditStartPoint_;
    const double distance = std::hypot(point.x - start.x, point.y - start.y);
    if (distance <= kPendingDragThreshold) {
        platform::systemLogf(
            "tarnix text drag pending below threshold index=%ld point=(%.0f, %.0f) start=(%.0f, %.0f) "
            "distance=%.2f",
            long(index), point.x, point.y, start.x, start.y, distance);
        return true;
    }
    if (editingTextAnnotationIndex_ == index && !endTextEditingForDrag(index)) {
        // The blank text is gone: its index no longer names it.
        clearPendingTextEdit();
        shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
        return true;
    }
    const std::optional<OverlayResizeHandle> handle = pendingTextEditResizeHandle_;
    clearPendingTextEdit();
    if (handle) {
        beginAnnotationResize(*handle);
        resizeSelectedAnnotation(point);
    } else {
        beginAnnotationMove(index, start);
        moveSelectedAnnotation(point);
    }
    return true;
}

bool SelectionOverlayView::releasePendingTextEdit(Point point) {
    if (!pendingTextEditAnnotationIndex_) return false;
    const Point click = pendingTextEditStartPoint_.value_or(point);
    const bool shouldBegin = pendingTextEditShouldBeginEditing_;
    const size_t index = *pendingTextEditAnnotationIndex_;
    clearPendingTextEdit();
    const bool underEdit = editingTextAnnotationIndex_ == index;
    if (!shouldBegin) {
        const std::optional<platform::Uuid> id =
            index < annotations_.size() ? std::optional(annotations_[index].id) : std::nullopt;
        if (underEdit) {
            commitTextEditing();
        } else {
            editingTextAnnotationIndex_.reset();
            removeTextEditor();
        }
        // Committing may have removed a blank text before this one.
        selectedAnnotationIndex_.reset();
        for (size_t i = 0; id && i < annotations_.size(); ++i) {
            if (annotations_[i].id == *id) selectedAnnotationIndex_ = i;
        }
        shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    } else if (underEdit && textEditor_) {
        setTextCaret(click);
        shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    } else {
        beginTextEditing(index, false, click);
    }
    updateCursor(point);
    setNeedsDisplay();
    return true;
}

bool SelectionOverlayView::endTextEditingForDrag(size_t index) {
    syncTextAnnotationFromEditor();
    if (editingTextAnnotationIndex_ != index) return index < annotations_.size();
    if (index >= annotations_.size() || annotations_[index].kind != CaptureAnnotationKind::text)
        return index < annotations_.size();
    if (isBlankText(annotations_[index].text)) {
        endTextEditing();
        return false;
    }
    selectedAnnotationIndex_ = index;
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    // The editor stays, invisible: the rest of the gesture that began on it arrives through it.
    if (textEditor_) {
        textEditor_->setAlpha(0);
        textEditor_->setEditable(false);
    }
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    setNeedsDisplay();
    return true;
}

// No window level is raised again after an edit: the overlay window keeps its level and its
// keyboard grab throughout, so only the editor is tidied up here.
void SelectionOverlayView::finishForwardedTextDrag() {
    if (!shouldRestoreWindowLevelAfterForwardedTextDrag_) return;
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    const bool editing = textEditorHasValidEdit();
    if (textEditor_ && !editing) removeTextEditor();
    platform::systemLogf("tarnix text drag finishForwarded previousLevel=%ld currentLevel=%ld editing=%s", 3L,
                         3L, platform::yesNo(editing));
}

void SelectionOverlayView::beginTextEditing(size_t index, bool isDraft, std::optional<Point> clickPoint) {
    if (index >= annotations_.size() || annotations_[index].kind != CaptureAnnotationKind::text) {
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        clearPendingTextEdit();
        return;
    }
    clearPendingTextEdit();
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    selectedAnnotationIndex_ = index;
    editingTextAnnotationIndex_ = index;
    textDraftCreatedDuringCurrentEdit_ = isDraft;
    if (!isDraft) textDraftAnnotationID_.reset();
    // What the text was before this edit, so that emptying it can be undone.
    textEditStartAnnotation_ = annotations_[index];
    setActiveTool(ActiveTool::of(OverlayToolFamily::text));
    currentStyle_ = annotations_[index].style;
    installTextEditor(index);
    bool accepted = false;
    if (textEditor_) {
        accepted = textEditor_->makeFirstResponder();
    } else {
        setFocus();
        accepted = true;
    }
    const bool editorHasKeys = textEditor_ && textEditor_->isFirstResponder();
    platform::systemLogf(
        "tarnix text beginEditing index=%ld draft=%s appActive=%s keyWindow=%s firstResponderAccepted=%s "
        "firstResponder=%s",
        long(index), platform::yesNo(isDraft), platform::yesNo(isActiveWindow()),
        platform::yesNo(isActiveWindow()), platform::yesNo(accepted),
        editorHasKeys ? "textEditor" : "overlay");
    if (clickPoint) setTextCaret(*clickPoint);
}

void SelectionOverlayView::syncTextAnnotationFromEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const std::string text = textEditor_->text();
    const std::optional<std::string>& current = annotations_[*index].text;
    if (!current || *current != text) {
        commitTextChange(text);
    } else {
        layoutTextEditor();
    }
    if (!textEditor_) return;
    const platform::TextRange selection = textEditor_->selectedRange();
    const platform::TextRange marked = textEditor_->markedRange().value_or(platform::TextRange{});
    platform::systemLogf(
        "tarnix text editor synced characters=%ld totalLength=%ld caret=%ld marked=(%ld,%ld)",
        long(platform::graphemeCount(text)),
        long(platform::graphemeCount(annotations_[*index].text.value_or(""))), long(selection.location),
        long(marked.location), long(marked.length));
}

void SelectionOverlayView::commitTextChange(const std::string& text) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const CaptureAnnotation& annotation = annotations_[*index];
    std::optional<Size> size;
    if (textEditor_) size = measuredTextEditorSize(*textEditor_, annotation.style);
    if (!size) size = CaptureAnnotationRenderer::measureText(text, annotation.style);
    const Rect rect = resizedRectKeepingRotatedTopLeft(annotation.rect, *size, annotation.rotationAngle);
    annotations_[*index].text = text;
    annotationsDidChange();
    annotations_[*index].rect = rect;
    annotationsDidChange();
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    layoutTextEditor();
    setNeedsDisplay();
}

bool SelectionOverlayView::insertTextIntoEditedAnnotation(std::string_view payload) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return false;
    const std::string text = filteredTextInput(payload);
    if (text.empty()) return true;
    if (textEditor_) {
        textEditor_->insertText(text);
        syncTextAnnotationFromEditor();
        return true;
    }
    const std::string total = annotations_[*index].text.value_or("") + text;
    commitTextChange(total);
    platform::systemLogf("tarnix text inserted characters=%ld totalLength=%ld",
                         long(platform::graphemeCount(text)), long(platform::graphemeCount(total)));
    return true;
}

// Deletion takes whole grapheme clusters (a Chinese character, an emoji with its modifiers, a
// flag), so no half of a character is ever left behind.
void SelectionOverlayView::deleteBackwardInTextEditing() {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    if (textEditor_) {
        const platform::TextRange selection = textEditor_->selectedRange();
        const size_t length = textEditor_->length();
        if ((selection.length == 0 && selection.location == 0) || selection.location > length) {
            if (length == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
            return;
        }
        textEditor_->deleteBackward();
        syncTextAnnotationFromEditor();
        if (textEditor_ && textEditor_->length() == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
        setNeedsDisplay();
        return;
    }
    const std::string text = annotations_[*index].text.value_or("");
    if (text.empty()) {
        endTextEditing();
        return;
    }
    const std::string shorter = platform::prefixGraphemes(text, platform::graphemeCount(text) - 1);
    commitTextChange(shorter);
    if (shorter.empty() && textDraftCreatedDuringCurrentEdit_) endTextEditing();
    setNeedsDisplay();
}

// Forward Delete takes the selection or the grapheme after the caret; without an editor the
// caret is at the end of the text, so nothing follows it.
void SelectionOverlayView::deleteForwardInTextEditing() {
    if (!validEditingTextAnnotationIndex() || !textEditor_) return;
    textEditor_->deleteForward();
    syncTextAnnotationFromEditor();
    setNeedsDisplay();
}

void SelectionOverlayView::cancelTextEditing() {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    if (isBlankText(annotations_[*index].text)) {
        endTextEditing();
    } else {
        // The text stays, selected; its editor goes at once, so that no key lands in an editor
        // whose text no longer reaches the annotation.
        selectedAnnotationIndex_ = *index;
        refreshAddedTextHistoryEntry(*index);
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        textDraftAnnotationID_.reset();
        removeTextEditor();
    }
    setNeedsDisplay();
}

// The history refers to annotations by index: a draft that goes unwritten takes its add
// entry along, so that the next undo undoes the last real change.
bool SelectionOverlayView::forgetDraftHistoryEntry(const platform::Uuid& id) {
    for (auto it = undoAnnotationEntries_.rbegin(); it != undoAnnotationEntries_.rend(); ++it) {
        const auto* add = std::get_if<AnnotationHistoryEntry::Add>(&it->change);
        if (add == nullptr || add->annotation.id != id) continue;
        undoAnnotationEntries_.erase(std::next(it).base());
        return true;
    }
    return false;
}

void SelectionOverlayView::refreshAddedTextHistoryEntry(size_t index) {
    if (index >= annotations_.size()) return;
    for (auto it = undoAnnotationEntries_.rbegin(); it != undoAnnotationEntries_.rend(); ++it) {
        auto* add = std::get_if<AnnotationHistoryEntry::Add>(&it->change);
        if (add == nullptr || add->annotation.id != annotations_[index].id) continue;
        add->annotation = annotations_[index];
        return;
    }
}

// A draft that stays blank goes without a trace; an existing text emptied in the editor is a
// deletion the user can undo, which brings back the text as it was before the edit.
void SelectionOverlayView::removeTextAnnotation(size_t index) {
    const CaptureAnnotation removed = annotations_[index];
    const bool isDraft = textDraftAnnotationID_ == removed.id;
    if (isDraft) forgetDraftHistoryEntry(removed.id);
    annotations_.erase(annotations_.begin() + long(index));
    annotationsDidChange();
    if (isDraft) return;
    CaptureAnnotation restored = removed;
    if (textEditStartAnnotation_ && textEditStartAnnotation_->id == removed.id &&
        !isBlankText(textEditStartAnnotation_->text))
        restored = *textEditStartAnnotation_;
    else if (isBlankText(restored.text))
        return;  // nothing worth bringing back
    recordAnnotationDeleted(restored, index, removeEraserMasks({removed.id}));
}

void SelectionOverlayView::leaveTextEditingState() {
    textEditStartAnnotation_.reset();
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    clearPendingTextEdit();
    removeTextEditor();
}

// A text is removed only when it is blank: an edit never throws away typed text.
void SelectionOverlayView::endTextEditing() {
    if (!editingTextAnnotationIndex_) return;
    const size_t index = *editingTextAnnotationIndex_;
    if (index < annotations_.size() && annotations_[index].kind == CaptureAnnotationKind::text &&
        isBlankText(annotations_[index].text)) {
        removeTextAnnotation(index);
    }
    leaveTextEditingState();
    selectedAnnotationIndex_.reset();
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
}

void SelectionOverlayView::commitTextEditing() {
    syncTextAnnotationFromEditor();
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) {
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        textDraftAnnotationID_.reset();
        removeTextEditor();
        return;
    }
    if (isBlankText(annotations_[*index].text)) {
        endTextEditing();
        return;
    }
    selectedAnnotationIndex_ = *index;
    refreshAddedTextHistoryEntry(*index);
    leaveTextEditingState();
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
    setNeedsDisplay();
}

bool SelectionOverlayView::shouldPassKeyToTextEditor(const platform::KeyEvent& event) const {
    using namespace platform::modifier_flag;
    if (!textEditor_ || !textEditor_->isFirstResponder() || !textEditorHasValidEdit()) return false;
    if (event.keyCode == platform::vk::Escape) return false;
    return (event.modifierFlags & (command | control)) == 0;
}

bool SelectionOverlayView::handleTextEditingKeyDown(const platform::KeyEvent& event) {
    using namespace platform::modifier_flag;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return false;
    const bool commandHeld = (event.modifierFlags & command) != 0;
    const bool controlHeld = (event.modifierFlags & control) != 0;
    platform::systemLogf(
        "tarnix text keyDown keyCode=%d charsLength=%ld command=%s control=%s editingIndex=%ld",
        int(event.keyCode.value_or(0xFFFF)), long(platform::graphemeCount(event.characters)),
        platform::yesNo(commandHeld), platform::yesNo(controlHeld), long(*index));
    if (commandHeld || controlHeld) return false;
    switch (event.keyCode.value_or(0xFFFF)) {
        case platform::vk::Escape:
            cancelTextEditing();
            return true;
        case platform::vk::Return:
        case platform::vk::KeypadEnter:
            return insertTextIntoEditedAnnotation("\n");
        case platform::vk::Delete:
            deleteBackwardInTextEditing();
            return true;
        case platform::vk::ForwardDelete:
            deleteForwardInTextEditing();
            return true;
        case platform::vk::LeftArrow:
        case platform::vk::RightArrow:
        case platform::vk::DownArrow:
        case platform::vk::UpArrow:
            return handleTextEditorArrowKey(event);
        default:
            break;
    }
    if (event.characters.empty()) return true;
    return insertTextIntoEditedAnnotation(event.characters);
}

bool SelectionOverlayView::handleTextEditorArrowKey(const platform::KeyEvent& event) {
    if (!textEditor_ || !event.keyCode) return false;
    switch (*event.keyCode) {
        case platform::vk::LeftArrow:
            textEditor_->makeFirstResponder();
            textEditor_->moveLeft();
            break;
        case platform::vk::RightArrow:
            textEditor_->makeFirstResponder();
            textEditor_->moveRight();
            break;
        case platform::vk::DownArrow:
            textEditor_->makeFirstResponder();
            textEditor_->moveDown();
            break;
        case platform::vk::UpArrow:
            textEditor_->makeFirstResponder();
            textEditor_->moveUp();
            break;
        default:
            return false;
    }
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
