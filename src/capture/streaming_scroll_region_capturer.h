#pragma once
// The frame source of a scrolling capture: one live stream of the selected region (the
// platform's RegionFrameStream: a reader thread paced by the screen's changes) started on the
// first request, and a small buffer that the stream fills and requests drain.
//
// ScrollCaptureFrameBuffer (any thread, one lock): keeps at most `capacity` frames, oldest
// dropped first, and the latest frame received. A request takes the oldest buffered frame at
// once, or waits for the next one; a limited wait that ends without a frame gives the latest
// frame received so far, or frameTimedOut when the stream never delivered one. It holds one
// waiting request: a second request while one waits fails at once with frameRequestPending
// (the first keeps its place and its time limit). stop() fails the waiting request with
// streamStopped and every later one too.
//
// StreamingScrollRegionCapturer (main thread): the first request starts the stream and waits
// at most kFirstFrameWait for its first frame (a stream that never delivers fails the capture
// instead of hanging it); later requests wait at most kFrameWait. The stream keeps the region
// it was started with. Destroying the capturer stops the buffer first (a waiting request ends
// with streamStopped), then the stream.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/screen_capture_service.h"
#include "platform/core/dispatch.h"
#include "platform/x11/region_frame_stream.h"
#include "scroll/scroll_capture_seams.h"

namespace tarnix {

class ScrollCaptureFrameBuffer : public std::enable_shared_from_this<ScrollCaptureFrameBuffer> {
  public:
    using Answer = std::expected<platform::Image, ScreenCaptureServiceError>;
    static constexpr size_t kDefaultCapacity = 8;

    explicit ScrollCaptureFrameBuffer(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    void append(platform::Image frame);
    // resume is called exactly once, on whichever thread answers (never under the lock).
    // No wait limit means waiting until a frame arrives or the buffer stops.
    void requestImage(std::function<void(Answer)> resume,
                      std::optional<std::chrono::milliseconds> maximumWait);
    void expireWaiter(uint64_t id);
    void clear();
    void stop();

    size_t bufferedCount() const;

  private:
    struct Waiter {
        uint64_t id = 0;
        std::function<void(Answer)> resume;
        std::optional<platform::WorkItem> timeout;
    };
    const size_t capacity_;
    mutable std::mutex lock_;
    std::deque<platform::Image> images_;
    std::optional<platform::Image> latestImage_;
    std::optional<Waiter> waiter_;
    uint64_t nextWaiterID_ = 0;
    bool stopped_ = false;
};

class StreamingScrollRegionCapturer final : public ScrollRegionCapturing,
                                            public ScrollRegionCapturePriming,
                                            public ScrollRegionCaptureBuffering {
  public:
    static constexpr std::chrono::milliseconds kFrameWait{350};
    static constexpr std::chrono::milliseconds kFirstFrameWait{3000};
    static constexpr double kMaximumFramesPerSecond = 10;

    // The default starter is the X server's stream.
    explicit StreamingScrollRegionCapturer(platform::RegionFrameStreamStarter starter = {},
                                           std::chrono::milliseconds firstFrameWait = kFirstFrameWait);
    ~StreamingScrollRegionCapturer() override;

    platform::Task<ScrollCaptureResult<platform::Image>> captureImage(platform::Rect rect) override;
    platform::Task<ScrollCaptureResult<void>> primeCapture(platform::Rect rect) override;
    void discardBufferedFrames() override;

    bool isStreaming() const { return stream_ != nullptr; }
    const std::shared_ptr<ScrollCaptureFrameBuffer>& frameBuffer() const { return buffer_; }

  private:
    static platform::Task<ScrollCaptureResult<platform::Image>> nextImage(
        std::shared_ptr<ScrollCaptureFrameBuffer> buffer, std::optional<std::chrono::milliseconds> wait);
    static platform::Task<ScrollCaptureResult<void>> discardImage(
        platform::Task<ScrollCaptureResult<platform::Image>> next);

    platform::RegionFrameStreamStarter starter_;
    std::chrono::milliseconds firstFrameWait_;
    std::shared_ptr<ScrollCaptureFrameBuffer> buffer_;
    std::unique_ptr<platform::RegionFrameStream> stream_;
};

ScrollCaptureError scrollCaptureError(ScreenCaptureServiceError error);

}  // namespace tarnix
