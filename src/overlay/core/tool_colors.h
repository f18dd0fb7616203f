#pragma once
// Colours the editing tools use for their own marks.

#include "platform/drawing/color.h"

namespace tarnix {

// The platform's accent blue of the selection marks and the magnifier's outline.
inline constexpr platform::Color kSystemBlue{0.0, 122.0 / 255.0, 1.0, 1.0};

}  // namespace tarnix
