/*
 * Drives ScrollCaptureFrameBuffer by hand in the first group of tests, and
 * StreamingScrollRegionCapturer over a fake stream feed in the second. A frame's only identity is
 * its width, so a plain number shows which frame came out. Buffer requests answer through
 * callbacks and capturer requests through tasks. Where an answer needs time, the test runs the
 * event loop until it is there.
 */
#include "capture/streaming_scroll_region_capturer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>

#include "platform/x11/region_frame_stream_fake.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

using testing::runUntil;
using Answer = ScrollCaptureFrameBuffer::Answer;
using namespace std::chrono_literals;

// A frame told apart by its width.
platform::Image frame(int width) {
    auto image = platform::Image::create(width, 4);
    return image ? *image : platform::Image();
}

class FrameBufferTest : public ::testing::Test {
  protected:
    int argc_ = 1;
    char arg0_[32] = "frame_buffer_test";
    char* argv_[2] = {arg0_, nullptr};
    // Declared after argc_ and argv_ because QCoreApplication keeps references to them: they must
    // be initialised first and outlive it.
    QCoreApplication app_{argc_, argv_};
    std::shared_ptr<ScrollCaptureFrameBuffer> buffer = std::make_shared<ScrollCaptureFrameBuffer>();

    // Records each answer: a frame's width, or minus one plus the error's value below zero.
    struct Recorder {
        // Held by shared pointer so that a callback still waiting in the buffer keeps the list and
        // its lock alive, even past the Recorder itself.
        std::shared_ptr<std::vector<int>> answers = std::make_shared<std::vector<int>>();
        std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
        std::function<void(Answer)> resume() {
            return [answers = answers, mutex = mutex](Answer a) {
                std::lock_guard lock(*mutex);
                // The offset keeps errors apart from widths: an error of value 0 becomes -1 and
                // one of value 2 becomes -3, while real frames are positive.
                answers->push_back(a ? a->pixelWidth() : -1 - int(a.error()));
            };
        }
        std::vector<int> get() const {
            std::lock_guard lock(*mutex);
            return *answers;
        }
    };
    // Must match the encoding in resume(), or expected errors no longer compare equal to recorded
    // ones.
    static int code(ScreenCaptureServiceError e) { return -1 - int(e); }
};

TEST_F(FrameBufferTest, KeepsItsCapacityAndAnswersOldestFirst) {
    // Ten frames go into room for eight, so frames 1 and 2 are dropped and 3 to 10 remain.
    for (int i = 1; i <= 10; ++i) buffer->append(frame(i));
    EXPECT_EQ(buffer->bufferedCount(), 8u);
    Recorder r;
    // The answers are read without running the event loop, so a request that finds a queued frame
    // must be answered inside the call.
    for (int i = 0; i < 8; ++i) buffer->requestImage(r.resume(), 0ms);
    EXPECT_EQ(r.get(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    // A frame that comes while a request waits goes to it and is not queued.
    buffer->requestImage(r.resume(), std::nullopt);
    buffer->append(frame(11));
    EXPECT_EQ(r.get().back(), 11);
    EXPECT_EQ(buffer->bufferedCount(), 0u);
}

TEST_F(FrameBufferTest, ALimitedWaitEndsWithTheLatestFrameOrTimedOut) {
    Recorder never;
    buffer->requestImage(never.resume(), 20ms);
    ASSERT_TRUE(runUntil([&] { return never.get().size() == 1; }));
    EXPECT_EQ(never.get()[0], code(ScreenCaptureServiceError::frameTimedOut));

    buffer->append(frame(5));
    buffer->append(frame(6));
    // Discarding empties the queue but not the memory of the last frame, so the wait below ends
    // with 6 instead of the timeout seen above, where nothing had ever arrived.
    buffer->clear();
    Recorder later;
    buffer->requestImage(later.resume(), 20ms);
    ASSERT_TRUE(runUntil([&] { return later.get().size() == 1; }));
    EXPECT_EQ(later.get()[0], 6);  // the latest received before the discard
}

// A second request while one waits is refused; the first keeps its place.
TEST_F(FrameBufferTest, ASecondWaiterIsRefusedAndTheFirstStillAnswered) {
    Recorder first;
    Recorder second;
    // With no time limit, only the frame appended below can answer this request, not a timeout.
    buffer->requestImage(first.resume(), std::nullopt);
    buffer->requestImage(second.resume(), std::nullopt);
    EXPECT_EQ(second.get(), (std::vector<int>{code(ScreenCaptureServiceError::frameRequestPending)}));
    buffer->append(frame(7));
    EXPECT_EQ(first.get(), (std::vector<int>{7}));
}

TEST_F(FrameBufferTest, StopFailsTheWaiterAndEveryLaterRequest) {
    Recorder r;
    buffer->requestImage(r.resume(), 1000ms);
    buffer->stop();
    // A frame arriving after the stop must not revive the buffer: the next request gets
    // streamStopped, not 3.
    buffer->append(frame(3));
    buffer->requestImage(r.resume(), 0ms);
    const int stopped = code(ScreenCaptureServiceError::streamStopped);
    EXPECT_EQ(r.get(), (std::vector<int>{stopped, stopped}));
}

class StreamingCapturerTest : public FrameBufferTest {
  protected:
    // A fixture member, so it outlives the capturers that the tests create from its starter.
    platform::RegionFrameStreamFakeFeed feed;

    template <typename T>
    T await(platform::Task<T> task) {
        // The task is held by value here, which keeps it alive while the loop runs.
        EXPECT_TRUE(runUntil([&] { return task.isDone(); }));
        return *task.result();
    }
};

TEST_F(StreamingCapturerTest, TheFirstRequestStartsTheStreamAndLaterOnesKeepItsRegion) {
    StreamingScrollRegionCapturer capturer(feed.starter());
    auto first = capturer.captureImage({{0, 0}, {50, 40}});
    // The request starts the stream through the event loop, so the frame is pushed only once
    // streaming is reported.
    ASSERT_TRUE(runUntil([&] { return feed.isStreaming(); }));
    feed.push(frame(21));
    auto image = await(std::move(first));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth(), 21);
    feed.push(frame(22));
    feed.drain();
    // A different region is passed on purpose: the start count stays at 1 and the answer is frame
    // 22 from the running stream.
    auto second = await(capturer.captureImage({{10, 10}, {5, 5}}));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->pixelWidth(), 22);
    EXPECT_EQ(feed.startCount(), 1);
    EXPECT_EQ(feed.startedOptions().at(0).maximumFramesPerSecond, 10);
}

