// In-place editing of text annotations: beginning, synchronising, committing, cancelling and
// ending an edit, the keys and text input of an edit, and the live text editor over the edited
// annotation (creating and styling it, placing it at the annotation's frame and rotation, its
// caret: position from a click, colour against the screenshot) with the mouse events it hands
// to the overlay.

#include "overlay/tools/in_place_text_editor.h"

#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/tools/text_editor_support.h"
#include "overlay/tools/text_tool.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;

// The handle holds a pointer to the tool's own pointer, so once the tool's shared handle expires
// the lock fails and the result is null. The lock ends on return and does not keep the tool alive:
// call this afresh for each use and do not store the result.
TextTool* InPlaceTextEditor::textTool() const {
    const std::shared_ptr<TextTool*> tool = textTool_.lock();
    return tool ? *tool : nullptr;
}

void InPlaceTextEditor::clearPendingTextEdit() {
    if (TextTool* tool = textTool()) tool->clearPendingTextEdit();
}

// No tool and a tool without a pending press give the same answer, none.
std::optional<size_t> InPlaceTextEditor::pendingTextEditAnnotationIndex() const {
    const TextTool* tool = textTool();
    return tool ? tool->pendingTextEditAnnotationIndex() : std::nullopt;
}

// Annotation rects are relative to the locked selection's lower-left corner: with the selection
// starting at (100, 50), a rect at (10, 20) lands at (110, 70). With no locked selection the rect
// is used unshifted. The result is standardised, so its width and height are not negative even for
// a rect drawn backwards.
Rect InPlaceTextEditor::viewRect(const CaptureAnnotation& annotation) const {
    Rect r = annotation.rect;
    if (const std::optional<Rect> locked = host_.lockedSelection()) {
        const Rect s = locked->standardized();
        r = r.offsetBy(s.minX(), s.minY());
    }
    return r.standardized();
}

// The edit is held as an index into a list the host can change, so both the range and the kind are
// checked again at every use.
bool InPlaceTextEditor::textEditorHasValidEdit() const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    return editingTextAnnotationIndex_ && *editingTextAnnotationIndex_ < annotations.size() &&
           annotations[*editingTextAnnotationIndex_].kind == CaptureAnnotationKind::text;
}

// The match is by kind, rect and text, not by address, so a copy of the edited annotation is
// recognised too. It fails while the editor is hidden, and the overlay then draws the text itself.
bool InPlaceTextEditor::isDrawnByTextEditor(const CaptureAnnotation& a) const {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const auto index = editingTextAnnotationIndex_;
    if (!index || *index >= annotations.size()) return false;
    const CaptureAnnotation& edited = annotations[*index];
    return edited.kind == CaptureAnnotationKind::text && textEditorShowsVisibleText() &&
           a.kind == CaptureAnnotationKind::text && a.rect == edited.rect && a.text == edited.text;
}

// The editor's text is not synced first, because the index may already name another annotation.
// The index goes before the editor, so host calls made during the removal find no edit running.
void InPlaceTextEditor::forgetTextEdit() {
    editingTextAnnotationIndex_.reset();
    removeTextEditor();
}

// Besides checking, this clears a stale index and the draft mark, though it leaves the editor
// widget and the draft's id in place. Call it again after anything that can change the annotation
// list.
std::optional<size_t> InPlaceTextEditor::validEditingTextAnnotationIndex() {
    if (textEditorHasValidEdit()) return editingTextAnnotationIndex_;
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    return std::nullopt;
}

// With the text tool on, the tool decides the result. Otherwise the press is reported as not
// taken.
bool InPlaceTextEditor::textEditorMouseDownForwardingHandler(const platform::MouseEvent& event) {
    if (TextTool* tool = textTool()) return tool->textEditorMouseDownForwardingHandler(event);
    host_.clearTeachingPenToolbarAnchor(event.locationInWindow);
    return false;
}

