/*
 * Computes the outlines, samples and lengths that strokes and arrows are built from. A curved dart
 * starts as a quadratic curve sampled into frames with running arc length; outline points are then
 * found by looking up a frame at a distance and stepping sideways along its normal, which bends
 * the shape with the curve. Straight heads instead place a fixed unit shape at a tip and
 * direction, optionally after cutting it at a vertical line. Results that would be degenerate come
 * back as nullopt, so callers must test them.
 */
#include "annotation/capture_arrow_vector_geometry.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

using platform::Point;

namespace {

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double f) {
    return {a.x * f, a.y * f};
}
double length(Point a) {
    return std::hypot(a.x, a.y);
}
Point leftNormal(Point d) {
    return {-d.y, d.x};
}

// Notch heights above and below the centre, and barb offsets, of shape A.
constexpr double kNotchFromTip = 20 - 12.979733;
// Distance back from the tip, in unit lengths. It is about 8.03 against 7.02 for the notch, so the
// barbs sweep backwards past the notches.
constexpr double kBarbFromTip = 20 - 11.9712417;
constexpr double kUpperNotch = 1.967622;
constexpr double kLowerNotch = 2.0206864;
constexpr double kUpperBarb = 3.9689782;
constexpr double kLowerBarb = 4.03102181;
// Unit x where the hollow dart's tail piece ends. Shape A's tail lies at x = 4, so the piece is
// 1.2 units long.
constexpr double kTailCut = 5.2;

}  // namespace

namespace CaptureArrowVectorGeometry {

// The points run from upper notch and barb over the tip to the lower barb and notch, ending at the
// tail. The list is built once and shared by reference.
const std::vector<Point>& shapeA() {
    static const std::vector<Point> shape = {{12.979733, 14.0133576}, {11.9712417, 16.0147138},
                                             {20.0, 12.0457356},      {11.9712417, 8.01471379},
                                             {12.979733, 10.0250492}, {4.0, 12.0457356}};
    return shape;
}

// Symmetric about y = 12, not about kDartCentre. It includes a shaft 2 units high reaching back to
// x = 4, which a cut can shorten or remove.
const std::vector<Point>& shapeB() {
    static const std::vector<Point> shape = {{12.0, 8.0}, {20.0, 12.0}, {12.0, 16.0},   {13.4784, 13.0},
                                             {4.0, 13.0}, {4.0, 11.0},  {13.4784, 11.0}};
    return shape;
}

std::vector<CurveFrame> sampleCurve(Point p0, Point p1, Point p2) {
    const double chord = length(p2 - p0);
    const double legs = length(p1 - p0) + length(p2 - p1);
    // About one step per 3 units of the longer measure: legs totalling 300 give 100 steps and 101
    // frames.
    double wanted = std::ceil(std::max(chord, legs) / 3);
    // Converting NaN or infinity to int is undefined, so such input gets the minimum of 32 steps;
    // the upper clamp bounds the memory used.
    int n = std::isfinite(wanted) ? int(std::clamp(wanted, 32.0, 1.0e6)) : 32;
    std::vector<CurveFrame> frames;
    frames.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double t = double(i) / n, u = 1 - t;
        Point point = p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
        Point tangent = (p1 - p0) * (2 * u) + (p2 - p1) * (2 * t);
        double len = length(tangent);
        // The derivative vanishes where the control point coincides with an end, or where the
        // curve turns straight back. The chord then supplies the direction, and +x when the ends
        // coincide too, so the tangent keeps unit length for finite input.
        if (len > 0.0001)
            tangent = tangent * (1 / len);
        else if (chord > 0.0001)
            tangent = (p2 - p0) * (1 / chord);
        else
            tangent = {1, 0};
        double distance = frames.empty() ? 0 : frames.back().distance + length(point - frames.back().point);
        frames.push_back({point, tangent, distance});
    }
    return frames;
}

