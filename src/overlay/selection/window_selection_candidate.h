#pragma once
// The windows the overlay offers as the selection before the user drags a region: the
// on-screen windows of the window list, and synthetic strips for each screen's panel bars
// (the gaps between a screen's frame and its visible frame): the top panel ("Top Panel",
// above) and the other panels ("Panel", below, left or right).
//
// Candidate bounds are in the overlay view's coordinates: y-up from the bottom-left corner of
// the overlay window, whose frame F is given in screen space.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/x11/window_list.h"

namespace tarnix {

struct WindowSelectionCandidate {
    uint32_t id = 0;  // the window number; synthetic strips sit at the top of the 32-bit range
    int32_t ownerPID = 0;
    int layer = 0;
    double alpha = 1;
    platform::Rect bounds;
    std::optional<std::string> name;
    friend bool operator==(const WindowSelectionCandidate&, const WindowSelectionCandidate&) = default;

    // One candidate from a window-list entry (screen space, y up) for the overlay frame F.
    static WindowSelectionCandidate fromWindowInfo(const platform::WindowListEntry& entry,
                                                   const platform::Rect& overlayFrame);
};

struct ScreenFrames {
    platform::Rect frame;
    platform::Rect visibleFrame;
};

// The synthetic strips of the screens (in screen order) followed by the windows (front to
// back). Without a readable window list, the strips alone.
std::vector<WindowSelectionCandidate> windowSelectionCandidates(
    const std::vector<ScreenFrames>& screens,
    const std::optional<std::vector<platform::WindowListEntry>>& windows, const platform::Rect& overlayFrame);

// The candidate under a point: the first, in list order, that is not of this process,
// visible enough, accepted by the rules for its name and layer, and whose bounds contain
// the point. viewBounds is the overlay view's bounds.
std::optional<WindowSelectionCandidate> windowSelectionCandidate(
    platform::Point point, const std::vector<WindowSelectionCandidate>& candidates,
    int32_t ownProcessIdentifier, const platform::Rect& viewBounds);

}  // namespace tarnix
