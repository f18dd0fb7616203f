/*
 * Answers geometric questions about capture annotations: where their knobs and badges sit, what a
 * point or eraser hits, and what box, line or text size a drag produces. The functions keep no
 * state; they take values and return new ones, so the annotation and the point passed in must be
 * in the same space, with toViewSpace() and toSelectionSpace() converting between the two. The y
 * axis points up, so top handles use maxY. For turned boxes the pointer is usually turned back
 * instead, and then tested against the upright box.
 */
#include "overlay/core/annotation_geometry.h"

#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "annotation/watermark_renderer.h"
#include "overlay/core/overlay_layer_geometry.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using SelectionToolbarGeometry::ArrowLineHitTarget;
using SelectionToolbarGeometry::BrushRotationHitTarget;

// The enum value is the index, so the names must stay in the enum's order and a new kind needs its
// entry here.
const char* annotationKindName(CaptureAnnotationKind kind) {
    static constexpr const char* names[] = {"watermark", "rectangle",    "ellipse",        "arrowLine",
                                            "brush",     "marker",       "text",           "numberSequence",
                                            "magnifier", "mosaicStroke", "mosaicRectangle"};
    return names[static_cast<int>(kind)];
}

// With the selection's lower left corner at (100, 50), the stored point (10, 5) becomes (110, 55);
// the next function takes the same offset away again.
std::vector<Point> pointsInViewSpace(const std::vector<Point>& points, const Rect& selectionRect) {
    return SelectionToolbarGeometry::offsetPoints(points, selectionRect.minX(), selectionRect.minY());
}

std::vector<Point> pointsInSelectionSpace(const std::vector<Point>& points, const Rect& selectionRect) {
    return SelectionToolbarGeometry::offsetPoints(points, -selectionRect.minX(), -selectionRect.minY());
}

