#pragma once
// A system-wide monitor of key presses made while another application has the keyboard.
//
// On X11 it listens to XInput2 raw key events on the root window. Keystrokes are sensitive:
// the filter given at creation runs inside the X event handler, and only presses it accepts
// (shortcut candidates) ever leave it; presses made while a window of this application has
// the keyboard focus are dropped there too (those keys reach the application itself).
// Nothing here logs or stores a key. Presses reach the callback on the main thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace tarnix::platform {

struct MonitoredKeyPress {
    uint16_t keyCode = 0;        // virtual key code
    uint64_t modifierFlags = 0;  // event flags (Command, Option, Control, Shift)
    bool isARepeat = false;      // the key was already down (auto-repeat)
    friend bool operator==(const MonitoredKeyPress&, const MonitoredKeyPress&) = default;
};

class GlobalKeyMonitor {
  public:
    using Filter = std::function<bool(uint16_t keyCode, uint64_t modifierFlags)>;

    virtual ~GlobalKeyMonitor() = default;

    // Starts listening; false when the display offers no such monitor.
    virtual bool start(std::function<void(const MonitoredKeyPress&)> onKeyDown) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Whether a monitor can run at all (on X11: the display offers XInput2).
    virtual bool isAvailable() const = 0;

    // The XInput2 monitor on an X display, else one that never starts. Requires a
    // QGuiApplication.
    static std::unique_ptr<GlobalKeyMonitor> create(Filter filter);
};

}  // namespace tarnix::platform
