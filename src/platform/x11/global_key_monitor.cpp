#include "platform/x11/global_key_monitor.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <set>

#include "platform/core/dispatch.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {

namespace {

// The event flag of a modifier key's keysym (Ctrl is Command, Alt Option, Super Control).
uint64_t modifierFlagOfKeysym(xcb_keysym_t keysym) {
    switch (keysym) {
        case 0xffe3:  // Control_L
        case 0xffe4:  // Control_R
            return modifier_flag::command;
        case 0xffe1:  // Shift_L
        case 0xffe2:  // Shift_R
            return modifier_flag::shift;
        case 0xffe9:  // Alt_L
        case 0xffea:  // Alt_R
        case 0xffe7:  // Meta_L
        case 0xffe8:  // Meta_R
        case 0xfe03:  // ISO_Level3_Shift (AltGr)
            return modifier_flag::option;
        case 0xffeb:  // Super_L
        case 0xffec:  // Super_R
            return modifier_flag::control;
        default:
            return 0;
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
        if (const auto* extension = xcb_get_extension_data(connection_, &xcb_input_id);
            extension && extension->present) {
            opcode_ = extension->major_opcode;
        }
    }

    ~GlobalKeyMonitorXcb() override { stop(); }

    bool isAvailable() const override { return opcode_ != 0; }
    bool isRunning() const override { return running_; }

    bool start(std::function<void(const MonitoredKeyPress&)> onKeyDown) override {
        onKeyDown_ = std::make_shared<std::function<void(const MonitoredKeyPress&)>>(std::move(onKeyDown));
        if (running_) return true;
        if (!isAvailable() ||
            !select(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)) {
            return false;
        }
        symbols_ = xcb_key_symbols_alloc(connection_);
        pressed_.clear();
        modifiers_ = 0;
        qGuiApp->installNativeEventFilter(this);
        running_ = true;
        return true;
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
        select(0);
        if (symbols_) xcb_key_symbols_free(symbols_);
        symbols_ = nullptr;
        pressed_.clear();
        onKeyDown_.reset();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != opcode_) return false;
        if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS &&
            generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) {
            return false;
        }
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        handle(raw->detail, generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
        return true;
    }

  private:
    bool select(uint32_t mask) {
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } request{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
        auto cookie = xcb_input_xi_select_events_checked(connection_, root_, 1, &request.head);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        free(error);
        return error == nullptr;
    }

    // Keeps the modifier state and the held keys, and hands on only what the filter accepts.
    void handle(uint32_t x11KeyCode, bool isPress) {
        const uint64_t modifier =
            symbols_ ? modifierFlagOfKeysym(xcb_key_symbols_get_keysym(symbols_, x11KeyCode, 0)) : 0;
        if (!isPress) {
            pressed_.erase(x11KeyCode);
            if (modifier) recomputeModifiers();
            return;
        }
        const bool isRepeat = !pressed_.insert(x11KeyCode).second;
        if (modifier) {
            recomputeModifiers();
            return;
        }
        // Keys typed into this application's own windows reach it directly.
        if (QGuiApplication::focusWindow() != nullptr) return;
        const auto keyCode = virtualKeyFromX11(x11KeyCode);
        if (!keyCode || !filter_ || !filter_(*keyCode, modifiers_)) return;
        MainQueue::async([callback = onKeyDown_, press = MonitoredKeyPress{*keyCode, modifiers_, isRepeat}] {
            if (callback && *callback) (*callback)(press);
        });
    }

    void recomputeModifiers() {
        modifiers_ = 0;
        for (uint32_t code : pressed_) {
            modifiers_ |= modifierFlagOfKeysym(xcb_key_symbols_get_keysym(symbols_, code, 0));
        }
    }

    xcb_connection_t* connection_;
    Filter filter_;
    xcb_window_t root_ = 0;
    uint8_t opcode_ = 0;
    bool running_ = false;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::set<uint32_t> pressed_;
    uint64_t modifiers_ = 0;
    std::shared_ptr<std::function<void(const MonitoredKeyPress&)>> onKeyDown_;
};

}  // namespace

std::unique_ptr<GlobalKeyMonitor> GlobalKeyMonitor::create(Filter filter) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            return std::make_unique<GlobalKeyMonitorXcb>(connection, std::move(filter));
        }
    }
    return std::make_unique<GlobalKeyMonitorNull>();
}

}  // namespace tarnix::platform
