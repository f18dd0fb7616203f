#pragma once
// The in-place editor of text annotations: the edit under way (which annotation, whether the
// edit created it as a draft, the text as it was when the edit began) and the live editor
// widget over it. The view holds it for the whole overlay, since an edit is seen by every part
// of the view (the drawing passes leave the edited text to the editor, undo, deletion and the
// options toolbar end or restyle it) whichever tool is on, and beginning an edit is what turns
// the text tool on; the view hands it to the text tool when that is made, and the tool drives
// it (a press on empty canvas begins a draft, a click on a text begins editing it). The editor
// reaches the tool, while one is on, through a weak handle the tool gives it.
//
// Points are in view space (y-up); annotation geometry is selection space. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "overlay/tools/overlay_tool.h"
#include "platform/ui/text_editor_view.h"

namespace tarnix {

class TextTool;

class InPlaceTextEditor {
  public:
    explicit InPlaceTextEditor(OverlayToolHost& host) : host_(host) {}
    InPlaceTextEditor(const InPlaceTextEditor&) = delete;
    InPlaceTextEditor& operator=(const InPlaceTextEditor&) = delete;

    // The text tool that drives the editor, while it is on (it attaches itself when made).
    void attachTextTool(std::weak_ptr<TextTool*> tool) { textTool_ = std::move(tool); }
    TextTool* textTool() const;
    // The text tool's pending press on a text: dropped, and its index (none without one).
    void clearPendingTextEdit();
    std::optional<size_t> pendingTextEditAnnotationIndex() const;

    // The edited annotation's index, when an edit runs.
    std::optional<size_t> editingTextAnnotationIndex() const { return editingTextAnnotationIndex_; }
    bool textDraftCreatedDuringCurrentEdit() const { return textDraftCreatedDuringCurrentEdit_; }
    platform::TextEditorView* textEditor() const { return textEditor_.get(); }
    // An edit runs and its index still names a text annotation.
    bool textEditorHasValidEdit() const;
    // The edited index, forgotten (with the draft mark) when it no longer names a text.
    std::optional<size_t> validEditingTextAnnotationIndex();
    // Whether the live editor shows the edited text (so the overlay leaves it out).
    bool textEditorShowsVisibleText() const;
    // Whether the overlay leaves an annotation to the live editor: it is the edited text, shown.
    bool isDrawnByTextEditor(const CaptureAnnotation& annotation) const;
    // An annotation's box in view space.
    platform::Rect viewRect(const CaptureAnnotation& annotation) const;

    // Beginning, keeping and ending an edit. A draft is a text the edit created; a draft that
    // ends blank goes without a trace.
    void beginTextEditing(size_t index, bool isDraft, std::optional<platform::Point> clickPoint);
    void endTextEditing();
    void cancelTextEditing();
    void commitTextEditing();
    // A drag that began on the edited text: the edit ends (false when that removed the blank
    // text, so its index names nothing) and the editor stays, hidden, for the rest of the drag.
    bool endTextEditingForDrag(size_t index);
    // The drag from the live editor ended: the hidden editor goes.
    void finishForwardedTextDrag();
    void setShouldRestoreWindowLevelAfterForwardedTextDrag(bool value) {
        shouldRestoreWindowLevelAfterForwardedTextDrag_ = value;
    }
    // The document changed under the edit (undo, redo, a deletion, an eraser mask): the edited
    // index no longer names it and the editor goes.
    void forgetTextEdit();
    void removeTextEditor();

    // The editor's text into the annotation, and text and keys that reach the edit from
    // outside the editor.
    void syncTextAnnotationFromEditor();
    void commitTextChange(const std::string& text);
    bool insertTextIntoEditedAnnotation(std::string_view text);
    void deleteBackwardInTextEditing();
    void deleteForwardInTextEditing();
    bool handleTextEditingKeyDown(const platform::KeyEvent& event);
    bool handleTextEditorArrowKey(const platform::KeyEvent& event);
    // True while the live editor holds the keyboard in a valid edit and the key is neither
    // Escape nor held with Ctrl or Super: the key dispatcher then lets the editor have it
    // before any tool shortcut (typing "s" types "s").
    bool shouldPassKeyToTextEditor(const platform::KeyEvent& event) const;

    // The live editor over the edited annotation.
    void installTextEditor(size_t index);
    void applyTextEditorFrame(platform::TextEditorView& editor, const CaptureAnnotation& annotation);
    void layoutTextEditor();
    // Gives the live editor of an edited text annotation that annotation's new style, lays it
    // out again and hands it the keyboard back (a press on the bar took it).
    void restyleTextEditor(size_t index);
    platform::Point textEditorPoint(const CaptureAnnotation& annotation, platform::Point viewPoint) const;
    void setTextCaret(platform::Point clickPoint);
    struct TextCaretGeometry {
        platform::Rect annotationRect;  // the annotation's view rect
        platform::Rect caretRect;       // unrotated, in view coordinates
        platform::Point rotatedCenter;  // the caret's centre turned with the annotation
    };
    std::optional<TextCaretGeometry> textCaretGeometry(const platform::TextEditorView& editor,
                                                       const CaptureAnnotation& annotation) const;

    // Presses, drags, releases and right presses that reach the overlay through the live
    // editor. Only the text tool takes a press; with another tool on, the press still sends
    // the presentation pen's palette home.
    bool textEditorMouseDownForwardingHandler(const platform::MouseEvent& event);
    bool textEditorMouseDraggedForwardingHandler(const platform::MouseEvent& event);
    bool textEditorMouseUpForwardingHandler(const platform::MouseEvent& event);
    void textEditorRightMouseDownForwardingHandler(const platform::MouseEvent& event);

  private:
    void removeTextAnnotation(size_t index);
    // Keeps the history's copy of an added text in step with its committed text, so that a
    // redo brings back what was typed, not the empty draft.
    void refreshAddedTextHistoryEntry(size_t index);
    void leaveTextEditingState();

    OverlayToolHost& host_;
    std::weak_ptr<TextTool*> textTool_;
    std::optional<size_t> editingTextAnnotationIndex_;
    bool textDraftCreatedDuringCurrentEdit_ = false;
    bool shouldRestoreWindowLevelAfterForwardedTextDrag_ = false;
    std::unique_ptr<platform::TextEditorView> textEditor_;
    // The draft the current edit created, so that discarding it unblank also takes back its
    // history entry.
    std::optional<platform::Uuid> textDraftAnnotationID_;
    // The edited text as it was when its edit began.
    std::optional<CaptureAnnotation> textEditStartAnnotation_;
    // Weak handle for the live editor's callbacks: expired once the editor object goes.
    std::shared_ptr<InPlaceTextEditor*> lifetime_ = std::make_shared<InPlaceTextEditor*>(this);
};

}  // namespace tarnix
