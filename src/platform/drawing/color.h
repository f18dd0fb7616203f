/*
 * A small value type for passing colours around, built by constexpr factories that store
 * components unchecked.
 */
#pragma once
// Colours: sRGB components in 0...1 with straight (not premultiplied) alpha.

#include <algorithm>

namespace tarnix::platform {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    // Compares exactly, so fully transparent colours with different red are unequal.
    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    // Returns a copy; an alpha of 1.5 becomes 1.
    Color withAlpha(double a) const { return {red, green, blue, std::clamp(a, 0.0, 1.0)}; }
};

}  // namespace tarnix::platform
