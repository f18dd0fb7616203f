#pragma once
// The application in front (the window manager's active window), bringing an application
// forward and posting a key combination to it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnix::platform {

struct RunningApplication {
    int32_t processIdentifier = 0;  // _NET_WM_PID, 0 when unknown
    uint32_t window = 0;            // its active top-level window
    std::string bundleIdentifier;   // the class part of WM_CLASS; empty when unset
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class FrontmostApplication {
  public:
    virtual ~FrontmostApplication() = default;
    virtual std::optional<RunningApplication> frontmost() = 0;
    // Asks the window manager to activate the application's window.
    virtual void activate(const RunningApplication& application) = 0;
    // Presses and releases Ctrl+R (the refresh shortcut) for the focused window, which
    // activate() made the application's; false when the key events cannot be sent.
    virtual bool postCommandR(const RunningApplication& application) = 0;
};

std::unique_ptr<FrontmostApplication> makeFrontmostApplication();

// This application's own identifier, compared with a frontmost application's.
std::string ownBundleIdentifier();

}  // namespace tarnix::platform
