#pragma once
// The custom colour panel the overlay draws itself (the overlay holds the keyboard and stays
// above every other window, so a separate colour window could not be reached): a
// saturation-brightness field for the current hue, a hue strip, and a preview of the colour.

#include <optional>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"

namespace tarnix::SelectionToolbarState {

inline constexpr platform::Size kCustomColorPanelSize{204, 164};

struct CustomColorPanelLayout {
    platform::Rect field;    // saturation across, brightness up
    platform::Rect hue;      // hue from 0 at the bottom to 1 at the top
    platform::Rect preview;  // the current colour
    platform::Rect text;     // its "#RRGGBB" text
};
CustomColorPanelLayout customColorPanelLayout(const platform::Rect& panel);

struct HSV {
    double hue = 0, saturation = 0, value = 0;  // each 0...1
};
HSV hsvFromColor(const platform::Color& color);
platform::Color colorFromHSV(const HSV& hsv);
// The colour under a point of the field for a hue (the point is clamped into the field).
platform::Color colorInField(const platform::Rect& field, double hue, platform::Point point);
// The hue under a point of the strip (clamped).
double hueInStrip(const platform::Rect& strip, platform::Point point);

}  // namespace tarnix::SelectionToolbarState
