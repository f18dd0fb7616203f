#pragma once
// Small painters and colours shared by the options toolbar and its pop-ups: the interface
// colours, text drawn upright in the y-up view, the dropdown panel and field, the slider and
// stepper glyphs, and icons from resources/Icons recoloured as templates.

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

#include "annotation/capture_annotation.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/text_layout.h"

namespace tarnix::options_drawing {

// The light interface colours the overlay's toolbars use.
inline constexpr platform::Color kAccent{0.0, 0.478, 1.0, 1};    // accent and system blue
inline constexpr platform::Color kLabel{0, 0, 0, 0.85};          // label text and glyphs
inline constexpr platform::Color kSecondaryLabel{0, 0, 0, 0.5};  // secondary glyphs
inline constexpr platform::Color kTertiaryLabel{0, 0, 0, 0.26};  // separators' base
inline constexpr platform::Color kDisabled{0, 0, 0, 0.25};       // disabled control text
inline constexpr platform::Color kSeparator{0, 0, 0, 0.1};       // hairlines around controls
inline constexpr platform::Color kWindowBackground{0.925, 0.925, 0.925, 1};
inline constexpr platform::Color kControlBackground{1, 1, 1, 1};
inline constexpr platform::Color kTextBackground{1, 1, 1, 1};
inline constexpr platform::Color kSystemGray{0.557, 0.557, 0.576, 1};
inline constexpr platform::Color kSystemRed{1.0, 0.231, 0.188, 1};
inline constexpr platform::Color kSystemOrange{1.0, 0.584, 0.0, 1};
inline constexpr platform::Color kSystemYellow{1.0, 0.8, 0.0, 1};
inline constexpr platform::Color kSystemGreen{0.204, 0.780, 0.349, 1};
inline constexpr platform::Color kSystemCyan{0.196, 0.678, 0.902, 1};
inline constexpr platform::Color kSystemPurple{0.686, 0.322, 0.871, 1};

platform::TextAttributes textAttributes(double size, platform::SystemFontWeight weight, bool monospacedDigits,
                                        const platform::Color& color);
double textWidth(std::string_view text, const platform::TextAttributes& attributes);
double textHeight(const platform::TextAttributes& attributes);
// Draws one line with its layout box's bottom-left corner at `origin` (y-up).
void drawText(platform::GraphicsContext& g, std::string_view text, const platform::TextAttributes& attributes,
              platform::Point origin);
// Draws one line centred in a rectangle.
void drawTextCentered(platform::GraphicsContext& g, std::string_view text,
                      const platform::TextAttributes& attributes, const platform::Rect& rect);

// The text shortened with "..." until it fits maxWidth; "..." alone when nothing fits.
std::string truncatedText(std::string_view text, const platform::TextAttributes& attributes, double maxWidth);
// "2x", "1.5x": a factor close to a zoom choice snaps to it.
std::string magnifierZoomText(double zoom);
// Black at alpha 0.86 on a light colour, white otherwise.
platform::Color contrastingTextColor(const platform::Color& color);

void drawDropdownPanel(platform::GraphicsContext& g, const platform::Rect& rect);
// A 2 pt sample line of a stroke pattern from `from` to `to` (hand-drawn for the sketch patterns).
void drawStrokePatternSample(platform::GraphicsContext& g, CaptureStrokePattern pattern, platform::Point from,
                             platform::Point to, const platform::Color& color);
// A down-pointing triangle filled in the label colour in the rectangle (x, y, 7, 5).
void drawDisclosureTriangle(platform::GraphicsContext& g, const platform::Rect& rect);
// The white rounded box with a hairline border that every options field sits in.
void drawOptionsFieldBox(platform::GraphicsContext& g, const platform::Rect& rect);
void drawOptionsDropdownField(platform::GraphicsContext& g, std::string_view text, bool monospacedDigits,
                              const platform::Rect& rect);
void drawSliderTrack(platform::GraphicsContext& g, const platform::Rect& track, double value, double maximum);
void drawStepperArrow(platform::GraphicsContext& g, bool pointingUp, bool enabled,
                      const platform::Rect& rect);
void drawCustomColorGradientSwatch(platform::GraphicsContext& g, const platform::Rect& rect);
void drawCustomColorPaletteIcon(platform::GraphicsContext& g, const platform::Rect& rect);
void drawBlurTypeIcon(platform::GraphicsContext& g, int value, const platform::Rect& rect);
void drawPixelMosaicTypeIcon(platform::GraphicsContext& g, int value, const platform::Rect& rect);
void drawRoundedPanel(platform::GraphicsContext& g, const platform::Rect& rect, double alpha);

// The svg resource `name` from Icons, rendered at `pixelSize` device pixels; with a tint every
// `fill="#000000"` is replaced by the tint's colour first (a template icon). Cached by name,
// colour and size for the life of the process; none when the resource is missing or broken.
std::optional<QImage> iconImage(std::string_view name, std::optional<platform::Color> tint, int pixelSize);
// Draws the icon scaled into rect at the context's device scale; false when it is missing.
bool drawIcon(platform::GraphicsContext& g, std::string_view name, std::optional<platform::Color> tint,
              const platform::Rect& rect);

}  // namespace tarnix::options_drawing
