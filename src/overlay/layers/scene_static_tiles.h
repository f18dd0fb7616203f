#pragma once
// The grid of the static annotation cells drawn during moves and drawings: 192-point squares
// in view coordinates from the bottom-left corner.

#include "platform/core/geometry.h"

namespace tarnix {

inline constexpr double kAnnotationStaticTileSize = 192;

struct StaticTileSpan {
    int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
};

// The cells a region meets; a region ending exactly on a cell edge does not reach into the
// next cell.
StaticTileSpan staticTileSpan(const platform::Rect& region);

}  // namespace tarnix