// A stream that starts but never delivers ends the priming with its failure.
TEST_F(StreamingCapturerTest, AStreamThatNeverDeliversFailsThePrimingInBoundedTime) {
    // The second argument bounds the wait; no frame is pushed, so the priming can end only by
    // timing out.
    StreamingScrollRegionCapturer capturer(feed.starter(), 50ms);
    auto primed = await(capturer.primeCapture({{0, 0}, {50, 40}}));
    ASSERT_FALSE(primed.has_value());
    EXPECT_EQ(primed.error(), scrollCaptureError(ScreenCaptureServiceError::frameTimedOut));
}

TEST_F(StreamingCapturerTest, AFailedStartIsReportedAndTheNextRequestTriesAgain) {
    auto capturer = std::make_unique<StreamingScrollRegionCapturer>(feed.starter());
    feed.setFailure(platform::RegionFrameStreamError::selectionOutsideDisplay);
    auto failed = await(capturer->captureImage({{0, 0}, {50, 40}}));
    EXPECT_EQ(failed.error(), scrollCaptureError(ScreenCaptureServiceError::selectionOutsideDisplay));
    EXPECT_FALSE(capturer->isStreaming());
    feed.setFailure(std::nullopt);
    auto again = capturer->captureImage({{0, 0}, {50, 40}});
    ASSERT_TRUE(runUntil([&] { return feed.isStreaming(); }));
    // The failed attempt counts too, hence 2.
    EXPECT_EQ(feed.startCount(), 2);
    // The request still waits for the new stream's first frame: ending the capturer answers it.
    capturer.reset();
    EXPECT_EQ(await(std::move(again)).error(), scrollCaptureError(ScreenCaptureServiceError::streamStopped));
}

TEST_F(StreamingCapturerTest, DestroyingTheCapturerEndsAWaitingRequest) {
    // Held by pointer so the capturer can be destroyed while its task is still pending; the task
    // must then finish without it.
    auto capturer = std::make_unique<StreamingScrollRegionCapturer>(feed.starter());
    auto waiting = capturer->captureImage({{0, 0}, {50, 40}});
    ASSERT_TRUE(runUntil([&] { return feed.isStreaming(); }));
    capturer.reset();
    auto answer = await(std::move(waiting));
    EXPECT_EQ(answer.error(), scrollCaptureError(ScreenCaptureServiceError::streamStopped));
}

}  // namespace
}  // namespace tarnix
