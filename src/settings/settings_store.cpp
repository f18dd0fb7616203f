#include "settings/settings_store.h"

namespace tarnix {

SettingsStore::SettingsStore() : SettingsStore(platform::UserDefaults::standard()) {}

SettingsStore::SettingsStore(platform::UserDefaults& userDefaults, std::string key)
    : key_(std::move(key)), userDefaults_(userDefaults) {}

AppSettings SettingsStore::load() {
    auto data = userDefaults_.data(key_);
    if (!data) return AppSettings();
    // An unreadable value is left in place until the next save replaces it.
    return AppSettings::fromJSON(*data).value_or(AppSettings());
}

std::expected<void, SettingsStoreError> SettingsStore::save(const AppSettings& settings) {
    auto text = settings.toJSON();
    if (!text) return std::unexpected(SettingsStoreError::encodingFailed);
    if (!userDefaults_.setData(key_, *text)) return std::unexpected(SettingsStoreError::writeFailed);
    return {};
}

}  // namespace tarnix
