/*
 * Picks the screen for a selection, centres a window on the visible part of that selection and
 * clamps it to the usable area. The calculation takes the screens as an argument and moves
 * nothing; a second function feeds it the real screens and applies the result, falling back to the
 * main screen.
 */
#include "scroll/super_long_capture_window_placement.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace tarnix {

namespace {

// The midpoint decides first, so a selection across two screens goes to the one holding its
// centre. If the centre falls in a gap between screens, the first one touched in list order is
// used.
std::optional<platform::Screen> screenHoldingSelection(const platform::Rect& selection,
                                                       const std::vector<platform::Screen>& screens) {
    const platform::Point mid{selection.midX(), selection.midY()};
    for (const auto& screen : screens)
        if (screen.frame.contains(mid)) return screen;
    for (const auto& screen : screens)
        if (screen.frame.intersects(selection)) return screen;
    return std::nullopt;
}

platform::Point centredIn(const platform::Rect& area, platform::Size size) {
    return {area.midX() - size.width / 2, area.midY() - size.height / 2};
}

}  // namespace

std::optional<platform::Point> superLongCaptureWindowOrigin(
    platform::Size windowSize, const std::optional<platform::Rect>& selectionFrame,
    const std::vector<platform::Screen>& screens) {
    if (!selectionFrame || selectionFrame->isEmpty()) return std::nullopt;
    const platform::Rect selection = selectionFrame->standardized();
    const auto screen = screenHoldingSelection(selection, screens);
    if (!screen) return std::nullopt;
    const platform::Rect visible = screen->visibleFrame.standardized();
    platform::Rect region = selection.intersection(visible);
    // A selection wholly outside the usable area is centred on as it is; the clamping below still
    // brings the window inside.
    if (region.isEmpty()) region = selection;
    // For a usable width of 0 to 1000, a window of 348 centred at 900 would start at 726 and is
    // pulled back to 652. A window 1200 wide starts at 0.
    const double w = windowSize.width, h = windowSize.height;
    // The left and bottom edges win when the window is larger than the usable area.
    const double x = std::min(std::max(region.midX() - w / 2, visible.minX()),
                              std::max(visible.minX(), visible.maxX() - w));
    const double y = std::min(std::max(region.midY() - h / 2, visible.minY()),
                              std::max(visible.minY(), visible.maxY() - h));
    return platform::Point{x, y};
}

void positionSuperLongCaptureWindow(platform::Window& window,
                                    const std::optional<platform::Rect>& selectionFrame) {
    // Only the origin changes. With neither a usable selection nor a main screen, the window stays
    // where it was.
    platform::Rect frame = window.frame();
    if (auto origin = superLongCaptureWindowOrigin(frame.size, selectionFrame, platform::Screen::screens())) {
        frame.origin = *origin;
    } else if (auto screen = platform::Screen::main()) {
        frame.origin = centredIn(screen->visibleFrame, frame.size);
    }
    window.setFrame(frame);
}

}  // namespace tarnix