// Distances outside the curve clamp to its first or last frame. Frames must be in rising order of
// distance, as sampleCurve makes them.
CurveFrame frame(double s, const std::vector<CurveFrame>& frames) {
    if (frames.empty()) return {{0, 0}, {1, 0}, 0};
    if (s <= 0) return frames.front();
    if (s >= frames.back().distance || frames.size() == 1) return frames.back();
    size_t k = 1;
    while (k < frames.size() && frames[k].distance < s) ++k;
    if (k >= frames.size()) return frames.back();
    const CurveFrame& a = frames[k - 1];
    const CurveFrame& b = frames[k];
    // The floor prevents division by zero between coincident samples.
    double f = (s - a.distance) / std::max(b.distance - a.distance, 0.001);
    Point tangent = a.tangent + (b.tangent - a.tangent) * f;
    double len = length(tangent);
    // Blending two unit vectors shortens them, so the result is normalised again; opposite
    // tangents can cancel out, and then the later sample's direction is used.
    tangent = len > 0.0001 ? tangent * (1 / len) : b.tangent;
    return {a.point + (b.point - a.point) * f, tangent, s};
}

// Shape A is 16 units long, so L / 16 is the scale at which it just fits the curve, and w / 2 is
// the scale the stroke asks for. The smaller wins: with w = 6, L = 80 gives min(5, 3) = 3 and L =
// 32 gives 2.
double dartScale(double L, double w) {
    return std::min(std::max(L / 16, 0.2), std::max(w / 2, 0.8));
}

namespace {

// A positive amount goes left of the travel direction, a negative one right.
Point offsetAlongNormal(const CurveFrame& f, double amount) {
    return f.point + leftNormal(f.tangent) * amount;
}

}  // namespace

std::optional<platform::Path> solidArrowPath(Point start, Point control, Point end, double width) {
    auto frames = sampleCurve(start, control, end);
    if (frames.empty()) return std::nullopt;
    const double L = frames.back().distance;
    // Written as a negation so that a NaN length is rejected along with a zero one.
    if (!(L > 0.001) || !std::isfinite(L)) return std::nullopt;
    const double s = dartScale(L, width);
    // Arc length at which the taper meets the notches. With L = 100 and width 4, s is 2, m is
    // about 85.96 and k is 15. The floor at 0 covers curves shorter than the head.
    const double m = std::max(L - kNotchFromTip * s, 0.0);
    const int k = std::max(12, int(std::ceil(m / 6)));
    std::vector<Point> upper, lower;
    // The half width grows linearly with f, from nothing at the start to the full notch height at
    // m.
    for (int i = 0; i <= k; ++i) {
        double f = double(i) / k;
        CurveFrame fr = frame(f * m, frames);
        upper.push_back(offsetAlongNormal(fr, f * kUpperNotch * s));
        lower.push_back(offsetAlongNormal(fr, -f * kLowerNotch * s));
    }
    const double b = std::max(L - kBarbFromTip * s, 0.0);
    CurveFrame barb = frame(b, frames);
    platform::Path path;
    path.moveTo(upper.front());
    for (size_t i = 1; i < upper.size(); ++i) path.lineTo(upper[i]);
    // From the upper notch the outline goes back and out to the barb, forward to the curve's end
    // and back to the lower barb. This order keeps it a single loop with the lower edge below.
    path.lineTo(offsetAlongNormal(barb, kUpperBarb * s));
    path.lineTo(frame(L, frames).point);
    path.lineTo(offsetAlongNormal(barb, -kLowerBarb * s));
    // Both edges start at the same point; closing onto it (rather than adding it twice) keeps
    // a zero-length segment out of the outline, whose undefined direction would spike its stroke.
    auto lowerEnd = lower.front() == upper.front() ? std::prev(lower.rend()) : lower.rend();
    for (auto it = lower.rbegin(); it != lowerEnd; ++it) path.lineTo(*it);
    path.closeSubpath();
    return path;
}

std::optional<platform::Path> hollowArrowPath(Point start, Point control, Point end, double width) {
    auto frames = sampleCurve(start, control, end);
    if (frames.empty()) return std::nullopt;
    const double L = frames.back().distance;
    if (!(L > 0.001) || !std::isfinite(L)) return std::nullopt;
    auto solid = solidArrowPath(start, control, end, width);
    if (!solid) return std::nullopt;
    const double s = dartScale(L, width);
    // The stroke is centred on the solid outline and leaves the middle open. The miter limit is
    // high because the taper ends in a very narrow corner, which an ordinary limit would cut off
    // blunt.
    platform::Path result = solid->strokedOutline({.width = std::max(width / 2, 1.0),
                                                   .cap = platform::LineCap::butt,
                                                   .join = platform::LineJoin::miter,
                                                   .miterLimit = 24,
                                                   .dashes = {},
                                                   .dashPhase = 0});
    if (auto tail = cutPolygon(shapeA(), kTailCut, false)) {
        std::vector<Point> placed;
        for (Point u : *tail) {
            // The floor matters only below L = 3.2, where the minimum scale of 0.2 makes the shape
            // longer than the curve.
            CurveFrame fr = frame(std::max(L - (20 - u.x) * s, 0.0), frames);
            placed.push_back(offsetAlongNormal(fr, (u.y - kDartCentre) * s));
        }
        result.addPath(platform::Path::polygon(placed, true));
    }
    return result;
}

