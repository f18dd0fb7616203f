#pragma once
// The on-screen window list that the selection overlay snaps to.
//
// Entries come front to back (the window manager's stacking order reversed), only windows
// that are mapped and shown on the current desktop: minimised windows, windows of other
// desktops and desktop elements (the root, desktop-type windows) are left out. Bounds are
// the window's outer frame (the client plus the frame extents the window manager reports)
// in screen space: points, origin at the bottom-left corner of the primary screen, y up.
//
// Layers: normal, dialog and utility windows are layer 0; windows kept above the others are
// layer 3; panels and docks are layer 20, whatever their title.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"

namespace tarnix::platform {

struct WindowListEntry {
    uint32_t number = 0;   // the X window id of the client
    int32_t ownerPID = 0;  // _NET_WM_PID, 0 when the client does not set it
    int layer = 0;
    double alpha = 1.0;  // _NET_WM_WINDOW_OPACITY, 1 when unset
    Rect bounds;         // screen space, y up
    std::optional<std::string> name;
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

class WindowList {
  public:
    virtual ~WindowList() = default;
    // Every on-screen window front to back; none when the list cannot be read (no window
    // manager publishing a stacking list, no X display).
    virtual std::optional<std::vector<WindowListEntry>> onScreenWindows() = 0;
};

// The window list of the running X server (a null list elsewhere, for example offscreen).
std::unique_ptr<WindowList> makeWindowList();

// A client's rectangle in root pixels grown by its _NET_FRAME_EXTENTS (left, right, top,
// bottom), as another client wrote them: a list of another length, or an extent beyond the
// 16-bit range of X coordinates, is ignored, so no value can overflow.
struct RootPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RootPixelRect&, const RootPixelRect&) = default;
};
RootPixelRect grownByFrameExtents(RootPixelRect client, const std::vector<uint32_t>& extents);

// A rectangle in X root-window pixels converted into screen space. primaryTop and
// primaryHeight are the primary screen's top edge and height in root pixels; scale is the
// device pixel ratio. The bottom edge is primaryTop + primaryHeight - (y + h) in points, so
// screens above or below the primary give negative or large y correctly.
Rect screenRectFromRootPixels(int x, int y, int width, int height, int primaryTop, int primaryHeight,
                              double scale);

}  // namespace tarnix::platform
