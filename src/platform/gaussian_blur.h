#pragma once
// Gaussian blur standing in for the system's image filter: separable, edge-clamped (pixels
// beyond the border repeat the border), and cropped back to the input's extent, so the
// output has the input's size and no darkened or transparent fringe.

#include <cstdint>
#include <expected>

#include "platform/image.h"

namespace tarnix::platform {

enum class GaussianBlurError { nullImage, tooLarge, allocationFailed };
const char* describe(GaussianBlurError error);

// Blurs with a Gaussian of standard deviation sigma pixels (no change for sigma <= 0). The
// result keeps the input's pixel size and point size. Fails with tooLarge, before allocating,
// when its working buffers would exceed maxWorkingBytes.
inline constexpr int64_t kGaussianBlurDefaultMaxBytes = int64_t(1) << 31;
std::expected<Image, GaussianBlurError> gaussianBlur(const Image& input, double sigma,
                                                     int64_t maxWorkingBytes = kGaussianBlurDefaultMaxBytes);

}  // namespace tarnix::platform