bool InPlaceTextEditor::textEditorMouseDraggedForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    const std::optional<size_t> pending = pendingTextEditAnnotationIndex();
    // A pending index of -1 in the log means that no press on a text is pending.
    platform::systemLogf(
        "tarnix text editor forwarding mouseDragged point=(%.0f, %.0f) mode=%d pendingText=%ld", p.x, p.y,
        int(host_.interactionMode()), pending ? long(*pending) : -1L);
    host_.forwardMouseDragged(event);
    return true;
}

// The result says whether the index still names an annotation the drag can move. The text is
// synced first, since once the edited index is dropped the editor's content can no longer reach
// the annotation.
bool InPlaceTextEditor::endTextEditingForDrag(size_t index) {
    syncTextAnnotationFromEditor();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    // No edit at all also compares unequal here, so a drag on another annotation passes through
    // with just a range check.
    if (editingTextAnnotationIndex_ != index) return index < annotations.size();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text)
        return index < annotations.size();
    // Ending the edit removes the blank text, after which this index names the next annotation or
    // nothing, hence false.
    if (isBlankText(annotations[index].text)) {
        endTextEditing();
        return false;
    }
    host_.selectAnnotation(index);
    // The fields are cleared one by one because leaveTextEditingState() would also destroy the
    // editor, which still has to deliver the rest of the drag.
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    // The editor stays, invisible: the rest of the gesture that began on it arrives through it.
    if (textEditor_) {
        // Zero alpha also makes textEditorShowsVisibleText() false, which hands the drawing of the
        // moving text back to the overlay.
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
    // The flag works once: it is set for a drag that came through the editor and cleared here, so
    // a release without such a drag changes nothing.
    if (!shouldRestoreWindowLevelAfterForwardedTextDrag_) return;
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    const bool editing = textEditorHasValidEdit();
    // An editor with a valid edit belongs to an edit that is still running, so just a leftover
    // hidden one is removed.
    if (textEditor_ && !editing) removeTextEditor();
    platform::systemLogf("tarnix text drag finishForwarded previousLevel=%ld currentLevel=%ld editing=%s", 3L,
                         3L, platform::yesNo(editing));
}

// The order matters: the edit's state is recorded first, then the tool and style are switched,
// then the editor is installed and given the keyboard, and last the caret is placed, which needs
// the installed editor. An index that names no text leaves no edit and no pending press behind.
void InPlaceTextEditor::beginTextEditing(size_t index, bool isDraft, std::optional<Point> clickPoint) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text) {
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        clearPendingTextEdit();
        return;
    }
    clearPendingTextEdit();
    // A drag left over from an earlier edit must not be finished against the new editor.
    shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    host_.selectAnnotation(index);
    editingTextAnnotationIndex_ = index;
    textDraftCreatedDuringCurrentEdit_ = isDraft;
    // A draft is the text the press just added.
    if (isDraft) {
        // The draft is remembered by id as well as by index, so removeTextAnnotation() can tell it
        // from an existing text when the edit ends blank.
        textDraftAnnotationID_ = annotations[index].id;
    } else {
        textDraftAnnotationID_.reset();
    }
    // What the text was before this edit, so that emptying it can be undone.
    textEditStartAnnotation_ = annotations[index];
    host_.switchToTextTool();
    // The working style takes on the edited text's style.
    host_.setWorkingStyle(annotations[index].style, false);
    installTextEditor(index);
    bool accepted = false;
    if (textEditor_) {
        accepted = textEditor_->makeFirstResponder();
    } else {
        // Without an editor the overlay takes the keys itself, and handleTextEditingKeyDown() then
        // edits the annotation's text directly.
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
    // Without a click the caret stays at the end of the text, where installTextEditor() put it.
    if (clickPoint) setTextCaret(*clickPoint);
}

