/*
 * Writes a record's text to the user defaults and reports failure as an error value.
 */
#include "settings/settings_record_writer.h"

namespace tarnix {

std::expected<void, SettingsStoreError> writeSettingsRecord(platform::UserDefaults& userDefaults,
                                                            std::string_view key,
                                                            const std::optional<std::string>& text,
                                                            const std::function<void()>& onWriteFailed) {
    if (!text) return std::unexpected(SettingsStoreError::encodingFailed);
    if (!userDefaults.setData(key, *text)) {
        // The callback runs before the error is returned, and just for a failed write: a record
        // that could not be encoded has already left above, without calling it.
        if (onWriteFailed) onWriteFailed();
        return std::unexpected(SettingsStoreError::writeFailed);
    }
    return {};
}

}  // namespace tarnix
