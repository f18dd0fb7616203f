/*
 * Computes how selection rectangles move, scale and resize, where their handles lie and how
 * pointer positions map to screen edges. The functions keep no state and return new values. A
 * resize goes through resizedSelectionRect, which turns the handle into the edges it moves and
 * then picks the free, corner-locked or edge-locked calculation. Many of them standardize their
 * input first, so a rectangle dragged out in either direction gives the same result.
 */
#include "overlay/core/selection_geometry.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

const char* resizeHandleName(OverlayResizeHandle handle) {
    static constexpr const char* names[] = {"topLeft", "top",        "topRight", "left",
                                            "right",   "bottomLeft", "bottom",   "bottomRight"};
    // No range check: the handle must be one of the eight enumerators, and the names must keep
    // their order.
    return names[static_cast<int>(handle)];
}

using platform::Point;
using platform::Rect;

Rect clampedRect(const Rect& rect, const Rect& bounds) {
    Rect r = rect.standardized();
    const Rect b = bounds.standardized();
    // The maximum edge is corrected before the minimum, so the minimum wins when the rectangle is
    // too large. A span of 0 to 120 in bounds of 0 to 100 first moves to -20, then back to 0.
    if (r.maxX() > b.maxX()) r.origin.x -= r.maxX() - b.maxX();
    if (r.minX() < b.minX()) r.origin.x = b.minX();
    if (r.maxY() > b.maxY()) r.origin.y -= r.maxY() - b.maxY();
    if (r.minY() < b.minY()) r.origin.y = b.minY();
    return r;
}

Rect rectScaledAbout(const Rect& rect, Point anchor, double factor) {
    // Each edge's distance from the anchor is multiplied by the factor. With edges 0 and 10,
    // anchor 2 and factor 2, the new edges are -2 and 18; the anchor keeps its relative place.
    const double x0 = anchor.x - factor * (anchor.x - rect.minX());
    const double x1 = anchor.x + factor * (rect.maxX() - anchor.x);
    const double y0 = anchor.y - factor * (anchor.y - rect.minY());
    const double y1 = anchor.y + factor * (rect.maxY() - anchor.y);
    return Rect(x0, y0, x1 - x0, y1 - y0).standardized();
}

Rect interpolatedRect(const Rect& from, const Rect& to, double progress) {
    // Progress is not clamped: values outside 0 to 1 extrapolate, and the size could then turn
    // negative.
    auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return Rect(mix(from.origin.x, to.origin.x), mix(from.origin.y, to.origin.y),
                mix(from.size.width, to.size.width), mix(from.size.height, to.size.height));
}

namespace {

struct HandleEdges {
    int horizontal;  // -1 moves min x, +1 moves max x, 0 neither
    int vertical;    // -1 moves min y, +1 moves max y, 0 neither
};

HandleEdges edgesOf(OverlayResizeHandle handle) {
    switch (handle) {
        case OverlayResizeHandle::topLeft:
            return {-1, 1};
        case OverlayResizeHandle::top:
            return {0, 1};
        case OverlayResizeHandle::topRight:
            return {1, 1};
        case OverlayResizeHandle::left:
            return {-1, 0};
        case OverlayResizeHandle::right:
            return {1, 0};
        case OverlayResizeHandle::bottomLeft:
            return {-1, -1};
        case OverlayResizeHandle::bottom:
            return {0, -1};
        case OverlayResizeHandle::bottomRight:
            return {1, -1};
    }
    // Reached only for a value outside the enum; no edge moves then.
    return {0, 0};
}

Rect resizedFreely(const Rect& s, HandleEdges e, Point p) {
    double x0 = s.minX(), x1 = s.maxX(), y0 = s.minY(), y1 = s.maxY();
    if (e.horizontal < 0) x0 = p.x;
    if (e.horizontal > 0) x1 = p.x;
    if (e.vertical < 0) y0 = p.y;
    if (e.vertical > 0) y1 = p.y;
    // An edge dragged past its opposite gives a negative width or height, which standardizing
    // turns into a rectangle on the other side.
    return Rect(x0, y0, x1 - x0, y1 - y0).standardized();
}

// A corner: the pointer's distances from the opposite corner decide the size, the relatively
// larger one winning; the rectangle lies on the pointer's side of that corner.
Rect resizedCornerLocked(const Rect& s, HandleEdges e, Point p, double ratio) {
    // The anchor is the corner opposite the dragged one and stays fixed.
    const double ax = e.horizontal < 0 ? s.maxX() : s.minX();
    const double ay = e.vertical < 0 ? s.maxY() : s.minY();
    const double dx = p.x - ax, dy = p.y - ay;
    double w = std::fabs(dx), h = std::fabs(dy);
    // The larger demand wins, so the rectangle reaches at least as far as the pointer both ways.
    // At ratio 2 with distances 100 and 80, 100 / 2 is below 80, so the size becomes 160 by 80.
    if (w / ratio >= h)
        h = w / ratio;
    else
        w = h * ratio;
    // The sign of the distance picks the side, so the rectangle flips over the anchor when the
    // pointer crosses it.
    const double x0 = dx < 0 ? ax - w : ax;
    const double y0 = dy < 0 ? ay - h : ay;
    return Rect(x0, y0, w, h);
}

// An edge: the dragged dimension follows the pointer, the other follows from the ratio,
// centred on the start's middle line.
Rect resizedEdgeLocked(const Rect& s, HandleEdges e, Point p, double ratio) {
    const Rect free = resizedFreely(s, e, p);
    // A left or right handle sets the width and derives the height. Dragging the right edge of a
    // 200 by 100 start out to a width of 300 gives a height of 150, 25 more above and below.
    if (e.horizontal != 0) {
        const double h = free.width() / ratio;
        return Rect(free.minX(), s.midY() - h / 2, free.width(), h);
    }
    const double w = free.height() * ratio;
    return Rect(s.midX() - w / 2, free.minY(), w, free.height());
}

}  // namespace

