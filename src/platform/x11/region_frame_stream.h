#pragma once
// A live stream of one screen region's pixels, for scrolling capture: a reader thread reads the
// region again whenever the screen under it changes (at most `maximumFramesPerSecond` times a
// second) and hands each frame to the handler on that reader thread.
//
// Coordinates: the region is given in screen space (points, y-up from the primary screen's
// bottom-left corner). It is standardised, placed on the screen it overlaps most (the earlier
// screen of the list on ties) and clipped to that screen's frame. Each frame's point size is the
// clipped region's size; its pixel size is that size times the screen's scale, rounded up.
//
// On X11 the reader has an XCB connection of its own, reads the root window with a
// shared-memory get-image and is paced by the Damage extension: it reads only after the server
// reported a change that touches the region, and reads nothing while the screen stands still.
// Without Damage it reads at the frame-rate cap. The first frame is read at once. A frame
// equal to the one delivered before it is dropped (a compositing manager repaints what lies
// under a window of ours that was redrawn, unchanged). The root
// window shows tarnix's own windows too: during a scrolling capture the overlay leaves the
// region a hole in its shape and the panels stay outside it, so frames hold only what the
// applications beneath show (see docs/platform-scroll.md).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/screen.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class RegionFrameStreamError {
    emptySelection,
    displayNotFound,
    selectionOutsideDisplay,
    streamUnavailable,
    startFailed
};
const char* describe(RegionFrameStreamError error);

// Called on the stream's reader thread (never the main thread), one frame at a time.
using FrameHandler = std::function<void(Image frame)>;

struct RegionFrameStreamOptions {
    double maximumFramesPerSecond = 10;
};

// Where a region's frames come from: the chosen screen, the clipped region in screen space, the
// same in root-window pixels (y down from the X screen's top-left corner) and the frames' sizes.
struct RegionFrameStreamPlacement {
    Screen screen;
    Rect clippedRegion;
    PixelRect rootPixels;
    Size pointSize;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// A screen and where its pixels lie in the root window (y down from the X screen's top-left).
struct RegionFrameStreamDisplay {
    Screen screen;
    PixelRect rootPixels;
};
// The connected screens, the primary one first (main thread).
std::vector<RegionFrameStreamDisplay> regionFrameStreamDisplays();

// The placement of a region over a list of displays. Pure: for tests and the back ends.
std::expected<RegionFrameStreamPlacement, RegionFrameStreamError> placeRegionFrameStream(
    Rect regionInScreenPoints, const std::vector<RegionFrameStreamDisplay>& displays);

class RegionFrameStream {
  public:
    // Stops the reader and joins it: once it returns the handler is never called again.
    virtual ~RegionFrameStream() = default;
    // The clipped region whose frames are delivered, in screen space.
    virtual Rect region() const = 0;
    // Frames handed to the handler so far (any thread).
    virtual uint64_t framesDelivered() const = 0;
    // Reads of the screen so far (any thread); a read whose pixels equal the frame delivered
    // before it is not delivered again.
    virtual uint64_t framesRead() const = 0;
};

using RegionFrameStreamStart = std::expected<std::unique_ptr<RegionFrameStream>, RegionFrameStreamError>;
// How a caller that wants a replaceable back end starts a stream (tests pass the fake's).
using RegionFrameStreamStarter = std::function<RegionFrameStreamStart(
    Rect regionInScreenPoints, FrameHandler onFrame, RegionFrameStreamOptions)>;

// The stream of the running X server (main thread: reads the screen list). Fails with
// streamUnavailable without an X display or shared memory, startFailed when the reader's
// connection cannot be made.
RegionFrameStreamStart startRegionFrameStream(Rect regionInScreenPoints, FrameHandler onFrame,
                                              RegionFrameStreamOptions options = {});

}  // namespace tarnix::platform