// Clips against the line x = c by walking the edges: kept points are copied, and a crossing is
// added wherever an edge changes side. Cutting shape A at 5.2 with keepGreater false leaves a
// triangle: the tail and crossings at y of about 12.31 and 11.78.
std::optional<std::vector<Point>> cutPolygon(const std::vector<Point>& polygon, double c, bool keepGreater) {
    if (polygon.empty()) return std::nullopt;
    auto inside = [&](Point p) { return keepGreater ? p.x >= c : p.x <= c; };
    auto crossing = [&](Point p, Point q) -> std::optional<Point> {
        // An almost vertical edge would divide by nearly zero, so the end point's height is used.
        if (std::fabs(q.x - p.x) <= 0.0001) return Point{c, q.y};
        double h = (c - p.x) / (q.x - p.x);
        if (h < 0 || h > 1) return std::nullopt;
        return Point{c, p.y + (q.y - p.y) * h};
    };
    std::vector<Point> out;
    // Starting from the last point makes the closing edge take part like the others.
    Point prev = polygon.back();
    for (Point q : polygon) {
        if (inside(q)) {
            if (!inside(prev))
                if (auto x = crossing(prev, q)) out.push_back(*x);
            // The crossing must precede this point to keep the outline's order.
            out.push_back(q);
        } else if (inside(prev)) {
            if (auto x = crossing(prev, q)) out.push_back(*x);
        }
        prev = q;
    }
    if (out.size() < 3) return std::nullopt;
    return out;
}

// Types without a unit shape give nothing. A hollow head gets the same outline as a solid one, so
// the difference must come from how it is drawn.
std::optional<HeadOutlines> headOutlines(CaptureArrowType type, double clipX, bool whole) {
    HeadOutlines result;
    const std::vector<Point>* shape = nullptr;
    switch (type) {
        case CaptureArrowType::none:
        case CaptureArrowType::bar:
        case CaptureArrowType::dot:
        case CaptureArrowType::diamond:
            return std::nullopt;
        case CaptureArrowType::normal:
            shape = &shapeB();
            result.evenOdd = true;
            break;
        case CaptureArrowType::solidArrow:
        case CaptureArrowType::hollowArrow:
            shape = &shapeA();
            break;
    }
    if (whole) {
        result.polygons.push_back(*shape);
        return result;
    }
    // Keeps the side towards the tip. A clipX at or beyond 20 leaves fewer than three points and
    // so returns nothing.
    auto cut = cutPolygon(*shape, clipX, true);
    if (!cut) return std::nullopt;
    result.polygons.push_back(std::move(*cut));
    return result;
}

// The direction must have unit length, or it would scale the shape too. With tip (100, 50),
// direction (1, 0), scale 2 and centre 12, the unit point (12, 16) lands at (84, 58).
Point placeUnitPoint(Point unit, Point tip, Point d, double scale, double centre) {
    return tip - d * ((20 - unit.x) * scale) + leftNormal(d) * ((unit.y - centre) * scale);
}

