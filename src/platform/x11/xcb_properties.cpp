/*
 * Wraps blocking XCB requests so that callers get plain values: a failed reply is reported as
 * none, empty or XCB_ATOM_NONE, and the X error itself is discarded. cardinals and text share
 * property to fetch and valueBytes to view the data, then copy it out through the decoders before
 * the reply is freed.
 */
#include "platform/x11/xcb_properties.h"

#include <QGuiApplication>
#include <cstring>

#include "platform/x11/window_properties.h"

namespace tarnix::platform::xcb {

std::optional<Connection> applicationConnection() {
    // Null when no application object exists or it runs on a platform other than X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;
    Connection result;
    result.connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(result.connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return std::nullopt;
    result.root = it.data->root;
    result.rootWidth = it.data->width_in_pixels;
    result.rootHeight = it.data->height_in_pixels;
    result.rootDepth = it.data->root_depth;
    return result;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE comes back when the request
    // fails, not when the name is new.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

namespace {
Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, uint32_t maxWords) {
    if (property == XCB_ATOM_NONE) return nullptr;
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
        nullptr));
}

// The span points into the reply, which must outlive it.
std::span<const uint8_t> valueBytes(xcb_get_property_reply_t& reply) {
    const int length = xcb_get_property_value_length(&reply);
    if (length <= 0) return {};
    return {static_cast<const uint8_t*>(xcb_get_property_value(&reply)), size_t(length)};
}
}  // namespace

std::vector<uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    // The limit counts 4-byte words: at most 262144 bytes, or 65536 items; a longer list is cut.
    auto reply = property(connection, window, name, 1 << 16);
    if (!reply) return {};
    return propertyCardinals(reply->format, valueBytes(*reply));
}

std::optional<std::string> text(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    auto reply = property(connection, window, name, 1 << 12);
    if (!reply) return std::nullopt;
    return propertyText(reply->format, reply->type, valueBytes(*reply));
}

xcb_window_t topLevelAncestor(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root) {
    // Window managers nest clients a few frames deep at most; the bound guards a broken tree.
    for (int depth = 0; depth < 16 && window != XCB_WINDOW_NONE; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        // For a client inside a frame under the root, the first pass moves to the frame and the
        // second returns it. The root itself has no parent and is returned as is.
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

}  // namespace tarnix::platform::xcb
