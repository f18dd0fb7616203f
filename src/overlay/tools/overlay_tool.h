#pragma once
// The overlay's editing tools: one object per tool family behind OverlayTool, made for an
// ActiveTool value by makeOverlayTool. The selection overlay view owns the active tool's object,
// passes it the pointer, the keys, the decoration pass and the cursor choice, and is reached by
// it only through OverlayToolHost. A family without an object of its own (makeOverlayTool
// answers nothing) is still handled by the view.
//
// Coordinates as in the view: y-up points from the view's bottom-left corner; annotation
// geometry is relative to the locked selection's minimum corner. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/selection/overlay_cursors.h"
#include "overlay/tools/active_tool.h"
#include "platform/events.h"
#include "platform/geometry.h"
#include "platform/graphics_context.h"

namespace tarnix {

// What a tool may see and do of the view that owns it.
class OverlayToolHost {
  public:
    virtual ~OverlayToolHost() = default;

    // The document: the annotations (selection space, drawn first to last) and their masks.
    virtual const std::vector<CaptureAnnotation>& toolAnnotations() const = 0;
    virtual const std::vector<EraserMask>& toolEraserMasks() const = 0;
    // The working style the next annotation is drawn with.
    virtual const CaptureAnnotationStyle& workingStyle() const = 0;

    // The selection: the locked one, and the one shown now (also while it is drawn).
    virtual std::optional<platform::Rect> lockedSelection() const = 0;
    virtual std::optional<platform::Rect> shownSelection() const = 0;
    // The view's bounds, and the bounds of the screen the overlay window covers (view space).
    virtual platform::Rect viewBounds() const = 0;
    virtual platform::Rect screenBounds() const = 0;
    // Whether a point lies on a toolbar or one of its pop-ups.
    virtual bool isOnToolbars(platform::Point point) const = 0;
    // No gesture under way: a press begins the next one.
    virtual bool isAnnotating() const = 0;
    // A scrolling capture is running: the tools draw nothing and take no input.
    virtual bool isScrollCaptureRunning() const = 0;

    // The frozen desktop under a point: dark (below half luminance) or light.
    virtual bool isBackgroundDarkAt(platform::Point point) const = 0;
    // The colour sampler's loupe follows a point (it clears itself where nothing is sampled).
    virtual void sampleColorAt(platform::Point point) = 0;

    virtual void redisplay() = 0;
    virtual void redisplayRect(const platform::Rect& rect) = 0;
    virtual void updateCursorAt(platform::Point point) = 0;
};

// One tool family's behaviour and state. Each event handler answers whether the tool took the
// event; an event it leaves goes on through the view's own dispatch.
class OverlayTool {
  public:
    virtual ~OverlayTool() = default;
    virtual OverlayToolFamily family() const = 0;

    // A press, before the toolbars' own handling: a tool takes only presses off the toolbars.
    virtual bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) = 0;
    virtual bool mouseDragged(platform::Point point, uint64_t modifierFlags) = 0;
    // A release while no gesture of the view is under way.
    virtual bool mouseUp(platform::Point point, uint64_t modifierFlags) = 0;
    virtual void mouseMoved(platform::Point point, uint64_t modifierFlags) = 0;
    virtual bool keyDown(const platform::KeyEvent& event) = 0;
    // What the tool draws over the toolbars (y-up context of the whole view).
    virtual void drawDecoration(platform::GraphicsContext& g) = 0;
    // The cursor over a point off the toolbars; nothing leaves the choice to the view.
    virtual std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const = 0;
    // Drops what is under way and keeps the tool on (also run before the tool is switched off).
    virtual void cancel() = 0;
    // Keeps what is under way as it stands.
    virtual void commit() = 0;
};

// The object of the tool family `tool` names; nothing for a family the view still handles.
std::unique_ptr<OverlayTool> makeOverlayTool(const ActiveTool& tool, OverlayToolHost& host);

}  // namespace tarnix