// The direction may have any length above 0.0001, since it is normalised here. The width serves
// directly as the unit scale, so a head is 16 widths long before any stroking.
std::optional<HeadPath> headBezierPath(CaptureArrowType type, Point from, Point v, double width) {
    const double len = length(v);
    if (type == CaptureArrowType::hollowArrow) {
        if (!(len > 0.0001)) return std::nullopt;
        Point d = v * (1 / len);
        std::vector<Point> placed;
        for (Point u : shapeA()) placed.push_back(placeUnitPoint(u, from, d, width, 12));
        // The hollow head is returned as the area of its stroke, so the caller fills it like the
        // others.
        platform::Path ring = platform::Path::polygon(placed, true)
                                  .strokedOutline({.width = std::max(width / 2, 0.5),
                                                   .cap = platform::LineCap::butt,
                                                   .join = platform::LineJoin::miter,
                                                   .miterLimit = 4,
                                                   .dashes = {},
                                                   .dashPhase = 0});
        return HeadPath{std::move(ring), platform::FillRule::nonZero};
    }
    auto outlines = headOutlines(type, 0, true);
    if (!outlines || !(len > 0.0001)) return std::nullopt;
    Point d = v * (1 / len);
    HeadPath result;
    for (const auto& polygon : outlines->polygons) {
        std::vector<Point> placed;
        for (Point u : polygon) placed.push_back(placeUnitPoint(u, from, d, width, 12));
        result.path.addPath(platform::Path::polygon(placed, true));
    }
    result.fillRule = outlines->evenOdd ? platform::FillRule::evenOdd : platform::FillRule::nonZero;
    return result;
}

std::vector<Point> curvePoints(Point a, Point c, Point b, double spacing) {
    // The two legs are at least as long as the curve, so this never underestimates its length.
    // Legs of 100 at spacing 8 give 13 segments and 14 points.
    double wanted = std::ceil((length(c - a) + length(b - c)) / spacing);
    int m = std::isfinite(wanted) ? int(std::min(wanted, 1.0e6)) : 2;
    // At least two segments, so even a tiny curve keeps a middle point.
    if (m < 3) m = 2;
    std::vector<Point> points;
    points.reserve(size_t(m) + 1);
    for (int j = 0; j <= m; ++j) {
        double t = double(j) / m, u = 1 - t;
        points.push_back(a * (u * u) + c * (2 * u * t) + b * (t * t));
    }
    return points;
}

}  // namespace CaptureArrowVectorGeometry

namespace CaptureAnnotationRenderer {

std::vector<double> dashPattern(CaptureStrokePattern pattern, double w) {
    double longDash = 8, shortDash = 4, gap = 5;
    // The minimums keep thin lines readable: width 2 still gives 8, 4 and 5, while width 5 gives
    // 15, 8 and 11.
    if (w > 1) {
        longDash = std::max(3 * w, 8.0);
        shortDash = std::max(1.6 * w, 4.0);
        gap = std::max(2.2 * w, 5.0);
    }
    switch (pattern) {
        case CaptureStrokePattern::solid:
        case CaptureStrokePattern::sketchSolid:
            return {};
        case CaptureStrokePattern::dashLong:
        case CaptureStrokePattern::sketchDashed:
            return {longDash, shortDash};
        case CaptureStrokePattern::dashNarrow:
            // A dash of 0.1 is almost a point, so its look depends on the line cap it is stroked
            // with.
            return {0.1, gap};
        case CaptureStrokePattern::dashLongShort:
            return {longDash, shortDash, 0.1, shortDash};
    }
    return {};
}

// Works from the line width alone, with minimums for thin lines. At width 4 the reach is 2 for
// none, 10.4 for a bar, 5.8 for a dot, about 16.5 for a diamond, 26 for a normal head and 56 for a
// dart.
double arrowHeadReach(CaptureArrowType type, double w) {
    const double h = std::max(w / 2, 0.75);
    // The same width limit as in dartScale, so a dart's reach follows the largest scale it can be
    // drawn at.
    const double q = std::max(w / 2, 0.8);
    switch (type) {
        case CaptureArrowType::none:
            return h;
        case CaptureArrowType::bar:
            return h + std::max(2.1 * w, 5.0);
        case CaptureArrowType::dot:
            return std::max(1.45 * w, 3.5);
        case CaptureArrowType::diamond:
            return h + std::hypot(std::max(3.3 * w, 10.0), std::max(1.5 * w, 4.0));
        case CaptureArrowType::normal:
            return h + 12 * q;
        case CaptureArrowType::solidArrow:
        case CaptureArrowType::hollowArrow:
            // Larger than the 16 * q the dart itself spans, which leaves room for the stroke
            // around a hollow one.
            return 2 * w + 24 * q;
    }
    return h;
}

}  // namespace CaptureAnnotationRenderer

}  // namespace tarnix
