#pragma once
// Plain pixel buffers for the recognition libraries, made from a platform image by
// compositing it over white: a transparent area reads as paper, not as black ink.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/drawing/image.h"

namespace tarnix {

// 8-bit luminance, width bytes per row, rows top to bottom. Nothing for a null image, for
// more than maximumPixels pixels, or when the buffer cannot be allocated.
std::optional<std::vector<uint8_t>> flattenedLuminance(const platform::Image& image, int64_t maximumPixels);

// 8-bit RGB, 3 * width bytes per row, rows top to bottom; the same failures.
std::optional<std::vector<uint8_t>> flattenedRGB(const platform::Image& image, int64_t maximumPixels);

}  // namespace tarnix
