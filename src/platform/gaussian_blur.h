#pragma once
// Gaussian blur standing in for the system's image filter: separable, edge-clamped (pixels
// beyond the border repeat the border), and cropped back to the input's extent, so the
// output has the input's size and no darkened or transparent fringe.

#include <expected>

#include "platform/image.h"

namespace tarnix::platform {

enum class GaussianBlurError { nullImage, allocationFailed };
const char* describe(GaussianBlurError error);

// Blurs with a Gaussian of standard deviation sigma pixels (no change for sigma <= 0). The
// result keeps the input's pixel size and point size.
std::expected<Image, GaussianBlurError> gaussianBlur(const Image& input, double sigma);

}  // namespace tarnix::platform
