/*
 * Claims a named X selection as a mark that an instance is running. acquire() opens its own
 * connection, creates a window to own the selection, and checks and claims it while the server is
 * grabbed. The connection lives in Held, so an early return closes it, and on success the lock
 * keeps it open; closing it makes the server destroy the window and free the selection.
 */
#include "platform/x11/instance_lock.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnix::platform {

namespace {

constexpr std::string_view kSelectionName = "_TARNIX_INSTANCE";

// Creates the atom if it does not exist yet; gives XCB_ATOM_NONE when no reply comes.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The selection's owner; nothing when the server did not answer.
std::optional<xcb_window_t> selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    auto cookie = xcb_get_selection_owner(connection, selection);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(connection, cookie, nullptr);
    if (reply == nullptr) return std::nullopt;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    return owner;
}

}  // namespace

// The connection that owns the selection, and its window.
struct InstanceLock::Held {
    xcb_connection_t* connection = nullptr;
    ~Held() {
        // Needed for a failed connection too, since xcb_connect() returns an object that must be
        // released even on error.
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

// A second call in the same process also finds the selection held, because each call comes with
// its own connection and window.
std::expected<InstanceLock, InstanceLock::Error> InstanceLock::acquire(std::string_view display) {
    auto held = std::make_unique<Held>();
    held->connection = xcb_connect(std::string(display).c_str(), nullptr);
    xcb_connection_t* connection = held->connection;
    if (xcb_connection_has_error(connection) != 0) return std::unexpected(Error::unavailable);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = internAtom(connection, kSelectionName);
    if (screen == nullptr || selection == XCB_ATOM_NONE) return std::unexpected(Error::unavailable);

    const xcb_window_t window = xcb_generate_id(connection);
    // The window is never mapped; it exists just to be the selection's owner.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_grab_server(connection);
    const auto owner = selectionOwner(connection, selection);
    std::optional<xcb_window_t> claimed;
    if (owner && *owner == XCB_NONE) {
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
        // Asking again confirms the claim, and waiting for the reply shows that the server has
        // handled the request.
        claimed = selectionOwner(connection, selection);
    }
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    // The results are judged after the ungrab, so every outcome of the check releases the server
    // first.
    if (!owner) return std::unexpected(Error::unavailable);
    if (*owner != XCB_NONE) return std::unexpected(Error::heldByAnotherProcess);
    if (!claimed || *claimed != window) return std::unexpected(Error::unavailable);
    return InstanceLock(std::move(held));
}

// Defined here because Held is complete only in this file. Assigning over a lock closes its old
// connection and so gives up that claim.
InstanceLock::InstanceLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

}  // namespace tarnix::platform
