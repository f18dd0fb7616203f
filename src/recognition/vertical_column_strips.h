#pragma once
// Vertical writing rebuilt for a horizontal reader: the columns of ink of an image, each
// cut into its stacked characters, laid side by side in one strip image per column, each
// character centred in a square cell of background colour. Plain pixel counting; pixel
// coordinates with the origin at the top-left corner, integer divisions truncating.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/drawing/image.h"

namespace tarnix {

// The rendering the cutting works on: the image's own premultiplied RGBA pixels (8 bits per
// channel, red first, rows top to bottom), shared rather than copied, and the estimated
// background colour.
struct SampledBitmap {
    int width = 0;
    int height = 0;
    platform::Image pixels;
    uint8_t backgroundRed = 255;
    uint8_t backgroundGreen = 255;
    uint8_t backgroundBlue = 255;
};

struct BackgroundColor {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

// A column of vertical writing makes a strip of a few hundred thousand pixels; a strip
// beyond this limit comes from something else (a tall block of horizontal lines) and is
// not built, as reading it would cost minutes and gigabytes for nothing.
inline constexpr int64_t defaultMaximumStripPixels = 8'000'000;

// The strips in reading order, the rightmost column first; nothing when the image is empty,
// has no column of ink, or no column yields a strip.
std::optional<std::vector<platform::Image>> verticalColumnStrips(
    const platform::Image& image, int64_t maximumStripPixels = defaultMaximumStripPixels);

std::optional<SampledBitmap> sampledBitmap(const platform::Image& image);
// The upper middle value after sorting; 255 for no values.
uint8_t medianSample(std::vector<uint8_t> values);
// One cell per rectangle, side by side; nothing when the strip would be empty or have more
// than maximumPixels pixels.
std::optional<platform::Image> stripImage(const SampledBitmap& bitmap,
                                          const std::vector<platform::PixelRect>& cells,
                                          BackgroundColor background,
                                          int64_t maximumPixels = defaultMaximumStripPixels);

// The distances that govern the cutting, from the image's width and height.
int columnGap(int width);
int columnMargin(int gap);
int columnInkThreshold(int height);

}  // namespace tarnix
