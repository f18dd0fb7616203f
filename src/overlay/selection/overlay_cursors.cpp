/*
 * Builds the cursors of the overlay and the areas around a selection where its resize handles
 * respond. A style is turned into either a standard cursor of the platform or a drawn one; the
 * drawn ones pass a callback to a common helper that prepares the bitmap and sets the hot spot.
 * Outlined shapes are painted widest first, so a contrasting edge stays visible around the body.
 * Each resize area carries both its cursor style and its handle, which keeps the two in step.
 */
#include "overlay/selection/overlay_cursors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "overlay/layers/overlay_selection_decoration.h"
#include "platform/bitmap_context.h"

namespace tarnix {

using platform::Color;
using platform::Cursor;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

// Cursor images are drawn at twice their size in points, so they stay sharp at scale 2.
constexpr double kCursorPixelsPerPoint = 2;

// Side and hot spot are in points, and the callback draws in points too. The pixel count is
// rounded up: a side of 24 gives 48 pixels, 24.3 gives 49. If no bitmap can be created, a default
// Cursor is returned and the callback never runs.
template <typename Draw>
Cursor drawnCursor(double side, Point hotSpotFromTopLeft, Draw draw) {
    const int pixels = static_cast<int>(std::ceil(side * kCursorPixelsPerPoint));
    auto bitmap = platform::BitmapContext::create(pixels, pixels, platform::Size(side, side));
    if (!bitmap) return Cursor();
    platform::GraphicsContext& g = (*bitmap)->context();
    g.scale(kCursorPixelsPerPoint, kCursorPixelsPerPoint);
    draw(g);
    return Cursor::fromImage((*bitmap)->takeImage(platform::Size(side, side)), hotSpotFromTopLeft);
}

void fillCentredOval(platform::GraphicsContext& g, Point centre, double diameter, const Color& color) {
    g.setFillColor(color);
    g.fillEllipse(Rect(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter));
}

// The coordinates are meant for a square of 28 points with its centre at (14, 14). The tips stop 4
// points from the edge, which leaves room for half the width of the outline stroke.
Path fourWayArrow() {
    Path p;
    const std::pair<Point, Point> lines[] = {
        {{14, 4}, {14, 24}},  {{4, 14}, {24, 14}},  {{14, 24}, {10, 20}}, {{14, 24}, {18, 20}},
        {{14, 4}, {10, 8}},   {{14, 4}, {18, 8}},   {{4, 14}, {8, 10}},   {{4, 14}, {8, 18}},
        {{24, 14}, {20, 10}}, {{24, 14}, {20, 18}},
    };
    for (const auto& [a, b] : lines) {
        p.moveTo(a);
        p.lineTo(b);
    }
    return p;
}

}  // namespace

Cursor dotCursor(double diameter) {
    // The ring is 2 points wider than the dot, and the side leaves at least one more point around
    // it. A diameter of 30 gives a side of 34, while 10 would give 14 and is raised to 24.
    const double side = std::max(std::ceil(diameter) + 4, 24.0);
    return drawnCursor(side, Point(side / 2, side / 2), [&](platform::GraphicsContext& g) {
        const Point c(side / 2, side / 2);
        fillCentredOval(g, c, diameter + 2, Color::white().withAlpha(0.9));
        fillCentredOval(g, c, diameter, Color{211.0 / 255, 211.0 / 255, 211.0 / 255, 1});
    });
}

// The dot grows in three steps rather than with the stroke: widths of 15, 16 and 20 give 10, 13
// and 16. Even the largest, with its ring, measures 18 points and fits the 24 point cursor.
double strokeSizeCursorDotDiameter(double strokeWidth) {
    if (strokeWidth < 16) return 10;
    if (strokeWidth < 20) return 13;
    return 16;
}

Cursor strokeSizeCursor(const Color& color, double strokeWidth) {
    const double d = strokeSizeCursorDotDiameter(strokeWidth);
    return drawnCursor(24, Point(12, 12), [&](platform::GraphicsContext& g) {
        fillCentredOval(g, Point(12, 12), d + 2, Color::white().withAlpha(0.92));
        fillCentredOval(g, Point(12, 12), d, color.withAlpha(0.95));
    });
}

// Drawn on the first call and kept for the life of the program, so the returned reference stays
// valid.
const Cursor& sharedMoveCursor() {
    // No symbol font is shipped for the four-way arrow: it is drawn, outline first.
    static const Cursor cursor = drawnCursor(28, Point(14, 14), [](platform::GraphicsContext& g) {
        const Path arrow = fourWayArrow();
        // The 4 point stroke has to come first: the 2 point stroke then covers its middle and
        // leaves a light edge of 1 point on each side.
        strokeRound(g, arrow, Color::white().withAlpha(0.9), 4);
        strokeRound(g, arrow, Color::black(), 2);
    });
    return cursor;
}

