#pragma once
// What the pages of the settings window show, computed from the stores and collaborators
// without any widget: the login-item status line, the shortcut rows and their refusal
// texts, the file-name preview, the update status line and interval titles, the version
// line. The window controller builds its widgets from these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "settings/app_language.h"
#include "settings/neighbours/capture_hot_key_controlling.h"
#include "settings/neighbours/launch_at_login_managing.h"
#include "settings/neighbours/update_checking.h"

namespace tarnix {

// The text of the interface language: English for `english`, Chinese otherwise.
inline std::string localized(AppLanguage language, std::string_view english, std::string_view chinese) {
    return std::string(pick(language, english, chinese));
}

// The alert text of a setting that could not be saved.
std::string settingSaveFailedMessage(AppLanguage language);

struct LoginItemPresentation {
    bool switchOn = false;
    std::string statusText;  // empty when there is nothing to say
    bool showsOpenSettingsButton = false;

    friend bool operator==(const LoginItemPresentation&, const LoginItemPresentation&) = default;
};

LoginItemPresentation loginItemPresentation(LaunchAtLoginStatus status, AppLanguage language);

// The note that the display cannot watch keys stands beside the switch only when the setting
// is on and a present monitor cannot watch them.
bool showsKeyMonitorUnavailableNote(bool settingOn, bool hasMonitor, bool canMonitorKeys);

struct ShortcutRowModel {
    HotKeyAction action = HotKeyAction::capture;
    std::string title;
    std::string subtitle;
    std::optional<std::string> shortcutText;  // none for a cleared action
    bool isEnabled = true;                    // false while a capture runs
    std::optional<std::string> errorTooltip;  // the action's last refusal

    friend bool operator==(const ShortcutRowModel&, const ShortcutRowModel&) = default;
};

// The five rows in the order of the actions.
std::vector<ShortcutRowModel> shortcutRowModels(const CaptureHotKeyControlling& hotKeys,
                                                AppLanguage language);
std::string hotKeyErrorMessage(const HotKeyConfigurationError& error, AppLanguage language);

struct FilenamePreview {
    std::string name;                      // empty when the template is refused
    std::optional<std::string> errorText;  // the refusal, in the interface language

    friend bool operator==(const FilenamePreview&, const FilenamePreview&) = default;
};

FilenamePreview filenamePreview(std::string_view filenameTemplate, platform::Date date,
                                const platform::TimeZone& timeZone, AppLanguage language);

std::string updateStatusText(UpdateCheckResult::Kind kind, AppLanguage language);
// What the update page says in a build configured without an update service.
std::string noUpdateServiceText(AppLanguage language);
// "24 hours" or "24 小时", the same word for every number.
std::string updateIntervalTitle(int hours, AppLanguage language);

// "Version 1.2.0 (45)" or "版本 1.2.0 (45)"; "0.0.0" and "0" stand in for missing values.
std::string versionText(const std::optional<std::string>& shortVersion,
                        const std::optional<std::string>& build, AppLanguage language);

}  // namespace tarnix
