/*
 * Works out which part of a line, rectangle or stroke lies under a point. The segment distance is
 * the base: curves are measured as a chain of segments and polylines edge by edge. Where grips
 * overlap, the order of the tests decides the winner, so reordering them changes what the user
 * grabs. The functions keep no state and leave their inputs untouched.
 */
#include "overlay/core/toolbar_state/hit_target_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnix::SelectionToolbarGeometry {

using platform::Point;
using platform::Rect;

double distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    Point nearest = a;
    // A segment of zero length keeps `a` as its nearest point, which avoids dividing by zero.
    if (length > 0) {
        // Clamping keeps the nearest point on the segment instead of its endless line. For a = (0,
        // 0), b = (10, 0) and p = (13, 4), t falls from 1.3 to 1 and the distance is 5.
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
        nearest = Point(a.x + t * dx, a.y + t * dy);
    }
    return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

namespace {

// The weights add up to 1, and the curve is only pulled towards the control point. With start (0,
// 0), control (10, 20) and end (20, 0), t = 0.5 gives (10, 10).
Point curvePoint(const CaptureArrowLine& line, double t) {
    const double u = 1 - t;
    return {u * u * line.start.x + 2 * u * t * line.control.x + t * t * line.end.x,
            u * u * line.start.y + 2 * u * t * line.control.y + t * t * line.end.y};
}

double pointDistance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

double distanceToCurve(Point p, const CaptureArrowLine& line, int segments) {
    if (segments < 2) return distance(p, line.start, line.end);
    double best = std::numeric_limits<double>::max();
    Point previous = line.start;
    // Counting starts at 1 because `previous` already holds the start; the last step has t = 1 and
    // so closes the chain at the end point.
    for (int i = 1; i <= segments; ++i) {
        const Point next = curvePoint(line, double(i) / segments);
        best = std::min(best, distance(p, previous, next));
        previous = next;
    }
    return best;
}

ArrowLineHitTarget arrowLineHitTarget(const CaptureArrowLine& line, Point p, double tolerance) {
    // The grips come before the body because the ends also lie on the curve and would otherwise be
    // reported as body. On a very short line, the start wins over the end.
    if (pointDistance(p, line.start) <= tolerance) return ArrowLineHitTarget::start;
    if (pointDistance(p, line.end) <= tolerance) return ArrowLineHitTarget::end;
    // The control point usually lies off the curve, so the body test would not find it.
    if (pointDistance(p, line.control) <= tolerance) return ArrowLineHitTarget::control;
    if (distanceToCurve(p, line, 32) <= tolerance) return ArrowLineHitTarget::body;
    return ArrowLineHitTarget::none;
}

std::optional<OverlayResizeHandle> shapeResizeHandle(Point p, const Rect& rect, double tolerance) {
    const Rect r = rect.standardized();
    if (r.isNull() || r.width() < 8 || r.height() < 8) return std::nullopt;
    // The edge tests below measure the distance to endless lines. Without this check, a point far
    // above the rectangle but level with its left side would count as a left hit.
    if (p.x < r.minX() - tolerance || p.x > r.maxX() + tolerance || p.y < r.minY() - tolerance ||
        p.y > r.maxY() + tolerance) {
        return std::nullopt;
    }
    const bool left = std::fabs(p.x - r.minX()) <= tolerance;
    const bool right = std::fabs(p.x - r.maxX()) <= tolerance;
    const bool top = std::fabs(p.y - r.maxY()) <= tolerance;
    const bool bottom = std::fabs(p.y - r.minY()) <= tolerance;
    using H = OverlayResizeHandle;
    if (top && (left || right)) return left ? H::topLeft : H::topRight;
    // `top` can be true here only when neither side is in reach, since the line above took the top
    // corners. On a wide rectangle 8 pt high with tolerance 5, a point at mid-height reaches both
    // edges and gets the top.
    if (bottom && (left || right || top)) return left ? H::bottomLeft : right ? H::bottomRight : H::top;
    if (bottom) return H::bottom;
    if (left) return H::left;
    if (right) return H::right;
    if (top) return H::top;
    return std::nullopt;
}

std::optional<Point> brushRotationHandlePoint(const std::vector<Point>& points, BrushRotationHitTarget end,
                                              double inset) {
    if (points.size() < 2 || end == BrushRotationHitTarget::none) return std::nullopt;
    const bool atStart = end == BrushRotationHitTarget::start;
    const Point tip = atStart ? points.front() : points.back();
    const Point neighbour = atStart ? points[1] : points[points.size() - 2];
    const double s = pointDistance(tip, neighbour);
    if (s < 0.001) return tip;
    // The cap at half the segment keeps the handle from passing the midpoint. With an inset of 14,
    // a 40 pt segment puts it 14 pt from the tip and a 20 pt segment 10 pt.
    const double d = std::min(inset, s / 2);
    return Point(tip.x + (neighbour.x - tip.x) * d / s, tip.y + (neighbour.y - tip.y) * d / s);
}

BrushRotationHitTarget brushRotationHitTarget(const std::vector<Point>& points, Point p, double tolerance) {
    if (points.size() < 2) return BrushRotationHitTarget::none;
    // On a two-point stroke of 28 pt or less both handles meet at the midpoint, and the start is
    // then chosen.
    for (auto end : {BrushRotationHitTarget::start, BrushRotationHitTarget::end}) {
        const auto handle = brushRotationHandlePoint(points, end, 14);
        if (handle && pointDistance(*handle, p) <= tolerance) return end;
    }
    return BrushRotationHitTarget::none;
}

bool isPointNearPolyline(Point p, const std::vector<Point>& points, double tolerance) {
    if (points.empty()) return false;
    // A single point has no segment for the loop to test, so it is measured as a dot.
    if (points.size() == 1) return pointDistance(p, points.front()) <= tolerance;
    for (size_t i = 1; i < points.size(); ++i) {
        if (distance(p, points[i - 1], points[i]) <= tolerance) return true;
    }
    return false;
}

std::vector<std::pair<Point, Point>> lineSegments(const std::vector<Point>& points) {
    std::vector<std::pair<Point, Point>> segments;
    if (points.size() < 2) return segments;
    segments.reserve(points.size());
    for (size_t i = 0; i + 1 < points.size(); ++i) segments.emplace_back(points[i], points[i + 1]);
    // The closing edge makes the count equal to the number of points. Two points therefore yield
    // the same edge twice, once in each direction.
    segments.emplace_back(points.back(), points.front());
    return segments;
}

std::vector<Point> offsetPoints(const std::vector<Point>& points, double dx, double dy) {
    std::vector<Point> moved;
    moved.reserve(points.size());
    for (const Point& p : points) moved.emplace_back(p.x + dx, p.y + dy);
    return moved;
}

}  // namespace tarnix::SelectionToolbarGeometry
