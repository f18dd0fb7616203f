#pragma once
// Text drawing shared by the scrolling-capture panels and the super-long windows: one clipped
// line, and word-wrapped paragraphs (Chinese breaks between characters), measured and drawn in
// the views' y-up coordinates.

#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/font.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix {

enum class PanelTextAlignment { left, center, right };

// One line of text in `rect` (y-up), vertically centred, clipped to the rectangle.
void drawPanelTextLine(platform::GraphicsContext& context, const std::string& text,
                       const platform::Font& font, const platform::Color& color, const platform::Rect& rect,
                       PanelTextAlignment alignment);

// The system font of `size` made smaller, down to `minimumSize`, until the text fits `width` on
// one line: the desktop's fonts are often wider than the ones the panels were laid out for.
platform::Font panelSystemFontFitting(const std::string& text, double size, platform::SystemFontWeight weight,
                                      double width, double minimumSize);

// The height that `text` takes when wrapped to `width`.
double wrappedPanelTextHeight(const std::string& text, const platform::Font& font, double width);

// The text wrapped to the rectangle's width, from its top edge down (y-up rectangle).
void drawWrappedPanelText(platform::GraphicsContext& context, const std::string& text,
                          const platform::Font& font, const platform::Color& color,
                          const platform::Rect& rect, PanelTextAlignment alignment);

// Middle-truncated to fit `width` on one line ("…" in the middle), as a path is shown.
std::string middleTruncatedPanelText(const std::string& text, const platform::Font& font, double width);

}  // namespace tarnix
