#pragma once
// The magnifier tool: a dragged rectangle becomes a lens that shows the desktop under it
// enlarged (Shift makes it square). The draft keeps one id for the whole drag, so that the
// lens being drawn is recognised frame after frame. The tool's press starts a lens where no
// annotation it edits, no knob of the selected one and no knob of the selection lies; those
// presses go on to the view (moves and resizes). Only one visible magnifier exists at a time:
// no lens is drawn beside one. The lens shape and zoom outlive the tool's switch and are read
// through the host.
//
// Points are in view space (y-up), the draft's geometry in selection space. Main thread only.

#include <optional>

#include "overlay/tools/overlay_tool.h"
#include "platform/core/uuid.h"

namespace tarnix {

class MagnifierTool final : public OverlayTool {
  public:
    explicit MagnifierTool(OverlayToolHost& host) : host_(host) {}

    OverlayToolFamily family() const override { return OverlayToolFamily::magnifier; }
    // A press beside every magnifier and knob starts a lens (nothing while a visible
    // magnifier exists); a press on one is left to the view.
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override;
    // Drags step the lens, or pick it up after a press that started nothing (a drag beside a
    // visible magnifier draws nothing); the release adds the lens when it is big enough.
    bool mouseDragged(platform::Point point, uint64_t modifierFlags) override;
    bool mouseUp(platform::Point point, uint64_t modifierFlags) override;
    // Move over the selected magnifier's body and during its move, a resize arrow over its
    // knobs, else the crosshair.
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    // A press addresses the magnifier under it.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override {
        return host_.topmostToolAnnotationIndex(point);
    }
    // A lens under way is dropped; a finished one is already in the document.
    void cancel() override { clearDraft(); }

    // A press starts a lens at a point, with a new id.
    void beginDraft(platform::Point point);
    // A drag whose press started nothing picks the lens up: from the press point when one was
    // kept, else from here.
    void resumeDraft(platform::Point point);
    // A drag step to a point clamped to the view; answers the area to redisplay (null: none).
    platform::Rect updateDraft(platform::Point point, uint64_t modifierFlags);
    // The lens the draft would leave, in selection space, drawn in the tools' blue; none
    // before a press or without a locked selection.
    std::optional<CaptureAnnotation> draftAnnotation() const override;
    // The id of the lens being drawn, none while none is.
    std::optional<platform::Uuid> draftAnnotationID() const override { return draftAnnotationID_; }
    void clearDraft() override;
    // Shift squares the lens.
    platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const;

  private:
    void stepDraft(platform::Point point, uint64_t modifierFlags);

    OverlayToolHost& host_;
    std::optional<platform::Point> shapeStartPoint_;
    std::optional<platform::Point> shapeCurrentPoint_;
    std::optional<platform::Uuid> draftAnnotationID_;
};

}  // namespace tarnix
