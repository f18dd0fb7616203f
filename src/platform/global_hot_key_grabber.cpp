#include "platform/global_hot_key_grabber.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <array>
#include <map>
#include <vector>

#include "platform/dispatch.h"
#include "platform/key_codes.h"
#include "platform/latency_trace.h"
#include "platform/window.h"

namespace tarnix::platform {

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;  // XK_Num_Lock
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
        numLockMask_ = findNumLockMask();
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
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t locks : lockCombinations()) {
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | locks,
                                                   grab.keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        int32_t status = 0;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                if (status == 0) status = error->error_code;
                free(error);
            }
        }
        if (status != 0) {
            ungrabAll(grab);  // the combinations that did succeed
            xcb_flush(connection_);
            return std::unexpected(status);
        }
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

    std::array<uint16_t, 4> lockCombinations() const {
        return {0, XCB_MOD_MASK_LOCK, numLockMask_, static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask_)};
    }

    void ungrabAll(const Grab& grab) {
        for (uint16_t locks : lockCombinations()) {
            xcb_ungrab_key(connection_, grab.keyCode, root_, grab.modifiers | locks);
        }
    }

    // The modifier bit that Num Lock sets (usually Mod2); 0 when the keyboard has no Num Lock.
    uint16_t findNumLockMask() {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        if (!symbols) return 0;
        xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, kNumLockKeysym);
        xcb_key_symbols_free(symbols);
        if (!numLockCodes) return 0;
        uint16_t mask = 0;
        auto cookie = xcb_get_modifier_mapping(connection_);
        if (auto* reply = xcb_get_modifier_mapping_reply(connection_, cookie, nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
                for (int i = 0; i < perModifier && mask == 0; ++i) {
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    for (xcb_keycode_t* n = numLockCodes; code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                        if (*n == code) mask = static_cast<uint16_t>(1u << modifier);
                    }
                }
            }
            free(reply);
        }
        free(numLockCodes);
        return mask;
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
