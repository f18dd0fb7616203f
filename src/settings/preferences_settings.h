#pragma once
// The preferences that are neither hot keys nor the language, kept as one JSON value
// ("preferencesSettings.v1") and read member by member.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

struct PreferencesSettings {
    static constexpr std::string_view defaultFilenameTemplate = "tarnix_截图_{yyyyMMdd}_{HHmmss}";
    static constexpr int defaultUpdateCheckIntervalHours = 24;
    // The update-check intervals offered, in hours.
    static constexpr std::array<int, 6> supportedUpdateCheckIntervals = {1, 6, 12, 24, 48, 72};

    std::string filenameTemplate = std::string(defaultFilenameTemplate);
    bool checksForUpdatesAtLaunch = true;
    int updateCheckIntervalHours = defaultUpdateCheckIntervalHours;
    bool disablesTextRecognitionSound = false;
    bool disablesTextRecognitionSuccessNotification = false;
    bool showsShortcutFeedback = true;
    bool showsSystemShortcutFeedback = true;

    friend bool operator==(const PreferencesSettings&, const PreferencesSettings&) = default;

    static bool isSupportedUpdateCheckInterval(int64_t hours);

    // Tolerant decoding: a member that is absent, null or of the wrong type takes its default;
    // an interval other than the supported ones reads as 24. Absent only when the text is not
    // a JSON object at all.
    static std::optional<PreferencesSettings> fromJSON(std::string_view text);
    // Compact JSON with every member, in declaration order; absent when the template is not
    // valid UTF-8.
    std::optional<std::string> toJSON() const;
};

}  // namespace tarnix
