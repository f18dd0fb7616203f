// In-place editing of text annotations: beginning, synchronising, committing, cancelling and
// ending an edit, and the keys and text input of an edit.

#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/tools/in_place_text_editor.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;

// The selection is standardized before its corner is taken, so a rect with negative width or
// height still gives the minimum corner as the offset.
Rect InPlaceTextEditor::viewRect(const CaptureAnnotation& annotation) const {
    Rect r = annotation.rect;
    if (const std::optional<Rect> locked = host_.lockedSelection()) {
        const Rect s = locked->standardized();
        r = r.offsetBy(s.minX(), s.minY());
    }
    return r.standardized();
}

// An index alone does not prove that there is an edit: the list belongs to the host and can change
// meanwhile. The index must still be in range and name a text.
bool InPlaceTextEditor::textEditorHasValidEdit() const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    return editingTextAnnotationIndex_ && *editingTextAnnotationIndex_ < annotations.size() &&
           annotations[*editingTextAnnotationIndex_].kind == CaptureAnnotationKind::text;
}

// Compares rect and text because the annotation comes without its index. While the editor shows no
// visible text the answer is false, even for the edited annotation.
bool InPlaceTextEditor::isDrawnByTextEditor(const CaptureAnnotation& a) const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingTextAnnotationIndex_;
    if (!index || *index >= annotations.size()) return false;
    const CaptureAnnotation& edited = annotations[*index];
    return edited.kind == CaptureAnnotationKind::text && textEditorShowsVisibleText() &&
           a.kind == CaptureAnnotationKind::text && a.rect == edited.rect && a.text == edited.text;
}

void InPlaceTextEditor::forgetTextEdit() {
    editingTextAnnotationIndex_.reset();
    removeTextEditor();
}

// Like textEditorHasValidEdit, but also drops a stale index and the draft flag. The editor itself
// is left alone, so a caller that finds no edit has to remove it if it should go.
std::optional<size_t> InPlaceTextEditor::validEditingTextAnnotationIndex() {
    if (textEditorHasValidEdit()) return editingTextAnnotationIndex_;
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    return std::nullopt;
}

bool InPlaceTextEditor::textEditorMouseDraggedForwardingHandler(const platform::MouseEvent& event) {
    host_.forwardMouseDragged(event);
    return true;
}

// Ends the edit but lets the gesture go on. The result says whether the index still names an
// annotation to drag. The editor is read first, so that the last typed characters count in the
// blank test.
bool InPlaceTextEditor::endTextEditingForDrag(size_t index) {
    syncTextAnnotationFromEditor();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    // Another annotation is being dragged, or no edit is on: there is nothing to end, only the
    // index to check.
    if (editingTextAnnotationIndex_ != index) return index < annotations.size();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text)
        return index < annotations.size();
    // A blank text is removed by endTextEditing, so the index no longer stands for it and the drag
    // must not go on.
    if (isBlankText(annotations[index].text)) {
        endTextEditing();
        return false;
    }
    host_.selectAnnotation(index);
    // The state is cleared field by field because leaveTextEditingState would remove the editor as
    // well.
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    // The editor stays, invisible: the rest of the gesture that began on it arrives through it.
    if (textEditor_) {
        textEditor_->setAlpha(0);
        textEditor_->setEditable(false);
    }
    host_.documentDidChange();
    host_.redisplay();
    return true;
}

// No window level is raised again after an edit: the overlay window keeps its level and its
// keyboard grab throughout, so only the editor is tidied up here.
void InPlaceTextEditor::finishForwardedTextDrag() {
    if (!shouldRestoreWindowLevelAfterForwardedTextDrag_) return;
    // Cleared before the work, so a second call for the same drag does nothing.
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    const bool editing = textEditorHasValidEdit();
    // An editor that serves a valid edit stays; only one left over from the drag is removed.
    if (textEditor_ && !editing) removeTextEditor();
    platform::systemLogf("tarnix text drag finishForwarded previousLevel=%ld currentLevel=%ld editing=%s", 3L,
                         3L, platform::yesNo(editing));
}

