#pragma once
// What lies under the pointer: distances to segments, polylines and arrow curves, the parts
// of an arrow line, the edge and corner handles of a rectangle, the end handles of a pen
// stroke, closed polygon edges and moved point lists. Pure functions in view coordinates
// (points, y up); every comparison with a tolerance is inclusive.
//
// The toolbar-state record of the settings layer (SelectionToolbarState) is a struct that
// cannot be reopened, so the overlay's pure geometry lives in its own namespace beside it.

#include <optional>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/selection_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix::SelectionToolbarGeometry {

// What a point hits on an arrow line.
enum class ArrowLineHitTarget { start, end, control, body, none };
// The dragged end of a pen stroke or a highlighter line.
enum class BrushRotationHitTarget { start, end, none };

double distance(platform::Point p, platform::Point a, platform::Point b);
// Distance to the quadratic curve start-control-end, sampled with `segments` straight pieces
// (the straight start-end segment below 2).
double distanceToCurve(platform::Point p, const CaptureArrowLine& line, int segments);
ArrowLineHitTarget arrowLineHitTarget(const CaptureArrowLine& line, platform::Point p, double tolerance);

// The edge or corner of a rectangle at least 8 x 8 pt that a point within the tolerance of
// its edges grabs; none over the interior or outside.
std::optional<OverlayResizeHandle> shapeResizeHandle(platform::Point p, const platform::Rect& rect,
                                                     double tolerance);

// Where a stroke end's handle sits: the end moved towards its neighbour by min(inset, s/2).
std::optional<platform::Point> brushRotationHandlePoint(const std::vector<platform::Point>& points,
                                                        BrushRotationHitTarget end, double inset);
BrushRotationHitTarget brushRotationHitTarget(const std::vector<platform::Point>& points, platform::Point p,
                                              double tolerance);

bool isPointNearPolyline(platform::Point p, const std::vector<platform::Point>& points, double tolerance);
// The closed edges of a polygon: (P0,P1) ... (Pn-1,P0); none for fewer than two points.
std::vector<std::pair<platform::Point, platform::Point>> lineSegments(
    const std::vector<platform::Point>& points);
std::vector<platform::Point> offsetPoints(const std::vector<platform::Point>& points, double dx, double dy);

}  // namespace tarnix::SelectionToolbarGeometry
