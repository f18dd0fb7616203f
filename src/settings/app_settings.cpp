/*
 * Turns the settings record into JSON text and back. Decoding parses the text and hands the object
 * to one reader per member in a fixed order; the readers fill a shared record that starts out with
 * the defaults, and the first one to return false ends the work. A reader returns true for an
 * absent member, so the default stays. Encoding builds an ordered object from the record and gives
 * no text when a font number cannot be expressed.
 */
#include "settings/app_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "settings/json_values.h"

namespace tarnix {

using nlohmann::json;

namespace {

// A member that is absent or null reads as absent.
const json* member(const json& object, const char* name) {
    // The pointer returned points into the given object, so it must not outlive the parsed
    // document.
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool readLanguage(const json& object, AppSettings& out) {
    const json* value = member(object, "language");
    if (!value) return true;
    if (!value->is_string()) return false;
    // A string that names no known language fails the whole decoding; it does not fall back to the
    // default.
    auto language = appLanguageFromRaw(value->get_ref<const std::string&>());
    if (!language) return false;
    out.language = *language;
    return true;
}

bool readInterfaceFont(const json& object, AppSettings& out) {
    const json* value = member(object, "interfaceFont");
    if (!value) return true;
    if (!value->is_object()) return false;
    const json* family = member(*value, "familyName");
    const json* size = member(*value, "pointSize");
    // Once the font object is present, both of these are required. A null counts as missing, so a
    // null pointSize is refused here too.
    if (!family || !family->is_string() || !size) return false;
    auto pointSize = json_values::number(*size);
    if (!pointSize) return false;
    InterfaceFontSettings font{family->get<std::string>(), *pointSize, std::nullopt};
    // The weight may be left out or null, but one that is present and does not convert to a number
    // rejects the font.
    if (const json* weight = member(*value, "weight")) {
        font.weight = json_values::number(*weight);
        if (!font.weight) return false;
    }
    out.interfaceFont = std::move(font);
    return true;
}

std::optional<HotKeySettings> readHotKey(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const json* keyCode = member(value, "keyCode");
    const json* modifiers = member(value, "modifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    auto code = json_values::integer<uint32_t>(*keyCode);
    auto mask = json_values::integer<uint32_t>(*modifiers);
    if (!code || !mask) return std::nullopt;
    return HotKeySettings{*code, *mask};
}

bool readHotkeys(const json& object, AppSettings& out) {
    const json* value = member(object, "hotkeys");
    if (!value) return true;
    if (!value->is_object()) return false;
    for (const auto& [name, entry] : value->items()) {
        auto hotKey = readHotKey(entry);
        if (!hotKey) return false;
        // The name is not compared with the known actions, so an entry for an unknown one survives
        // a load followed by a save.
        out.hotkeys[name] = *hotKey;
    }
    return true;
}

bool readDisabledHotkeys(const json& object, AppSettings& out) {
    const json* value = member(object, "disabledHotkeys");
    if (!value) return true;
    if (!value->is_array()) return false;
    for (const json& name : *value) {
        if (!name.is_string()) return false;
        // The set drops repeated names and sorts the rest.
        out.disabledHotkeys.insert(name.get<std::string>());
    }
    return true;
}

bool readPaletteVisibleCount(const json& object, AppSettings& out) {
    const json* value = member(object, "paletteVisibleCount");
    if (!value) return true;
    auto count = json_values::integer<int64_t>(*value);
    if (!count) return false;
    // Clamps in 64 bits before narrowing to int, so 5000000000 becomes 20 and does not wrap; -1
    // becomes 4.
    out.paletteVisibleCount = int(std::clamp<int64_t>(*count, AppSettings::minimumPaletteVisibleCount,
                                                      AppSettings::maximumPaletteVisibleCount));
    return true;
}

}  // namespace

std::expected<AppSettings, std::string> AppSettings::decode(std::string_view text) {
    auto parsed = json_values::parse(text);
    // The empty string marks text that is no JSON object, since no reader below has an empty name.
    if (!parsed || !parsed->is_object()) return std::unexpected(std::string());
    using Reader = bool (*)(const json&, AppSettings&);
    // The order of this table decides which member is reported: when both language and hotkeys are
    // bad, the error is "language".
    static constexpr std::pair<const char*, Reader> readers[] = {
        {"language", readLanguage},
        {"interfaceFont", readInterfaceFont},
        {"hotkeys", readHotkeys},
        {"disabledHotkeys", readDisabledHotkeys},
        {"paletteVisibleCount", readPaletteVisibleCount},
    };
    AppSettings settings;
    for (const auto& [name, read] : readers) {
        if (!read(*parsed, settings)) return std::unexpected(std::string(name));
    }
    return settings;
}

std::optional<AppSettings> AppSettings::fromJSON(std::string_view text) {
    auto settings = decode(text);
    if (!settings) return std::nullopt;
    return std::move(*settings);
}

std::optional<std::string> AppSettings::toJSON() const {
    // An ordered object keeps insertion order, so the order of the assignments below is the order
    // of the output.
    nlohmann::ordered_json object;
    object["language"] = toRaw(language);
    if (interfaceFont) {
        // Numbers that are not finite have no JSON form.
        if (!std::isfinite(interfaceFont->pointSize)) return std::nullopt;
        // The nlohmann library writes NaN as null, and a null weight would read back as no weight
        // at all.
        if (interfaceFont->weight && !std::isfinite(*interfaceFont->weight)) return std::nullopt;
        nlohmann::ordered_json font;
        font["familyName"] = interfaceFont->familyName;
        font["pointSize"] = interfaceFont->pointSize;
        if (interfaceFont->weight) font["weight"] = *interfaceFont->weight;
        object["interfaceFont"] = std::move(font);
    }
    // Made an object explicitly, because a default value would be written as null when there are
    // no hot keys.
    nlohmann::ordered_json keys = nlohmann::ordered_json::object();
    for (const auto& [name, hotKey] : hotkeys) {
        keys[name] = {{"keyCode", hotKey.keyCode}, {"modifiers", hotKey.modifiers}};
    }
    object["hotkeys"] = std::move(keys);
    object["disabledHotkeys"] = disabledHotkeys;
    // Written as it stands; the clamping to 4...20 happens only on reading.
    object["paletteVisibleCount"] = paletteVisibleCount;
    return json_values::dump(object);
}

}  // namespace tarnix
