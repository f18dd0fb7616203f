/*
 * Runs of 32-bit pixels are converted four at a time with vector types, and the last zero to three
 * of a run go through the one-pixel functions of the same names. Each quad is loaded, optionally
 * masked or swapped, optionally veiled, then stored. Since both routes must give equal bits, a
 * change to the arithmetic here needs the same change in the one-pixel forms.
 */
#include "platform/drawing/pixel_rows.h"

#include <cstring>

namespace tarnix::platform::pixel_rows {

namespace {

// Four pixels, and the same four as eight 16-bit lanes (each lane one channel of a pixel).
using PixelQuad = uint32_t __attribute__((vector_size(16)));
using ChannelLanes = uint16_t __attribute__((vector_size(16)));
constexpr int kQuad = 4;

// Copying through memcpy lets a run start at any pixel: dereferencing a PixelQuad pointer would
// require 16-byte alignment.
PixelQuad loadQuad(const uint32_t* from) {
    PixelQuad p;
    std::memcpy(&p, from, sizeof p);
    return p;
}

void storeQuad(uint32_t* to, PixelQuad p) {
    std::memcpy(to, &p, sizeof p);
}

PixelQuad swappedQuad(PixelQuad p) {
    return (p & 0xFF00FF00u) | ((p & 0x000000FFu) << 16) | ((p >> 16) & 0x000000FFu);
}

// Each channel c of the lanes: (c * keep + ((c * keep) >> 8) + 128) >> 8, the one-pixel form's
// rounding; no lane overflows (255 * 255 + 254 + 128 < 65536).
ChannelLanes scaledLanes(ChannelLanes channels, uint16_t keep) {
    const ChannelLanes product = channels * keep;
    return (product + (product >> 8) + 128) >> 8;
}

PixelQuad veiledQuad(PixelQuad p, uint16_t keep, uint32_t alphaBits) {
    const auto rb =
        reinterpret_cast<PixelQuad>(scaledLanes(reinterpret_cast<ChannelLanes>(p & 0x00FF00FFu), keep));
    const auto ag = reinterpret_cast<PixelQuad>(
        scaledLanes(reinterpret_cast<ChannelLanes>((p >> 8) & 0x00FF00FFu), keep));
    // The sum carries nothing out of the alpha byte: scaled alpha is at most keep, and keep +
    // veilAlpha is 255. With veilAlpha 128, alpha 255 gives 255 * 127 = 32385, then (32385 + 126 +
    // 128) >> 8 = 127, and 127 + 128 = 255.
    return (rb | (ag << 8)) + alphaBits;
}

}  // namespace

void swapRedBlue(const uint32_t* from, uint32_t* to, int count, uint32_t orMask) {
    int i = 0;
    for (; i + kQuad <= count; i += kQuad) storeQuad(to + i, swappedQuad(loadQuad(from + i) | orMask));
    for (; i < count; ++i) to[i] = swapRedBlue(from[i] | orMask);
}

void veil(const uint32_t* from, uint32_t* to, int count, uint32_t veilAlpha, bool swapRedBlueFirst) {
    const auto keep = uint16_t(255 - veilAlpha);
    const uint32_t alphaBits = veilAlpha << 24;
    int i = 0;
    if (swapRedBlueFirst) {
        for (; i + kQuad <= count; i += kQuad)
            storeQuad(to + i, veiledQuad(swappedQuad(loadQuad(from + i)), keep, alphaBits));
        for (; i < count; ++i) to[i] = veil(swapRedBlue(from[i]), veilAlpha);
    } else {
        for (; i + kQuad <= count; i += kQuad)
            storeQuad(to + i, veiledQuad(loadQuad(from + i), keep, alphaBits));
        for (; i < count; ++i) to[i] = veil(from[i], veilAlpha);
    }
}

}  // namespace tarnix::platform::pixel_rows
