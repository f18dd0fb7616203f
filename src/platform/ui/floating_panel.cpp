/*
 * Decides whether clear pixels can show the screen beneath, and supplies the two substitutes for
 * when they cannot: a picture of the covered area and the rows of a rounded shape. The three
 * functions share no state, and each reads the screen or its arguments afresh on every call.
 */
#include "platform/ui/floating_panel.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/screen.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {

bool windowsCanBeTranslucent() {
    const auto x = xcb::applicationConnection();
    if (!x) return true;
    const int screenNumber = 0;  // the toolkit's connection uses the display's default screen
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = xcb::atom(x->connection, name.c_str());
    if (selection == XCB_ATOM_NONE) return false;
    // No reply gives the same answer as no owner, so callers take the opaque way when in doubt.
    xcb::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x->connection, xcb_get_selection_owner(x->connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

Image snapshotOfScreenArea(const Rect& rect) {
    const auto screen = Screen::containing({rect.midX(), rect.midY()});
    if (!screen || !screen->qtScreen || rect.isEmpty()) return {};
    const QRect qt = rectToQt(rect).toAlignedRect();
    // grabWindow counts from the screen's own corner: with a screen starting at x 1920, a
    // rectangle at x 2000 is grabbed from 80.
    const QRect local = qt.translated(-screen->qtScreen->geometry().topLeft());
    const QPixmap pixmap =
        screen->qtScreen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (pixmap.isNull()) return {};
    return Image(pixmap.toImage(), rect.size);
}

std::vector<Rect> roundedRectRows(const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double arc = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const int rows = int(std::floor(r.height()));
    std::vector<Rect> result;
    int runStart = 0;
    // No inset is negative, so the first row always starts a new run.
    double runInset = -1;
    const auto flush = [&](int end) {
        if (end > runStart && 2 * runInset < r.width())
            result.emplace_back(r.minX() + runInset, r.minY() + runStart, r.width() - 2 * runInset,
                                end - runStart);
    };
    for (int row = 0; row < rows; ++row) {
        // The row's edge nearer the rectangle's edge meets the arc nearest the corner.
        const double edge = std::min(row, rows - 1 - row);
        const double dy = std::max(0.0, arc - edge);
        // Rounding up leaves out partly covered points; the small subtraction keeps rounding noise
        // from pushing a whole inset up by one. In a 10 by 4 rectangle with radius 2, the rows get
        // insets 2, 1, 1 and 2, which gives three rectangles of widths 6, 8 and 6.
        const double inset = std::ceil(arc - std::sqrt(std::max(0.0, arc * arc - dy * dy)) - 1e-9);
        if (inset == runInset) continue;
        flush(row);
        runStart = row;
        runInset = inset;
    }
    flush(rows);
    return result;
}

}  // namespace tarnix::platform
