/*
 * Reads the window list from the X server on the toolkit's own connection, through properties that
 * the window manager and clients publish. onScreenWindows interns the atoms, reads the stacking
 * list from the root and walks it backwards, asking makeEntry about one window at a time.
 * makeEntry drops windows by map state, type, state and desktop before it reads the frame and the
 * remaining properties, and screenRectFromRootPixels converts the result. Nothing is cached
 * between calls, and a window can vanish midway; a failed read of its attributes or geometry then
 * leaves it out.
 */
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/x11/window_list.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {

namespace {

class WindowListNull final : public WindowList {
  public:
    std::optional<std::vector<WindowListEntry>> onScreenWindows() override { return std::nullopt; }
};

// Filled by position in atoms(), so the order of these fields and of the names there must stay the
// same.
struct Atoms {
    xcb_atom_t stacking, desktop, currentDesktop, pid, name, state, hidden, above, type, typeDesktop,
        typeDock, opacity, frameExtents;
};

class WindowListXcb final : public WindowList {
  public:
    explicit WindowListXcb(xcb::Connection x) : x_(x) {}

    std::optional<std::vector<WindowListEntry>> onScreenWindows() override {
        auto* c = x_.connection;
        const Atoms a = atoms();
        auto stacking = xcb::cardinals(c, x_.root, a.stacking);
        // An unset and an empty stacking list look alike here, and both mean no list. A list whose
        // windows are all filtered out gives an empty vector instead.
        if (stacking.empty()) return std::nullopt;
        const auto current = xcb::cardinals(c, x_.root, a.currentDesktop);
        QScreen* primary = QGuiApplication::primaryScreen();
        const double scale = primary ? primary->devicePixelRatio() : 1.0;
        const QRect primaryPixels =
            primary ? QRect(primary->geometry().topLeft() * scale, primary->geometry().size() * scale)
                    : QRect(0, 0, x_.rootWidth, x_.rootHeight);
        std::vector<WindowListEntry> entries;
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            // Without a readable current desktop the desktop test is skipped rather than hiding
            // windows.
            if (auto entry =
                    makeEntry(*it, a, current.empty() ? std::nullopt : std::optional(current.front()),
                              primaryPixels, scale))
                entries.push_back(std::move(*entry));
        }
        return entries;
    }

  private:
    Atoms atoms() {
        auto* c = x_.connection;
        return {xcb::atom(c, "_NET_CLIENT_LIST_STACKING"),
                xcb::atom(c, "_NET_WM_DESKTOP"),
                xcb::atom(c, "_NET_CURRENT_DESKTOP"),
                xcb::atom(c, "_NET_WM_PID"),
                xcb::atom(c, "_NET_WM_NAME"),
                xcb::atom(c, "_NET_WM_STATE"),
                xcb::atom(c, "_NET_WM_STATE_HIDDEN"),
                xcb::atom(c, "_NET_WM_STATE_ABOVE"),
                xcb::atom(c, "_NET_WM_WINDOW_TYPE"),
                xcb::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP"),
                xcb::atom(c, "_NET_WM_WINDOW_TYPE_DOCK"),
                xcb::atom(c, "_NET_WM_WINDOW_OPACITY"),
                xcb::atom(c, "_NET_FRAME_EXTENTS")};
    }

    std::optional<WindowListEntry> makeEntry(xcb_window_t window, const Atoms& a,
                                             std::optional<uint32_t> currentDesktop,
                                             const QRect& primaryPixels, double scale) {
        auto* c = x_.connection;
        xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // A null reply covers a window destroyed after the stacking list was read. Viewable also
        // requires mapped ancestors, so a client inside an unmapped frame is dropped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        const auto types = xcb::cardinals(c, window, a.type);
        if (std::ranges::find(types, a.typeDesktop) != types.end()) return std::nullopt;
        const auto states = xcb::cardinals(c, window, a.state);
        if (std::ranges::find(states, a.hidden) != states.end()) return std::nullopt;
        const auto desktop = xcb::cardinals(c, window, a.desktop);
        // 0xFFFFFFFF: shown on every desktop.
        if (currentDesktop && !desktop.empty() && desktop.front() != 0xFFFFFFFFu &&
            desktop.front() != *currentDesktop)
            return std::nullopt;
        auto frame = rootFrame(window, xcb::cardinals(c, window, a.frameExtents));
        if (!frame) return std::nullopt;
        WindowListEntry entry;
        entry.number = window;
        const auto pid = xcb::cardinals(c, window, a.pid);
        entry.ownerPID = pid.empty() ? 0 : int32_t(pid.front());
        // Dock is tested first, so a panel that is also kept above gets 20, not 3.
        if (std::ranges::find(types, a.typeDock) != types.end())
            entry.layer = 20;
        else if (std::ranges::find(states, a.above) != states.end())
            entry.layer = 3;
        const auto opacity = xcb::cardinals(c, window, a.opacity);
        // The full 32-bit range maps to 0 through 1: 0x7FFFFFFF gives about 0.5.
        entry.alpha = opacity.empty() ? 1.0 : double(opacity.front()) / double(0xFFFFFFFFu);
        entry.name = xcb::text(c, window, a.name);
        // A set but empty _NET_WM_NAME counts as a name and is kept; the fallback serves windows
        // where it is unset or not 8-bit text.
        if (!entry.name) entry.name = xcb::text(c, window, XCB_ATOM_WM_NAME);
        entry.bounds = screenRectFromRootPixels(frame->x(), frame->y(), frame->width(), frame->height(),
                                                primaryPixels.y(), primaryPixels.height(), scale);
        return entry;
    }

    // The client's rectangle in root pixels grown by the frame extents (left, right, top, bottom).
    std::optional<QRect> rootFrame(xcb_window_t window, const std::vector<uint32_t>& extents) {
        auto* c = x_.connection;
        xcb::Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry) return std::nullopt;
        // Geometry gives x and y relative to the parent, often the window manager's frame, so the
        // client's own corner 0,0 is translated to the root instead; width and height still come
        // from geometry.
        xcb::Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x_.root, 0, 0), nullptr));
        if (!origin) return std::nullopt;
        const RootPixelRect r =
            grownByFrameExtents({origin->dst_x, origin->dst_y, geometry->width, geometry->height}, extents);
        return QRect(r.x, r.y, r.width, r.height);
    }

    xcb::Connection x_;
};

}  // namespace

std::unique_ptr<WindowList> makeWindowList() {
    if (auto x = xcb::applicationConnection()) return std::make_unique<WindowListXcb>(*x);
    return std::make_unique<WindowListNull>();
}

}  // namespace tarnix::platform
