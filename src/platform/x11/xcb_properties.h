#pragma once
// Private to the platform layer's X11 back ends: the XCB connection of the running
// application, reply ownership and window-property reads. Never included by other targets.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::platform::xcb {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The toolkit's own connection and its default root window; none off X11.
struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int rootWidth = 0;
    int rootHeight = 0;
    uint8_t rootDepth = 0;
};
std::optional<Connection> applicationConnection();

xcb_atom_t atom(xcb_connection_t* connection, const char* name);
// A 32-bit-format property (CARDINAL, WINDOW, ATOM lists); empty when unset or unreadable.
std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
// A UTF8_STRING or STRING property; none when unset.
std::optional<std::string> text(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);
// The child of the root window that holds the window (its window manager frame), or the
// window itself when it is a child of the root.
xcb_window_t topLevelAncestor(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root);

}  // namespace tarnix::platform::xcb
