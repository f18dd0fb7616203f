#pragma once
// Pointer-to-geometry rules of the editing drags: the 45-degree snap of a drag with Shift and
// the turn-and-stretch of a pen stroke whose end is dragged. The selection's own rules
// (resizing by a handle with or without the aspect lock, scaling about a point) are the
// functions of overlay/selection/selection_geometry.h. Pure functions, view coordinates.

#include <vector>

#include "overlay/core/toolbar_state/hit_target_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix::SelectionToolbarGeometry {

// The point projected onto the nearest of the eight directions at multiples of 45 degrees
// through `anchor` (ties keep the earlier of 0, 45, ... 315 degrees); unchanged when not
// enabled or closer than 0.001 pt to the anchor.
platform::Point angleSnappedPoint(platform::Point point, platform::Point anchor, bool isEnabled);

// The stroke turned about its fixed end and scaled uniformly so that the grabbed end lands on
// `target`; unchanged for fewer than two points, a degenerate stroke or no end.
std::vector<platform::Point> pathByMovingEndpoint(const std::vector<platform::Point>& points,
                                                  BrushRotationHitTarget end, platform::Point target);

}  // namespace tarnix::SelectionToolbarGeometry
