#pragma once
// The text tool: its press on the canvas (on empty canvas a new draft under edit, on an
// existing text a pending press) and the pending press itself: a release within 3 pt begins
// editing with the caret under the press, a longer drag moves the text or, from a knob or a
// side, resizes it. The edit is the in-place editor's (in_place_text_editor.h), which the view
// owns; the tool drives it. The view calls the press where its order of presses puts the text
// tool (after the delete badge and the rotation knob), and the pending drag and release before
// its own gestures.
//
// Points are in view space (y-up). Main thread only.

#include <optional>

#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class TextTool final : public OverlayTool {
  public:
    explicit TextTool(OverlayToolHost& host) : host_(host) {}

    OverlayToolFamily family() const override { return OverlayToolFamily::text; }

    // The tool's press on the canvas (point and the standardized locked selection).
    bool handleTextToolMouseDown(platform::Point point, const platform::Rect& selectionRect);
    // A press that reached the overlay through the live editor.
    bool textEditorMouseDownForwardingHandler(const platform::MouseEvent& event);
    // The annotating drag and release of a pending text press: true when the pending press
    // took the event.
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
    std::optional<size_t> pendingTextEditAnnotationIndex_;
    std::optional<platform::Point> pendingTextEditStartPoint_;
    std::optional<OverlayResizeHandle> pendingTextEditResizeHandle_;
    bool pendingTextEditShouldBeginEditing_ = true;
};

}  // namespace tarnix
