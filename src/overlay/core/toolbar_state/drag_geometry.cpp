/*
 * Turns a pointer position into geometry for two kinds of editing drag. Both functions measure
 * from a point that stays put, the anchor or the stroke's far end, and add the result back to it.
 * Where no direction or scale can be worked out, they return their input unchanged.
 */
#include "overlay/core/toolbar_state/drag_geometry.h"

#include <cmath>

namespace tarnix::SelectionToolbarGeometry {

using platform::Point;

Point angleSnappedPoint(Point point, Point anchor, bool isEnabled) {
    const double dx = point.x - anchor.x, dy = point.y - anchor.y;
    if (!isEnabled || std::hypot(dx, dy) < 0.001) return point;
    // Cosine of 45 degrees. It gives the diagonals unit length, so a dot product is directly the
    // length of the projection.
    constexpr double c = 0.7071067811865476;
    constexpr Point directions[] = {{1, 0}, {c, c}, {0, 1}, {-c, c}, {-1, 0}, {-c, -c}, {0, -1}, {c, -c}};
    Point best = directions[0];
    double bestProjection = dx * best.x + dy * best.y;
    for (const Point& u : directions) {
        const double projection = dx * u.x + dy * u.y;
        // For a drag of (10, 4) the projections are 10 on 0 degrees and about 9.9 on 45, so the
        // result is anchor + (10, 0).
        if (projection > bestProjection) {
            best = u;
            bestProjection = projection;
        }
    }
    return {anchor.x + best.x * bestProjection, anchor.y + best.y * bestProjection};
}

std::vector<Point> pathByMovingEndpoint(const std::vector<Point>& points, BrushRotationHitTarget end,
                                        Point target) {
    if (points.size() < 2 || end == BrushRotationHitTarget::none) return points;
    const bool grabsStart = end == BrushRotationHitTarget::start;
    const Point pivot = grabsStart ? points.back() : points.front();
    const Point moving = grabsStart ? points.front() : points.back();
    const double vx = moving.x - pivot.x, vy = moving.y - pivot.y;
    const double length = vx * vx + vy * vy;
    // The length is squared, so this rejects ends closer than about 0.03 pt, including closed
    // strokes, before the division below.
    if (length < 0.001) return points;
    const double tx = target.x - pivot.x, ty = target.y - pivot.y;
    // a and b are the cosine and sine of the turn, each times the scale. With v = (10, 0) and t =
    // (0, 20), a = 0 and b = 2, so a midpoint at (5, 0) from the pivot moves to (0, 10).
    const double a = (vx * tx + vy * ty) / length, b = (vx * ty - vy * tx) / length;
    std::vector<Point> result;
    result.reserve(points.size());
    for (const Point& p : points) {
        const double x = p.x - pivot.x, y = p.y - pivot.y;
        result.emplace_back(pivot.x + a * x - b * y, pivot.y + b * x + a * y);
    }
    return result;
}

}  // namespace tarnix::SelectionToolbarGeometry
