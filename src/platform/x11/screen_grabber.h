#pragma once
// Pixels of the screen as the X server shows them, and the displays and applications that
// can be captured.
//
// Rectangles here are in root-window pixels (origin at the top-left corner of the X screen,
// y down): the capture service converts from screen space once, with the display's scale.
//
// Own windows: a window of this process marked with the Qt property
// `tarnixExcludedFromCapture` never appears in a grab. With OwnWindows::exclude every window
// of this process (overlay, pinned images, previews, panels) is left out as well: under a
// compositing manager the other windows are composed from their off-screen pixmaps; without
// one, ours are unmapped, the screen is grabbed and ours are mapped again. What ours covered
// is repainted before the grab: the root's background by the server while it unmaps them,
// other clients' windows in their own time, which they are given a moment for.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class ScreenGrabError { noDisplay, outsideScreen, requestFailed, tooLarge };
const char* describe(ScreenGrabError error);

enum class OwnWindows { include, exclude };

// What a grab reads under a compositing manager: the screen as last painted (fast), or the
// windows as they are now, composed from their off-screen pixmaps (a window closed a moment
// ago is gone even before the compositing manager has repainted). Without one, both read
// the screen.
enum class Composition { screen, windowTree };

struct CapturableDisplay {
    uint32_t displayID = 0;  // the same number as Screen::displayNumber
    PixelRect rootPixels;
    friend bool operator==(const CapturableDisplay&, const CapturableDisplay&) = default;
};

struct CapturableApplication {
    int32_t processIdentifier = 0;
    friend bool operator==(const CapturableApplication&, const CapturableApplication&) = default;
};

struct ShareableContent {
    std::vector<CapturableDisplay> displays;
    std::vector<CapturableApplication> applications;
    friend bool operator==(const ShareableContent&, const ShareableContent&) = default;
};

class ScreenGrabber {
  public:
    virtual ~ScreenGrabber() = default;
    // The connected displays (from RandR through the toolkit's screen list) and the
    // processes owning client windows.
    virtual std::expected<ShareableContent, ScreenGrabError> shareableContent() = 0;
    // The pixels of a rectangle of the root window, clipped to nothing: the rectangle must lie
    // on the X screen (outsideScreen otherwise). Opaque; point size = pixel size.
    virtual std::expected<Image, ScreenGrabError> grab(PixelRect rootPixels, OwnWindows ownWindows,
                                                       Composition composition) = 0;
    // Prepares the grab path (shared memory, extension queries) so the first grab is fast.
    virtual void warmUp() {}
};

// The grabber of the running X server; a grabber that fails with noDisplay elsewhere.
std::unique_ptr<ScreenGrabber> makeScreenGrabber();

}  // namespace tarnix::platform
