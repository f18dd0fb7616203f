#pragma once
// The part of a frozen picture a selection cuts. The capture's crop and the overlay's own
// editing scene both take it from here, so that the scene the overlay draws over is exactly
// the picture the capture copies.

#include <optional>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix {

struct SelectionCrop {
    // The pixels cut (rows from the top), whole pixels inside the picture.
    platform::PixelRect pixels;
    // The part of the selection inside the picture (view points, y-up).
    platform::Rect points;
};

// `selection` (view points, y-up, either orientation) inside the picture's point size, scaled
// to its pixels and rounded outward to whole pixels; none when nothing of it is inside.
std::optional<SelectionCrop> selectionCrop(const platform::Image& image, const platform::Rect& selection);

}  // namespace tarnix
