#pragma once
// The keys that end a scrolling capture while another application is in front: Return, the
// keypad's Enter and Escape, taken from the whole display while the grab runs, so that a press
// ends the capture and reaches no other application (Return would otherwise also submit a form
// in the application being captured).
//
// On X11 each key is grabbed on the root window with no modifier, once for every combination
// of the lock modifiers (Num Lock, Caps Lock); the same key with Shift, Ctrl, Alt or Super held
// is left to the applications. A tarnix window that holds the keyboard (the overlay before it
// lets the keyboard go) still gets these keys itself. Key codes are the system's virtual key
// codes (key_codes.h): Return 36, keypad Enter 76, Escape 53.

#include <functional>
#include <memory>

namespace tarnix::platform {

struct TerminalKeyPress {
    int keyCode = 0;
    bool isRepeat = false;  // an automatic repeat of a key held down
    friend bool operator==(const TerminalKeyPress&, const TerminalKeyPress&) = default;
};

class TerminalKeyGrab {
  public:
    // Releases the keys when they are still grabbed.
    virtual ~TerminalKeyGrab() = default;
    // Grabs the three keys; presses reach the handler on the main thread, on a later turn of
    // the event loop. False, with nothing grabbed, when the server refused any of them (another
    // client holds it) or there is no X display. Starting a running grab keeps the first
    // handler and answers true.
    virtual bool start(std::function<void(TerminalKeyPress)> onKey) = 0;
    // Releases the keys; no handler runs afterwards, not even for presses already queued.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // The X11 grab when the application runs on an X display; otherwise one whose start()
    // answers false. Requires a QGuiApplication; main thread.
    static std::unique_ptr<TerminalKeyGrab> create();
};

}  // namespace tarnix::platform