// This is the one way from the widget's text to the annotation. It can run twice for one change,
// from the editor's callback and from the method that made the change; the second run finds equal
// text and just lays the editor out.
void InPlaceTextEditor::syncTextAnnotationFromEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const std::string text = textEditor_->text();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const std::optional<std::string>& current = annotations[*index].text;
    // An annotation with no text value counts as different even from an empty editor, so it gets
    // an empty string.
    if (!current || *current != text) {
        commitTextChange(text);
    } else {
        layoutTextEditor();
    }
    // The commit calls into the host, which may have ended the edit and taken the editor away, so
    // the pointer is checked again before it is used.
    if (!textEditor_) return;
    const platform::TextRange selection = textEditor_->selectedRange();
    const platform::TextRange marked = textEditor_->markedRange().value_or(platform::TextRange{});
    platform::systemLogf(
        "tarnix text editor synced characters=%ld totalLength=%ld caret=%ld marked=(%ld,%ld)",
        long(platform::graphemeCount(text)),
        long(platform::graphemeCount(annotations[*index].text.value_or(""))), long(selection.location),
        long(marked.location), long(marked.length));
}

// Stores the text and resizes its box together, so the two do not drift apart. The live editor's
// own measurement is preferred; the renderer measures the text when there is no editor or it gives
// no size.
void InPlaceTextEditor::commitTextChange(const std::string& text) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const CaptureAnnotation& annotation = host_.toolAnnotations()[*index];
    std::optional<Size> size;
    if (textEditor_) size = measuredTextEditorSize(*textEditor_, annotation.style);
    if (!size) size = CaptureAnnotationRenderer::measureText(text, annotation.style);
    // The box turns about its centre, so a change of size moves that centre and would shift the
    // visible start of a rotated text. The angle is passed so that its top-left corner can stay
    // put while typing.
    const Rect rect = resizedRectKeepingRotatedTopLeft(annotation.rect, *size, annotation.rotationAngle);
    // The reference points into the host's list, so the change is made on a copy and handed over
    // whole. The reference should not be used after the replacement.
    CaptureAnnotation edited = annotation;
    edited.text = text;
    edited.rect = rect;
    host_.replaceAnnotation(*index, std::move(edited));
    host_.documentDidChange();
    // Layout reads the annotation back from the host, so it has to follow the replacement.
    layoutTextEditor();
    host_.redisplay();
}

// False means no edit is running; true means the input was taken, even if filtering left nothing
// to insert.
bool InPlaceTextEditor::insertTextIntoEditedAnnotation(std::string_view payload) {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return false;
    const std::string text = filteredTextInput(payload);
    if (text.empty()) return true;
    if (textEditor_) {
        // The editor inserts at its own selection, and the sync then copies the whole text back
        // rather than just the inserted part.
        textEditor_->insertText(text);
        syncTextAnnotationFromEditor();
        return true;
    }
    // With no editor there is no caret, so the new text goes at the end.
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
        // With no selection and the caret at 0 there is nothing before it to delete, and a
        // location past the end is not acted on. In an empty draft this same key press ends the
        // edit and so discards the draft.
        if ((selection.length == 0 && selection.location == 0) || selection.location > length) {
            if (length == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
            return;
        }
        textEditor_->deleteBackward();
        syncTextAnnotationFromEditor();
        // Deleting the last character of a draft ends the edit at once. An existing text stays
        // open while empty, so the user can type a replacement.
        if (textEditor_ && textEditor_->length() == 0 && textDraftCreatedDuringCurrentEdit_) endTextEditing();
        host_.redisplay();
        return;
    }
    const std::string text = host_.toolAnnotations()[*index].text.value_or("");
    if (text.empty()) {
        endTextEditing();
        return;
    }
    // The text is not empty here, so the count is at least 1 and the subtraction cannot wrap:
    // \"abc\" counts 3 and keeps the first 2, \"ab\".
    const std::string shorter = platform::prefixGraphemes(text, platform::graphemeCount(text) - 1);
    commitTextChange(shorter);
    if (shorter.empty() && textDraftCreatedDuringCurrentEdit_) endTextEditing();
    host_.redisplay();
}

