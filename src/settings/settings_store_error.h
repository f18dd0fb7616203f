#pragma once
// Why saving a settings record failed.

#include <string_view>

namespace tarnix {

enum class SettingsStoreError {
    encodingFailed,  // the record has no JSON form; nothing was written
    writeFailed,     // the user-defaults file could not be written; the previous value stays
};

constexpr std::string_view describe(SettingsStoreError error) {
    switch (error) {
        case SettingsStoreError::encodingFailed:
            return "the settings could not be encoded";
        case SettingsStoreError::writeFailed:
            return "the settings could not be written";
    }
    return "";
}

}  // namespace tarnix