namespace AnnotationGeometry {

namespace {

double length(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A positive angle turns counter-clockwise with y pointing up: (1, 0) about the origin by 90
// degrees becomes (0, 1).
Point turned(Point p, Point centre, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

Rect square(Point centre, double side) {
    return Rect(centre.x - side / 2, centre.y - side / 2, side, side);
}

// These kinds are drawn along points, so erasableBounds() measures their points before it falls
// back on the rectangle.
bool isLineKind(CaptureAnnotationKind kind) {
    using AK = CaptureAnnotationKind;
    return kind == AK::arrowLine || kind == AK::brush || kind == AK::marker || kind == AK::mosaicStroke;
}

bool isTurnable(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::text || kind == CaptureAnnotationKind::mosaicRectangle;
}

// Inside a rectangle with rounded corners (radius limited to half the sides), edges included.
bool insideRoundedRect(const Rect& r, double radius, Point p) {
    if (p.x < r.minX() || p.x > r.maxX() || p.y < r.minY() || p.y > r.maxY()) return false;
    const double k = std::min({std::max(radius, 0.0), r.width() / 2, r.height() / 2});
    if (k <= 0) return true;
    // Clamping finds the nearest point of the box shrunk by the radius. In a 10 by 10 box with
    // radius 4, the corner (0, 0) goes to (4, 4), 5.66 away, and is outside; (0, 5) goes to (4,
    // 5), exactly 4 away, and is inside.
    const double cx = std::clamp(p.x, r.minX() + k, r.maxX() - k);
    const double cy = std::clamp(p.y, r.minY() + k, r.maxY() - k);
    return length(p, {cx, cy}) <= k;
}

bool insideEllipse(const Rect& r, Point p) {
    const double a = r.width() / 2, b = r.height() / 2;
    // Rejects a flat ellipse before the divisions below.
    if (a <= 0 || b <= 0) return false;
    const double x = (p.x - r.midX()) / a, y = (p.y - r.midY()) / b;
    return x * x + y * y <= 1;
}

// Accepts a band reaching 6 to either side of the outline, so the middle of a large shape lets the
// click through. When the inner shape has no area, the whole outer shape counts and a small one
// can be grabbed anywhere. The corner radius grows and shrinks by the same 6, which keeps the band
// even around the corners.
bool outlineBandContains(const CaptureAnnotation& a, Point p) {
    const Rect r = a.rect.standardized();
    const Rect outer = r.insetBy(-6, -6);
    const Rect inner = r.insetBy(6, 6);
    if (a.kind == CaptureAnnotationKind::ellipse) {
        if (!insideEllipse(outer, p)) return false;
        return !hasArea(inner) || !insideEllipse(inner, p);
    }
    const double radius = a.style.cornerRadius;
    if (!insideRoundedRect(outer, radius + 6, p)) return false;
    return !hasArea(inner) || !insideRoundedRect(inner, std::max(radius - 6, 0.0), p);
}

// Half the stroke plus 4, but at least 8 so that thin lines can be hit: width 4 gives 8, width 20
// gives 14.
double strokeTolerance(const CaptureAnnotation& a) {
    return std::max(a.style.strokeWidth / 2 + 4, 8.0);
}

// Positive when b lies to the left of the line from o to a, negative to the right, and near zero
// when the three points are in line.
double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The point is inside if it lies on the same side of each edge, so the corners may run in either
// direction but must be in order. Results near zero are skipped, which counts points on an edge as
// inside. A polygon without area would let points through, so rotatedBodyIntersects() rejects such
// boxes first.
bool insideConvex(const std::array<Point, 4>& polygon, Point p) {
    int sign = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const double c = cross(polygon[i], polygon[(i + 1) % polygon.size()], p);
        if (std::fabs(c) <= 0.0001) continue;
        const int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// A near-zero cross product only shows that p is on the endless line through a and b; this limits
// it to the stretch between them.
bool inWidenedBox(Point a, Point b, Point p) {
    constexpr double e = 0.0001;
    return p.x >= std::min(a.x, b.x) - e && p.x <= std::max(a.x, b.x) + e && p.y >= std::min(a.y, b.y) - e &&
           p.y <= std::max(a.y, b.y) + e;
}

// The first four tests catch an end of one segment touching the other, including segments in line.
// The last one catches a true crossing, where each segment has its ends on opposite sides of the
// other.
bool segmentsMeet(Point a1, Point a2, Point b1, Point b2) {
    constexpr double e = 0.0001;
    const double o1 = cross(a1, a2, b1), o2 = cross(a1, a2, b2);
    const double o3 = cross(b1, b2, a1), o4 = cross(b1, b2, a2);
    if (std::fabs(o1) <= e && inWidenedBox(a1, a2, b1)) return true;
    if (std::fabs(o2) <= e && inWidenedBox(a1, a2, b2)) return true;
    if (std::fabs(o3) <= e && inWidenedBox(b1, b2, a1)) return true;
    if (std::fabs(o4) <= e && inWidenedBox(b1, b2, a2)) return true;
    return (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
}

}  // namespace

// Moves a copy by the selection's lower left corner. Whatever line or path the annotation carries
// has to move with the rectangle, or the two would drift apart. Without a selection the annotation
// comes back unchanged.
CaptureAnnotation toViewSpace(const CaptureAnnotation& annotation, const std::optional<Rect>& selection) {
    if (!selection) return annotation;
    const double dx = selection->minX(), dy = selection->minY();
    CaptureAnnotation a = annotation;
    a.rect = annotation.rect.standardized().offsetBy(dx, dy);
    auto move = [dx, dy](Point& p) { p = Point(p.x + dx, p.y + dy); };
    if (a.arrowLine) {
        move(a.arrowLine->start);
        move(a.arrowLine->end);
        move(a.arrowLine->control);
    }
    if (a.markerLine) {
        move(a.markerLine->start);
        move(a.markerLine->end);
    }
    if (a.brushPath)
        for (Point& p : a.brushPath->points) move(p);
    if (a.mosaicStroke)
        for (Point& p : a.mosaicStroke->points) move(p);
    return a;
}

CaptureAnnotation toSelectionSpace(const CaptureAnnotation& annotation,
                                   const std::optional<Rect>& selection) {
    if (!selection) return annotation;
    // Reuses the same move with a negated origin: a selection at (100, 50) shifts by (-100, -50).
    // The size can be zero because only the origin is read.
    return toViewSpace(annotation, Rect(-selection->minX(), -selection->minY(), 0, 0));
}

// A line's box is taken from its points and grown by half the stroke: points spanning 0 to 100 by
// 0 to 40 with width 6 give -3 to 103 by -3 to 43. If the points are missing or their box has no
// area, the annotation's own rectangle, grown the same way, is used.
Rect erasableBounds(const CaptureAnnotation& a) {
    const Rect r = a.rect.standardized();
    if (!isLineKind(a.kind)) return r;
    const double g = std::max(a.style.strokeWidth / 2, 0.0);
    const Rect grown = r.insetBy(-g, -g);
    std::optional<Rect> geometry;
    if (a.kind == CaptureAnnotationKind::arrowLine && a.arrowLine) {
        geometry = boundingRect({a.arrowLine->start, a.arrowLine->end, a.arrowLine->control});
    } else if (a.kind == CaptureAnnotationKind::brush && a.brushPath) {
        geometry = boundingRect(a.brushPath->points);
    } else if (a.kind == CaptureAnnotationKind::marker && a.markerLine) {
        geometry = boundingRect({a.markerLine->start, a.markerLine->end});
    } else if (a.kind == CaptureAnnotationKind::mosaicStroke && a.mosaicStroke) {
        geometry = boundingRect(a.mosaicStroke->points);
    }
    if (!geometry || !hasArea(*geometry)) return grown;
    return geometry->standardized().insetBy(-g, -g);
}

// Finds the middle of the turned top edge and goes 20 further from the centre. A box 40 high
// centred on the origin has its knob at (0, 40), and at (-40, 0) when turned by 90 degrees. Kinds
// that cannot turn, and boxes under 1 in either dimension, have no knob.
std::optional<Point> rotationKnobPosition(const CaptureAnnotation& a) {
    if (!isTurnable(a.kind)) return std::nullopt;
    const Rect r = a.rect.standardized();
    if (r.width() < 1 || r.height() < 1) return std::nullopt;
    const Point c = r.center();
    const double h = r.height(), t = a.rotationAngle;
    const Point top(c.x - h / 2 * std::sin(t), c.y + h / 2 * std::cos(t));
    const double dx = top.x - c.x, dy = top.y - c.y;
    // The lower limit of 1 on the divisor avoids blowing up the step for very low boxes; under a
    // height of 2 the knob therefore sits less than 20 from the edge.
    const double k = 20 / std::max(std::hypot(dx, dy), 1.0);
    return Point(top.x + dx * k, top.y + dy * k);
}

// The order is a contract: knobAt() uses the index to look up the handle in
// allOverlayResizeHandles, and textDeleteBadgeRect() takes index 2 as the top right. One is taken
// off each side, so a box from 0 to 100 has knobs at 0, 49.5 and 99.
std::array<Point, 8> resizeKnobPoints(const Rect& rect, double rotation) {
    const Rect s = rect.standardized();
    const Rect r(s.minX(), s.minY(), std::max(s.width() - 1, 0.0), std::max(s.height() - 1, 0.0));
    std::array<Point, 8> points = {Point(r.minX(), r.maxY()), Point(r.midX(), r.maxY()),
                                   Point(r.maxX(), r.maxY()), Point(r.minX(), r.midY()),
                                   Point(r.maxX(), r.midY()), Point(r.minX(), r.minY()),
                                   Point(r.midX(), r.minY()), Point(r.maxX(), r.minY())};
    if (std::fabs(rotation) >= 0.001)
        for (Point& p : points) p = turned(p, r.center(), rotation);
    return points;
}

// The corners run around the box, so neighbours in the array form its edges; insideConvex() and
// the edge loop in rotatedBodyIntersects() depend on that.
std::array<Point, 4> turnedCorners(const Rect& rect, double angle) {
    const Rect r = rect.standardized();
    std::array<Point, 4> corners = {Point(r.minX(), r.minY()), Point(r.maxX(), r.minY()),
                                    Point(r.maxX(), r.maxY()), Point(r.minX(), r.maxY())};
    for (Point& p : corners) p = turned(p, r.center(), angle);
    return corners;
}

std::optional<Rect> textDeleteBadgeRect(const CaptureAnnotation& a) {
    if (a.kind != CaptureAnnotationKind::text) return std::nullopt;
    // This has the same centre and size as the top right knob in knobAt(), so whichever the caller
    // tests first wins there.
    return square(resizeKnobPoints(a.rect, a.rotationAngle)[2], 14);
}

// Places the controls around the mark's box grown by 4. For a mark from 0 to 30, remove is centred
// on (34, 34), resize on (34, -4), increment on (-12, 34) and decrement on (-12, 22), directly
// below it. The last three controls exist just for numbers, and restarting needs an index of at
// least 2.
std::optional<Rect> numberMarkControlRect(const CaptureAnnotation& a, NumberMarkControl control) {
    if (a.kind != CaptureAnnotationKind::numberSequence) return std::nullopt;
    const Rect m = a.rect.standardized().insetBy(-4, -4);
    // A mark without a type counts as a number.
    const bool numbered = !a.numberMarkType || *a.numberMarkType == CaptureNumberMarkType::number;
    switch (control) {
        case NumberMarkControl::remove:
            return square({m.maxX(), m.maxY()}, 15);
        case NumberMarkControl::resize:
            return square({m.maxX(), m.minY()}, 7.5);
        case NumberMarkControl::increment:
            if (!numbered) return std::nullopt;
            return square({m.minX() - 8, m.maxY()}, 12);
        case NumberMarkControl::decrement:
            if (!numbered) return std::nullopt;
            return square({m.minX() - 8, m.maxY() - 12}, 12);
        case NumberMarkControl::restartNumbering:
            if (!numbered || !a.numberSequenceIndex || *a.numberSequenceIndex < 2) return std::nullopt;
            return square({m.minX() - 8, m.minY()}, 12);
    }
    return std::nullopt;
}

// Turning the pointer back by the angle lets the callers compare it with an upright box.
Point unrotatedPoint(const CaptureAnnotation& a, Point p) {
    return turned(p, a.rect.standardized().center(), -a.rotationAngle);
}

// A positive inset grows the box, so the hit area reaches that far beyond its edges.
bool rotatedBodyContains(const CaptureAnnotation& a, Point p, double inset) {
    const Rect r = a.rect.standardized().insetBy(-inset, -inset);
    return r.contains(unrotatedPoint(a, p));
}

// Accepts a frame reaching the tolerance to either side of the edge: with 6, a box of 100 by 50
// leaves out an inner 88 by 38. A box too small to have an inner part counts as a whole.
bool rotatedBorderContains(const CaptureAnnotation& a, Point p, double tolerance) {
    const Rect r = a.rect.standardized();
    const Point q = unrotatedPoint(a, p);
    if (!r.insetBy(-tolerance, -tolerance).contains(q)) return false;
    const Rect inner = r.insetBy(tolerance, tolerance);
    return !hasArea(inner) || !inner.contains(q);
}

// Looks for a corner of one box inside the other, then for crossing edges. The edge test is needed
// for shapes that cross like a plus sign: a 100 by 10 bar and a 10 by 100 eraser with the same
// centre overlap, though neither has a corner in the other.
bool rotatedBodyIntersects(const CaptureAnnotation& a, const Rect& rect) {
    const Rect box = a.rect.standardized(), e = rect.standardized();
    if (!hasArea(box) || !hasArea(e)) return false;
    const std::array<Point, 4> q = turnedCorners(box, a.rotationAngle);
    const std::array<Point, 4> eraser = {Point(e.minX(), e.minY()), Point(e.maxX(), e.minY()),
                                         Point(e.maxX(), e.maxY()), Point(e.minX(), e.maxY())};
    for (const Point& p : q)
        if (e.contains(p)) return true;
    for (const Point& p : eraser)
        if (insideConvex(q, p)) return true;
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            if (segmentsMeet(q[i], q[(i + 1) % 4], eraser[j], eraser[(j + 1) % 4])) return true;
    return false;
}

// The generous test: rectangles and ellipses count over their whole box, and an arrow line on its
// ends and control point too. A kind whose line, path or watermark is missing is not hit.
bool containsPoint(const CaptureAnnotation& a, Point p) {
    using AK = CaptureAnnotationKind;
    switch (a.kind) {
        case AK::watermark:
            return a.watermark && WatermarkRenderer::hitTest(*a.watermark, p, a.rect.standardized());
        case AK::rectangle:
        case AK::ellipse:
            return a.rect.standardized().insetBy(-4, -4).contains(p);
        case AK::arrowLine:
            return a.arrowLine && SelectionToolbarGeometry::arrowLineHitTarget(*a.arrowLine, p, 7) !=
                                      ArrowLineHitTarget::none;
        case AK::brush:
            return a.brushPath &&
                   SelectionToolbarGeometry::isPointNearPolyline(p, a.brushPath->points, strokeTolerance(a));
        case AK::mosaicStroke:
            return a.mosaicStroke && SelectionToolbarGeometry::isPointNearPolyline(p, a.mosaicStroke->points,
                                                                                   strokeTolerance(a));
        case AK::marker:
            return a.markerLine && SelectionToolbarGeometry::distance(
                                       p, a.markerLine->start, a.markerLine->end) <= strokeTolerance(a);
        case AK::numberSequence:
            return a.rect.standardized().insetBy(-6, -6).contains(p);
        case AK::text:
        case AK::magnifier:
        case AK::mosaicRectangle:
            return rotatedBodyContains(a, p, 6);
    }
    return false;
}

// Stricter than containsPoint(): rectangles and ellipses count near their outline, and arrow lines
// on the body without their handles. Watermarks, brushes, mosaic strokes and number marks fall to
// the default and are not hit here.
bool selectableBodyContains(const CaptureAnnotation& a, Point p) {
    using AK = CaptureAnnotationKind;
    switch (a.kind) {
        case AK::rectangle:
        case AK::ellipse:
            return outlineBandContains(a, p);
        case AK::arrowLine:
            return a.arrowLine && SelectionToolbarGeometry::arrowLineHitTarget(*a.arrowLine, p, 7) ==
                                      ArrowLineHitTarget::body;
        case AK::marker: {
            if (!a.markerLine) return false;
            const double t = std::max(a.style.strokeWidth * 0.5 + 4, 8.0);
            const CaptureMarkerLine& line = *a.markerLine;
            // Leaves out the round areas at both ends of a marker; with a stroke of 20 they have a
            // radius of 14. A line shorter than 0.5 skips this, since its end areas would cover it
            // completely.
            if (length(line.start, line.end) >= 0.5 &&
                (length(p, line.start) <= t || length(p, line.end) <= t)) {
                return false;
            }
            return SelectionToolbarGeometry::distance(p, line.start, line.end) <= t;
        }
        case AK::text:
            return rotatedBodyContains(a, p, 6);
        case AK::magnifier:
        case AK::mosaicRectangle:
            return rotatedBodyContains(a, p, 4);
        default:
            return false;
    }
}

std::optional<OverlayResizeHandle> knobAt(const CaptureAnnotation& a, Point p) {
    using AK = CaptureAnnotationKind;
    if (a.kind != AK::rectangle && a.kind != AK::ellipse && a.kind != AK::text &&
        a.kind != AK::numberSequence && a.kind != AK::magnifier && a.kind != AK::mosaicRectangle) {
        return std::nullopt;
    }
    const double angle = isTurnable(a.kind) ? a.rotationAngle : 0;
    const auto points = resizeKnobPoints(a.rect, angle);
    // The first match wins, so where the 14 wide squares overlap on a small box the earlier knob
    // is taken, beginning with the top left.
    for (size_t i = 0; i < points.size(); ++i) {
        if (square(points[i], 14).contains(p)) return allOverlayResizeHandles[i];
    }
    return std::nullopt;
}

// Applies to an upright text box whose four edges each lie within 6 of the selection's edges, and
// names the edge nearest to the point. The comparison is strict, so a tie goes to the earlier
// entry: 2 from both the top and the right gives the top.
std::optional<OverlayResizeHandle> selectionFillingTextEdgeHandle(const CaptureAnnotation& a,
                                                                  const Rect& selection, Point p) {
    if (a.kind != CaptureAnnotationKind::text || std::fabs(a.rotationAngle) >= 0.001) return std::nullopt;
    const Rect s = selection.standardized(), r = a.rect.standardized();
    if (std::fabs(r.minX() - s.minX()) > 6 || std::fabs(r.maxX() - s.maxX()) > 6 ||
        std::fabs(r.minY() - s.minY()) > 6 || std::fabs(r.maxY() - s.maxY()) > 6) {
        return std::nullopt;
    }
    if (!rotatedBorderContains(a, p, 6)) return std::nullopt;
    const std::pair<OverlayResizeHandle, double> candidates[] = {
        {OverlayResizeHandle::top, std::fabs(p.y - r.maxY())},
        {OverlayResizeHandle::right, std::fabs(p.x - r.maxX())},
        {OverlayResizeHandle::bottom, std::fabs(p.y - r.minY())},
        {OverlayResizeHandle::left, std::fabs(p.x - r.minX())}};
    std::optional<std::pair<OverlayResizeHandle, double>> best;
    for (const auto& c : candidates) {
        if (c.second <= 6 && (!best || c.second < best->second)) best = c;
    }
    if (!best) return std::nullopt;
    return best->first;
}

BrushRotationHitTarget markerLineHandleHit(const CaptureMarkerLine& line, Point p) {
    const double l = length(line.start, line.end);
    // Without a usable length there is no direction, and the divisions below would fail.
    if (l < 0.5) return BrushRotationHitTarget::none;
    const double d = std::min(l / 2, 14.0);
    const double ux = (line.end.x - line.start.x) / l, uy = (line.end.y - line.start.y) / l;
    const Point startHandle(line.start.x + ux * d, line.start.y + uy * d);
    const Point endHandle(line.end.x - ux * d, line.end.y - uy * d);
    if (length(p, startHandle) <= 12) return BrushRotationHitTarget::start;
    if (length(p, endHandle) <= 12) return BrushRotationHitTarget::end;
    return BrushRotationHitTarget::none;
}

// Works from the line as it was when the drag began, so pointer steps do not add up. Moving an end
// by (10, 0) moves the control point by (5, 0), as the midpoint does, so the bend keeps its offset
// from the middle. Unknown parts and lines that would end up shorter than 4 give no result.
std::optional<CaptureArrowLine> draggedArrowLine(const CaptureArrowLine& start, ArrowLineHitTarget part,
                                                 Point pointer) {
    CaptureArrowLine line = start;
    switch (part) {
        case ArrowLineHitTarget::start:
            line.start = pointer;
            line.control = Point(start.control.x + (pointer.x - start.start.x) / 2,
                                 start.control.y + (pointer.y - start.start.y) / 2);
            break;
        case ArrowLineHitTarget::end:
            line.end = pointer;
            line.control = Point(start.control.x + (pointer.x - start.end.x) / 2,
                                 start.control.y + (pointer.y - start.end.y) / 2);
            break;
        case ArrowLineHitTarget::control:
            line.control = pointer;
            break;
        default:
            return std::nullopt;
    }
    if (length(line.start, line.end) < 4) return std::nullopt;
    return line;
}

// Moves just the edges that the handle names. Dragging past the opposite edge flips the box
// instead of giving a negative size: the left edge of 0 to 100 pulled to 120 gives 100 to 120.
Rect resizedBox(const Rect& start, OverlayResizeHandle handle, Point p) {
    const Rect s = start.standardized();
    double left = s.minX(), right = s.maxX(), bottom = s.minY(), top = s.maxY();
    using H = OverlayResizeHandle;
    if (handle == H::topLeft || handle == H::left || handle == H::bottomLeft) left = p.x;
    if (handle == H::topRight || handle == H::right || handle == H::bottomRight) right = p.x;
    if (handle == H::topLeft || handle == H::top || handle == H::topRight) top = p.y;
    if (handle == H::bottomLeft || handle == H::bottom || handle == H::bottomRight) bottom = p.y;
    return Rect(std::min(left, right), std::min(bottom, top), std::fabs(right - left),
                std::fabs(top - bottom));
}

// Resizes in axes turned with the box, then turns the new centre back, so the opposite edge stays
// in place on screen. Take a 10 by 10 box at the origin, turned by 90 degrees: pulling its right
// handle to (5, 20) gives a box of 20 by 10 centred on (5, 10), which covers 0 to 10 by 0 to 20
// once turned. The result is the upright box, to be used with the same angle.
Rect resizedTurnedBox(const Rect& start, double angle, OverlayResizeHandle handle, Point pointer) {
    const double c = std::cos(angle), s = std::sin(angle);
    auto toLocal = [c, s](Point p) { return Point(p.x * c + p.y * s, -p.x * s + p.y * c); };
    auto toView = [c, s](Point p) { return Point(p.x * c - p.y * s, p.x * s + p.y * c); };
    const Rect r = start.standardized();
    const Point centre = toLocal(r.center());
    const Rect local(centre.x - r.width() / 2, centre.y - r.height() / 2, r.width(), r.height());
    const Rect box = resizedBox(local, handle, toLocal(pointer));
    const Point middle = toView(box.center());
    return Rect(middle.x - box.width() / 2, middle.y - box.height() / 2, box.width(), box.height());
}

double clampedTextSize(double size) {
    return std::max(std::min(size, 72.0), 3.0);
}

TextResize resizedText(const Rect& start, double angle, OverlayResizeHandle handle, Point pointer,
                       const CaptureAnnotationStyle& startStyle, const std::optional<std::string>& text) {
    const Rect r = start.standardized();
    const Point c = r.center();
    const double dx = pointer.x - c.x, dy = pointer.y - c.y;
    // The pointer's offset from the centre along the box's own axes, so a turned box resizes like
    // an upright one.
    const double lx = dx * std::cos(angle) + dy * std::sin(angle);
    const double ly = -dx * std::sin(angle) + dy * std::cos(angle);
    const double hw = r.width() / 2, hh = r.height() / 2;
    // The scale is the pointer's distance over half the side: a box 100 wide pulled to 75 from its
    // centre gives 1.5, and size 16 becomes 24. It stops at 0.2, and a half side under 1 is not
    // used as a divisor.
    const double vertical = std::max(hh < 1 ? std::fabs(ly) : std::fabs(ly) / hh, 0.2);
    const double horizontal = std::max(hw < 1 ? std::fabs(lx) : std::fabs(lx) / hw, 0.2);
    using H = OverlayResizeHandle;
    const bool corner =
        handle == H::topLeft || handle == H::topRight || handle == H::bottomLeft || handle == H::bottomRight;
    double scale = corner                                    ? std::max(vertical, horizontal)
                   : handle == H::top || handle == H::bottom ? vertical
                                                             : horizontal;
    const double textSize = clampedTextSize(scale * startStyle.textSize);
    // Takes the scale back from the limited size, so the box matches the text: 60 times 1.5 is cut
    // to 72, and the scale becomes 1.2.
    if (startStyle.textSize > 0) scale = textSize / startStyle.textSize;
    CaptureAnnotationStyle style = startStyle;
    style.textSize = textSize;
    // A corner drag measures the text afresh at its new size; an edge drag keeps the proportions
    // of the present box.
    if (corner) return {textSize, CaptureAnnotationRenderer::measureText(text.value_or(""), style)};
    // The margins do not grow with the text: without an outline, a box 116 wide at scale 1.5
    // becomes 16 + 1.5 * 100 = 166. An outline of width 2 gives a padding of 3, so margins of 16
    // across and 6 down.
    double marginX = 16, marginY = 0;
    if (style.textOutlineEnabled) {
        const double w = style.textOutlineWidth;
        const double p = std::isfinite(w) ? std::ceil(std::max(w, 0.0) + 1) : 3;
        marginX = 2 * std::max(p, 8.0);
        marginY = 2 * p;
    }
    return {textSize, platform::Size(marginX + scale * std::max(r.width() - marginX, 0.0),
                                     marginY + scale * std::max(r.height() - marginY, 0.0))};
}

// The centre stays put, and the text size follows the pointer's distance from it relative to the
// corner's distance at the start: twice as far turns 20 into 40. The size is kept from 1 to 72,
// and the box comes from the renderer's diameter for that size, not from the pointer.
NumberResize resizedNumberMark(const Rect& start, double startTextSize, Point pointer) {
    const Rect r = start.standardized();
    const Point c = r.center();
    const double r0 = std::max(length(c, {r.maxX(), r.minY()}), 1.0);
    const double d = std::max(length(c, pointer), 1.0);
    const double size = std::max(std::min(d * startTextSize / r0, 72.0), 1.0);
    const double diameter = CaptureAnnotationRenderer::numberMarkDiameter(size);
    return {size, square(c, diameter)};
}

// The longer of the two movements sets the side, and each axis keeps its own direction: a drag by
// (30, -10) ends at (30, -30) from the start.
Point squareCorner(Point pointer, Point start) {
    const double dx = pointer.x - start.x, dy = pointer.y - start.y;
    const double side = std::max(std::fabs(dx), std::fabs(dy));
    return {start.x + (dx < 0 ? -side : side), start.y + (dy < 0 ? -side : side)};
}

// Covers the draft both before and after the change, so the old picture is erased as the new one
// is drawn. A missing draft adds nothing, and with neither one the result is the null rectangle.
Rect draftDirtyRect(const std::optional<CaptureAnnotation>& from, const std::optional<CaptureAnnotation>& to,
                    const std::optional<Rect>& selection, const Rect& bounds) {
    auto extent = [&](const std::optional<CaptureAnnotation>& draft) {
        if (!draft) return Rect::null();
        const Rect r =
            CaptureAnnotationRenderer::visualBounds(toViewSpace(*draft, selection)).intersection(bounds);
        return r.standardized();
    };
    const Rect both = extent(from).unionWith(extent(to));
    if (both.isNull()) return Rect::null();
    // The extra 2 on each side may reach past the bounds, so the result is clipped a second time.
    const Rect grown = both.insetBy(-2, -2).intersection(bounds);
    return grown.isNull() ? grown : grown.integral();
}

}  // namespace AnnotationGeometry

}  // namespace tarnix
