#pragma once
// The text of the colour sampler's loupe and of the eyedropper's measuring label: the overlay
// label font (Arial, bold from semibold up, else the system font) and drawing a laid-out text
// into a y-up box.

#include <QPainter>

#include "platform/drawing/color.h"
#include "platform/drawing/font.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/text_layout.h"

namespace tarnix::color_sampler {

inline platform::Color calibratedWhite(double white, double alpha = 1) {
    return {white, white, white, alpha};
}

inline platform::Font labelFont(double size, platform::SystemFontWeight weight) {
    using W = platform::SystemFontWeight;
    const bool bold = weight == W::semibold || weight == W::bold;
    return platform::Font::ofFamily("Arial", size, bold ? 9 : 5)
        .value_or(platform::Font::system(size, weight));
}

inline platform::TextAttributes labelAttributes(double size, platform::SystemFontWeight weight,
                                                platform::Color color) {
    platform::TextAttributes a;
    a.font = labelFont(size, weight);
    a.foreground = color;
    return a;
}

// The box is y-up; the layout draws top-down from the box's top edge.
inline void drawLabelText(platform::GraphicsContext& g, const platform::TextLayout& text,
                          const platform::Rect& box) {
    g.drawUpright(platform::Point(box.minX(), box.maxY()),
                  [&](QPainter& painter) { text.draw(painter, 0, 0); });
}

}  // namespace tarnix::color_sampler
