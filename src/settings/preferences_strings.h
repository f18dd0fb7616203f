#pragma once
// The second shared bilingual table: messages built around a hot-key action, a fixed toolbar
// shortcut or a file-name template error, and the update titles, notices and progress lines.
// English for `english`, Simplified Chinese otherwise.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "settings/app_language.h"
#include "settings/filename_template_renderer.h"
#include "settings/fixed_toolbar_shortcut.h"
#include "settings/hot_key_action.h"

namespace tarnix {

struct PreferencesStrings {
    AppLanguage language = AppLanguage::zhHans;

    friend bool operator==(const PreferencesStrings&, const PreferencesStrings&) = default;

    std::string actionTitle(HotKeyAction action) const;
    // The tool title of the shortcut's raw value, or the raw value itself; cancel has its own.
    std::string fixedShortcutTitle(FixedToolbarShortcut shortcut) const;

    std::string fixedShortcutConflictMessage(FixedToolbarShortcut shortcut) const;
    std::string shortcutReplacementMessage(HotKeyAction action) const;
    std::string filenameTemplateErrorMessage(const FilenameTemplateError& error) const;

    std::string updateAvailableTitle(std::string_view version, int64_t build) const;
    std::string currentVersionText(std::string_view version, int64_t build) const;
    std::string updateDeadlineNotice(platform::Date deadline) const;
    std::string updateDeadlinePassedMessage(std::string_view version, platform::Date deadline) const;
    std::string downloadingUpdateText(int64_t percent) const;
    std::string updatingText(std::string_view version) const;

    // A deadline in the current time zone, medium date and short time of the locale en_US or
    // zh_CN: "Mar 5, 2024 at 2:07 PM", "2024年3月5日 14:07".
    std::string formattedDeadline(platform::Date deadline) const;
    std::string formattedDeadline(platform::Date deadline, const platform::TimeZone& timeZone) const;
};

}  // namespace tarnix
