/*
 * Draws selection marks and button glyphs as vector paths straight into the graphics context it is
 * given, and keeps no state of its own. Most functions bracket their work in a save and restore,
 * so the caller's colours, widths and dashes survive. Shapes are painted back to front: a white
 * base, then the blue or grey part, then the sign on top. strokeRound is the shared last step for
 * the line work and relies on its caller for that bracket.
 */
#include "overlay/core/overlay_selection_decoration.h"

#include <cmath>
#include <numbers>

#include "overlay/core/overlay_layer_geometry.h"

namespace tarnix {

using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using namespace decoration;

constexpr double kPi = std::numbers::pi;

void strokeDashed(platform::GraphicsContext& g, const Path& path, double width, std::vector<double> dashes) {
    g.saveGState();
    g.setStrokeColor(kSystemBlue);
    g.setLineWidth(width);
    // Phase 0 starts the pattern at the beginning of the path.
    g.setLineDash(0, std::move(dashes));
    g.strokePath(path);
    g.restoreGState();
}

Path quadraticAsCubic(Point s, Point c, Point e) {
    Path p;
    p.moveTo(s);
    // Raises the curve's degree without changing its shape: each cubic control point lies two
    // thirds of the way from an end point to c. With s (0,0), c (3,3) and e (6,0) they are (2,2)
    // and (4,2).
    p.cubicTo({s.x + 2.0 / 3 * (c.x - s.x), s.y + 2.0 / 3 * (c.y - s.y)},
              {e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y)}, e);
    return p;
}

// Leaves its colour, width, cap, join and dash set in the context, so call it between saveGState
// and restoreGState, as the functions below do.
void strokeRound(platform::GraphicsContext& g, const Path& path, const Color& color, double width) {
    g.setStrokeColor(color);
    g.setLineWidth(width);
    g.setLineCap(platform::LineCap::round);
    g.setLineJoin(platform::LineJoin::round);
    // An empty pattern means a solid line; without it, a dash set earlier by the caller would
    // break up the glyph.
    g.setLineDash(0, {});
    g.strokePath(path);
}

void drawDeleteBadge(platform::GraphicsContext& g, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    // A negative inset enlarges the rectangle, so this disc shows as a white rim one point wide
    // around the blue one. It has to be painted first.
    g.fillEllipse(r.insetBy(-1, -1));
    g.setFillColor(kSystemBlue);
    g.fillEllipse(r);
    Path cross;
    // The arms stop 4 points short of each side; in a badge of 14 points the cross spans 6.
    cross.moveTo({r.minX() + 4, r.minY() + 4});
    cross.lineTo({r.maxX() - 4, r.maxY() - 4});
    cross.moveTo({r.minX() + 4, r.maxY() - 4});
    cross.lineTo({r.maxX() - 4, r.minY() + 4});
    strokeRound(g, cross, Color::white(), 1.6);
    g.restoreGState();
}

void drawHandleKnobsAndDeleteBadge(platform::GraphicsContext& g, CaptureAnnotationKind kind, const Rect& rect,
                                   double rotation) {
    const std::vector<Point> points = resizeHandlePoints(rect, rotation);
    g.saveGState();
    // Width and dash are set once for all the knobs. That holds even after the badge is drawn,
    // because drawDeleteBadge restores the state it changes.
    g.setLineWidth(1);
    g.setLineDash(0, {});
    for (size_t i = 0; i < points.size(); ++i) {
        // Index 2 stands for the top-right corner, so this depends on the order in which
        // resizeHandlePoints lists its points.
        if (kind == CaptureAnnotationKind::text && i == 2) {
            drawDeleteBadge(g, squareAround(points[i], kDeleteBadgeSide));
            continue;
        }
        const Rect knob = squareAround(points[i], kResizeKnobSide);
        g.setFillColor(kSystemBlue);
        g.fillEllipse(knob);
        g.setStrokeColor(Color::white());
        g.strokeEllipse(knob);
    }
    g.restoreGState();
}

