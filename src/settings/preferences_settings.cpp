/*
 * Turns the preferences record into JSON text and back. Decoding starts from a record of defaults,
 * and small readers overwrite a field just when the stored member has the right type, so one bad
 * member costs its own value and nothing else. Encoding must use the same member names as
 * decoding, or a saved value would read back as its default.
 */
#include "settings/preferences_settings.h"

#include <algorithm>

#include "settings/json_values.h"

namespace tarnix {

using nlohmann::json;

namespace {

void readBool(const json& object, const char* name, bool& field) {
    auto it = object.find(name);
    if (it != object.end() && it->is_boolean()) field = it->get<bool>();
}

void readString(const json& object, const char* name, std::string& field) {
    auto it = object.find(name);
    if (it != object.end() && it->is_string()) field = it->get<std::string>();
}

void readInterval(const json& object, int& field) {
    auto it = object.find("updateCheckIntervalHours");
    if (it == object.end()) return;
    auto hours = json_values::integer<int64_t>(*it);
    // The check comes before the narrowing to int: 4294967297 would otherwise wrap to 1 and pass
    // as supported. A stored 5 leaves the field at 24.
    if (hours && PreferencesSettings::isSupportedUpdateCheckInterval(*hours)) field = int(*hours);
}

}  // namespace

bool PreferencesSettings::isSupportedUpdateCheckInterval(int64_t hours) {
    return std::find(supportedUpdateCheckIntervals.begin(), supportedUpdateCheckIntervals.end(), hours) !=
           supportedUpdateCheckIntervals.end();
}

std::optional<PreferencesSettings> PreferencesSettings::fromJSON(std::string_view text) {
    auto parsed = json_values::parse(text);
    // Empty text or an array ends here, while "{}" goes on and gives a record of defaults.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    PreferencesSettings s;
    readString(*parsed, "filenameTemplate", s.filenameTemplate);
    readBool(*parsed, "checksForUpdatesAtLaunch", s.checksForUpdatesAtLaunch);
    readInterval(*parsed, s.updateCheckIntervalHours);
    readBool(*parsed, "disablesTextRecognitionSound", s.disablesTextRecognitionSound);
    readBool(*parsed, "disablesTextRecognitionSuccessNotification",
             s.disablesTextRecognitionSuccessNotification);
    readBool(*parsed, "showsShortcutFeedback", s.showsShortcutFeedback);
    readBool(*parsed, "showsSystemShortcutFeedback", s.showsSystemShortcutFeedback);
    return s;
}

std::optional<std::string> PreferencesSettings::toJSON() const {
    // ordered_json keeps the order of the assignments below; plain json would sort the members by
    // name.
    nlohmann::ordered_json object;
    object["filenameTemplate"] = filenameTemplate;
    object["checksForUpdatesAtLaunch"] = checksForUpdatesAtLaunch;
    object["updateCheckIntervalHours"] = updateCheckIntervalHours;
    object["disablesTextRecognitionSound"] = disablesTextRecognitionSound;
    object["disablesTextRecognitionSuccessNotification"] = disablesTextRecognitionSuccessNotification;
    object["showsShortcutFeedback"] = showsShortcutFeedback;
    object["showsSystemShortcutFeedback"] = showsSystemShortcutFeedback;
    return json_values::dump(object);
}

}  // namespace tarnix
