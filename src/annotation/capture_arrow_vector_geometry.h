#pragma once
// Pure geometry behind strokes and arrows: dash lengths per stroke pattern, samples of an
// arrow's quadratic curve, outlines of the curved dart arrows, arrow-head outlines taken from
// two built-in unit shapes, icon head paths, and how far each head type reaches past a line
// end. Nothing here draws; every function is stateless.
//
// Unit head shapes live in a space where the head points along +x with its tip at x = 20.
// A unit point (x, y) is placed for a tip T, unit direction d, left normal n = (-d.y, d.x),
// scale s and centre height c at T - (20 - x)*s*d + (y - c)*s*n.

#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix {

namespace CaptureArrowVectorGeometry {

struct CurveFrame {
    platform::Point point;
    platform::Point tangent;  // unit vector in the direction of travel
    double distance = 0;      // arc length from the curve's start, along the sampled polyline
    friend bool operator==(const CurveFrame&, const CurveFrame&) = default;
};

struct HeadOutlines {
    std::vector<std::vector<platform::Point>> polygons;  // unit space
    bool evenOdd = false;
};

struct HeadPath {
    platform::Path path;
    platform::FillRule fillRule = platform::FillRule::nonZero;
};

// Height of shape A's tip and tail, the centre the curved darts are placed about.
inline constexpr double kDartCentre = 12.0457356;

const std::vector<platform::Point>& shapeA();
const std::vector<platform::Point>& shapeB();

// The quadratic curve start-control-end sampled into frames (never empty).
std::vector<CurveFrame> sampleCurve(platform::Point start, platform::Point control, platform::Point end);
// The frame at arc length s, interpolated between samples.
CurveFrame frame(double distance, const std::vector<CurveFrame>& frames);
// Scale of the curved darts for a curve of length L and stroke width w.
double dartScale(double length, double strokeWidth);
// Closed outline of a solid dart bent along the curve, tip at end.
std::optional<platform::Path> solidArrowPath(platform::Point start, platform::Point control,
                                             platform::Point end, double width);
// Area to fill (non-zero) for a hollow dart along the same curve.
std::optional<platform::Path> hollowArrowPath(platform::Point start, platform::Point control,
                                              platform::Point end, double width);
// The part of a polygon with x >= c (keepGreater) or x <= c; fewer than three points is none.
std::optional<std::vector<platform::Point>> cutPolygon(const std::vector<platform::Point>& polygon, double c,
                                                       bool keepGreater);
// Head outlines in unit space, cut to x >= clipX unless whole.
std::optional<HeadOutlines> headOutlines(CaptureArrowType type, double clipX, bool whole);
// Filled head path for the arrow-type icons.
std::optional<HeadPath> headBezierPath(CaptureArrowType type, platform::Point from, platform::Point direction,
                                       double width);
// The m + 1 points of the quadratic curve for a spacing.
std::vector<platform::Point> curvePoints(platform::Point start, platform::Point control, platform::Point end,
                                         double spacing);
// Places a unit point (see the note at the top of this file).
platform::Point placeUnitPoint(platform::Point unit, platform::Point tip, platform::Point direction,
                               double scale, double centre);

}  // namespace CaptureArrowVectorGeometry

namespace CaptureAnnotationRenderer {

// Dash lengths (on, off, ...) of a pattern at a stroke width; empty for a continuous line.
std::vector<double> dashPattern(CaptureStrokePattern pattern, double strokeWidth);
// Radius around a line end that the decoration of a type can cover.
double arrowHeadReach(CaptureArrowType type, double strokeWidth);

}  // namespace CaptureAnnotationRenderer

}  // namespace tarnix
