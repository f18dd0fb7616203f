#include "recognition/flattened_image.h"

#include <new>

#include "platform/core/checked_math.h"

namespace tarnix {

namespace {

// The byte count of a buffer of the image's pixels with the given bytes per pixel, or
// nothing when the image is empty or beyond the limit.
std::optional<size_t> bufferSize(const platform::Image& image, int64_t maximumPixels, int bytesPerPixel) {
    if (image.isNull() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return std::nullopt;
    auto pixels = platform::checkedMul(image.pixelWidth(), image.pixelHeight());
    if (!pixels || *pixels > maximumPixels) return std::nullopt;
    return platform::checkedMul<size_t>(*pixels, bytesPerPixel);
}

// Premultiplied colour over white: c + (255 - a), which never exceeds 255 since c <= a.
inline uint8_t overWhite(uint8_t channel, uint8_t alpha) {
    int value = int(channel) + 255 - int(alpha);
    return uint8_t(value > 255 ? 255 : value);
}

template <int BytesPerPixel, typename Write>
std::optional<std::vector<uint8_t>> flatten(const platform::Image& image, int64_t maximumPixels,
                                            Write write) {
    auto size = bufferSize(image, maximumPixels, BytesPerPixel);
    if (!size) return std::nullopt;
    std::vector<uint8_t> out;
    try {
        out.resize(*size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const int width = image.pixelWidth();
    uint8_t* dst = out.data();
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const uint8_t* src = image.constRow(y);
        for (int x = 0; x < width; ++x, src += 4, dst += BytesPerPixel) {
            write(dst, overWhite(src[0], src[3]), overWhite(src[1], src[3]), overWhite(src[2], src[3]));
        }
    }
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> flattenedLuminance(const platform::Image& image, int64_t maximumPixels) {
    return flatten<1>(image, maximumPixels, [](uint8_t* dst, uint8_t r, uint8_t g, uint8_t b) {
        dst[0] = uint8_t((306 * r + 601 * g + 117 * b) >> 10);
    });
}

std::optional<std::vector<uint8_t>> flattenedRGB(const platform::Image& image, int64_t maximumPixels) {
    return flatten<3>(image, maximumPixels, [](uint8_t* dst, uint8_t r, uint8_t g, uint8_t b) {
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
    });
}

}  // namespace tarnix