Rect resizedSelectionRect(const Rect& start, OverlayResizeHandle handle, Point pointer,
                          bool lockingAspectRatio) {
    const Rect s = start.standardized();
    const HandleEdges e = edgesOf(handle);
    // A start without width or height has no usable ratio, so it resizes freely even when locked.
    // The negated comparisons also catch NaN.
    if (!lockingAspectRatio || !(s.width() > 0) || !(s.height() > 0)) return resizedFreely(s, e, pointer);
    const double ratio = s.width() / s.height();
    if (e.horizontal != 0 && e.vertical != 0) return resizedCornerLocked(s, e, pointer, ratio);
    return resizedEdgeLocked(s, e, pointer, ratio);
}

std::vector<Point> selectionHandlePoints(const Rect& rect, double cornerRadius) {
    const Rect r = rect.standardized();
    // Any positive radius removes the four corner handles, so code that matches these points to
    // handles by index must allow for the shorter list.
    if (cornerRadius > 0) {
        return {{r.midX(), r.maxY()}, {r.minX(), r.midY()}, {r.maxX(), r.midY()}, {r.midX(), r.minY()}};
    }
    return {{r.minX(), r.maxY()}, {r.midX(), r.maxY()}, {r.maxX(), r.maxY()}, {r.minX(), r.midY()},
            {r.maxX(), r.midY()}, {r.minX(), r.minY()}, {r.midX(), r.minY()}, {r.maxX(), r.minY()}};
}

double effectiveCornerRadius(const Rect& rect, double cornerRadius) {
    // Written as a negation so that NaN gives 0 as well.
    if (!(cornerRadius > 0)) return 0;
    return std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
}

Point clampedPoint(Point point, const Rect& bounds) {
    // std::clamp requires the lower limit not to exceed the upper one, so the bounds must not be
    // inverted.
    return {std::clamp(point.x, bounds.minX(), bounds.maxX()),
            std::clamp(point.y, bounds.minY(), bounds.maxY())};
}

Rect rectSpanning(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

Point selectionEdgePoint(Point pointer, const std::vector<Rect>& screens, double pixel) {
    // A little slack for positions that arrive as fractions of a point at a fractional scale.
    constexpr double kSlack = 1e-6;
    // The first screen holding the pointer decides, so the order matters only where screens
    // overlap.
    for (const Rect& screen : screens) {
        const Rect s = screen.standardized();
        // The pixel under the pointer: [x, x + pixel) across, (y - pixel, y] up.
        if (pointer.x < s.minX() || pointer.x >= s.maxX() || pointer.y <= s.minY() || pointer.y > s.maxY())
            continue;
        Point p = pointer;
        // On a screen from 0 to 1920 with a pixel of 1, x = 1919 becomes 1920 while 1918 stays.
        // Below, y = 1 becomes 0, as y marks the pixel's top edge. Both may apply in the
        // bottom-right corner.
        if (p.x + pixel >= s.maxX() - kSlack) p.x = s.maxX();
        if (p.y - pixel <= s.minY() + kSlack) p.y = s.minY();
        return p;
    }
    return pointer;
}

}  // namespace tarnix