// Forward Delete takes the selection or the grapheme after the caret; without an editor the
// caret is at the end of the text, so nothing follows it.
void InPlaceTextEditor::deleteForwardInTextEditing() {
    // An emptied draft stays open here, unlike in deleteBackwardInTextEditing().
    if (!validEditingTextAnnotationIndex() || !textEditor_) return;
    textEditor_->deleteForward();
    syncTextAnnotationFromEditor();
    host_.redisplay();
}

// Cancelling does not restore the earlier text: what was typed is kept unless it is blank. No sync
// runs here, since the editor's change callbacks have been writing the text to the annotation all
// along.
void InPlaceTextEditor::cancelTextEditing() {
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    if (isBlankText(host_.toolAnnotations()[*index].text)) {
        endTextEditing();
    } else {
        // The text stays, selected; its editor goes at once, so that no key lands in an editor
        // whose text no longer reaches the annotation.
        host_.selectAnnotation(*index);
        // The history's copy was made when the draft was still empty, so it is brought up to date
        // before the edit is forgotten.
        refreshAddedTextHistoryEntry(*index);
        editingTextAnnotationIndex_.reset();
        textDraftCreatedDuringCurrentEdit_ = false;
        textDraftAnnotationID_.reset();
        removeTextEditor();
    }
    host_.redisplay();
}

void InPlaceTextEditor::refreshAddedTextHistoryEntry(size_t index) {
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size()) return;
    host_.refreshAddedTextEntry(annotations[index]);
}

// A draft that stays blank goes without a trace (its add entry goes too, since the history
// refers to annotations by index and the next undo must undo the last real change); an
// existing text emptied in the editor is a deletion the user can undo, which brings back the
// text as it was before the edit.
void InPlaceTextEditor::removeTextAnnotation(size_t index) {
    // The index must be in range, which endTextEditing() checks. The reference points into the
    // host's list and is not used after the host removes the entry.
    const CaptureAnnotation& removed = host_.toolAnnotations()[index];
    if (textDraftAnnotationID_ == removed.id) {
        host_.discardTextDraft(index);
        return;
    }
    // This is a copy, so it outlives the removal. If \"Hello\" was emptied in this edit, the copy
    // is replaced by the starting annotation and undo brings \"Hello\" back; if the text was blank
    // at the start too, nothing is kept.
    std::optional<CaptureAnnotation> restorable = removed;
    if (textEditStartAnnotation_ && textEditStartAnnotation_->id == removed.id &&
        !isBlankText(textEditStartAnnotation_->text))
        restorable = *textEditStartAnnotation_;
    else if (isBlankText(restorable->text))
        restorable.reset();  // nothing worth bringing back
    host_.removeEditedText(index, restorable);
}

// The editor goes last, because removing it can call the host for focus and redrawing, and by then
// no part of the edit should look alive.
void InPlaceTextEditor::leaveTextEditingState() {
    textEditStartAnnotation_.reset();
    editingTextAnnotationIndex_.reset();
    textDraftCreatedDuringCurrentEdit_ = false;
    textDraftAnnotationID_.reset();
    clearPendingTextEdit();
    removeTextEditor();
}

// A text is removed only when it is blank: an edit never throws away typed text.
void InPlaceTextEditor::endTextEditing() {
    // A second call does nothing, so callers need not know whether an earlier step already ended
    // the edit.
    if (!editingTextAnnotationIndex_) return;
    const size_t index = *editingTextAnnotationIndex_;
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index < annotations.size() && annotations[index].kind == CaptureAnnotationKind::text &&
        isBlankText(annotations[index].text)) {
        // The removal reads the draft's id and the starting annotation, so it has to come before
        // leaveTextEditingState() clears them.
        removeTextAnnotation(index);
    }
    leaveTextEditingState();
    // The selection is an index too, and after a removal it could name a neighbour.
    host_.selectAnnotation(std::nullopt);
    host_.documentDidChange();
}

