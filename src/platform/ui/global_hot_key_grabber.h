#pragma once
// System-wide hot keys: a key combination grabbed on the whole display, whichever window has
// the keyboard focus.
//
// Keys are virtual key codes and modifiers hot-key masks (key_codes.h). On X11 a grab is an
// XGrabKey on the root window, made once for every combination of the lock modifiers (Num
// Lock, Caps Lock) so that the hot key works whatever their state. The X server refuses a
// grab that another client already holds; that refusal is the grab's failure status (the
// X error code, BadAccess 10). Presses reach the callback on the main queue.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

namespace tarnix::platform {

class GlobalHotKeyGrabber {
  public:
    // The handle of one successful grab; 0 is never a handle.
    using Handle = uint64_t;
    // The failure status of a grab that the display refused or could not make.
    static constexpr int32_t kStatusAccessDenied = 10;  // another client holds the combination
    static constexpr int32_t kStatusNoKeyCode = -9870;  // the key has no code on this keyboard
    static constexpr int32_t kStatusNoDisplay = -9871;  // no X display to grab on

    virtual ~GlobalHotKeyGrabber() = default;

    // Grabs the combination; `id` is handed to the press callback.
    virtual std::expected<Handle, int32_t> grab(uint16_t virtualKey, uint32_t hotKeyMask, uint32_t id) = 0;
    // Releases a grab; unknown handles are ignored.
    virtual void ungrab(Handle handle) = 0;
    // Called on the main thread, on a later turn of the event loop, with the id of a pressed
    // grab. A press queued before the callback changes reaches the callback set when it is
    // delivered; one queued before the grabber is destroyed reaches nobody.
    void setOnPressed(std::function<void(uint32_t id)> onPressed);

    // The X11 grabber when the application runs on an X display; otherwise a grabber that
    // refuses every grab with kStatusNoDisplay. Requires a QGuiApplication.
    static std::unique_ptr<GlobalHotKeyGrabber> create();

  protected:
    // Queues the delivery of a press to the main queue. The queued work holds only a weak
    // reference to the callback slot, so it finds out when the grabber (and with it the
    // receiver that set the callback) is gone.
    void deliverPressLater(uint32_t id);

  private:
    using Callback = std::function<void(uint32_t)>;
    std::shared_ptr<Callback> onPressed_ = std::make_shared<Callback>();
};

}  // namespace tarnix::platform
