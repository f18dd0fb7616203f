/*
 * Converts watermark settings between the full spec that is drawn, the smaller preferences record
 * and the JSON text kept in the user defaults. Saving encodes and then writes. Loading reads,
 * decodes strictly and then clamps, so a malformed record is refused as a whole while a number out
 * of range is brought back into it. The overloads taking an editor context only turn it into its
 * key suffix and forward to the string versions.
 */
#include "annotation/watermark_spec.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/core/json_nesting.h"
#include "platform/core/user_defaults.h"

namespace tarnix {

namespace {

// Must keep the order of the enum: toRaw indexes this table by the enumerator's value and
// watermarkPlacementFromRaw casts the index back. The strings are also stored in saved records, so
// changing one makes records that use it unreadable.
constexpr std::array<std::string_view, 8> kPlacementRaw = {
    "tile", "bottomRight", "bottomLeft", "topRight", "topLeft", "topCenter", "bottomCenter", "center"};

// A JSON member that must be there as a number.
std::optional<double> requiredNumber(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // Integers count as numbers, so 32 and 32.0 are both accepted; the string "32" is not.
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Follows requiredNumber's rule for strings: a missing key, null or another type gives no value,
// while an empty string is accepted.
std::optional<std::string> requiredString(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// Does no range check, so the argument must be one of the declared enumerators.
std::string_view toRaw(WatermarkPlacement placement) {
    return kPlacementRaw[static_cast<size_t>(placement)];
}

std::optional<WatermarkPlacement> watermarkPlacementFromRaw(std::string_view raw) {
    for (size_t i = 0; i < kPlacementRaw.size(); ++i) {
        // The match is exact and case-sensitive: "center" is found, "Center" is not.
        if (kPlacementRaw[i] == raw) return static_cast<WatermarkPlacement>(i);
    }
    return std::nullopt;
}

int64_t currentTimeZoneOffsetMinutes() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the local time cannot be determined, the offset becomes 0, that is UTC.
    if (localtime_r(&now, &local) == nullptr) return 0;
    // Integer division truncates toward zero, as the offset in minutes must.
    return static_cast<int64_t>(local.tm_gmtoff) / 60;
}

// The moment, the zone offset and the canvas size are not part of the preferences and keep their
// in-class defaults. The canvas is thus 1 x 1 and the watermark disabled until the caller sets
// both.
WatermarkSpec::WatermarkSpec(const WatermarkPreferences& preferences)
    : enabled(false),
      template_(preferences.template_),
      fontFamily(preferences.fontFamily),
      fontSizePx(preferences.fontSizePx),
      red(preferences.red),
      green(preferences.green),
      blue(preferences.blue),
      opacity(preferences.opacity),
      placement(preferences.placement),
      gapPercent(preferences.gapPercent) {}

// Leaves out what belongs to a single picture: the enabled flag, the moment, the zone offset and
// the canvas size.
WatermarkPreferences::WatermarkPreferences(const WatermarkSpec& spec)
    : template_(spec.template_),
      fontFamily(spec.fontFamily),
      fontSizePx(spec.fontSizePx),
      red(spec.red),
      green(spec.green),
      blue(spec.blue),
      opacity(spec.opacity),
      placement(spec.placement),
      gapPercent(spec.gapPercent) {}

std::optional<std::string> encodeWatermarkPreferences(const WatermarkPreferences& p) {
    // The JSON library would write a NaN or an infinity as null, which decoding then refuses as a
    // missing number, so the record is rejected before it can replace a readable one.
    for (double v : {p.fontSizePx, p.red, p.green, p.blue, p.opacity, p.gapPercent}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    nlohmann::json object = {
        {"template", p.template_},
        {"fontSizePx", p.fontSizePx},
        {"red", p.red},
        {"green", p.green},
        {"blue", p.blue},
        {"opacity", p.opacity},
        {"placement", std::string(toRaw(p.placement))},
        {"gapPercent", p.gapPercent},
    };
    // The key is omitted when no family is set; decoding reads its absence as the system font.
    if (p.fontFamily) object["fontFamily"] = *p.fontFamily;
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        // Text that is not valid UTF-8 cannot be written as JSON.
        return std::nullopt;
    }
}

std::optional<WatermarkPreferences> decodeWatermarkPreferences(std::string_view json) {
    // A stored value nested past the limit would exhaust the stack while parsed.
    if (!platform::jsonNestingWithinLimit(json)) return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value, which is not an object. The
    // next check therefore covers both broken JSON and valid JSON of another kind, such as an
    // array.
    nlohmann::json object = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;

    WatermarkPreferences p;
    auto templateText = requiredString(object, "template");
    auto placementRaw = requiredString(object, "placement");
    auto fontSize = requiredNumber(object, "fontSizePx");
    auto red = requiredNumber(object, "red");
    auto green = requiredNumber(object, "green");
    auto blue = requiredNumber(object, "blue");
    auto opacity = requiredNumber(object, "opacity");
    auto gap = requiredNumber(object, "gapPercent");
    // One missing or mistyped member refuses the whole record, so stored values are never mixed
    // with defaults.
    if (!templateText || !placementRaw || !fontSize || !red || !green || !blue || !opacity || !gap) {
        return std::nullopt;
    }
    auto placement = watermarkPlacementFromRaw(*placementRaw);
    if (!placement) return std::nullopt;

    // An absent or null family means the system font, but any other type that is not a string
    // refuses the record.
    if (auto it = object.find("fontFamily"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        p.fontFamily = it->get<std::string>();
    }
    p.template_ = std::move(*templateText);
    p.fontSizePx = *fontSize;
    p.red = *red;
    p.green = *green;
    p.blue = *blue;
    p.opacity = *opacity;
    p.placement = *placement;
    p.gapPercent = *gap;
    return p;
}

std::string watermarkPreferencesDefaultsKey(std::string_view contextRaw) {
    // The prefix is part of where records are found; changing it leaves the ones already stored
    // unread.
    return "tarnix.watermark.v1." + std::string(contextRaw);
}

WatermarkPreferences withinWatermarkPanelRanges(WatermarkPreferences p) {
    const WatermarkPreferences defaults;
    auto clamp = [](double value, double low, double high, double fallback) {
        // NaN is tested first because std::clamp would let it through. Infinities go to the
        // nearest end: an infinite font size becomes 256, a NaN one 32.
        return std::isnan(value) ? fallback : std::clamp(value, low, high);
    };
    p.fontSizePx =
        clamp(p.fontSizePx, kWatermarkMinimumFontSizePx, kWatermarkMaximumFontSizePx, defaults.fontSizePx);
    p.red = clamp(p.red, 0, 1, defaults.red);
    p.green = clamp(p.green, 0, 1, defaults.green);
    p.blue = clamp(p.blue, 0, 1, defaults.blue);
    p.opacity = clamp(p.opacity, 0, 1, defaults.opacity);
    p.gapPercent = clamp(p.gapPercent, 0, kWatermarkMaximumGapPercent, defaults.gapPercent);
    return p;
}

std::optional<WatermarkPreferences> loadWatermarkPreferences(platform::UserDefaults& defaults,
                                                             std::string_view contextRaw) {
    auto data = defaults.data(watermarkPreferencesDefaultsKey(contextRaw));
    if (!data) return std::nullopt;
    auto decoded = decodeWatermarkPreferences(*data);
    if (!decoded) return std::nullopt;
    // Clamping happens here and not in the decoder, so decoding alone still shows the numbers as
    // they were stored.
    return withinWatermarkPanelRanges(std::move(*decoded));
}

bool saveWatermarkPreferences(platform::UserDefaults& defaults, std::string_view contextRaw,
                              const WatermarkPreferences& preferences) {
    auto encoded = encodeWatermarkPreferences(preferences);
    // Returns before anything is written, which leaves the previous record in place.
    if (!encoded) return false;
    return defaults.setData(watermarkPreferencesDefaultsKey(contextRaw), *encoded);
}

// Uses keySuffix as the raw context name, so both overloads reach the same stored record.
std::string watermarkPreferencesDefaultsKey(AnnotationToolPreferencesContext context) {
    return watermarkPreferencesDefaultsKey(keySuffix(context));
}

std::optional<WatermarkPreferences> loadWatermarkPreferences(platform::UserDefaults& defaults,
                                                             AnnotationToolPreferencesContext context) {
    return loadWatermarkPreferences(defaults, keySuffix(context));
}

bool saveWatermarkPreferences(platform::UserDefaults& defaults, AnnotationToolPreferencesContext context,
                              const WatermarkPreferences& preferences) {
    return saveWatermarkPreferences(defaults, keySuffix(context), preferences);
}

}  // namespace tarnix
