#pragma once
// The watermark's value records: WatermarkSpec (everything needed to draw one watermark),
// WatermarkPlacement (where the text goes) and WatermarkPreferences (the part of a spec that
// each editor context remembers between captures, stored as JSON in the user defaults under
// "tarnix.watermark.v1.<context>").
//
// All geometry of a watermark (font size, margins, gaps) is in canvas pixels: the pixel size
// of the document the watermark covers, so it looks the same at any display scale. The
// record keeps no invariants of its own; the renderer draws nothing where a value is out of
// its range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annotation/annotation_tool_preferences_context.h"
#include "platform/core/date.h"

namespace tarnix {

namespace platform {
class UserDefaults;
}

enum class WatermarkPlacement {
    tile,
    bottomRight,
    bottomLeft,
    topRight,
    topLeft,
    topCenter,
    bottomCenter,
    center
};

// Every placement, in listing order (the order of the panel's pop-up).
inline constexpr std::array<WatermarkPlacement, 8> kAllWatermarkPlacements = {
    WatermarkPlacement::tile,         WatermarkPlacement::bottomRight, WatermarkPlacement::bottomLeft,
    WatermarkPlacement::topRight,     WatermarkPlacement::topLeft,     WatermarkPlacement::topCenter,
    WatermarkPlacement::bottomCenter, WatermarkPlacement::center};

std::string_view toRaw(WatermarkPlacement placement);
// Any other string gives no placement.
std::optional<WatermarkPlacement> watermarkPlacementFromRaw(std::string_view raw);

// The current time zone's offset from GMT at this instant, in whole minutes (truncated toward
// zero).
int64_t currentTimeZoneOffsetMinutes();

struct WatermarkPreferences;

struct WatermarkSpec {
    bool enabled = true;
    // The text with time variables between dollar signs; lines separated by line feeds.
    // ("template" is a C++ keyword, hence the underscore.)
    std::string template_;
    // The moment the time variables show, in the fixed zone below.
    platform::Date timeBasis = std::chrono::system_clock::now();
    int64_t timeZoneOffsetMinutes = currentTimeZoneOffsetMinutes();
    // Absent: the system font.
    std::optional<std::string> fontFamily;
    double fontSizePx = 32;
    // sRGB text colour, components 0...1.
    double red = 0.5;
    double green = 0.5;
    double blue = 0.5;
    double opacity = 0.2;
    WatermarkPlacement placement = WatermarkPlacement::tile;
    // Space between neighbouring tiles, in percent of fontSizePx.
    double gapPercent = 100;
    // Pixel size of the image area the watermark covers.
    double canvasPixelWidth = 1;
    double canvasPixelHeight = 1;

    // A spec with the defaults above; the moment and zone offset come from the clock now.
    WatermarkSpec() = default;
    // The defaults, the nine remembered fields copied unchanged, and enabled false.
    explicit WatermarkSpec(const WatermarkPreferences& preferences);

    // All fourteen fields; floating values numerically (a NaN equals nothing).
    friend bool operator==(const WatermarkSpec&, const WatermarkSpec&) = default;
};

struct WatermarkPreferences {
    std::string template_;
    std::optional<std::string> fontFamily;
    double fontSizePx = 32;
    double red = 0.5;
    double green = 0.5;
    double blue = 0.5;
    double opacity = 0.2;
    WatermarkPlacement placement = WatermarkPlacement::tile;
    double gapPercent = 100;

    WatermarkPreferences() = default;
    explicit WatermarkPreferences(const WatermarkSpec& spec);

    friend bool operator==(const WatermarkPreferences&, const WatermarkPreferences&) = default;
};

// The JSON object of the stored record. Encoding fails (no value) when a number is not finite,
// since JSON cannot hold it.
std::optional<std::string> encodeWatermarkPreferences(const WatermarkPreferences& preferences);
// Strict: every key but "fontFamily" is required with its JSON type, and "placement" must be
// one of the eight raw values; anything else is unreadable (no value). Numbers are taken as
// they are, without clamping.
std::optional<WatermarkPreferences> decodeWatermarkPreferences(std::string_view json);

// The ranges of the watermark panel's size and gap sliders (canvas pixels, per cent).
inline constexpr double kWatermarkMinimumFontSizePx = 8;
inline constexpr double kWatermarkMaximumFontSizePx = 256;
inline constexpr double kWatermarkMaximumGapPercent = 400;

// The record brought within what the panel can show and set: the font size within 8...256,
// the colour components and the opacity within 0...1, the gap within 0...400 (a value that
// is not a number takes the default).
WatermarkPreferences withinWatermarkPanelRanges(WatermarkPreferences preferences);

// "tarnix.watermark.v1." followed by the editor context's raw name ("capture",
// "longImage", "pinnedImage", "teachingPen").
std::string watermarkPreferencesDefaultsKey(std::string_view contextRaw);
// The stored record of a context, brought within the panel's ranges (a hand-edited file may
// hold any number); an absent or unreadable record gives no value, silently.
std::optional<WatermarkPreferences> loadWatermarkPreferences(platform::UserDefaults& defaults,
                                                             std::string_view contextRaw);
// Replaces the stored record; false (and the stored value left as it was) when it cannot be
// encoded or written.
bool saveWatermarkPreferences(platform::UserDefaults& defaults, std::string_view contextRaw,
                              const WatermarkPreferences& preferences);

// The same, for an editor context.
std::string watermarkPreferencesDefaultsKey(AnnotationToolPreferencesContext context);
std::optional<WatermarkPreferences> loadWatermarkPreferences(platform::UserDefaults& defaults,
                                                             AnnotationToolPreferencesContext context);
bool saveWatermarkPreferences(platform::UserDefaults& defaults, AnnotationToolPreferencesContext context,
                              const WatermarkPreferences& preferences);

}  // namespace tarnix
