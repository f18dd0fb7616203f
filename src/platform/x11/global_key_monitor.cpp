/*
 * Watches raw key events from the X server through Qt's native event filter and passes accepted
 * presses to a callback. start() selects the events on the root window, reads the current modifier
 * state and installs the filter; stop() undoes this. In between, XKB notifications update the
 * modifiers in a KeyPressTracker, and raw presses and releases go through handle(), which consults
 * the tracker, the focus and the caller's filter in turn. What passes is queued to the main queue,
 * so the callback does not run inside the event filter.
 */
#include "platform/x11/global_key_monitor.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
// The XKB header names a structure field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include "platform/core/dispatch.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {

namespace {

// Whether a keysym is one of the modifier keys (Ctrl, Shift, Alt, Meta, AltGr, Super).
bool isModifierKeysym(xcb_keysym_t keysym) {
    switch (keysym) {
        case 0xffe3:  // Control_L
        case 0xffe4:  // Control_R
        case 0xffe1:  // Shift_L
        case 0xffe2:  // Shift_R
        case 0xffe9:  // Alt_L
        case 0xffea:  // Alt_R
        case 0xffe7:  // Meta_L
        case 0xffe8:  // Meta_R
        case 0xfe03:  // ISO_Level3_Shift (AltGr)
        case 0xffeb:  // Super_L
        case 0xffec:  // Super_R
            return true;
        default:
            return false;
    }
}

class GlobalKeyMonitorNull final : public GlobalKeyMonitor {
  public:
    bool start(std::function<void(const MonitoredKeyPress&)>) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    bool isAvailable() const override { return false; }
};

class GlobalKeyMonitorXcb final : public GlobalKeyMonitor, public QAbstractNativeEventFilter {
  public:
    GlobalKeyMonitorXcb(xcb_connection_t* connection, Filter filter)
        : connection_(connection), filter_(std::move(filter)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // The major opcode identifies XInput events later on; it stays 0 when the extension is
        // missing, and isAvailable() reports that.
        if (const auto* extension = xcb_get_extension_data(connection_, &xcb_input_id);
            extension && extension->present) {
            opcode_ = extension->major_opcode;
        }
    }

    ~GlobalKeyMonitorXcb() override { stop(); }

    bool isAvailable() const override { return opcode_ != 0; }
    bool isRunning() const override { return running_; }

    bool start(std::function<void(const MonitoredKeyPress&)> onKeyDown) override {
        // Set before the running check, so a start() on a running monitor swaps the callback and
        // keeps the selection and the held keys.
        onKeyDown_ = std::make_shared<std::function<void(const MonitoredKeyPress&)>>(std::move(onKeyDown));
        if (running_) return true;
        if (!isAvailable() ||
            !select(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)) {
            return false;
        }
        symbols_ = xcb_key_symbols_alloc(connection_);
        // Starts with no keys held and the server's present modifiers; a modifier already down at
        // this point sends no notification until it changes.
        tracker_.reset(watchKeyboardState());
        qGuiApp->installNativeEventFilter(this);
        running_ = true;
        return true;
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        // The application object may be gone by the time the destructor calls stop().
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
        select(0);
        if (symbols_) xcb_key_symbols_free(symbols_);
        symbols_ = nullptr;
        tracker_.reset(0);
        onKeyDown_.reset();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The mask 0x7f drops the bit that marks events sent by another client. The first event
        // number stays 0 until XKB has been found, and then this branch is skipped.
        if (xkbFirstEvent_ != 0 && (event->response_type & 0x7f) == xkbFirstEvent_) {
            // The toolkit keeps its own keyboard state from the same events: never taken.
            auto* xkb = reinterpret_cast<xcb_xkb_state_notify_event_t*>(event);
            // XKB uses one event code for all its events; the subtype tells a state change from
            // the others.
            if (xkb->xkbType == XCB_XKB_STATE_NOTIFY) tracker_.setModifierState(xkb->mods);
            return false;
        }
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        // Generic events are shared by extensions, and event_type has a meaning only within its
        // own extension, so the opcode is checked first.
        if (generic->extension != opcode_) return false;
        if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS &&
            generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) {
            return false;
        }
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        handle(raw->detail, generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
        // Raw key events are kept from Qt; other events are passed on by returning false.
        return true;
    }

