/*
 * Feeds a scrolling capture with frames from one live stream. The stream's callback appends frames
 * to a buffer, and an image request either takes a stored frame or parks a callback there that
 * resumes the waiting coroutine. Frame arrival, timeout and stop compete to answer a parked
 * request; whichever removes it under the buffer's lock answers it, after releasing the lock, so
 * the callback may call the buffer again. Stream and buffer errors are converted to
 * ScrollCaptureError on the way out.
 */
#include "capture/streaming_scroll_region_capturer.h"

#include "platform/core/system_log.h"

namespace tarnix {

ScrollCaptureError scrollCaptureError(ScreenCaptureServiceError error);

namespace {

// Created on first use and shared by all buffers. Expired waits are answered on this queue, not on
// the thread that made the request.
platform::SerialQueue& frameTimeoutQueue() {
    static platform::SerialQueue queue("com.tarnix.scroll-capture-frame-timeout");
    return queue;
}

ScreenCaptureServiceError serviceError(platform::RegionFrameStreamError error) {
    switch (error) {
        case platform::RegionFrameStreamError::emptySelection:
            return ScreenCaptureServiceError::emptySelection;
        case platform::RegionFrameStreamError::displayNotFound:
            return ScreenCaptureServiceError::displayNotFound;
        case platform::RegionFrameStreamError::selectionOutsideDisplay:
            return ScreenCaptureServiceError::selectionOutsideDisplay;
        // Both failures to get a stream running are reported as the same service error through the
        // return below the switch.
        case platform::RegionFrameStreamError::streamUnavailable:
        case platform::RegionFrameStreamError::startFailed:
            break;
    }
    return ScreenCaptureServiceError::streamUnavailable;
}

// captureImage is not a coroutine itself, so this wraps an early error in the Task it has to
// return. The error is taken by value and thus lives in the coroutine's frame.
platform::Task<ScrollCaptureResult<platform::Image>> failedCapture(ScrollCaptureError error) {
    co_return std::unexpected(std::move(error));
}

}  // namespace

ScrollCaptureError scrollCaptureError(ScreenCaptureServiceError error) {
    return ScrollCaptureError::fromCapture("ScreenCaptureServiceError", errorDescription(error));
}

// ---- the frame buffer -----------------------------------------------------------------

void ScrollCaptureFrameBuffer::append(platform::Image frame) {
    std::unique_lock lock(lock_);
    // A frame that arrives after stop is dropped, so the buffer stays empty from then on.
    if (stopped_) return;
    // Kept even when the frame goes straight to a waiter, because expireWaiter falls back on it.
    latestImage_ = frame;
    // A waiter exists only while images_ is empty: requestImage drains stored frames before it
    // parks, and this branch does not store. Handing over the new frame therefore never skips an
    // older one.
    if (waiter_) {
        Waiter waiter = std::move(*waiter_);
        // Taken out under the lock, so a timeout already running finds no waiter and cannot answer
        // a second time; cancel alone would not guarantee that.
        waiter_.reset();
        lock.unlock();
        if (waiter.timeout) waiter.timeout->cancel();
        waiter.resume(std::move(frame));
        return;
    }
    // With the default capacity of 8, a ninth unread frame pushes out the first.
    images_.push_back(std::move(frame));
    while (images_.size() > capacity_) images_.pop_front();
}

// The checks run in order: stopped, frame in store, request pending, and only then parking. A
// limited wait needs the buffer to be owned by a shared_ptr, since the timeout reaches it through
// weak_from_this.
void ScrollCaptureFrameBuffer::requestImage(std::function<void(Answer)> resume,
                                            std::optional<std::chrono::milliseconds> maximumWait) {
    std::unique_lock lock(lock_);
    if (stopped_) {
        lock.unlock();
        resume(std::unexpected(ScreenCaptureServiceError::streamStopped));
        return;
    }
    if (!images_.empty()) {
        platform::Image oldest = std::move(images_.front());
        images_.pop_front();
        lock.unlock();
        resume(std::move(oldest));
        return;
    }
    if (waiter_) {
        // The waiting request keeps its place; this one is refused rather than silently
        // replacing it (which would leave the first suspended for good).
        lock.unlock();
        resume(std::unexpected(ScreenCaptureServiceError::frameRequestPending));
        return;
    }
    Waiter waiter;
    // The id ties a timeout to its own request. A late timeout for request 4 must not end request
    // 5, which may already be parked in its place.
    waiter.id = nextWaiterID_++;
    waiter.resume = std::move(resume);
    if (maximumWait) {
        // Weak, so a scheduled timeout does not keep a discarded buffer alive.
        std::weak_ptr<ScrollCaptureFrameBuffer> weak = weak_from_this();
        waiter.timeout.emplace([weak, id = waiter.id] {
            if (auto buffer = weak.lock()) buffer->expireWaiter(id);
        });
    }
    // Copied before the waiter is moved into the member: once the lock is released, another thread
    // may answer and remove it.
    std::optional<platform::WorkItem> timeout = waiter.timeout;
    waiter_ = std::move(waiter);
    lock.unlock();
    // A frame may answer the request before this line runs; the timeout then finds the id gone and
    // does nothing. A negative wait is treated as zero.
    if (timeout)
        frameTimeoutQueue().asyncAfter(std::max(*maximumWait, std::chrono::milliseconds(0)), *timeout);
}

// Running out of time is an error only if no frame was ever received. Otherwise the latest one is
// delivered again, so a request on an unchanging screen ends with a picture.
void ScrollCaptureFrameBuffer::expireWaiter(uint64_t id) {
    std::unique_lock lock(lock_);
    if (!waiter_ || waiter_->id != id) return;
    Waiter waiter = std::move(*waiter_);
    waiter_.reset();
    std::optional<platform::Image> latest = latestImage_;
    lock.unlock();
    if (latest) {
        waiter.resume(std::move(*latest));
    } else {
        waiter.resume(std::unexpected(ScreenCaptureServiceError::frameTimedOut));
    }
}

// Drops the stored frames but not latestImage_, so a wait that times out after a clear can still
// be answered with the frame received before it.
void ScrollCaptureFrameBuffer::clear() {
    std::lock_guard lock(lock_);
    images_.clear();
}

void ScrollCaptureFrameBuffer::stop() {
    std::unique_lock lock(lock_);
    stopped_ = true;
    images_.clear();
    latestImage_.reset();
    std::optional<Waiter> waiter = std::move(waiter_);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly. A second stop
    // then finds no waiter to resume.
    waiter_.reset();
    lock.unlock();
    if (waiter) {
        if (waiter->timeout) waiter->timeout->cancel();
        waiter->resume(std::unexpected(ScreenCaptureServiceError::streamStopped));
    }
}

size_t ScrollCaptureFrameBuffer::bufferedCount() const {
    std::lock_guard lock(lock_);
    return images_.size();
}

// ---- the capturer ---------------------------------------------------------------------

StreamingScrollRegionCapturer::StreamingScrollRegionCapturer(platform::RegionFrameStreamStarter starter,
                                                             std::chrono::milliseconds firstFrameWait)
    : starter_(starter ? std::move(starter)
                       : platform::RegionFrameStreamStarter([](platform::Rect region,
                                                               platform::FrameHandler onFrame,
                                                               platform::RegionFrameStreamOptions options) {
                             return platform::startRegionFrameStream(region, std::move(onFrame), options);
                         })),
      firstFrameWait_(firstFrameWait) {}

StreamingScrollRegionCapturer::~StreamingScrollRegionCapturer() {
    // Null if no stream was ever started. Stopping first means that frames the reader still
    // delivers while it is being joined are discarded.
    if (buffer_) buffer_->stop();
    stream_.reset();  // joins the reader: no frame arrives afterwards
}

platform::Task<ScrollCaptureResult<platform::Image>> StreamingScrollRegionCapturer::captureImage(
    platform::Rect rect) {
    // Once a stream runs, rect is ignored and the buffer of that stream serves the request.
    if (stream_) return nextImage(buffer_, kFrameWait);
    auto buffer = std::make_shared<ScrollCaptureFrameBuffer>();
    std::weak_ptr<ScrollCaptureFrameBuffer> weak = buffer;
    // The handler is bound to the local buffer, so frames delivered before the members are set are
    // not lost. It holds the buffer weakly, leaving ownership to the capturer and to pending
    // requests.
    auto started = starter_(
        rect,
        [weak](platform::Image frame) {
            if (auto b = weak.lock()) b->append(std::move(frame));
        },
        platform::RegionFrameStreamOptions{kMaximumFramesPerSecond});
    if (!started) {
        platform::systemLog(std::string("tarnix scroll-capture stream failed to start: ") +
                            platform::describe(started.error()));
        // Neither member has been set at this point, so the next request tries to start a stream
        // again.
        return failedCapture(scrollCaptureError(serviceError(started.error())));
    }
    buffer_ = std::move(buffer);
    stream_ = std::move(*started);
    const platform::Rect streamed = stream_->region();
    platform::systemLogf(
        "tarnix scroll-capture stream started region={{%g, %g}, {%g, %g}} for={{%g, %g}, {%g, %g}}",
        streamed.origin.x, streamed.origin.y, streamed.size.width, streamed.size.height, rect.origin.x,
        rect.origin.y, rect.size.width, rect.size.height);
    return nextImage(buffer_, firstFrameWait_);
}

// Starts the stream if needed and uses up one frame; frames that follow it stay in the buffer for
// captureImage.
platform::Task<ScrollCaptureResult<void>> StreamingScrollRegionCapturer::primeCapture(platform::Rect rect) {
    return discardImage(captureImage(rect));
}

void StreamingScrollRegionCapturer::discardBufferedFrames() {
    if (buffer_) buffer_->clear();
}

// Static, with the buffer held by shared_ptr in the coroutine's frame, so a suspended request does
// not depend on the capturer still existing when it is resumed.
platform::Task<ScrollCaptureResult<platform::Image>> StreamingScrollRegionCapturer::nextImage(
    std::shared_ptr<ScrollCaptureFrameBuffer> buffer, std::optional<std::chrono::milliseconds> wait) {
    platform::systemLog("tarnix scroll-capture stream awaiting next frame", platform::SystemLogLevel::debug);
    std::function<void(std::function<void(ScrollCaptureFrameBuffer::Answer)>)> request =
        [buffer, wait](std::function<void(ScrollCaptureFrameBuffer::Answer)> resume) {
            buffer->requestImage(std::move(resume), wait);
        };
    // Suspends until the buffer calls resume, which may happen at once when a frame is stored or
    // the request is refused.
    auto answer = co_await platform::withCompletion<ScrollCaptureFrameBuffer::Answer>(request);
    if (!answer) co_return std::unexpected(scrollCaptureError(answer.error()));
    co_return std::move(*answer);
}

// Takes the task by value to keep it alive across the await. The image is dropped, but an error is
// passed on, so priming reports a stream that fails to start.
platform::Task<ScrollCaptureResult<void>> StreamingScrollRegionCapturer::discardImage(
    platform::Task<ScrollCaptureResult<platform::Image>> next) {
    auto image = co_await next;
    if (!image) co_return std::unexpected(image.error());
    co_return ScrollCaptureResult<void>{};
}

}  // namespace tarnix
