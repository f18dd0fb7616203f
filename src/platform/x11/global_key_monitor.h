#pragma once
// A system-wide monitor of key presses made while another application has the keyboard.
//
// On X11 it listens to XInput2 raw key events on the root window. Keystrokes are sensitive:
// the filter given at creation runs inside the X event handler, and only presses it accepts
// (shortcut candidates) ever leave it; presses made while a window of this application has
// the keyboard focus are dropped there too (those keys reach the application itself).
// Nothing here logs or stores a key. Presses reach the callback on the main thread.
//
// Raw key events carry no modifier state, and a key monitor that rebuilt it from the presses
// and releases it saw would keep a modifier down whenever its release went unseen (while this
// application held the keyboard, say), turning plain typing into shortcuts. The modifiers of
// a press are therefore the server's own: the keyboard state the X server reports with every
// change (XKB state notifications, delivered whatever window has the focus or a grab),
// read in the order the server sent them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tarnix::platform {

struct MonitoredKeyPress {
    uint16_t keyCode = 0;        // virtual key code
    uint64_t modifierFlags = 0;  // event flags (Command, Option, Control, Shift)
    bool isARepeat = false;      // the key was already down (auto-repeat)
    friend bool operator==(const MonitoredKeyPress&, const MonitoredKeyPress&) = default;
};

// The decision of the monitor, apart from the X connection: which raw key presses become
// records, with which modifiers.
class KeyPressTracker {
  public:
    // The keyboard's modifier state as the server reported it last (core protocol bits).
    void setModifierState(uint32_t x11State) { modifierState_ = x11State; }
    uint32_t modifierState() const { return modifierState_; }
    // A press of a key (the X11 key code); nothing for a modifier key itself or a key without a
    // virtual key code. A press of a key still down is a repeat.
    std::optional<MonitoredKeyPress> keyPressed(uint32_t x11KeyCode, bool isModifierKey,
                                                std::optional<uint16_t> virtualKey);
    void keyReleased(uint32_t x11KeyCode) { pressed_.erase(x11KeyCode); }
    // Forgets the keys held (when the monitor starts again).
    void reset(uint32_t x11State);

  private:
    std::set<uint32_t> pressed_;
    uint32_t modifierState_ = 0;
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