// Opens an edit in a fixed order: the edit's state, the tool and style, the editor, the keyboard
// focus and last the caret. An index that names no text only clears what was pending.
void InPlaceTextEditor::beginTextEditing(size_t index, bool isDraft, std::optional<Point> clickPoint) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text) {
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        host_.clearPendingTextEdit();
        return;
    }
    host_.clearPendingTextEdit();
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    host_.selectAnnotation(index);
    editingTextAnnotationIndex_ = index;
    textDraftCreatedDuringCurrentEdit_ = isDraft;
    // A draft is the text the press just added.
    if (isDraft) {
        textDraftAnnotationID_ = annotations[index].id;
    } else {
        textDraftAnnotationID_.reset();
    }
    // What the text was before this edit, so that emptying it can be undone.
    textEditStartAnnotation_ = annotations[index];
    host_.switchToTextTool();
    // The annotation's own style is set after the switch to the text tool, so it is the working
    // style when the editor is installed.
    host_.setWorkingStyle(annotations[index].style, false);
    installTextEditor(index);
    bool accepted = false;
    if (textEditor_) {
        accepted = textEditor_->makeFirstResponder();
    } else {
        // Without an editor the overlay takes the keys, and typing goes through commitTextChange
        // straight into the annotation.
        host_.focusOverlay();
        accepted = true;
    }
    const bool editorHasKeys = textEditor_ && textEditor_->isFirstResponder();
    platform::systemLogf(
        "tarnix text beginEditing index=%ld draft=%s appActive=%s keyWindow=%s firstResponderAccepted=%s "
        "firstResponder=%s",
        long(index), platform::yesNo(isDraft), platform::yesNo(host_.isOverlayActive()),
        platform::yesNo(host_.isOverlayActive()), platform::yesNo(accepted),
        editorHasKeys ? "textEditor" : "overlay");
    // The caret can be placed only now that the editor is installed.
    if (clickPoint) setTextCaret(*clickPoint);
}

// Copies the editor's text into the annotation; while an editor exists, its text is the one that
// counts. Unchanged text only gets a new layout, so a sync without typing does not report a
// document change.
void InPlaceTextEditor::syncTextAnnotationFromEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const std::string text = textEditor_->text();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const std::optional<std::string>& current = annotations[*index].text;
    // An annotation without text differs even from an empty editor, and is then given an empty
    // string.
    if (!current || *current != text) {
        commitTextChange(text);
    } else {
        layoutTextEditor();
    }
    // Checked again, because the commit and the layout above call into the host and may have taken
    // the editor away.
    if (!textEditor_) return;
    const platform::TextRange selection = textEditor_->selectedRange();
    const platform::TextRange marked = textEditor_->markedRange().value_or(platform::TextRange{});
    platform::systemLogf(
        "tarnix text editor synced characters=%ld totalLength=%ld caret=%ld marked=(%ld,%ld)",
        long(platform::graphemeCount(text)),
        long(platform::graphemeCount(annotations[*index].text.value_or(""))), long(selection.location),
        long(marked.location), long(marked.length));
}

// Writes the text and the rect that fits it. The size comes from the editor when it can give one,
// otherwise from the renderer's measurement of the new text.
void InPlaceTextEditor::commitTextChange(const std::string& text) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const CaptureAnnotation& annotation = host_.toolAnnotations()[*index];
    std::optional<Size> size;
    if (textEditor_) size = measuredTextEditorSize(*textEditor_, annotation.style);
    if (!size) size = CaptureAnnotationRenderer::measureText(text, annotation.style);
    // Worked out before the edits, while the annotation reference still shows the old rect.
    // Rotation turns about the centre, and growing the rect moves that centre, so the top left
    // corner needs correcting to stay in place.
    const Rect rect = resizedRectKeepingRotatedTopLeft(annotation.rect, *size, annotation.rotationAngle);
    host_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& annotations) { annotations[*index].text = text; });
    host_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& annotations) { annotations[*index].rect = rect; });
    // Announced after both edits, when text and rect agree again.
    host_.documentDidChange();
    layoutTextEditor();
    host_.redisplay();
}

// The result says whether the input was used up, not whether text was added: input that the filter
// empties still gives true. False means that no text is being edited.
bool InPlaceTextEditor::insertTextIntoEditedAnnotation(std::string_view payload) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return false;
    const std::string text = filteredTextInput(payload);
    if (text.empty()) return true;
    // The editor inserts the text and the annotation follows through the sync. Without an editor
    // the text is added at the end.
    if (textEditor_) {
        textEditor_->insertText(text);
        syncTextAnnotationFromEditor();
        return true;
    }
    const std::string total = host_.toolAnnotations()[*index].text.value_or("") + text;
    commitTextChange(total);
    platform::systemLogf("tarnix text inserted characters=%ld totalLength=%ld",
                         long(platform::graphemeCount(text)), long(platform::graphemeCount(total)));
    return true;
}