void drawControlKnob(platform::GraphicsContext& g, Point at, double radius) {
    // squareAround is given the full side here, hence twice the radius.
    const Rect knob = squareAround(at, 2 * radius);
    g.saveGState();
    g.setFillColor(kSystemBlue);
    g.fillEllipse(knob);
    g.setStrokeColor(Color::white());
    g.setLineWidth(1);
    g.setLineDash(0, {});
    g.strokeEllipse(knob);
    g.restoreGState();
}

void drawRotationHandleGlyph(platform::GraphicsContext& g, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillEllipse(r.insetBy(-1.5, -1.5));
    const Point c(r.midX(), r.midY());
    const double radius = r.width() * 0.32;
    Path arc;
    // Runs from 108 to 405 degrees, a sweep of 297 that leaves a gap of 63 degrees between tail
    // and arrowhead.
    arc.addArc(c, radius, kPi * 0.6, kPi * 2.25, false);
    strokeRound(g, arc, kSystemBlue, 1.4);
    // The arc's end angle again, equal to 45 degrees; it must change together with the arc, or the
    // arrowhead comes off the line.
    const double a = kPi * 2.25;
    const Point tip(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    const Point along(-std::sin(a), std::cos(a));  // counter-clockwise tangent
    const Point out(std::cos(a), std::sin(a));
    const double k = r.width() * 0.22;
    g.setFillColor(kSystemBlue);
    // The triangle's point lies k ahead of the arc's end along the tangent, and its base crosses
    // the line there, 1.6 k wide. For a side of 12, k is 2.64 and the base about 4.2.
    g.fillPath(Path::polygon({{tip.x + along.x * k, tip.y + along.y * k},
                              {tip.x + out.x * k * 0.8, tip.y + out.y * k * 0.8},
                              {tip.x - out.x * k * 0.8, tip.y - out.y * k * 0.8}}));
    g.restoreGState();
}

void drawNumberMarkDeleteControl(platform::GraphicsContext& g, bool enabled, const Rect& r) {
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillEllipse(r.insetBy(-1, -1));
    // Only the colour tells the disabled state; the shape and its size stay the same.
    g.setFillColor(enabled ? kSystemBlue : kDisabled);
    g.fillEllipse(r);
    drawCenteredBoldText(g, "\u00d7", Color::white(), r.insetBy(2, 2));
    g.restoreGState();
}

void drawNumberMarkStepControl(platform::GraphicsContext& g, bool increment, bool enabled, const Rect& r) {
    const Color color = enabled ? kSystemBlue : kDisabled;
    g.saveGState();
    g.setFillColor(Color::white());
    g.fillRect(r);
    g.setStrokeColor(color);
    g.setLineWidth(1.2);
    g.setLineDash(0, {});
    g.strokeRect(r.insetBy(1, 1));
    // Gives the extent of both strokes: the horizontal one alone makes a minus, and the vertical
    // one added below turns it into a plus.
    const Rect bar = r.insetBy(4.5, 4.5);
    Path sign;
    sign.moveTo({bar.minX(), r.midY()});
    sign.lineTo({bar.maxX(), r.midY()});
    if (increment) {
        sign.moveTo({r.midX(), bar.minY()});
        sign.lineTo({r.midX(), bar.maxY()});
    }
    strokeRound(g, sign, color, 1.4);
    g.restoreGState();
}

void drawRestartNumberingGlyph(platform::GraphicsContext& g, const Color& color, const Rect& rect,
                               double lineWidth) {
    const Rect G = rect.insetBy(2.5, 2.5);
    const double W = G.width(), H = G.height(), x0 = G.minX(), y1 = G.maxY();
    g.saveGState();
    Path arc;
    // The radius depends on the width alone, so the arc stays circular in any rectangle, while the
    // arrowhead below also scales with the height. The two keep their proportions only in a
    // square.
    arc.addArc({G.midX(), G.midY()}, 0.3125 * W, 48 * kPi / 180, 334 * kPi / 180, false);
    strokeRound(g, arc, color, lineWidth);
    g.setFillColor(color);
    // Vertical offsets are measured down from the top edge, y1, since y points up.
    g.fillPath(Path::polygon({{x0 + 0.5 * W, y1 - 0.279125 * H},
                              {x0 + 0.5 * W, y1 - 0.033375 * H},
                              {x0 + 0.673125 * W, y1 - 0.15625 * H},
                              {x0 + 0.525625 * W, y1 - 0.291125 * H}}));
    g.restoreGState();
}

// Sets the fill colour without saving the state, so the caller's fill colour is lost.
void drawChromeButtonBackground(platform::GraphicsContext& g, bool highlighted, const Rect& r) {
    g.setFillColor(Color::white().withAlpha(highlighted ? 0.34 : 0.06));
    g.fillPath(Path::roundedRect(r, 4, 4));
}

void drawCornerStyleGlyph(platform::GraphicsContext& g, bool rounded, const Rect& r) {
    Path p;
    if (rounded) {
        // Size of the rounded corner, taken from the shorter side so that it fits both ways. In a
        // 20 by 20 rectangle at the origin k is 6.8, and the curve runs from (2, 11.2) to (8.8,
        // 18).
        const double k = 0.34 * std::min(r.width(), r.height());
        p.moveTo({r.minX() + 2, r.minY() + 2});
        p.lineTo({r.minX() + 2, r.maxY() - 2 - k});
        // Both control points sit on the corner itself, which pulls the curve closer to it than a
        // circular arc would go.
        p.cubicTo({r.minX() + 2, r.maxY() - 2}, {r.minX() + 2, r.maxY() - 2},
                  {r.minX() + 2 + k, r.maxY() - 2});
        p.lineTo({r.maxX() - 2, r.maxY() - 2});
    } else {
        p.moveTo({r.minX() + 1, r.minY() + 1});
        p.lineTo({r.minX() + 1, r.maxY() - 1});
        p.lineTo({r.maxX() - 1, r.maxY() - 1});
    }
    g.saveGState();
    strokeRound(g, p, Color::white(), 1.8);
    g.restoreGState();
}

void drawAspectRatioGlyph(platform::GraphicsContext& g, bool active, const Rect& r) {
    g.saveGState();
    const Path frame = Path::roundedRect(r, 2, 2);
    // The tint goes under the outline, so it is filled before the frame is stroked.
    if (active) {
        g.setFillColor(Color::white().withAlpha(0.18));
        g.fillPath(frame);
    }
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.2);
    g.setLineDash(0, {});
    g.strokePath(frame);
    Path arrows;
    // Two open brackets, one in the top-left corner and one in the bottom-right, each the other
    // turned by 180 degrees.
    arrows.moveTo({r.minX() + 3, r.midY()});
    arrows.lineTo({r.minX() + 3, r.maxY() - 3});
    arrows.lineTo({r.midX(), r.maxY() - 3});
    arrows.moveTo({r.maxX() - 3, r.midY()});
    arrows.lineTo({r.maxX() - 3, r.minY() + 3});
    arrows.lineTo({r.midX(), r.minY() + 3});
    strokeRound(g, arrows, Color::white(), 1.6);
    g.restoreGState();
}

