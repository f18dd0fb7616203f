#pragma once
// One running tarnix per X display: an exclusive advisory lock (flock) on a file named by
// the display, in $XDG_RUNTIME_DIR (or the private temporary folder when that is not set).
// The lock is held for as long as the InstanceLock lives and is released by the system when
// the process ends, however it ends, so a crashed instance never blocks the next start.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnix::platform {

class InstanceLock {
  public:
    enum class Error {
        heldByAnotherProcess,  // another instance runs on this display
        unavailable,           // the lock file could not be created or locked
    };

    // Takes the lock of the display named like $DISPLAY (":0", ":0.1" and ":0.0" are one display).
    static std::expected<InstanceLock, Error> acquire(std::string_view display);
    static std::expected<InstanceLock, Error> acquire(std::string_view display,
                                                      const std::filesystem::path& folder);
    // The lock file's name for a display: "tarnix-<display, screen dropped, other
    // characters than letters, digits, '.', '-' as '_'>.lock".
    static std::string fileName(std::string_view display);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tarnix::platform
