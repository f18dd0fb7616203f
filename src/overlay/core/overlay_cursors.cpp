/*
 * Turns a cursor style into a platform cursor and works out where round a selection the resize
 * cursors apply. cursorForStyle is the dispatcher: plain styles become standard cursors, the rest
 * go to helpers that paint through drawnCursor. Painting uses points with y up, while hot spots
 * count from the top left, so a hot spot's y has to be flipped whenever it is used for drawing.
 * Tool, rotation, move and number cursors are kept in function-local statics; dot and double-arrow
 * cursors are drawn again on each call. Outlines are made by painting a wider light or dark shape
 * first and the real one over it.
 */
#include "overlay/core/overlay_cursors.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "overlay/core/overlay_selection_decoration.h"
#include "platform/core/bundle.h"
#include "platform/drawing/bitmap_context.h"
#include "platform/drawing/text_layout.h"

namespace tarnix {

using platform::Color;
using platform::Cursor;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

// Cursor images are drawn at twice their size in points, so they stay sharp at scale 2.
constexpr double kCursorPixelsPerPoint = 2;

// Calls draw once, on a square canvas of side points, and wraps the image as a cursor. A side of
// 24 gives a bitmap of 48 by 48 pixels that is still presented as 24 points.
template <typename Draw>
Cursor drawnCursor(double side, Point hotSpotFromTopLeft, Draw draw) {
    // Rounded up so that a fractional side does not lose its last partial pixel.
    const int pixels = static_cast<int>(std::ceil(side * kCursorPixelsPerPoint));
    auto bitmap = platform::BitmapContext::create(pixels, pixels, platform::Size(side, side));
    // Without a bitmap the result is a default cursor and draw is not called, so callers must not
    // rely on side effects of draw.
    if (!bitmap) return Cursor();
    platform::GraphicsContext& g = (*bitmap)->context();
    // Has to come before draw: the callbacks give their coordinates in points, not pixels.
    g.scale(kCursorPixelsPerPoint, kCursorPixelsPerPoint);
    draw(g);
    return Cursor::fromImage((*bitmap)->takeImage(platform::Size(side, side)), hotSpotFromTopLeft);
}

// Callers use this twice with the larger disc first; a disc of diameter + 2 under one of diameter
// leaves a rim 1 point wide.
void fillCentredOval(platform::GraphicsContext& g, Point centre, double diameter, const Color& color) {
    g.setFillColor(color);
    g.fillEllipse(Rect(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter));
}

// Two shafts and eight barbs as separate open segments on a 28-point canvas, so the path is for
// stroking, not filling. The tips stop 4 points from the edge, which leaves room for the 2 points
// that a 4-point outline adds on each side.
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

// One of the application's toolbar icons, drawn into (3, 3, 18, 18) of a 24-point image and
// tinted with `tint` (source-atop) when given; none when the icon cannot be loaded.
std::optional<Cursor> iconCursor(std::string_view icon, Point hotSpot, std::optional<Color> tint) {
    // A missing resource and one that does not decode both give none, which makes toolCursor draw
    // its ring instead.
    const std::optional<QByteArray> data = platform::Bundle::main().resourceData(icon, "svg", "Icons");
    if (!data) return std::nullopt;
    QImage artwork;
    if (!artwork.loadFromData(*data, "SVG") || artwork.isNull()) return std::nullopt;
    // 18 points at 2 pixels per point are 36 pixels, so a square icon already has its final pixel
    // size when it is drawn.
    artwork = artwork.scaled(int(18 * kCursorPixelsPerPoint), int(18 * kCursorPixelsPerPoint),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return drawnCursor(24, hotSpot, [&](platform::GraphicsContext& g) {
        g.setInterpolation(true);
        g.drawImage(artwork, Rect(3, 3, 18, 18));
        if (tint) {
            // Source-atop paints only where the canvas already has coverage, so the icon must be
            // drawn first; the filled rectangle then recolours its shape and leaves the
            // surroundings transparent.
            g.setBlendMode(platform::BlendMode::sourceAtop);
            g.setFillColor(*tint);
            g.fillRect(Rect(3, 3, 18, 18));
        }
    });
}

// The shared tool cursors, each made once: the icon, or a drawn stand-in without it.
const Cursor& toolCursor(OverlayCursorStyle style) {
    // References handed out stay valid because inserting into a std::map does not move its
    // existing entries. A ring drawn for an icon that failed to load is kept too, so loading is
    // not tried again for that style.
    static std::map<OverlayCursorStyle, Cursor> made;
    if (auto it = made.find(style); it != made.end()) return it->second;
    using S = OverlayCursorStyle;
    // Held as an optional so that it can share a conditional expression with std::nullopt below.
    const std::optional<Color> white = Color::white();
    std::optional<Cursor> cursor;
    // The canvas centre, for a style without a case below. Each case sets its hot spot before
    // loading the icon, so the ring drawn after a failed load acts at the same place.
    Point hotSpot(12, 12);
    switch (style) {
        case S::eyedropper:
        case S::eyedropperLight:
            // Counted from the top left, this is near the lower-left corner of the icon's 3 to 21
            // square: 24 - 20.4 puts it at (3.6, 3.6) with y up.
            hotSpot = Point(3.6, 20.4);
            cursor = iconCursor("toolbar-straw-ranging", hotSpot,
                                style == S::eyedropperLight ? white : std::nullopt);
            break;
        case S::eraser:
        case S::eraserLight:
            hotSpot = Point(7, 17);
            cursor = iconCursor("toolbar-eraser", hotSpot, style == S::eraserLight ? white : std::nullopt);
            break;
        case S::brush:
        case S::brushLight:
            hotSpot = Point(6, 18);
            cursor = iconCursor("toolbar-pencil-tool", hotSpot, std::nullopt);
            break;
        default:
            break;
    }
    if (!cursor) {
        // A small ring round the hot spot: still says a tool is active, and where it acts.
        const Color ink =
            style == S::eyedropperLight || style == S::eraserLight ? Color::white() : Color::black();
        cursor = drawnCursor(24, hotSpot, [&](platform::GraphicsContext& g) {
            // Flips the hot spot into y-up drawing coordinates. The eraser's (7, 17) gives a ring
            // at (4, 4) of size 6, centred on (7, 7).
            const Rect ring(hotSpot.x - 3, 24 - hotSpot.y - 3, 6, 6);
            // The 3-point stroke in the opposite tone goes first; the 1.5-point ink over it leaves
            // 0.75 points showing on either side, so the ring stands out on light and dark
            // backgrounds.
            strokeRound(g, Path::ellipse(ring), ink == Color::white() ? Color::black() : Color::white(), 3);
            strokeRound(g, Path::ellipse(ring), ink, 1.5);
        });
    }
    return made.emplace(style, *cursor).first->second;
}

// The rotation cursor: the refresh glyph (an arc with two arrow heads), white-edged blue.
const Cursor& rotationCursor() {
    // The hot spot is the centre of the arc, (11.34, 11.6) with y up, converted to a distance from
    // the top.
    static const Cursor cursor = drawnCursor(24, Point(11.34, 24 - 11.6), [](platform::GraphicsContext& g) {
        const Color blue{0, 122.0 / 255, 1, 1};
        Path arc;
        for (int k = 0; k <= 24; ++k) {
            // Runs from a quarter turn down to minus a quarter turn in 24 steps of 7.5 degrees:
            // the top at k = 0, the right side at k = 12, the bottom at k = 24.
            const double a = std::numbers::pi / 2 - std::numbers::pi * k / 24;
            const Point p(11.34 + 5.6 * std::cos(a), 11.6 + 5.6 * std::sin(a));
            if (k == 0)
                arc.moveTo(p);
            else
                arc.lineTo(p);
        }
        strokeRound(g, arc, Color::white().withAlpha(0.95), 3);
        strokeRound(g, arc, blue, 1.5);
        // The first triangle sits at the lower end of the arc and the second at the upper end.
        // They are painted after the arc so that they cover its ends.
        for (const auto& triangle :
             {std::vector<Point>{{6.2588, 5.9286}, {10.9136, 8.8261}, {11.5144, 4.3663}},
              std::vector<Point>{{7.4665, 18.0662}, {12.9419, 18.3538}, {11.313, 14.1589}}}) {
            const Path head = Path::polygon(triangle);
            // The white stroke is centred on the triangle's edge; the blue fill then hides its
            // inner half and leaves a 1-point rim outside.
            strokeRound(g, head, Color::white().withAlpha(0.95), 2);
            g.setFillColor(blue);
            g.fillPath(head);
        }
    });
    return cursor;
}

// The number tool's cursor: the next number on a disc of the colour, or a check or cross
// mark in the colour; the last one made is kept.
Cursor numberCursor(OverlayCursorStyle style, int next, const Color& color) {
    // The text also tells the styles apart in the kept entry below, as digits, check and cross
    // never coincide. For a check or cross, next plays no part, so a new number does not cause a
    // redraw.
    const std::string text = style == OverlayCursorStyle::numberCheck   ? "\u2713"
                             : style == OverlayCursorStyle::numberCross ? "\u00d7"
                                                                        : std::to_string(next);
    // One entry only: alternating between two numbers or colours redraws each time, while repeated
    // requests for the same cursor cost a comparison.
    static std::optional<std::tuple<std::string, Color, Cursor>> last;
    if (last && std::get<0>(*last) == text && std::get<1>(*last) == color) return std::get<2>(*last);
    const bool badge = style == OverlayCursorStyle::numberMark;
    const Cursor cursor = drawnCursor(30, Point(15, 15), [&](platform::GraphicsContext& g) {
        const Rect square(3, 3, 24, 24);
        Color ink = color;
        platform::TextAttributes attributes;
        if (badge) {
            g.setFillColor(color);
            // The inset takes the 24-point square to a disc 21 points across.
            g.fillEllipse(square.insetBy(1.5, 1.5));
            // Picks digits that stay readable on the disc: yellow gives 0.886 and gets black, pure
            // green gives 0.587 and gets white. The weights are not those of relativeLuminance, so
            // the two can choose differently for the same colour.
            const double luminance = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
            ink = luminance > 0.68 ? Color::black().withAlpha(0.86) : Color::white();
            // Numbers up to 99 are set at 12 points; three digits drop to 8 to fit the disc.
            // Counting bytes works here because the badge text is plain digits.
            attributes.font = platform::Font::monospacedDigitSystem(text.size() < 3 ? 12 : 8,
                                                                    platform::SystemFontWeight::semibold);
        } else {
            attributes.font = platform::Font::system(20, platform::SystemFontWeight::bold);
        }
        attributes.foreground = ink;
        const platform::TextLayout layout(text, attributes);
        const Rect used = layout.usedRect();
        // The top-left corner of the centred text: with y up the top lies above the middle, hence
        // plus half the height. Text 14 points high starts at y = 22.
        g.drawUpright(Point(square.midX() - used.width() / 2, square.midY() + used.height() / 2),
                      [&](QPainter& painter) { layout.draw(painter, 0, 0); });
    });
    last = std::tuple(text, color, cursor);
    return cursor;
}

}  // namespace

// The canvas grows with the dot but is never under 24 points. A diameter of 30 gives a side of 34,
// which holds the 32-point white disc with 1 point to spare all round.
Cursor dotCursor(double diameter) {
    const double side = std::max(std::ceil(diameter) + 4, 24.0);
    return drawnCursor(side, Point(side / 2, side / 2), [&](platform::GraphicsContext& g) {
        const Point c(side / 2, side / 2);
        fillCentredOval(g, c, diameter + 2, Color::white().withAlpha(0.9));
        fillCentredOval(g, c, diameter, Color{211.0 / 255, 211.0 / 255, 211.0 / 255, 1});
    });
}

// The dot hints at the width and is not to scale: 15.9 gives 10, 16 gives 13, and 20 or more gives
// 16. The largest, with its rim, is 18 points and fits the fixed 24-point canvas.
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

const Cursor& sharedMoveCursor() {
    // No symbol font is shipped for the four-way arrow: it is drawn, outline first.
    static const Cursor cursor = drawnCursor(28, Point(14, 14), [](platform::GraphicsContext& g) {
        // Both strokes use the same path; the 4-point white one lies beneath the 2-point black one
        // and shows 1 point on each side.
        const Path arrow = fourWayArrow();
        strokeRound(g, arrow, Color::white().withAlpha(0.9), 4);
        strokeRound(g, arrow, Color::black(), 2);
    });
    return cursor;
}

// At angle 0 the arrow is horizontal. Its tips are 7 points from the centre, so even with the
// 5-point outline it stays inside the 24-point canvas at any angle.
Cursor doubleArrowCursor(const Color& color, bool outlined, double angle) {
    return drawnCursor(24, Point(12, 12), [&](platform::GraphicsContext& g) {
        // Transforms apply to the points in reverse order: the centre is moved to the origin, the
        // arrow is turned, and the centre is moved back. Without the pair of translations it would
        // swing round the canvas corner.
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

// The switch has no default, so a compiler can warn about a style that lacks a case; arrow and any
// value outside the enumeration reach the standard arrow at the end.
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
        // Opposite corners drag along the same diagonal and so share one cursor.
        case OverlayCursorStyle::resizeBottomRight:
            return Cursor(StandardCursor::resizeNorthWestSouthEast);
        case OverlayCursorStyle::resizeTopRight:
        case OverlayCursorStyle::resizeBottomLeft:
            return Cursor(StandardCursor::resizeNorthEastSouthWest);
        case OverlayCursorStyle::marker:
            return strokeSizeCursor(context.strokeColor, context.strokeWidth);
        case OverlayCursorStyle::markerLight:
            // Takes only the width from the context; the stroke colour is ignored.
            return strokeSizeCursor(Color::white(), context.strokeWidth);
        case OverlayCursorStyle::eyedropper:
        case OverlayCursorStyle::eyedropperLight:
        case OverlayCursorStyle::eraser:
        case OverlayCursorStyle::eraserLight:
        case OverlayCursorStyle::brush:
        case OverlayCursorStyle::brushLight:
            // toolCursor has its own switch over these six styles. One added here but not there
            // would get the ring at the canvas centre.
            return toolCursor(style);
        case OverlayCursorStyle::rotationHandle:
            return rotationCursor();
        case OverlayCursorStyle::numberMark:
        case OverlayCursorStyle::numberCheck:
        case OverlayCursorStyle::numberCross:
            return numberCursor(style, context.nextNumber, context.strokeColor);
        case OverlayCursorStyle::mosaicDot:
            // About half the stroke width: 20 gives 10.4, and widths below roughly 11.5 are held
            // at 6 so that the dot stays visible.
            return dotCursor(std::max(context.strokeWidth * 0.52, 6.0));
        case OverlayCursorStyle::arrow:
            break;
    }
    return Cursor(StandardCursor::arrow);
}

// Corners keep a style each, although cursorForStyle later shows opposite ones alike. The handle's
// name alone decides; no rotation is taken into account.
OverlayCursorStyle resizeCursorStyle(OverlayResizeHandle handle) {
    using H = OverlayResizeHandle;
    switch (handle) {
        case H::topLeft:
            return OverlayCursorStyle::resizeTopLeft;
        case H::top:
        case H::bottom:
            return OverlayCursorStyle::resizeUpDown;
        case H::topRight:
            return OverlayCursorStyle::resizeTopRight;
        case H::left:
        case H::right:
            return OverlayCursorStyle::resizeLeftRight;
        case H::bottomLeft:
            return OverlayCursorStyle::resizeBottomLeft;
        case H::bottomRight:
            return OverlayCursorStyle::resizeBottomRight;
    }
    return OverlayCursorStyle::arrow;
}

// Lays out corner squares and edge strips that straddle the outline, then clips them. Callers can
// rely on the order of the result but not on its length, since edges may be left out and clipped
// areas dropped.
std::vector<SelectionHandleArea> selectionHandleAreas(const Rect& selection, const Rect& bounds) {
    using S = OverlayCursorStyle;
    using H = OverlayResizeHandle;
    // Makes width and height non-negative, as a selection dragged up or left may have negative
    // ones.
    const Rect r = selection.standardized();
    const double w = r.width(), h = r.height();
    // How far a corner area reaches into the selection: 24 points, or half the shorter side so
    // that neighbouring corners meet without overlapping. A 100 by 40 selection gives k = 20 and c
    // = 32, the other 12 points lying outside.
    const double k = std::min(std::min(w, h) * 0.5, 24.0);
    const double c = 12 + k;
    std::vector<SelectionHandleArea> candidates = {
        {Rect(r.minX() - 12, r.maxY() - k, c, c), S::resizeTopLeft, H::topLeft},
        {Rect(r.maxX() - k, r.maxY() - k, c, c), S::resizeTopRight, H::topRight},
        {Rect(r.minX() - 12, r.minY() - 12, c, c), S::resizeBottomLeft, H::bottomLeft},
        {Rect(r.maxX() - k, r.minY() - 12, c, c), S::resizeBottomRight, H::bottomRight},
    };
    // An edge strip fills what the two corners leave free. At 100 by 40 the top and bottom strips
    // are 60 long, while the left and right ones are omitted because 40 is exactly 2k.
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
        // For a selection that fills the view, the outer 12 points are cut off and a 36-point
        // corner area becomes 24. Areas wholly outside are dropped, and the rest keep their order.
        area.rect = area.rect.intersection(bounds);
        if (!area.rect.isNull() && area.rect.width() > 0 && area.rect.height() > 0) result.push_back(area);
    }
    return result;
}

}  // namespace tarnix
