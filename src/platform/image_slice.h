#pragma once
// A band of rows of a (possibly very tall) image, for showing it: read in place, never copying
// the whole image, and scaled down to the pixels it is shown with when that is fewer than its
// own, so that what shows one viewport of the image costs one viewport of pixels.

#include <optional>

#include "platform/geometry.h"
#include "platform/image.h"

namespace tarnix::platform {

// Rows [y, y + rows) of the image, of point size `pointSize`, with at most `maxPixelWidth` x
// `maxPixelHeight` pixels (smoothly scaled down when the band has more; never scaled up). None
// for an empty band or rows outside the image.
std::optional<Image> imageRowBand(const Image& image, int y, int rows, Size pointSize, int maxPixelWidth,
                                  int maxPixelHeight);

}  // namespace tarnix::platform