void drawRefreshGlyph(platform::GraphicsContext& g, const Rect& r) {
    const Point c(r.midX(), r.midY());
    const double radius = 0.34 * r.width();
    g.saveGState();
    Path arcs;
    // Two quarter arcs half a turn apart, with gaps of 90 degrees between them. The second ends at
    // 370 rather than 10 degrees to keep its end above its start.
    arcs.addArc(c, radius, 100 * kPi / 180, 190 * kPi / 180, false);
    Path second;
    second.addArc(c, radius, 280 * kPi / 180, 370 * kPi / 180, false);
    arcs.addPath(second);
    strokeRound(g, arcs, Color::white(), 1.6);
    Path heads;
    // The heads use fixed offsets of 3 and 7 points while the arcs scale with the width, so a much
    // larger or smaller rectangle would pull them apart.
    heads.moveTo({r.minX() + 3, r.midY() + 3});
    heads.lineTo({r.minX() + 3, r.midY() + 7});
    heads.lineTo({r.minX() + 7, r.midY() + 7});
    heads.moveTo({r.maxX() - 3, r.midY() - 3});
    heads.lineTo({r.maxX() - 3, r.midY() - 7});
    heads.lineTo({r.maxX() - 7, r.midY() - 7});
    strokeRound(g, heads, Color::white(), 1.6);
    g.restoreGState();
}

}  // namespace tarnix
