#pragma once
// The small interfaces through which a scrolling-capture session reaches the stitching engine,
// the frame source, time and the user's scroll and key input, so that it runs against other
// implementations of each in tests. All are used on the main thread; the asynchronous ones
// are platform::Task coroutines that resume there.

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/core/geometry.h"
#include "platform/core/task.h"
#include "platform/drawing/image.h"
#include "scroll/scroll_capture_records.h"

namespace tarnix {

// The stitcher as the session sees it. The session never has two calls in flight, except
// cancelPNGWrite(), which may come from any thread while an export runs.
class ScrollStitching {
  public:
    virtual ~ScrollStitching() = default;
    virtual platform::Task<ScrollCaptureResult<ScrollCaptureAppendUpdate>> appendImage(
        platform::Image image) = 0;
    virtual platform::Task<ScrollCaptureResult<ScrollCaptureAppendUpdate>> appendImage(
        platform::Image image, ScrollCaptureDirection preferredDirection, double expectedAdvance) = 0;
    virtual platform::Task<ScrollCaptureResult<platform::Image>> previewImage(int64_t maximumHeight) = 0;
    virtual platform::Task<ScrollCaptureResult<platform::Image>> finalImage() = 0;
    // progress gets the written fraction on the writer's thread.
    virtual platform::Task<ScrollCaptureResult<void>> writePNG(std::filesystem::path destination,
                                                               std::function<void(double)> progress) = 0;
    // Stops the running export, or the next one when it has not begun yet.
    virtual void cancelPNGWrite() = 0;
};

// The frame source: the next picture of a screen rectangle (points, y up).
class ScrollRegionCapturing {
  public:
    virtual ~ScrollRegionCapturing() = default;
    // Must answer within a bounded time once primed.
    virtual platform::Task<ScrollCaptureResult<platform::Image>> captureImage(platform::Rect rect) = 0;
};

// A frame source that can be made ready before sampling starts (its picture is discarded).
class ScrollRegionCapturePriming {
  public:
    virtual ~ScrollRegionCapturePriming() = default;
    virtual platform::Task<ScrollCaptureResult<void>> primeCapture(platform::Rect rect) = 0;
};

// A frame source that buffers pictures and can forget them.
class ScrollRegionCaptureBuffering {
  public:
    virtual ~ScrollRegionCaptureBuffering() = default;
    virtual void discardBufferedFrames() = 0;
};

class ScrollCaptureClock {
  public:
    virtual ~ScrollCaptureClock() = default;
    // True after the duration; false when the waiting task was cancelled.
    virtual platform::Task<bool> sleep(std::chrono::milliseconds duration) = 0;
};

// The scroll and key monitor of a running capture; handlers run on the main thread.
class ScrollActivityMonitoring {
  public:
    virtual ~ScrollActivityMonitoring() = default;
    virtual void start(std::function<void(ScrollCaptureScrollActivity)> onScroll,
                       std::function<void(ScrollCaptureTerminalCommand)> onKey) = 0;
    virtual void stop() = 0;
};

}  // namespace tarnix
