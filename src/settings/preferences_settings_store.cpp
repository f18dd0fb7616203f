/*
 * Loads the preferences record, upgrading it on the way, and saves it. A load reads the migration
 * flag first, then decodes the record, replaces the old template, resets the recognition switches
 * if the flag was unset, and writes back just what changed. Decoding and encoding belong to
 * PreferencesSettings.
 */
#include "settings/preferences_settings_store.h"

#include "settings/settings_record_writer.h"

namespace tarnix {

namespace {

// Both recognition switches on was the old default; a fresh start switches them off once.
bool resetRecognitionFeedback(PreferencesSettings& s) {
    // Only the pair true/true is reset; one switch on by itself is taken as a choice and kept.
    if (!s.disablesTextRecognitionSound || !s.disablesTextRecognitionSuccessNotification) return false;
    s.disablesTextRecognitionSound = false;
    s.disablesTextRecognitionSuccessNotification = false;
    return true;
}

}  // namespace

PreferencesSettingsStore::PreferencesSettingsStore()
    : PreferencesSettingsStore(platform::UserDefaults::standard()) {}

PreferencesSettingsStore::PreferencesSettingsStore(platform::UserDefaults& userDefaults, std::string key,
                                                   std::string migrationKey)
    : key_(std::move(key)), migrationKey_(std::move(migrationKey)), userDefaults_(userDefaults) {}

void PreferencesSettingsStore::markMigrated(bool alreadyMigrated) {
    // Skipping the write when the flag is already set keeps later loads from touching the
    // defaults.
    if (!alreadyMigrated) userDefaults_.setBool(migrationKey_, true);
}

PreferencesSettings PreferencesSettingsStore::load() {
    const bool migrated = userDefaults_.boolValue(migrationKey_).value_or(false);
    auto data = userDefaults_.data(key_);
    std::optional<PreferencesSettings> decoded;
    if (data) decoded = PreferencesSettings::fromJSON(*data);
    if (!decoded) {
        // The flag is set even with no usable record, so switches that are both turned on later
        // survive the next load.
        markMigrated(migrated);
        return PreferencesSettings();
    }
    PreferencesSettings s = std::move(*decoded);

    // This upgrade does not depend on the flag: an old template is replaced whenever it turns up,
    // but the switches are left alone once migrated.
    if (s.filenameTemplate == legacyFilenameTemplate) {
        s.filenameTemplate = std::string(PreferencesSettings::defaultFilenameTemplate);
        if (!migrated) resetRecognitionFeedback(s);
        markMigrated(migrated);
        (void)save(s);  // tried again on the next load when it fails
        return s;
    }
    if (migrated) return s;
    const bool reset = resetRecognitionFeedback(s);
    markMigrated(migrated);
    if (reset) (void)save(s);
    return s;
}

std::expected<void, SettingsStoreError> PreferencesSettingsStore::save(const PreferencesSettings& settings) {
    return writeSettingsRecord(userDefaults_, key_, settings.toJSON(), onWriteFailed);
}

}  // namespace tarnix