// Deletion takes whole grapheme clusters (a Chinese character, an emoji with its modifiers, a
// flag), so no half of a character is ever left behind.
void InPlaceTextEditor::deleteBackwardInTextEditing() {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    if (textEditor_) {
        const platform::TextRange selection = textEditor_->selectedRange();
        const size_t length = textEditor_->length();
        // With the caret at the start and nothing selected there is nothing to delete, and a range
        // that begins past the end is not used. Backspace in an empty draft ends the edit, which
        // removes the draft; an existing text that is empty stays open.
        if ((selection.length == 0 && selection.location == 0) || selection.location > length) {
            if (length == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
            return;
        }
        textEditor_->deleteBackward();
        syncTextAnnotationFromEditor();
        // A draft goes as soon as its last character is deleted. An existing text stays open when
        // emptied, so new words can still be typed into it.
        if (textEditor_ && textEditor_->length() == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
        host_.redisplay();
        return;
    }
    const std::string text = host_.toolAnnotations()[*index].text.value_or("");
    // Without an editor, Backspace on an empty text ends the edit for drafts and existing texts
    // alike. This also keeps the count below from going under zero.
    if (text.empty()) {
        endTextEditing();
        return;
    }
    // "ab" followed by a flag has three graphemes; keeping two leaves "ab", however many code
    // points the flag takes.
    const std::string shorter = platform::prefixGraphemes(text, platform::graphemeCount(text) - 1);
    commitTextChange(shorter);
    if (shorter.empty() && textDraftCreatedDuringCurrentEdit_) endTextEditing();
    host_.redisplay();
}

// Forward Delete takes the selection or the grapheme after the caret; without an editor the
// caret is at the end of the text, so nothing follows it.
void InPlaceTextEditor::deleteForwardInTextEditing() {
    if (!validEditingTextAnnotationIndex() || !textEditor_) return;
    textEditor_->deleteForward();
    syncTextAnnotationFromEditor();
    host_.redisplay();
}

// Cancelling does not bring back the earlier words: what has reached the annotation stays. Only a
// blank text is removed, through endTextEditing.
void InPlaceTextEditor::cancelTextEditing() {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    if (isBlankText(host_.toolAnnotations()[*index].text)) {
        endTextEditing();
    } else {
        // The text stays, selected; its editor goes at once, so that no key lands in an editor
        // whose text no longer reaches the annotation.
        host_.selectAnnotation(*index);
        // Gives the history the text as it now stands, since a draft's add entry dates from before
        // the typing.
        refreshAddedTextHistoryEntry(*index);
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        textDraftAnnotationID_.reset();
        removeTextEditor();
    }
    host_.redisplay();
}

// The history refers to annotations by index: a draft that goes unwritten takes its add
// entry along, so that the next undo undoes the last real change.
bool InPlaceTextEditor::forgetDraftHistoryEntry(const platform::Uuid& id) {
    return host_.annotationHistory().forgetAdded(id);
}

void InPlaceTextEditor::refreshAddedTextHistoryEntry(size_t index) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size()) return;
    host_.annotationHistory().refreshAdded(annotations[index]);
}

// A draft that stays blank goes without a trace; an existing text emptied in the editor is a
// deletion the user can undo, which brings back the text as it was before the edit.
void InPlaceTextEditor::removeTextAnnotation(size_t index) {
    // A copy, because erasing destroys the element while its id and text are still needed below.
    const CaptureAnnotation removed = host_.toolAnnotations()[index];
    // The draft is known by its id, which stays right when indexes shift. With no draft id set the
    // comparison is false.
    const bool isDraft = textDraftAnnotationID_ == removed.id;
    if (isDraft) forgetDraftHistoryEntry(removed.id);
    host_.editAnnotations([&](std::vector<CaptureAnnotation>& annotations) {
        annotations.erase(annotations.begin() + long(index));
    });
    if (isDraft) return;
    CaptureAnnotation restored = removed;
    // If "Hello" was emptied, the removed annotation is blank, so the copy kept by
    // beginTextEditing is recorded instead, with its earlier rect and style.
    if (textEditStartAnnotation_ && textEditStartAnnotation_->id == removed.id &&
        !isBlankText(textEditStartAnnotation_->text))
        restored = *textEditStartAnnotation_;
    else if (isBlankText(restored.text))
        return;  // nothing worth bringing back
    // The old index is recorded with it, so the history knows its place in the drawing order.
    host_.recordAnnotationRemoved(restored, index);
}

