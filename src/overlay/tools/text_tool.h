#pragma once
// The text tool: its press on the canvas (on empty canvas a new draft under edit, on an
// existing text a pending press, on a knob of the locked selection a resize of the selection)
// and the pending press itself: a release within 3 pt begins editing with the caret under the
// press, a longer drag moves the text or, from a knob or a side, resizes it. The edit is the
// in-place editor's (in_place_text_editor.h), which the view holds for the whole overlay and
// hands to the tool when it is made; the tool drives it. The view passes the press after the
// toolbars, and the tool leaves a press on the selected text's delete badge or a rotation knob
// to the view.
//
// Points are in view space (y-up). Main thread only.

#include <memory>
#include <optional>

#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class TextTool final : public OverlayTool {
  public:
    TextTool(OverlayToolHost& host, InPlaceTextEditor& editor);
    TextTool(const TextTool&) = delete;
    TextTool& operator=(const TextTool&) = delete;

    OverlayToolFamily family() const override { return OverlayToolFamily::text; }
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override;
    // The annotating drag and release of a pending text press.
    bool mouseDragged(platform::Point point, uint64_t modifierFlags) override;
    bool mouseUp(platform::Point point, uint64_t modifierFlags) override;
    // The selected text's knobs and border, the rotation knob, the selection's knobs away from
    // every text, else the text cursor.
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    // A press addresses the text under it, else the annotation the tool edits there.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override;

    // The in-place editor the tool drives.
    InPlaceTextEditor& editor() const { return editor_; }

    // The tool's press on the canvas (point and the standardized locked selection).
    bool handleTextToolMouseDown(platform::Point point, const platform::Rect& selectionRect);
    // A press that reached the overlay through the live editor.
    bool textEditorMouseDownForwardingHandler(const platform::MouseEvent& event);
    // The drag and release of a pending text press: true when the pending press took the event.
    bool dragPendingTextEdit(platform::Point point);
    bool releasePendingTextEdit(platform::Point point);
    void clearPendingTextEdit();
    std::optional<size_t> pendingTextEditAnnotationIndex() const { return pendingTextEditAnnotationIndex_; }
    std::optional<OverlayResizeHandle> pendingTextEditResizeHandle() const {
        return pendingTextEditResizeHandle_;
    }
    bool pendingTextEditShouldBeginEditing() const { return pendingTextEditShouldBeginEditing_; }

  private:
    // A press on an existing text waits for its release (edit) or a drag (move or resize).
    void armPendingTextEdit(size_t index, platform::Point point);

    OverlayToolHost& host_;
    InPlaceTextEditor& editor_;
    std::optional<size_t> pendingTextEditAnnotationIndex_;
    std::optional<platform::Point> pendingTextEditStartPoint_;
    std::optional<OverlayResizeHandle> pendingTextEditResizeHandle_;
    bool pendingTextEditShouldBeginEditing_ = true;
    // The editor's handle on this tool: expired once the tool goes.
    std::shared_ptr<TextTool*> lifetime_ = std::make_shared<TextTool*>(this);
};

}  // namespace tarnix
