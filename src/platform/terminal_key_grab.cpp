/*
 * Supplies a key grab that never takes hold: start() refuses and drops the handler, so stop() has
 * nothing to undo and isActive() stays false.
 */
#include "platform/terminal_key_grab.h"

namespace tarnix::platform {

namespace {

class TerminalKeyGrabNull final : public TerminalKeyGrab {
  public:
    bool start(std::function<void(TerminalKeyPress)>) override { return false; }
    void stop() override {}
    bool isActive() const override { return false; }
};

}  // namespace

std::unique_ptr<TerminalKeyGrab> TerminalKeyGrab::create() {
    return std::make_unique<TerminalKeyGrabNull>();
}

}  // namespace tarnix::platform