// Clears everything an edit holds. It must come after removeTextAnnotation, which still reads the
// draft id and the starting copy.
void InPlaceTextEditor::leaveTextEditingState() {
    textEditStartAnnotation_.reset();
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    host_.clearPendingTextEdit();
    removeTextEditor();
}

// A text is removed only when it is blank: an edit never throws away typed text.
void InPlaceTextEditor::endTextEditing() {
    if (!editingTextAnnotationIndex_) return;
    const size_t index = *editingTextAnnotationIndex_;
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    // Reads the annotation and not the editor, so unsynced typing must be copied over first, as
    // commitTextEditing does. An index that is no longer valid skips the removal, but the state
    // below is still cleared.
    if (index < annotations.size() && annotations[index].kind == CaptureAnnotationKind::text &&
        isBlankText(annotations[index].text)) {
        removeTextAnnotation(index);
    }
    leaveTextEditingState();
    // After a removal the same index could name the next annotation, so the selection is cleared
    // and not kept.
    host_.selectAnnotation(std::nullopt);
    host_.documentDidChange();
}

// Ends the edit and keeps the text selected, unlike endTextEditing. The sync comes first, so that
// the blank test sees the last typed characters.
void InPlaceTextEditor::commitTextEditing() {
    syncTextAnnotationFromEditor();
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    // The edited text is gone, so there is nothing to write, but the editor still has to be
    // removed.
    if (!index) {
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        textDraftAnnotationID_.reset();
        removeTextEditor();
        return;
    }
    if (isBlankText(host_.toolAnnotations()[*index].text)) {
        endTextEditing();
        return;
    }
    host_.selectAnnotation(*index);
    refreshAddedTextHistoryEntry(*index);
    leaveTextEditingState();
    host_.documentDidChange();
    host_.redisplay();
}

// True when the focused editor should get the key itself. Escape and combinations with Command or
// Control are held back from it.
bool InPlaceTextEditor::shouldPassKeyToTextEditor(const platform::KeyEvent& event) const {
    using namespace platform::modifier_flag;
    if (!textEditor_ || !textEditor_->isFirstResponder() || !textEditorHasValidEdit()) return false;
    if (event.keyCode == platform::vk::Escape) return false;
    return (event.modifierFlags & (command | control)) == 0;
}

// Handles a key for the edit and returns whether it was used up. It also serves an edit without an
// editor, where characters and Backspace change the annotation directly.
bool InPlaceTextEditor::handleTextEditingKeyDown(const platform::KeyEvent& event) {
    using namespace platform::modifier_flag;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return false;
    const bool commandHeld = (event.modifierFlags & command) != 0;
    const bool controlHeld = (event.modifierFlags & control) != 0;
    platform::systemLogf(
        "tarnix text keyDown keyCode=%d charsLength=%ld command=%s control=%s editingIndex=%ld",
        int(event.keyCode.value_or(0xFFFF)), long(platform::graphemeCount(event.characters)),
        platform::yesNo(commandHeld), platform::yesNo(controlHeld), long(*index));
    // Combinations are reported as unused, which leaves them free for commands outside the edit.
    if (commandHeld || controlHeld) return false;
    // A key event without a code takes the default branch and is handled by its characters alone.
    switch (event.keyCode.value_or(0xFFFF)) {
        case platform::vk::Escape:
            cancelTextEditing();
            return true;
        case platform::vk::Return:
        case platform::vk::KeypadEnter:
            return insertTextIntoEditedAnnotation("\n");
        // Delete is the backward key here; the key that deletes after the caret is ForwardDelete.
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
    // A key that gives no characters still counts as used, so it is not offered elsewhere while
    // text is being edited.
    if (event.characters.empty()) return true;
    return insertTextIntoEditedAnnotation(event.characters);
}

// The editor takes the focus before the caret moves, so the typing that follows goes to it.
// Without an editor there is no caret to move, and the key is reported as unused.
bool InPlaceTextEditor::handleTextEditorArrowKey(const platform::KeyEvent& event) {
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
    host_.redisplay();
    return true;
}

}  // namespace tarnix
