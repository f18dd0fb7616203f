#pragma once
// Editing a pinned image through the selection overlay: where the overlay window stands around
// the pin, the background it shows, and how the annotations drawn over the pin as shown are
// scaled to the pinned image's own size before they are burnt in.

#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix::pinned {

struct EditingLayout {
    platform::Rect overlayFrame;   // screen space
    platform::Rect selectionRect;  // the image frame in the overlay view
    friend bool operator==(const EditingLayout&, const EditingLayout&) = default;
};

// Room below the image for the overlay's toolbars, and above it.
inline constexpr double kEditingRoomBelow = 132;
inline constexpr double kEditingRoomAbove = 24;
inline constexpr double kEditingMinimumWidth = 600;

// The overlay around an image frame on a screen (its whole frame): at least 600 pt wide with
// its right edge on the image's, 132 pt below and 24 pt above the image, kept on the screen.
EditingLayout editingLayout(const platform::Rect& imageFrame, const platform::Rect& screenFrame);

// A picture of the desktop and the rectangle of screen space it shows.
struct EditingBackdrop {
    platform::Image image;
    platform::Rect frame;
};

// A picture of the overlay frame's size with the pinned image drawn over the selection
// rectangle, at the pinned image's pixel density: transparent round it, or showing the
// backdrop's part of the desktop there when one is given.
std::optional<platform::Image> editingBackground(const platform::Image& pinnedImage,
                                                 const EditingLayout& layout,
                                                 const EditingBackdrop* backdrop = nullptr);

// Annotations and masks in the selection's space scaled by (sx, sy); widths and text sizes by
// their mean. Text boxes are refitted so that only their content scales. Exactly (1, 1)
// returns the input unchanged.
std::vector<CaptureAnnotation> scaledAnnotations(const std::vector<CaptureAnnotation>& annotations, double sx,
                                                 double sy);
std::vector<EraserMask> scaledEraserMasks(const std::vector<EraserMask>& masks, double sx, double sy);

}  // namespace tarnix::pinned
