#pragma once
// Frame streams fed by a test. A RegionFrameStreamFakeFeed hands out a starter; every stream it
// starts delivers the frames the test pushes, on a reader thread of its own (never the caller's
// thread), in order, as the real stream does. Pushing while no stream runs drops the frame.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/x11/region_frame_stream.h"

namespace tarnix::platform {

class RegionFrameStreamFake : public RegionFrameStream {
  public:
    RegionFrameStreamFake(Rect region, FrameHandler onFrame);
    ~RegionFrameStreamFake() override;
    RegionFrameStreamFake(const RegionFrameStreamFake&) = delete;
    RegionFrameStreamFake& operator=(const RegionFrameStreamFake&) = delete;

    Rect region() const override { return region_; }
    uint64_t framesDelivered() const override { return delivered_.load(); }
    uint64_t framesRead() const override { return delivered_.load(); }

    // Queues a frame for the reader thread.
    void push(Image frame);
    // Waits until every frame pushed so far has been handed to the handler.
    void drain();

  private:
    void run();
    Rect region_;
    FrameHandler onFrame_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Image> queue_;
    bool stopping_ = false;
    bool handling_ = false;
    std::atomic<uint64_t> delivered_{0};
    std::thread reader_;
};

class RegionFrameStreamFakeFeed {
  public:
    RegionFrameStreamFakeFeed();
    ~RegionFrameStreamFakeFeed();
    RegionFrameStreamFakeFeed(const RegionFrameStreamFakeFeed&) = delete;
    RegionFrameStreamFakeFeed& operator=(const RegionFrameStreamFakeFeed&) = delete;

    // Starts fake streams; with a failure set, every start fails with it. Starts on a standardised,
    // empty region fail with emptySelection. The starter may outlive the feed (it then fails with
    // streamUnavailable).
    RegionFrameStreamStarter starter();
    void setFailure(std::optional<RegionFrameStreamError> failure);

    // To the stream started last, while it runs; false when none runs.
    bool push(Image frame);
    // Waits until the running stream (if any) has handed on every pushed frame.
    void drain();
    bool isStreaming() const;
    int startCount() const;
    std::vector<Rect> startedRegions() const;
    std::vector<RegionFrameStreamOptions> startedOptions() const;

    struct State;  // shared with the streams it starts

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnix::platform
