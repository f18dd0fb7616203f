/*
 * Turns statuses, stored values and errors into the finished texts and flags that the settings
 * pages display. The functions keep no state between calls: the language and the data come in as
 * arguments, so a change of language shows only once the caller asks again. shortcutRowModels
 * joins a fixed table of texts with the live state of the hot key controller and takes its
 * tooltips from hotKeyErrorMessage, which in turn shares the save-failure text with
 * settingSaveFailedMessage. The switches over enums have no default label, which lets a compiler
 * warn when an enumerator is not handled.
 */
#include "preferences/preferences_page_models.h"

#include <algorithm>

#include "settings/filename_template_renderer.h"
#include "settings/preferences_strings.h"

namespace tarnix {

std::string settingSaveFailedMessage(AppLanguage language) {
    return localized(language, "The setting could not be saved.", "设置保存失败。");
}

// notFound leaves the switch and shares the last return with any value outside the enumerators, so
// an unexpected status reads as a missing autostart entry, with the switch off.
LoginItemPresentation loginItemPresentation(LaunchAtLoginStatus status, AppLanguage language) {
    switch (status) {
        case LaunchAtLoginStatus::notRegistered:
            return {false, {}, false};
        case LaunchAtLoginStatus::enabled:
            return {true, {}, false};
        case LaunchAtLoginStatus::requiresApproval:
            // Waiting for approval still shows the switch as off, and this is the one status that
            // asks for the settings button.
            return {false,
                    localized(
                        language,
                        "Allow Tarnix in your desktop's startup applications to finish enabling this option.",
                        "需要在桌面的“自启动应用程序”设置中允许 Tarnix。"),
                    true};
        case LaunchAtLoginStatus::notFound:
            break;
    }
    return {false,
            localized(language, "The autostart entry could not be found. Reinstall Tarnix, then try again.",
                      "未找到自启动项。请重新安装 Tarnix 后重试。"),
            false};
}

// With the setting on and no monitor at all the result is false; with a monitor that cannot watch
// keys it is true.
bool showsKeyMonitorUnavailableNote(bool settingOn, bool hasMonitor, bool canMonitorKeys) {
    return settingOn && hasMonitor && !canMonitorKeys;
}

namespace {

// The views point at string literals, which live as long as the program; a view of a temporary
// string would dangle here.
struct ShortcutRowText {
    HotKeyAction action;
    std::string_view englishTitle, chineseTitle, englishSubtitle, chineseSubtitle;
};

// The table order is the row order on the page, and an action without an entry here gets no row.
constexpr ShortcutRowText kShortcutRows[] = {
    {HotKeyAction::capture, "Capture", "截图", "Start a new region capture", "开始一次新的区域截图"},
    {HotKeyAction::fullScreenCapture, "Full Screen Capture", "全屏截图",
     "Capture the entire visible desktop immediately", "立即截取整个可见桌面"},
    {HotKeyAction::recognizeText, "Text / QR Code Recognition", "文字/二维码识别",
     "Recognize text or a QR code in a selected screen area", "框选屏幕区域并识别文字或二维码"},
    {HotKeyAction::teachingPen, "Presentation Pen", "教笔", "Start full-screen presentation annotation",
     "进入全屏教笔标注模式"},
    {HotKeyAction::restoreMostRecentlyHiddenPinnedImage, "Restore most recently hidden pin",
     "恢复最近隐藏的贴图", "Temporarily unavailable during capture", "截图进行中会暂时停用"},
};

}  // namespace

std::vector<ShortcutRowModel> shortcutRowModels(const CaptureHotKeyControlling& hotKeys,
                                                AppLanguage language) {
    std::vector<ShortcutRowModel> rows;
    for (const ShortcutRowText& text : kShortcutRows) {
        ShortcutRowModel row;
        row.action = text.action;
        row.title = localized(language, text.englishTitle, text.chineseTitle);
        row.subtitle = localized(language, text.englishSubtitle, text.chineseSubtitle);
        // A disabled action leaves shortcutText at nullopt without asking for its shortcut, so an
        // absent value means cleared and not an empty display text.
        if (!hotKeys.disabledActions().contains(text.action))
            row.shortcutText = hotKeys.shortcut(text.action).displayText();
        // The capture state is not per action: during a session all rows are disabled together.
        row.isEnabled = !hotKeys.isCaptureSessionActive();
        // The error lookup does not depend on the checks above, so a cleared or disabled row can
        // still carry a tooltip. Comparing the iterators requires both errors() calls to refer to
        // the same container.
        if (auto error = hotKeys.errors().find(text.action); error != hotKeys.errors().end())
            row.errorTooltip = hotKeyErrorMessage(error->second, language);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The kind decides which type the payload must hold: a FixedToolbarShortcut for
// fixedToolbarConflict, a HotKeyAction for configurableConflict. std::get throws if the two
// disagree, so whoever builds the error must set them together. The other kinds never read the
// payload.
std::string hotKeyErrorMessage(const HotKeyConfigurationError& error, AppLanguage language) {
    using Kind = HotKeyConfigurationError::Kind;
    const PreferencesStrings strings{language};
    switch (error.kind) {
        case Kind::fixedToolbarConflict:
            return strings.fixedShortcutConflictMessage(std::get<FixedToolbarShortcut>(error.payload));
        case Kind::configurableConflict:
            return strings.shortcutReplacementMessage(std::get<HotKeyAction>(error.payload));
        case Kind::registrationFailed:
            return localized(language, "The shortcut could not be registered.", "快捷键注册失败。");
        case Kind::captureInProgress:
            return localized(language, "Capture in progress", "截图进行中");
        case Kind::missingModifier:
            // The modifiers by the names of this desktop's keys (Command is Ctrl, Option Alt,
            // Control Super).
            return localized(language, "Include Ctrl, Alt, Super, or Shift.",
                             "快捷键必须包含 Ctrl、Alt、Super 或 Shift。");
        case Kind::duplicate:
            return localized(language, "This shortcut is already in use.", "该快捷键已被占用。");
        case Kind::persistenceFailed:
            return settingSaveFailedMessage(language);
    }
    // Reached only by a value outside the enumerators, which gives an empty message.
    return {};
}

// Exactly one side is filled: a rendered name comes with no error text, a refused template with an
// empty name and the renderer's error put into words.
FilenamePreview filenamePreview(std::string_view filenameTemplate, platform::Date date,
                                const platform::TimeZone& timeZone, AppLanguage language) {
    auto rendered = FilenameTemplateRenderer{}.render(filenameTemplate, date, timeZone);
    if (rendered) return {*rendered, std::nullopt};
    return {{}, PreferencesStrings{language}.filenameTemplateErrorMessage(rendered.error())};
}

std::string updateStatusText(UpdateCheckResult::Kind kind, AppLanguage language) {
    using Kind = UpdateCheckResult::Kind;
    switch (kind) {
        // A grace result reads the same as an ordinary available update; only required changes the
        // wording.
        case Kind::available:
        case Kind::grace:
            return localized(language, "Update Available", "发现新版本");
        case Kind::required:
            return localized(language, "Update Required", "必须更新后才能继续使用");
        case Kind::upToDate:
            return localized(language, "You're up to date", "已是最新版本");
        case Kind::unavailable:
            break;
    }
    return localized(language, "Unable to Check for Updates", "暂时无法检查更新");
}

std::string noUpdateServiceText(AppLanguage language) {
    return localized(language, "This build of Tarnix has no update service. Updates come with a new build.",
                     "此版本的 Tarnix 未配置更新服务，请通过新的安装包更新。");
}

std::string updateIntervalTitle(int hours, AppLanguage language) {
    return std::to_string(hours) + " " + localized(language, "hours", "小时");
}

// Only an absent value is replaced: version 1.2.0 without a build gives "Version 1.2.0 (0)", while
// a present but empty string is printed as it is.
std::string versionText(const std::optional<std::string>& shortVersion,
                        const std::optional<std::string>& build, AppLanguage language) {
    return localized(language, "Version", "版本") + " " + shortVersion.value_or("0.0.0") + " (" +
           build.value_or("0") + ")";
}

}  // namespace tarnix
