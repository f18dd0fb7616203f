#pragma once
// A scroll source driven by a test: scroll() calls the handler at once (on the caller's thread,
// the main thread in tests) while the source runs.

#include "platform/x11/scroll_event_source.h"

namespace tarnix::platform {

class ScrollEventSourceFake final : public ScrollEventSource {
  public:
    bool startResult = true;
    int startCount = 0;
    int stopCount = 0;

    bool start(std::function<void(ScrollEventRecord)> onScroll) override {
        ++startCount;
        if (!startResult) return false;
        if (!running_) onScroll_ = std::move(onScroll);
        running_ = true;
        return true;
    }
    void stop() override {
        ++stopCount;
        running_ = false;
        onScroll_ = nullptr;
    }
    bool isRunning() const override { return running_; }

    // Delivers a scroll; false when the source is not running.
    bool scroll(ScrollEventRecord record) {
        if (!running_ || !onScroll_) return false;
        auto handler = onScroll_;  // the handler may stop the source
        handler(record);
        return true;
    }

  private:
    bool running_ = false;
    std::function<void(ScrollEventRecord)> onScroll_;
};

}  // namespace tarnix::platform
