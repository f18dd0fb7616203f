#pragma once
// A terminal key grab driven by a test: press() calls the handler at once while the grab runs.

#include "platform/x11/terminal_key_grab.h"

namespace tarnix::platform {

class TerminalKeyGrabFake final : public TerminalKeyGrab {
  public:
    bool startResult = true;
    int startCount = 0;
    int stopCount = 0;

    bool start(std::function<void(TerminalKeyPress)> onKey) override {
        ++startCount;
        if (active_) return true;
        if (!startResult) return false;
        onKey_ = std::move(onKey);
        active_ = true;
        return true;
    }
    void stop() override {
        ++stopCount;
        active_ = false;
        onKey_ = nullptr;
    }
    bool isActive() const override { return active_; }

    // Delivers a press; false when the grab is not active.
    bool press(TerminalKeyPress key) {
        if (!active_ || !onKey_) return false;
        auto handler = onKey_;  // the handler may stop the grab
        handler(key);
        return true;
    }

  private:
    bool active_ = false;
    std::function<void(TerminalKeyPress)> onKey_;
};

}  // namespace tarnix::platform
