#pragma once
// Runs of 32-bit pixels converted several at a time (the compiler's vector types: SSE2 on
// x86-64, NEON on ARM), for the passes over a whole desktop that lie between the capture hot
// key and the overlay's first frame. Each gives exactly what its one-pixel form gives.

#include <cstdint>

namespace tarnix::platform::pixel_rows {

// One pixel: red and blue exchanged (0xAARRGGBB <-> 0xAABBGGRR).
constexpr uint32_t swapRedBlue(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p & 0x000000FFu) << 16) | ((p >> 16) & 0x000000FFu);
}

// One premultiplied pixel under black at veilAlpha (0...255): every channel times
// (255 - veilAlpha) / 255, rounded, and veilAlpha added to the pixel's alpha (an opaque pixel
// stays opaque).
constexpr uint32_t veil(uint32_t p, uint32_t veilAlpha) {
    const uint32_t keep = 255 - veilAlpha;
    uint32_t rb = (p & 0x00FF00FFu) * keep;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * keep;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu) + 0x00800080u) & 0xFF00FF00u;
    return (rb | ag) + (veilAlpha << 24);
}

// to[i] = swapRedBlue(from[i] | orMask) for i < count.
void swapRedBlue(const uint32_t* from, uint32_t* to, int count, uint32_t orMask = 0);

// to[i] = veil(swapRedBlue(from[i]) or from[i], veilAlpha) for i < count.
void veil(const uint32_t* from, uint32_t* to, int count, uint32_t veilAlpha, bool swapRedBlueFirst);

}  // namespace tarnix::platform::pixel_rows
