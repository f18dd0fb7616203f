#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/core/modal_windows.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/terminal_key_grab.h"
#include "platform/x11/xcb_key_grabs.h"

namespace tarnix::platform {

namespace {

constexpr std::array<uint16_t, 3> kTerminalKeys = {36, 76, 53};  // Return, keypad Enter, Escape

class TerminalKeyGrabNull final : public TerminalKeyGrab {
  public:
    bool start(std::function<void(TerminalKeyPress)>) override { return false; }
    void stop() override {}
    bool isActive() const override { return false; }
};

class TerminalKeyGrabXcb final : public TerminalKeyGrab, public QAbstractNativeEventFilter {
  public:
    explicit TerminalKeyGrabXcb(xcb_connection_t* connection) : connection_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    ~TerminalKeyGrabXcb() override { stop(); }

    bool start(std::function<void(TerminalKeyPress)> onKey) override {
        if (active_) return true;
        // Read again on every start: the keyboard map may have changed since the last capture.
        numLockMask_ = xcb::numLockModifierMask(connection_);
        // While one of our modal windows is up the keys are its own: they are taken when it closes.
        if (!isModalWindowOpen() && !grabKeys()) return false;
        onKey_ = std::make_shared<std::function<void(TerminalKeyPress)>>(std::move(onKey));
        held_.clear();
        qGuiApp->installNativeEventFilter(this);
        active_ = true;
        modalObserver_ = addModalWindowObserver([this](bool open) { modalWindowsChanged(open); });
        // The tests probe the keys with a grab of their own only after this: a probe taken while
        // the keys are being grabbed would make the grab find them taken.
        traceLatency("scroll_capture_keys_grabbed");
        return true;
    }

    void stop() override {
        if (!active_) return;
        active_ = false;
        if (modalObserver_) removeModalWindowObserver(*modalObserver_);
        modalObserver_.reset();
        regrabRetry_.reset();
        if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
        ungrabKeys();
        // Presses queued for the main thread find the handler gone.
        if (onKey_) *onKey_ = nullptr;
        onKey_.reset();
    }

    bool isActive() const override { return active_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        // Through the grab the keys come to the root window, or to a window of ours that has
        // the focus (the grab reports to the client's own windows as usual): both end the capture.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        auto it = keys_.find(key->detail);
        const uint16_t locks = XCB_MOD_MASK_LOCK | numLockMask_;
        if (it == keys_.end() || (key->state & kModifierBits & ~locks) != 0) return false;
        if (type == XCB_KEY_RELEASE) {
            held_.erase(key->detail);
            return true;
        }
        // The toolkit asks the server for detectable auto-repeat: a held key repeats as presses
        // without releases between them.
        const bool isRepeat = !held_.insert(key->detail).second;
        MainQueue::async([slot = std::weak_ptr(onKey_), press = TerminalKeyPress{it->second, isRepeat}] {
            auto handler = slot.lock();
            if (!handler || !*handler) return;
            const auto callback = *handler;  // the handler may stop the grab
            callback(press);
        });
        return true;
    }

  private:
    // Grabs the three keys, all or none.
    bool grabKeys() {
        std::vector<xcb_keycode_t> grabbed;
        for (uint16_t virtualKey : kTerminalKeys) {
            auto code = x11FromVirtualKey(virtualKey);
            const bool ok =
                code && *code <= 255 &&
                xcb::grabKeyUnderLocks(connection_, root_, xcb_keycode_t(*code), 0, numLockMask_) == 0;
            if (!ok) {
                for (xcb_keycode_t key : grabbed)
                    xcb::ungrabKeyUnderLocks(connection_, root_, key, 0, numLockMask_);
                xcb_flush(connection_);
                keys_.clear();
                return false;
            }
            grabbed.push_back(xcb_keycode_t(*code));
            keys_[xcb_keycode_t(*code)] = virtualKey;
        }
        return true;
    }

    void ungrabKeys() {
        if (keys_.empty()) return;
        for (const auto& [key, virtualKey] : keys_)
            xcb::ungrabKeyUnderLocks(connection_, root_, key, 0, numLockMask_);
        // A round trip: once this returns the server has let the keys go, so the next press
        // reaches the window in front.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        keys_.clear();
        held_.clear();
    }

    // A modal window of ours opened (the keys go to it) or the last one closed (they are taken
    // again; a refusal is tried again until they are taken, a modal window opens or stop()).
    void modalWindowsChanged(bool open) {
        regrabRetry_.reset();
        if (!active_) return;
        if (open) {
            ungrabKeys();
            return;
        }
        retakeKeys();
    }

    void retakeKeys() {
        regrabRetry_.reset();
        if (!active_ || isModalWindowOpen() || !keys_.empty() || grabKeys()) return;
        std::fprintf(stderr, "tarnix scroll-capture keys refused after a modal window; trying again\n");
        regrabRetry_.reset(new WorkItem([this] { retakeKeys(); }));
        mainQueueAsyncAfter(std::chrono::milliseconds(100), *regrabRetry_);
    }

    struct CancelOnDestroy {
        void operator()(WorkItem* item) const {
            item->cancel();
            delete item;
        }
    };

    // The eight modifier bits of an event's state (the others are pointer buttons).
    static constexpr uint16_t kModifierBits = 0xff;

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    uint16_t numLockMask_ = 0;
    bool active_ = false;
    std::map<xcb_keycode_t, uint16_t> keys_;  // X11 key code -> virtual key code
    std::set<xcb_keycode_t> held_;
    std::shared_ptr<std::function<void(TerminalKeyPress)>> onKey_;
    std::optional<uint64_t> modalObserver_;
    std::unique_ptr<WorkItem, CancelOnDestroy> regrabRetry_;
};

}  // namespace

std::unique_ptr<TerminalKeyGrab> TerminalKeyGrab::create() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection())
            return std::make_unique<TerminalKeyGrabXcb>(connection);
    }
    return std::make_unique<TerminalKeyGrabNull>();
}

}  // namespace tarnix::platform