  private:
    // Sets this client's event mask on the root window for all master devices; a mask of 0 ends
    // the delivery. The checked request waits for the server, so a refusal is known before start()
    // goes on.
    bool select(uint32_t mask) {
        // The protocol wants the mask words directly behind the header; the 1 in the header is the
        // number of 32-bit words that follow.
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } request{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
        auto cookie = xcb_input_xi_select_events_checked(connection_, root_, 1, &request.head);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        free(error);
        return error == nullptr;
    }

    // Asks for the server's keyboard state notifications (the toolkit asks for the same) and
    // returns the modifier state now; 0 when the display has no XKB.
    uint32_t watchKeyboardState() {
        const auto* extension = xcb_get_extension_data(connection_, &xcb_xkb_id);
        if (!extension || !extension->present) return 0;
        // The server expects the version exchange before other XKB requests. The reply's content
        // is not needed, but it has to be freed.
        free(xcb_xkb_use_extension_reply(
            connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr));
        // Selected before the state is read, so a change between the two requests still arrives as
        // a notification.
        xcb_xkb_select_events(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                              XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
        xkbFirstEvent_ = extension->first_event;
        auto* state = xcb_xkb_get_state_reply(
            connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const uint32_t mods = state ? state->mods : 0;
        free(state);
        return mods;
    }

    // Hands on only what the filter accepts.
    void handle(uint32_t x11KeyCode, bool isPress) {
        // Releases are recorded whatever has the focus; a missed one would make the next press of
        // that key look like a repeat.
        if (!isPress) {
            tracker_.keyReleased(x11KeyCode);
            return;
        }
        // Column 0 is the keysym without Shift, so the test does not depend on what else is held.
        const bool isModifier =
            symbols_ && isModifierKeysym(xcb_key_symbols_get_keysym(symbols_, x11KeyCode, 0));
        // The tracker is told before the checks below, so keys held in this application's own
        // windows are known as held too.
        auto press = tracker_.keyPressed(x11KeyCode, isModifier, virtualKeyFromX11(x11KeyCode));
        // Keys typed into this application's own windows reach it directly.
        if (QGuiApplication::focusWindow() != nullptr) return;
        // Without a filter nothing is passed on.
        if (!press || !filter_ || !filter_(press->keyCode, press->modifierFlags)) return;
        // The task holds its own share of the callback, so a stop() or a new start() before it
        // runs does not destroy the function under it.
        MainQueue::async([callback = onKeyDown_, press = *press] {
            if (callback && *callback) (*callback)(press);
        });
    }

    xcb_connection_t* connection_;
    Filter filter_;
    xcb_window_t root_ = 0;
    uint8_t opcode_ = 0;
    bool running_ = false;
    uint8_t xkbFirstEvent_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    KeyPressTracker tracker_;
    std::shared_ptr<std::function<void(const MonitoredKeyPress&)>> onKeyDown_;
};

}  // namespace

std::optional<MonitoredKeyPress> KeyPressTracker::keyPressed(uint32_t x11KeyCode, bool isModifierKey,
                                                             std::optional<uint16_t> virtualKey) {
    // insert() reports false when the key is already held: two presses of key 38 without a release
    // give false, then true. Modifier keys are recorded as well, though they return nothing.
    const bool isRepeat = !pressed_.insert(x11KeyCode).second;
    if (isModifierKey || !virtualKey) return std::nullopt;
    return MonitoredKeyPress{*virtualKey, modifierFlagsFromX11State(modifierState_), isRepeat};
}

void KeyPressTracker::reset(uint32_t x11State) {
    pressed_.clear();
    modifierState_ = x11State;
}

// The filter is handed to the X monitor only; the null monitor never sees a key and drops it.
std::unique_ptr<GlobalKeyMonitor> GlobalKeyMonitor::create(Filter filter) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            return std::make_unique<GlobalKeyMonitorXcb>(connection, std::move(filter));
        }
    }
    return std::make_unique<GlobalKeyMonitorNull>();
}

}  // namespace tarnix::platform
