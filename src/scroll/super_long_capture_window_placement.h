#pragma once
// Where the super-long capture windows go: centred on the part of the capture's selection that
// lies in its screen's usable area, kept inside that area. Screen space (points, y-up).

#include <optional>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/screen.h"

namespace tarnix {

namespace platform {
class Window;
}

// The origin for a window of `windowSize`, or none when the window should simply be centred on
// the screen the platform chooses (no selection, an empty one, or one on no screen).
std::optional<platform::Point> superLongCaptureWindowOrigin(
    platform::Size windowSize, const std::optional<platform::Rect>& selectionFrame,
    const std::vector<platform::Screen>& screens);

// Moves the window to that origin, or centres it on the main screen's usable area.
void positionSuperLongCaptureWindow(platform::Window& window,
                                    const std::optional<platform::Rect>& selectionFrame);

}  // namespace tarnix
