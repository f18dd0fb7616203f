#pragma once
// PreferencesSettingsStoring and its production store. Every load reads the stored value,
// upgrades an old default file-name template, and once per user-defaults domain switches off
// a pair of text-recognition switches that were both on; nothing is cached.

#include <expected>
#include <functional>
#include <string>

#include "platform/core/user_defaults.h"
#include "settings/preferences_settings.h"
#include "settings/settings_store_error.h"

namespace tarnix {

class PreferencesSettingsStoring {
  public:
    virtual ~PreferencesSettingsStoring() = default;
    // Never fails; may write the upgraded record and the migration flag.
    virtual PreferencesSettings load() = 0;
    virtual std::expected<void, SettingsStoreError> save(const PreferencesSettings& settings) = 0;
};

class PreferencesSettingsStore final : public PreferencesSettingsStoring {
  public:
    static constexpr std::string_view defaultKey = "preferencesSettings.v1";
    static constexpr std::string_view defaultMigrationKey =
        "preferencesSettings.textRecognitionFeedbackDefaults.v2";
    // The default template of earlier versions, replaced on load.
    static constexpr std::string_view legacyFilenameTemplate = "tarnix 截图 {yyyyMMdd}-{HHmmss}";

    PreferencesSettingsStore();
    explicit PreferencesSettingsStore(platform::UserDefaults& userDefaults,
                                      std::string key = std::string(defaultKey),
                                      std::string migrationKey = std::string(defaultMigrationKey));

    PreferencesSettings load() override;
    std::expected<void, SettingsStoreError> save(const PreferencesSettings& settings) override;

    const std::string& key() const { return key_; }
    const std::string& textRecognitionFeedbackDefaultsMigrationKey() const { return migrationKey_; }

    // Called after a save that could not be written; main thread.
    std::function<void()> onWriteFailed;

  private:
    void markMigrated(bool alreadyMigrated);

    std::string key_;
    std::string migrationKey_;
    platform::UserDefaults& userDefaults_;
};

}  // namespace tarnix
