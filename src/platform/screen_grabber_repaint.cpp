#include "platform/screen_grabber_repaint.h"

#include <algorithm>
#include <cstdint>

namespace tarnix::platform {

namespace {

// The common part of two rectangles; empty (width or height 0) when they do not meet.
PixelRect overlapOf(const PixelRect& a, const PixelRect& b) {
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (right <= left || bottom <= top) return {};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

bool hasNoArea(const PixelRect& r) {
    return r.width <= 0 || r.height <= 0;
}

}  // namespace

std::chrono::milliseconds repaintWait(std::span<const UnmappedOwnWindow> unmapped,
                                      std::span<const PixelRect> others, PixelRect grabbed,
                                      std::chrono::steady_clock::time_point now,
                                      std::chrono::milliseconds settle) {
    using std::chrono::milliseconds;
    milliseconds wait{0};
    for (const UnmappedOwnWindow& window : unmapped) {
        const PixelRect uncovered = overlapOf(window.area, grabbed);
        if (hasNoArea(uncovered)) continue;
        const bool overOthers = std::ranges::any_of(
            others, [&](const PixelRect& other) { return !hasNoArea(overlapOf(other, uncovered)); });
        if (!overOthers) continue;
        // Rounded up: a grab a fraction of a millisecond early may still catch the old pixels.
        const auto left = std::chrono::ceil<milliseconds>(window.at + settle - now);
        wait = std::clamp(left, wait, settle);
    }
    return wait;
}

}  // namespace tarnix::platform
