#include "platform/ui/global_hot_key_grabber.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <map>

#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/ui/window.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/xcb_key_grabs.h"

namespace tarnix::platform {

namespace {

// The modifiers that take part in matching a press; the lock modifiers do not.
constexpr uint16_t kSignificantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Command is the Ctrl key, Option is Alt (Mod1), Control is Super (Mod4).
uint16_t x11ModifiersFromHotKeyMask(uint32_t mask) {
    uint16_t modifiers = 0;
    if (mask & hotkey_mask::command) modifiers |= XCB_MOD_MASK_CONTROL;
    if (mask & hotkey_mask::shift) modifiers |= XCB_MOD_MASK_SHIFT;
    if (mask & hotkey_mask::option) modifiers |= XCB_MOD_MASK_1;
    if (mask & hotkey_mask::control) modifiers |= XCB_MOD_MASK_4;
    return modifiers;
}

// Without an X display nothing can be grabbed: saying so lets the menu show the hot keys as
// not registered instead of promising keys that never fire.
class GlobalHotKeyGrabberNull final : public GlobalHotKeyGrabber {
  public:
    std::expected<Handle, int32_t> grab(uint16_t, uint32_t, uint32_t) override {
        return std::unexpected(kStatusNoDisplay);
    }
    void ungrab(Handle) override {}
};

class GlobalHotKeyGrabberXcb final : public GlobalHotKeyGrabber, public QAbstractNativeEventFilter {
  public:
    explicit GlobalHotKeyGrabberXcb(xcb_connection_t* connection) : connection_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        numLockMask_ = xcb::numLockModifierMask(connection_);
        qGuiApp->installNativeEventFilter(this);
    }

    ~GlobalHotKeyGrabberXcb() override {
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
        for (const auto& [handle, grab] : grabs_) ungrabAll(grab);
        xcb_flush(connection_);
    }

    std::expected<Handle, int32_t> grab(uint16_t virtualKey, uint32_t hotKeyMask, uint32_t id) override {
        auto keyCode = x11FromVirtualKey(virtualKey);
        if (!keyCode || *keyCode > 255) return std::unexpected(kStatusNoKeyCode);
        Grab grab{static_cast<xcb_keycode_t>(*keyCode), x11ModifiersFromHotKeyMask(hotKeyMask), id};
        const int32_t status =
            xcb::grabKeyUnderLocks(connection_, root_, grab.keyCode, grab.modifiers, numLockMask_);
        if (status != 0) return std::unexpected(status);
        const Handle handle = ++next_;
        grabs_.emplace(handle, grab);
        return handle;
    }

    void ungrab(Handle handle) override {
        auto it = grabs_.find(handle);
        if (it == grabs_.end()) return;
        ungrabAll(it->second);
        grabs_.erase(it);
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        // A press comes to the root through the passive grab, or to a capture overlay while
        // it holds the keyboard: the hot keys act in both cases, so the presentation pen's
        // key leaves the pen and recognition can start over it. Any other grab of ours (the
        // shortcut recorder's) keeps the hot keys off.
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (press->event != root_ && !overlayHoldsKeyboard()) return false;
        const uint16_t modifiers = press->state & kSignificantModifiers;
        for (const auto& [handle, grab] : grabs_) {
            if (grab.keyCode == press->detail && grab.modifiers == modifiers) {
                traceLatency("hotkey_event");
                // Deferred, so the callback never runs inside Qt's event dispatch.
                deliverPressLater(grab.id);
                return true;
            }
        }
        return false;
    }

  private:
    static bool overlayHoldsKeyboard() {
        const Window* window = Window::keyWindow();
        return window != nullptr && window->holdsKeyboardGrab();
    }

    struct Grab {
        xcb_keycode_t keyCode;
        uint16_t modifiers;
        uint32_t id;
    };

    void ungrabAll(const Grab& grab) {
        xcb::ungrabKeyUnderLocks(connection_, root_, grab.keyCode, grab.modifiers, numLockMask_);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    uint16_t numLockMask_ = 0;
    Handle next_ = 0;
    std::map<Handle, Grab> grabs_;
};

}  // namespace

void GlobalHotKeyGrabber::setOnPressed(std::function<void(uint32_t id)> onPressed) {
    // Replaced in place: queued deliveries look the callback up when they run.
    *onPressed_ = std::move(onPressed);
}

void GlobalHotKeyGrabber::deliverPressLater(uint32_t id) {
    MainQueue::async([slot = std::weak_ptr<Callback>(onPressed_), id] {
        auto current = slot.lock();
        if (!current || !*current) return;
        // A copy, so the callback may replace itself or destroy the grabber while it runs.
        const Callback callback = *current;
        traceLatency("hotkey_delivered");
        callback(id);
    });
}

std::unique_ptr<GlobalHotKeyGrabber> GlobalHotKeyGrabber::create() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            return std::make_unique<GlobalHotKeyGrabberXcb>(connection);
        }
    }
    return std::make_unique<GlobalHotKeyGrabberNull>();
}

}  // namespace tarnix::platform
