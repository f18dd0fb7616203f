#pragma once
// AppSettingsStoring and its production store. Nothing is cached: every reader loads, so a
// change saved by one store is seen at once by every other store over the same defaults.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/settings_store_error.h"

namespace tarnix {

class AppSettingsStoring {
  public:
    virtual ~AppSettingsStoring() = default;
    // The stored record, or the default record when nothing readable is stored. Never fails.
    virtual AppSettings load() = 0;
    // Replaces the stored record; on failure nothing is stored.
    virtual std::expected<void, SettingsStoreError> save(const AppSettings& settings) = 0;
};

class SettingsStore final : public AppSettingsStoring {
  public:
    static constexpr std::string_view defaultKey = "appSettings.v1";

    // Over the standard user defaults.
    SettingsStore();
    explicit SettingsStore(platform::UserDefaults& userDefaults, std::string key = std::string(defaultKey));

    // An unreadable stored value gives the default record, as before; the first load that
    // meets it writes one system-log line naming the bad member.
    AppSettings load() override;
    std::expected<void, SettingsStoreError> save(const AppSettings& settings) override;

    const std::string& key() const { return key_; }

    // Called after a save that could not be written (the record could be encoded, the file
    // could not be replaced); main thread.
    std::function<void()> onWriteFailed;

  private:
    std::string key_;
    platform::UserDefaults& userDefaults_;
    std::optional<std::string> reportedUnreadableValue_;  // the stored text last reported
};

}  // namespace tarnix
