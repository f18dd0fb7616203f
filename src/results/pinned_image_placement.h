#pragma once
// Where a pinned image first appears, how large it may grow and how far it may be dragged
// off its screen. Stateless; all rectangles in screen space (points, y up).

#include <optional>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/screen.h"

namespace tarnix::pinned {

// The margin between a pinned window's edges and its image, on every side.
inline constexpr double kContentInset = 18;
inline constexpr double kMinimumLongerSide = 96;

// The visible frame of the screen for a rectangle: the first screen holding its origin,
// else its centre, else the first it overlaps; none when it lies on no screen.
std::optional<platform::Rect> screenFramesContaining(const platform::Rect& rect,
                                                     const std::vector<platform::Screen>& screens);

// The size an image is first shown at in a frame: kept when it fits 80 % of the frame
// (enlarged to a longer side of 96), else shrunk to fit, never below a longer side of 96.
platform::Size initialImageSize(platform::Size imageSize, const platform::Rect& visibleFrame);

// The image frame of a new pin: the captured rectangle itself when it fits, with the margin,
// on its screen; else the initial size for 0.875 of the visible frame, centred on it.
platform::Rect initialImageFrame(const platform::Rect& captureRect, platform::Size imageSize,
                                 const std::vector<platform::Screen>& screens);

// Keeps at least a 32-point strip of the window (the whole of a smaller one) on the screen.
platform::Rect constrainFrame(const platform::Rect& proposed,
                              const std::optional<platform::Rect>& screenFrame);

// The image frame after zooming by factor about an anchor, with the aspect ratio kept, a
// longer side of at least 96 and at most four times the visible frame; none when unchanged.
std::optional<platform::Rect> zoomedImageFrame(const platform::Rect& current, double factor,
                                               platform::Point anchor, const platform::Rect& visibleFrame,
                                               double aspectRatio);

}  // namespace tarnix::pinned
