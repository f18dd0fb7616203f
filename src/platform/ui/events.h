#pragma once
// The event records the rest of the system reads, built from Qt's input events in one place.
//
// Key codes are virtual key codes (key_codes.h), modifiers are event flags with the pairing
// Ctrl = Command, Alt = Option, Super (Qt's Meta) = Control, Shift = Shift. Locations in
// a window are y-up from the window's bottom-left corner; locations on screen are in
// screen space (screen.h). Timestamps are seconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/x11/key_codes.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace tarnix::platform {

class Window;

struct KeyEvent {
    std::optional<uint16_t> keyCode;  // absent for a key without a virtual key code
    std::string characters;
    std::string charactersIgnoringModifiers;  // as typed with Shift only
    uint64_t modifierFlags = 0;
    bool isARepeat = false;
    double timestamp = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton { left, right, other };

struct MouseEvent {
    Point locationInWindow;  // y-up, from the window's bottom-left corner
    Point locationOnScreen;  // screen space
    int clickCount = 0;
    double timestamp = 0;
    uint64_t modifierFlags = 0;
    MouseButton button = MouseButton::left;
    int buttonNumber = 0;  // 0 left, 1 right, 2 middle, 3 and up the others
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

enum class ScrollPhase { none, began, changed, ended, momentum };

struct ScrollWheelEvent {
    // Positive deltaY scrolls toward the top of the content (wheel turned away from the user).
    // Precise deltas are in points; otherwise in lines (one wheel notch is one line).
    double deltaX = 0;
    double deltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    ScrollPhase phase = ScrollPhase::none;
    Point locationInWindow;
    uint64_t modifierFlags = 0;
    double timestamp = 0;
    friend bool operator==(const ScrollWheelEvent&, const ScrollWheelEvent&) = default;
};

// Event flags of Qt's keyboard modifiers (an int holding Qt::KeyboardModifiers).
uint64_t modifierFlagsFromQt(int qtModifiers);
// The event flag of a modifier key (Qt::Key_*), or 0 for any other key.
uint64_t modifierFlagOfQtKey(int qtKey);

// Counts clicks of one button that follow each other within the double-click interval
// and distance, as Qt reports only single and double clicks.
class ClickCounter {
  public:
    // Call for every press; returns the click count of this press (1, 2, 3 ...).
    int press(int buttonNumber, Point locationOnScreen, double timestamp);
    // The count of the latest press, for its drags and its release.
    int current() const { return count_; }

    double intervalSeconds = 0.4;  // replaced by the platform's double-click interval
    double maximumDistance = 5;

  private:
    int count_ = 0;
    int lastButton_ = -1;
    Point lastLocation_;
    double lastTimestamp_ = 0;
};

// A key record from an X11 key code and modifier state, for keys that reach tarnix outside
// Qt's event delivery (grabbed hot keys, the raw key monitor).
KeyEvent keyEventFromX11(uint32_t x11KeyCode, uint32_t x11State, bool isARepeat, double timestamp);

// windowHeight is the height of the window the event's scene position refers to.
KeyEvent keyEventFromQt(const QKeyEvent& event);
MouseEvent mouseEventFromQt(const QMouseEvent& event, double windowHeight, ClickCounter& clicks);
ScrollWheelEvent scrollWheelEventFromQt(const QWheelEvent& event, double windowHeight);

// A local key monitor sees every key press that reaches the application, before the widget
// it is for. The handler gets the key and the window it is for (none when it is for no window
// of ours) and answers whether it used the key; a used key goes nowhere else. Removed when
// the monitor is destroyed. Main thread only.
class LocalKeyDownMonitor {
  public:
    using Handler = std::function<bool(const KeyEvent&, Window* eventWindow)>;
    explicit LocalKeyDownMonitor(Handler handler);
    ~LocalKeyDownMonitor();
    LocalKeyDownMonitor(const LocalKeyDownMonitor&) = delete;
    LocalKeyDownMonitor& operator=(const LocalKeyDownMonitor&) = delete;

  private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace tarnix::platform
