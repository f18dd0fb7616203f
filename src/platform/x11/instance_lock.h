#pragma once
// One running tarnix per X server: the owner of a selection on the display ("_TARNIX_INSTANCE").
// The X server itself is the key, so every spelling of its name (":0", ":0.0", "unix:0",
// "unix:0.1") and every runtime folder finds the same owner. The selection is held for as
// long as the InstanceLock lives (its own connection to the server) and is released by the
// server when the process ends, however it ends, so a crashed instance never blocks the next
// start. The test and the claim are made under a server grab, so two starts at one moment
// cannot both win.

#include <expected>
#include <memory>
#include <string_view>

namespace tarnix::platform {

class InstanceLock {
  public:
    enum class Error {
        heldByAnotherProcess,  // another instance runs on this X server
        unavailable,           // the X server could not be asked
    };

    // Takes the instance selection of the X server named like $DISPLAY.
    static std::expected<InstanceLock, Error> acquire(std::string_view display);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    struct Held;
    explicit InstanceLock(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

}  // namespace tarnix::platform