// Commit differs from endTextEditing() in that it syncs first and leaves the text selected.
void InPlaceTextEditor::commitTextEditing() {
    syncTextAnnotationFromEditor();
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) {
        // The annotation is gone or is no longer a text, so there is nothing to store and just the
        // edit's own state is cleared.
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

// This query changes nothing, so it tests the edit without clearing a stale index. A key event
// without a key code is not Escape and can go to the editor.
bool InPlaceTextEditor::shouldPassKeyToTextEditor(const platform::KeyEvent& event) const {
    using namespace platform::modifier_flag;
    if (!textEditor_ || !textEditor_->isFirstResponder() || !textEditorHasValidEdit()) return false;
    if (event.keyCode == platform::vk::Escape) return false;
    return (event.modifierFlags & (command | control)) == 0;
}

// Handles keys that reach the overlay rather than the editor during an edit. True means the key is
// used up, so no tool shortcut sees it.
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
    // Shortcuts held with these modifiers are left to the caller, and the edit goes on.
    if (commandHeld || controlHeld) return false;
    // 0xFFFF stands in for a missing key code, so such an event is handled by its characters in
    // the default branch.
    switch (event.keyCode.value_or(0xFFFF)) {
        case platform::vk::Escape:
            cancelTextEditing();
            return true;
        // Return starts a new line; it does not commit the text.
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
    // A key that produces no characters is still used up, so it cannot trigger a tool shortcut in
    // the middle of an edit.
    if (event.characters.empty()) return true;
    return insertTextIntoEditedAnnotation(event.characters);
}

// Each move first gives the editor the keyboard, so the keys that follow go straight to it.
// Without an editor there is no caret to move and the key is reported as not handled.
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

namespace {

// The width is a twelfth of the text size, held between 1.5 and 3: size 12 gives 1.5, size 24
// gives 2 and size 48 gives 3. A size that is not finite gets the minimum.
double caretWidthForTextSize(double textSize) {
    if (!std::isfinite(textSize)) return 1.5;
    return std::max(1.5, std::min(textSize / 12, 3.0));
}

}  // namespace

void InPlaceTextEditor::installTextEditor(size_t index) {
    // The old editor goes first, even if the index then proves invalid, so two editors are never
    // live together.
    removeTextEditor();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text) return;
    const CaptureAnnotation& annotation = annotations[index];
    auto editor = std::make_unique<platform::TextEditorView>(host_.editorParentView());
    std::weak_ptr<InPlaceTextEditor*> weak = lifetime_;
    // Wraps a callback so that it runs just while this object exists. Once the handle has expired,
    // it returns a default value instead, false for a bool, without touching the object.
    auto withEditor = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto alive = weak.lock()) return action(**alive, std::forward<decltype(args)>(args)...);
            return decltype(action(std::declval<InPlaceTextEditor&>(), args...))();
        };
    };
    editor->textDidChange = withEditor([](InPlaceTextEditor& v) { v.syncTextAnnotationFromEditor(); });
    // Text still being composed by an input method is synced as well, so the box grows along with
    // it.
    editor->markedTextDidChange = withEditor([](InPlaceTextEditor& v) { v.syncTextAnnotationFromEditor(); });
    editor->selectionDidChange = withEditor([](InPlaceTextEditor& v) { v.host_.redisplay(); });
    editor->doCommand = withEditor([](InPlaceTextEditor& v, std::string_view selector) {
        platform::systemLogf("tarnix text editor command selector=%.*s", int(selector.size()),
                             selector.data());
        // Other commands return false and are left to the editor.
        if (selector != "cancelOperation:") return false;
        v.cancelTextEditing();
        return true;
    });
    editor->overlayMouseDown = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
        return v.textEditorMouseDownForwardingHandler(e);
    });
    editor->overlayMouseDragged = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
        return v.textEditorMouseDraggedForwardingHandler(e);
    });
    editor->overlayMouseUp = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
        return v.textEditorMouseUpForwardingHandler(e);
    });
    // Right presses are passed on in teaching pen mode alone; otherwise the callback stays unset.
    if (host_.isTeachingPen()) {
        editor->overlayRightMouseDown = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
            v.textEditorRightMouseDownForwardingHandler(e);
        });
    }
    // Text and style come before the frame, since the frame step reads the editor's style to
    // change its insets and its caret to choose a colour.
    editor->setText(annotation.text.value_or(""));
    applyTextEditorStyle(annotation.style, *editor);
    applyTextEditorFrame(*editor, annotation);
    // The member is set last: a change callback raised by the setup above finds no editor in
    // syncTextAnnotationFromEditor() and returns, so a half-built editor cannot write to the
    // annotation.
    textEditor_ = std::move(editor);
    // The overlay now leaves this text to the editor, so composites that already include it are
    // out of date.
    host_.invalidateErasedComposites();
    textEditor_->setSelectedRange({textEditor_->length(), 0});
}

