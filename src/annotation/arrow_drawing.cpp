/*
 * Draws an arrow annotation: a line or curve with a head at each end, or a filled dart that
 * replaces the line. drawArrowLine scales the stored points, finds the outward direction at both
 * ends and then takes one of two paths. If either end is a dart, the dart's body spans the whole
 * curve and no line is stroked; otherwise the curve is shortened under normal heads, stroked, and
 * the heads are added by drawArrowHead. The dash pattern is cleared before any head is drawn.
 */
#include "annotation/arrow_drawing.h"

#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/capture_arrow_vector_geometry.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Point;
namespace geo = CaptureArrowVectorGeometry;

namespace {

constexpr double kHeadClipX = 11.45;

Point sub(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
double len(Point a) {
    return std::hypot(a.x, a.y);
}

// Unit direction pointing outward at an end: away from the control point, else away from the
// other end, else +x.
Point outward(Point end, Point control, Point other) {
    // The control point can coincide with the end, and both ends can coincide; the 0.001 threshold
    // keeps the divisions away from a zero length.
    Point v = sub(end, control);
    if (len(v) > 0.001) return {v.x / len(v), v.y / len(v)};
    v = sub(end, other);
    if (len(v) > 0.001) return {v.x / len(v), v.y / len(v)};
    return {1, 0};
}

bool isDart(CaptureArrowType t) {
    return t == CaptureArrowType::solidArrow || t == CaptureArrowType::hollowArrow;
}

// Fills the dart with its tip at tip, bent through control, from tail.
void fillDart(CaptureArrowType type, Point tail, Point control, Point tip, double lw,
              platform::GraphicsContext& ctx) {
    // The dart is built with its tail at the origin, so control and tip are made relative here and
    // the finished path is moved back to the tail.
    Point c = sub(control, tail), e = sub(tip, tail);
    auto path = type == CaptureArrowType::solidArrow ? geo::solidArrowPath({0, 0}, c, e, lw)
                                                     : geo::hollowArrowPath({0, 0}, c, e, lw);
    if (!path) return;
    ctx.fillPath(path->transformed(platform::AffineTransform::translation(tail.x, tail.y)),
                 platform::FillRule::nonZero);
}

// The point a normal head shortens the line to, walking from the far end towards this end.
Point shortenedEnd(Point from, Point control, Point to, double h) {
    // With a sampled length of 100 and a head of 11.16, the line stops 88.84 along the curve. When
    // the head is longer than the line, the distance is held at 0 and the line shrinks to its far
    // end.
    auto frames = geo::sampleCurve(from, control, to);
    double L = frames.empty() ? 0 : frames.back().distance;
    return geo::frame(std::max(L - h, 0.0), frames).point;
}

}  // namespace

// The first term is the smaller one for thin lines, the second for thick ones: a width of 1 gives
// 6.84 against 11.16, so 6.84; a width of 10 gives 42.75 against 28.52, so 28.52.
double normalHeadLength(double lw) {
    return std::min(8.55 * std::max(lw / 2, 0.8), 0.62 * std::max(4.6 * lw, 18.0));
}

void drawArrowLine(const CaptureAnnotation& a, platform::GraphicsContext& ctx, double sx, double sy,
                   double avg) {
    if (!a.arrowLine) return;
    const auto& line = *a.arrowLine;
    const Point S{line.start.x * sx, line.start.y * sy}, E{line.end.x * sx, line.end.y * sy},
        C{line.control.x * sx, line.control.y * sy};
    // Taken from the full, unshortened ends, because the heads are placed there.
    const Point d0 = outward(S, C, E), d1 = outward(E, C, S);
    const double lw = avg * a.style.strokeWidth;
    const CaptureArrowType startType = line.startArrowType, endType = line.endArrowType;

    ctx.saveGState();
    // Darts and most heads are filled shapes, so the fill takes the stroke colour.
    ctx.setFillColor(sRGBCGColor(a.style.strokeColor));
    applyStrokeStyle(ctx, a.style, avg);
    if (isDart(startType) || isDart(endType)) {
        // With darts at both ends, two are filled over the same curve in opposite directions.
        if (isDart(endType)) {
            fillDart(endType, S, C, E, lw, ctx);
            ctx.setLineDash(0, {});
        }
        if (isDart(startType)) {
            ctx.setLineDash(0, {});
            fillDart(startType, E, C, S, lw, ctx);
        }
        if (!isDart(startType)) drawArrowHead(startType, S, d0, lw, ctx);
        if (!isDart(endType)) drawArrowHead(endType, E, d1, lw, ctx);
    } else {
        Point p0 = S, p1 = E;
        const double h = normalHeadLength(lw);
        // Walked from the opposite end, since shortenedEnd cuts at the point it walks towards.
        if (startType == CaptureArrowType::normal) p0 = shortenedEnd(E, C, S, h);
        if (endType == CaptureArrowType::normal) p1 = shortenedEnd(S, C, E, h);
        platform::Path path;
        if (a.style.strokePattern == CaptureStrokePattern::sketchSolid ||
            a.style.strokePattern == CaptureStrokePattern::sketchDashed) {
            // The sketch patterns need points to displace, so the curve is sampled into an open
            // polyline first.
            path = platform::Path::polygon(sketchJitter(geo::curvePoints(p0, C, p1, 7), lw), false);
        } else {
            path.moveTo(p0);
            path.quadTo(C, p1);
        }
        ctx.strokePath(path);
        // The bar head is stroked, so a dash left over from the line would break it up.
        ctx.setLineDash(0, {});
        drawArrowHead(startType, S, d0, lw, ctx);
        drawArrowHead(endType, E, d1, lw, ctx);
    }
    ctx.restoreGState();
}

void drawArrowHead(CaptureArrowType type, Point p, Point u, double lw, platform::GraphicsContext& ctx) {
    // The normal to u. The bar and diamond use both vectors as given, so u should have unit
    // length.
    const Point n{-u.y, u.x};
    switch (type) {
        case CaptureArrowType::none:
            return;
        case CaptureArrowType::bar: {
            // Half the bar's length: a width of 2 gives 4.2, raised to 5, so the bar is 10 long.
            // The butt cap adds nothing to that.
            const double b = std::max(2.1 * lw, 5.0);
            ctx.saveGState();
            ctx.setLineWidth(std::max(lw, 1.5));
            ctx.setLineCap(platform::LineCap::butt);
            platform::Path bar;
            bar.moveTo({p.x + b * n.x, p.y + b * n.y});
            bar.lineTo({p.x - b * n.x, p.y - b * n.y});
            ctx.strokePath(bar);
            ctx.restoreGState();
            return;
        }
        case CaptureArrowType::dot: {
            const double r = std::max(1.45 * lw, 3.5);
            ctx.fillEllipse(platform::Rect(p.x - r, p.y - r, 2 * r, 2 * r));
            return;
        }
        case CaptureArrowType::diamond: {
            // At a width of 2 both minimums apply: half-width 4 and length 10, reaching back from
            // the tip at p.
            const double hw = std::max(1.5 * lw, 4.0), g = std::max(3.3 * lw, 10.0);
            const Point mid{p.x - (g / 2) * u.x, p.y - (g / 2) * u.y};
            ctx.fillPath(platform::Path::polygon({p,
                                                  {mid.x + hw * n.x, mid.y + hw * n.y},
                                                  {p.x - g * u.x, p.y - g * u.y},
                                                  {mid.x - hw * n.x, mid.y - hw * n.y}},
                                                 true),
                         platform::FillRule::nonZero);
            return;
        }
        case CaptureArrowType::normal:
        case CaptureArrowType::solidArrow:
        case CaptureArrowType::hollowArrow:
            break;
    }
    auto outlines = geo::headOutlines(type, kHeadClipX, false);
    const double ulen = len(u);
    // Written as a negated comparison so that a NaN length also returns.
    if (!outlines || !(ulen > 0.0001)) return;
    const double k = std::max(lw / 2, 0.8);
    const Point d{u.x / ulen, u.y / ulen};
    platform::Path path;
    for (const auto& polygon : outlines->polygons) {
        std::vector<Point> placed;
        for (Point q : polygon) placed.push_back(geo::placeUnitPoint(q, p, d, k, 12));
        // The polygons go into one path because the even-odd rule can cut holes only between
        // outlines filled together.
        path.addPath(platform::Path::polygon(placed, true));
    }
    ctx.fillPath(path, outlines->evenOdd ? platform::FillRule::evenOdd : platform::FillRule::nonZero);
}

}  // namespace tarnix::CaptureAnnotationRenderer
