#pragma once
// Saving a settings record: its JSON text written under its key in the user defaults, the
// same way for every settings store.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/user_defaults.h"
#include "settings/settings_store_error.h"

namespace tarnix {

// Stores `text`, a record's JSON form, under `key`. A record without one (no text) writes
// nothing; a write that fails calls `onWriteFailed` (when set) and leaves the previous value.
std::expected<void, SettingsStoreError> writeSettingsRecord(platform::UserDefaults& userDefaults,
                                                            std::string_view key,
                                                            const std::optional<std::string>& text,
                                                            const std::function<void()>& onWriteFailed);

}  // namespace tarnix