// The editor starts its text exactly where the final image starts it in the same box, so
// that committing a text never moves it.
void InPlaceTextEditor::applyTextEditorFrame(platform::TextEditorView& editor,
                                             const CaptureAnnotation& annotation) {
    const Rect r = viewRect(annotation);
    const Rect textRect = CaptureAnnotationRenderer::textDrawingRect(annotation.style, r);
    platform::TextEditorStyle style = editor.style();
    // View space is y-up, so the top inset is the distance between the two upper edges. For a box
    // spanning x 100 to 200 and y 50 to 90, with text starting at x 104 and its top at y 87, the
    // insets are 4 and 3.
    style.horizontalInset = textRect.minX() - r.minX();
    style.verticalInset = r.maxY() - textRect.maxY();
    // The style is set again just when an inset changed, since this runs on every sync.
    if (!(style == editor.style())) editor.setStyle(style);
    editor.setCaretWidth(caretWidthForTextSize(annotation.style.textSize));
    editor.setBox(r, annotation.rotationAngle);
    // The caret is measured after the box and insets are in place. The colour is sampled at its
    // rotated centre, where it appears on screen; with no geometry the old colour stays.
    if (auto geometry = textCaretGeometry(editor, annotation))
        editor.setCaretColor(host_.textCaretColor(geometry->rotatedCenter));
}

void InPlaceTextEditor::layoutTextEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    applyTextEditorFrame(*textEditor_, host_.toolAnnotations()[*index]);
}

// Turns a view point back by the annotation's angle about the box centre, then flips y to count
// down from the top. For a box at (100, 100) sized 80 by 40 and turned 90 degrees, the point (140,
// 130) turns back to (150, 120) and gives (50, 20).
Point InPlaceTextEditor::textEditorPoint(const CaptureAnnotation& annotation, Point viewPoint) const {
    const Rect r = viewRect(annotation);
    const double theta = annotation.rotationAngle;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = viewPoint.x - r.midX(), dy = viewPoint.y - r.midY();
    const double x = r.midX() + dx * c + dy * s;
    const double y = r.midY() - dx * s + dy * c;
    return {x - r.minX(), r.height() - (y - r.minY())};
}

void InPlaceTextEditor::setTextCaret(Point clickPoint) {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const Point p = textEditorPoint(host_.toolAnnotations()[*index], clickPoint);
    const size_t location = textCharacterIndex(*textEditor_, p);
    textEditor_->setSelectedRange({location, 0});
    // The location is read back from the editor, so the log shows the caret actually in effect.
    platform::systemLogf(
        "tarnix text editor caret setFromClick point=(%.0f, %.0f) editorPoint=(%.0f, %.0f) location=%ld",
        clickPoint.x, clickPoint.y, p.x, p.y, long(textEditor_->selectedRange().location));
}