Cursor doubleArrowCursor(const Color& color, bool outlined, double angle) {
    return drawnCursor(24, Point(12, 12), [&](platform::GraphicsContext& g) {
        // Turns the arrow about the cursor's centre, where the hot spot is. Without the two shifts
        // it would swing around the corner and out of the picture. The tips lie 7 points from the
        // centre, so even the wide outline fits at every angle.
        g.translate(12, 12);
        g.rotate(angle);
        g.translate(-12, -12);
        Path p;
        const std::pair<Point, Point> lines[] = {{{5, 12}, {19, 12}},
                                                 {{5, 12}, {9, 8}},
                                                 {{5, 12}, {9, 16}},
                                                 {{19, 12}, {15, 8}},
                                                 {{19, 12}, {15, 16}}};
        for (const auto& [a, b] : lines) {
            p.moveTo(a);
            p.lineTo(b);
        }
        if (outlined) strokeRound(g, p, Color::black().withAlpha(0.75), 5);
        strokeRound(g, p, color, 2);
    });
}

// The context matters only to the two marker styles, and markerLight takes just the stroke width
// from it, with white as its colour.
Cursor cursorForStyle(OverlayCursorStyle style, const CursorStyleContext& context) {
    using platform::StandardCursor;
    switch (style) {
        case OverlayCursorStyle::crosshair:
            return Cursor(StandardCursor::crosshair);
        case OverlayCursorStyle::textInput:
            return Cursor(StandardCursor::iBeam);
        case OverlayCursorStyle::move:
            return sharedMoveCursor();
        case OverlayCursorStyle::resizeLeftRight:
            return Cursor(StandardCursor::resizeLeftRight);
        case OverlayCursorStyle::resizeUpDown:
            return Cursor(StandardCursor::resizeUpDown);
        // The cursor theme's own diagonal resize cursors.
        case OverlayCursorStyle::resizeTopLeft:
        case OverlayCursorStyle::resizeBottomRight:
            return Cursor(StandardCursor::resizeNorthWestSouthEast);
        case OverlayCursorStyle::resizeTopRight:
        case OverlayCursorStyle::resizeBottomLeft:
            return Cursor(StandardCursor::resizeNorthEastSouthWest);
        case OverlayCursorStyle::marker:
            return strokeSizeCursor(context.strokeColor, context.strokeWidth);
        case OverlayCursorStyle::markerLight:
            return strokeSizeCursor(Color::white(), context.strokeWidth);
        // A style without a case of its own ends up as the arrow.
        default:
            return Cursor(StandardCursor::arrow);
    }
}

// Corner areas reach 12 points outside the selection and k points inside; edge strips fill the
// gaps between them, 12 points to either side of the edge. Here y grows upward, so the top handles
// sit at maxY.
std::vector<SelectionHandleArea> selectionHandleAreas(const Rect& selection, const Rect& bounds) {
    using S = OverlayCursorStyle;
    using H = OverlayResizeHandle;
    const Rect r = selection.standardized();
    const double w = r.width(), h = r.height();
    // Half the shorter side at most, so opposite corners never overlap. A selection of 200 by 100
    // gives k 24, corners of 36 and a top strip 152 wide; one of 20 by 100 gives k 10 and corners
    // of 22.
    const double k = std::min(std::min(w, h) * 0.5, 24.0);
    const double c = 12 + k;
    std::vector<SelectionHandleArea> candidates = {
        {Rect(r.minX() - 12, r.maxY() - k, c, c), S::resizeTopLeft, H::topLeft},
        {Rect(r.maxX() - k, r.maxY() - k, c, c), S::resizeTopRight, H::topRight},
        {Rect(r.minX() - 12, r.minY() - 12, c, c), S::resizeBottomLeft, H::bottomLeft},
        {Rect(r.maxX() - k, r.minY() - 12, c, c), S::resizeBottomRight, H::bottomRight},
    };
    // A strip is added only where the corners leave room. At 20 by 100 the top and bottom strips
    // are dropped, while the left and right ones remain, 80 high.
    if (w > 2 * k) {
        candidates.push_back({Rect(r.minX() + k, r.maxY() - 12, w - 2 * k, 24), S::resizeUpDown, H::top});
        candidates.push_back({Rect(r.minX() + k, r.minY() - 12, w - 2 * k, 24), S::resizeUpDown, H::bottom});
    }
    if (h > 2 * k) {
        candidates.push_back({Rect(r.minX() - 12, r.minY() + k, 24, h - 2 * k), S::resizeLeftRight, H::left});
        candidates.push_back(
            {Rect(r.maxX() - 12, r.minY() + k, 24, h - 2 * k), S::resizeLeftRight, H::right});
    }
    std::vector<SelectionHandleArea> result;
    for (auto area : candidates) {
        // Parts beyond the bounds are cut off and areas left empty are dropped, so the result can
        // hold fewer than eight entries. The order, corners first, is kept.
        area.rect = area.rect.intersection(bounds);
        if (!area.rect.isNull() && area.rect.width() > 0 && area.rect.height() > 0) result.push_back(area);
    }
    return result;
}

}  // namespace tarnix
