#pragma once
// The user's application-wide choices, kept as one JSON value ("appSettings.v1").

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "settings/app_language.h"
#include "settings/hot_key_settings.h"

namespace tarnix {

struct InterfaceFontSettings {
    std::string familyName;
    double pointSize = 0;
    std::optional<double> weight;

    friend bool operator==(const InterfaceFontSettings&, const InterfaceFontSettings&) = default;
};

struct AppSettings {
    static constexpr int minimumPaletteVisibleCount = 4;
    static constexpr int maximumPaletteVisibleCount = 20;

    AppLanguage language = AppLanguage::zhHans;
    std::optional<InterfaceFontSettings> interfaceFont;
    // Keyed by hot-key action raw value; entries under other keys are carried through.
    std::map<std::string, HotKeySettings> hotkeys;
    // Raw values of the actions whose shortcut the user cleared.
    std::set<std::string> disabledHotkeys;
    // Colour swatches shown in the options toolbar, 4...20 after loading.
    int paletteVisibleCount = maximumPaletteVisibleCount;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;

    // Strict decoding: any bad member (wrong type, unknown language, incomplete hot-key entry,
    // number out of range) makes the whole value unreadable. Unknown members are ignored;
    // absent or null members take their defaults; the palette count is clamped.
    static std::optional<AppSettings> fromJSON(std::string_view text);
    // The same decoding; on failure, the name of the first bad member, or an empty name when
    // the text is not a JSON object at all.
    static std::expected<AppSettings, std::string> decode(std::string_view text);
    // Compact JSON, members in the order language, interfaceFont (only when present),
    // hotkeys, disabledHotkeys, paletteVisibleCount. Absent when the record cannot be
    // encoded (text that is not UTF-8, a font size that is not a finite number).
    std::optional<std::string> toJSON() const;
};

}  // namespace tarnix
