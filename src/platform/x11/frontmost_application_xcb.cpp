/*
 * Reads the active window from the root window's properties, asks the window manager to activate a
 * window, and types Ctrl+R through the XTEST extension. The factory picks the X implementation
 * when there is an X connection, and otherwise one that reports nothing and does nothing. The key
 * events go to whatever window has the focus, so activate() has to have taken effect before
 * postCommandR() is called.
 */
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <cstring>

#include "platform/x11/frontmost_application.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/window_properties.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {

namespace {

// evdev KEY_LEFTCTRL (29) + 8: the Ctrl key, which plays the Command key here.
constexpr uint8_t kX11LeftControl = 37;

class FrontmostApplicationNull final : public FrontmostApplication {
  public:
    std::optional<RunningApplication> frontmost() override { return std::nullopt; }
    void activate(const RunningApplication&) override {}
    bool postCommandR(const RunningApplication&) override { return false; }
};

class FrontmostApplicationXcb final : public FrontmostApplication {
  public:
    explicit FrontmostApplicationXcb(xcb::Connection x) : x_(x) {}

    std::optional<RunningApplication> frontmost() override {
        auto* c = x_.connection;
        const auto active = xcb::cardinals(c, x_.root, xcb::atom(c, "_NET_ACTIVE_WINDOW"));
        // The property may be missing or hold window 0 when no window is active; both mean that
        // nothing is in front.
        if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
        RunningApplication application;
        application.window = active.front();
        const auto pid = xcb::cardinals(c, application.window, xcb::atom(c, "_NET_WM_PID"));
        // A window without the property leaves the identifier at 0, and the application is still
        // reported.
        if (!pid.empty()) application.processIdentifier = int32_t(pid.front());
        if (auto wmClass = xcb::text(c, application.window, XCB_ATOM_WM_CLASS))
            if (auto name = wmClassName(*wmClass)) application.bundleIdentifier = std::move(*name);
        return application;
    }

    void activate(const RunningApplication& application) override {
        auto* c = x_.connection;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = application.window;
        event.type = xcb::atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;  // source: a pager, so the window manager does not second-guess it
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root window with the substructure masks because the window
        // manager listens there; sent to the application's window it would not reach it.
        xcb_send_event(c, 0, x_.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    // The application argument is unused, since XTEST input follows the keyboard focus. A true
    // result means the events were sent; no reply is awaited.
    bool postCommandR(const RunningApplication&) override {
        const auto r = x11FromVirtualKey(vk::R);
        if (!r) return false;
        auto* c = x_.connection;
        // Key codes are one byte in the protocol; R is evdev 19 + 8 = 27.
        const auto key = uint8_t(*r);
        // Ctrl goes down first and up last, so that R is both pressed and released with Ctrl held.
        xcb_test_fake_input(c, XCB_KEY_PRESS, kX11LeftControl, XCB_CURRENT_TIME, x_.root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, x_.root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, x_.root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, kX11LeftControl, XCB_CURRENT_TIME, x_.root, 0, 0, 0);
        // Without the flush the four events could stay in the client's output buffer.
        xcb_flush(c);
        return true;
    }

  private:
    xcb::Connection x_;
};

}  // namespace

std::unique_ptr<FrontmostApplication> makeFrontmostApplication() {
    if (auto x = xcb::applicationConnection()) return std::make_unique<FrontmostApplicationXcb>(*x);
    return std::make_unique<FrontmostApplicationNull>();
}

std::string ownBundleIdentifier() {
    // Qt names the class part of WM_CLASS after the application name.
    return QCoreApplication::applicationName().toStdString();
}

}  // namespace tarnix::platform
