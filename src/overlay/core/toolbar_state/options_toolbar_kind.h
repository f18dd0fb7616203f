#pragma once
// The set of controls the options toolbar carries, from the active tool. The values are the
// ones the pinned-image editor passes too.

#include <cstdint>

namespace tarnix {

enum class OptionsToolbarKind : uint8_t {
    shape = 0,
    arrow = 1,
    brush = 2,
    marker = 3,
    mosaic = 4,
    text = 5,
    number = 6,
    magnifier = 7,
    eraser = 8,
};

}  // namespace tarnix
