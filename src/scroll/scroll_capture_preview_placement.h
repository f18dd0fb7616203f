#pragma once
// Where the scrolling-capture preview may grow: beside the selection where there is room,
// clear of the obstacles (the overlay toolbar), inside the screen's usable area. Pure
// functions of rectangles in screen space (points, y-up: the bottom edge is minY).

#include <optional>
#include <vector>

#include "platform/core/geometry.h"

namespace tarnix {

// The frame the preview may fill: a side of the selection when one has a usable free piece,
// else a place inside the selection at its bottom right, else the largest free piece. May be
// of zero size when nothing is free.
platform::Rect previewPlacementFrame(const std::vector<platform::Rect>& obstacles,
                                     const platform::Rect& selectionFrame, platform::Size preferredSize,
                                     const platform::Rect& visibleFrame, double spacing);

// The best frame of `size` (or smaller) right or left of the selection, or none.
std::optional<platform::Rect> bestSideCandidate(const platform::Rect& selectionFrame, platform::Size size,
                                                const std::vector<platform::Rect>& obstacles,
                                                const platform::Rect& visibleFrame, double spacing);

// The maximal pieces of `area` above, left, right and below the obstacle that keep
// `clearance` from it, in that order; they may overlap.
std::vector<platform::Rect> subtractingObstacle(const platform::Rect& obstacle, const platform::Rect& area,
                                                double clearance);

// `area` carved by each obstacle in turn.
std::vector<platform::Rect> freeRegions(const platform::Rect& area,
                                        const std::vector<platform::Rect>& obstacles, double clearance);

}  // namespace tarnix