// Finds the caret in the unrotated box first and then turns its centre. It depends on the editor's
// current layout, so the editor's box must be set beforehand.
std::optional<InPlaceTextEditor::TextCaretGeometry> InPlaceTextEditor::textCaretGeometry(
    const platform::TextEditorView& editor, const CaptureAnnotation& annotation) const {
    const Rect r = viewRect(annotation);
    // Written as a negated test so that NaN sizes are rejected along with zero and negative ones.
    if (!(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    const std::optional<Rect> k = textEditorCaretRect(editor, 0, true);
    if (!k) return std::nullopt;
    const double w = r.width(), h = r.height();
    // At least 1 high, but not taller than the box.
    const double caretHeight = std::min(h, std::max(k->height(), 1.0));
    const double caretWidth = caretWidthForTextSize(annotation.style.textSize);
    const double x = std::min(w, std::max(k->midX(), 0.0)) - caretWidth / 2;
    // The editor's caret rect counts y downwards, so it is flipped and kept inside the box. With a
    // box 40 high and a caret 16 high whose lower edge is at 18, y is the smaller of 24 and 22, so
    // the caret spans 22 to 38 above the box's bottom.
    const double y = std::min(std::max(h - caretHeight, 0.0), std::max(h - k->maxY(), 0.0));
    const Rect caret(r.minX() + x, r.minY() + y, caretWidth, caretHeight);
    const double theta = annotation.rotationAngle;
    const double dx = caret.midX() - r.midX(), dy = caret.midY() - r.midY();
    // This is the forward rotation about the box centre, the opposite of the one in
    // textEditorPoint().
    const Point rotated(r.midX() + dx * std::cos(theta) - dy * std::sin(theta),
                        r.midY() + dx * std::sin(theta) + dy * std::cos(theta));
    return TextCaretGeometry{r, caret, rotated};
}

// An editor can exist without showing text: it has zero alpha for the rest of a drag, and its text
// colour may be fully transparent.
bool InPlaceTextEditor::textEditorShowsVisibleText() const {
    if (!textEditor_ || textEditor_->alpha() <= 0) return false;
    return textEditor_->style().attributes.foreground.alpha > 0;
}

void InPlaceTextEditor::removeTextEditor() {
    if (!textEditor_) return;
    // Both answers come from the widget, so they are taken before it is destroyed.
    const bool showedText = textEditorShowsVisibleText();
    const bool hadKeys = textEditor_->isFirstResponder();
    // The callbacks are cut first, so nothing the editor reports while it is torn down can write
    // to the annotation or ask for a redraw.
    textEditor_->textDidChange = nullptr;
    textEditor_->markedTextDidChange = nullptr;
    textEditor_->selectionDidChange = nullptr;
    textEditor_.reset();
    // The keys come back to the overlay itself.
    if (hadKeys) host_.focusOverlay();
    // The overlay draws the text again from here on, so composites made without it must be
    // rebuilt. A hidden editor had already left the drawing to the overlay.
    if (showedText) host_.invalidateErasedComposites();
}

bool InPlaceTextEditor::textEditorMouseUpForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    platform::systemLogf("tarnix text editor forwarding mouseUp point=(%.0f, %.0f) mode=%d", p.x, p.y,
                         int(host_.interactionMode()));
    host_.forwardMouseUp(event);
    return true;
}

void InPlaceTextEditor::textEditorRightMouseDownForwardingHandler(const platform::MouseEvent& event) {
    host_.forwardRightMouseDown(event);
}

// A press on the options toolbar took the keyboard: the edited text's editor gets its new
// style and the keys back.
void InPlaceTextEditor::restyleTextEditor(size_t index) {
    // The index must be that of the running edit; a style change to another annotation leaves the
    // editor and the keyboard alone.
    if (editingTextAnnotationIndex_ != index || !textEditor_ || index >= host_.toolAnnotations().size())
        return;
    // The new style goes in before the layout, which works out the insets and caret width for it.
    // The annotation's box is not measured again here.
    applyTextEditorStyle(host_.toolAnnotations()[index].style, *textEditor_);
    layoutTextEditor();
    textEditor_->makeFirstResponder();
}

}  // namespace tarnix
