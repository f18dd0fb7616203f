/*
 * Reads and writes the application settings as one record under one key. A load decodes the stored
 * text as a whole, so a single unreadable member gives the default record, unlike the
 * member-by-member preferences.
 */
#include "settings/settings_store.h"

#include "platform/core/system_log.h"
#include "settings/settings_record_writer.h"

namespace tarnix {

SettingsStore::SettingsStore() : SettingsStore(platform::UserDefaults::standard()) {}

SettingsStore::SettingsStore(platform::UserDefaults& userDefaults, std::string key)
    : key_(std::move(key)), userDefaults_(userDefaults) {}

AppSettings SettingsStore::load() {
    auto data = userDefaults_.data(key_);
    if (!data) return AppSettings();
    // An unreadable value is left in place until the next save replaces it.
    auto settings = AppSettings::decode(*data);
    if (settings) return std::move(*settings);
    // The text itself is compared, so repeated loads of one bad value log once per store object,
    // while a different bad value is logged again.
    if (reportedUnreadableValue_ != *data) {
        reportedUnreadableValue_ = *data;
        // An empty error means the text is no JSON object; otherwise it holds the member's name.
        if (settings.error().empty()) {
            platform::systemLogf(
                "tarnix app settings (%s) are not a JSON object; the default settings are used",
                key_.c_str());
        } else {
            platform::systemLogf(
                "tarnix app settings (%s): the member \"%s\" is unreadable; the default "
                "settings are used",
                key_.c_str(), settings.error().c_str());
        }
    }
    return AppSettings();
}

std::expected<void, SettingsStoreError> SettingsStore::save(const AppSettings& settings) {
    return writeSettingsRecord(userDefaults_, key_, settings.toJSON(), onWriteFailed);
}

}  // namespace tarnix
