/*
 * Builds the user-visible preference and update messages in the language held by the struct. Fixed
 * texts come from pick, and sentences with inserted values are joined by concat, with a separate
 * sentence per language where word order or punctuation differs. Messages about a shortcut or a
 * deadline first get its title or date from the matching method here, so the wording stays the
 * same in each place it appears.
 */
#include "settings/preferences_strings.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "settings/l10n.h"

namespace tarnix {

namespace {

// The parts are views and are copied into the result before the call returns, so temporaries such
// as std::to_string(percent) may be passed directly: they live until the end of the calling
// expression.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

}  // namespace

std::string PreferencesStrings::actionTitle(HotKeyAction action) const {
    // There is no default case, so a compiler that checks switches can point out an action without
    // a title. A value outside the enumeration falls through to the empty string.
    switch (action) {
        case HotKeyAction::capture:
            return std::string(pick(language, "Capture", "截图"));
        case HotKeyAction::fullScreenCapture:
            return std::string(pick(language, "Full Screen Capture", "全屏截图"));
        case HotKeyAction::recognizeText:
            return std::string(pick(language, "Text / QR Code Recognition", "文字/二维码识别"));
        case HotKeyAction::teachingPen:
            return std::string(pick(language, "Presentation Pen", "教笔"));
        case HotKeyAction::restoreMostRecentlyHiddenPinnedImage:
            return std::string(pick(language, "Restore Most Recently Hidden Pin", "恢复最近隐藏的贴图"));
    }
    return {};
}

std::string PreferencesStrings::fixedShortcutTitle(FixedToolbarShortcut shortcut) const {
    // Cancel is answered before the table lookup because the same key also finishes editing, and
    // its title has to name both uses.
    if (shortcut == FixedToolbarShortcut::cancel) {
        return std::string(pick(language, "Cancel / Finish Editing", "取消 / 完成编辑"));
    }
    // A shortcut without a toolbar title shows its raw name, for example "eraser", rather than an
    // empty pair of quotation marks in the conflict message.
    return L10n::toolbarTitle(toRaw(shortcut), language).value_or(std::string(toRaw(shortcut)));
}

std::string PreferencesStrings::fixedShortcutConflictMessage(FixedToolbarShortcut shortcut) const {
    const std::string title = fixedShortcutTitle(shortcut);
    if (language == AppLanguage::english) {
        return concat({"This shortcut conflicts with “", title,
                       "”. It cannot be overridden. Choose another shortcut."});
    }
    return concat({"与“", title, "”快捷键冲突，禁止覆盖，请重新设置！"});
}

std::string PreferencesStrings::shortcutReplacementMessage(HotKeyAction action) const {
    // The title goes in twice: once for the action that holds the shortcut now, and once for the
    // one that will lose it.
    const std::string name = actionTitle(action);
    if (language == AppLanguage::english) {
        return concat({"This shortcut is assigned to “", name, "”. Replace it? The shortcut for “", name,
                       "” will be cleared."});
    }
    return concat({"该快捷键已分配给“", name, "”。是否覆盖？覆盖后将清空“", name, "”的快捷键。"});
}

std::string PreferencesStrings::filenameTemplateErrorMessage(const FilenameTemplateError& error) const {
    using Kind = FilenameTemplateError::Kind;
    // The first two kinds have fixed texts; an unknown variable also shows error.text, so the user
    // can see which part of the template was refused. A kind not listed here falls back to the
    // error's own description, which does not depend on the language.
    switch (error.kind) {
        case Kind::empty:
            return std::string(
                pick(language, "The filename template cannot be empty.", "文件名模板不能为空"));
        case Kind::pathSeparator:
            return std::string(pick(language, "The filename template cannot contain path separators.",
                                    "文件名模板不能包含路径分隔符"));
        case Kind::unknownVariable:
            return concat({pick(language, "Unsupported variable: ", "不支持的变量："), error.text});
    }
    return error.description();
}

std::string PreferencesStrings::updateAvailableTitle(std::string_view version, int64_t build) const {
    // The number is kept in a named string because both language branches use it. Version "2.1"
    // with build 57 gives "Tarnix 2.1 (57) is now available"; the Chinese text uses full-width
    // brackets.
    const std::string b = std::to_string(build);
    if (language == AppLanguage::english) return concat({"Tarnix ", version, " (", b, ") is now available"});
    return concat({"Tarnix ", version, "（", b, "）现已推出"});
}

std::string PreferencesStrings::currentVersionText(std::string_view version, int64_t build) const {
    const std::string b = std::to_string(build);
    if (language == AppLanguage::english) return concat({"Current version: ", version, " (", b, ")"});
    return concat({"当前版本 ", version, "（", b, "）"});
}

std::string PreferencesStrings::updateDeadlineNotice(platform::Date deadline) const {
    // The clock is not consulted: this text and updateDeadlinePassedMessage differ in wording
    // alone, and the caller has to choose the one that applies.
    const std::string date = formattedDeadline(deadline);
    if (language == AppLanguage::english) {
        return concat({"Please update before ", date,
                       ". After that time, an internet-connected older version will stop working."});
    }
    return concat({"请在 ", date, " 前完成更新。到期后，联网的旧版本将停止使用。"});
}

std::string PreferencesStrings::updateDeadlinePassedMessage(std::string_view version,
                                                            platform::Date deadline) const {
    const std::string date = formattedDeadline(deadline);
    if (language == AppLanguage::english) {
        return concat(
            {"The update deadline (", date, ") has passed. Download Tarnix ", version, " to continue."});
    }
    return concat({"更新截止时间（", date, "）已过，请下载 Tarnix ", version, " 后继续使用。"});
}

std::string PreferencesStrings::downloadingUpdateText(int64_t percent) const {
    // The percentage is printed as given, without clamping: 42 gives "Downloading update… 42%".
    return concat({pick(language, "Downloading update… ", "正在下载更新… "), std::to_string(percent), "%"});
}

std::string PreferencesStrings::updatingText(std::string_view version) const {
    return concat({pick(language, "Updating Tarnix to ", "正在更新 Tarnix 至 "), version});
}

std::string PreferencesStrings::formattedDeadline(platform::Date deadline) const {
    return formattedDeadline(deadline, platform::TimeZone::current());
}

// Converts the instant to wall-clock time in the zone, then formats it with a fixed pattern.
// 1709647620000 ms reads "Mar 5, 2024 at 2:07 PM" in English for UTC, and "2024年3月5日 22:07" in
// Chinese for Asia/Shanghai, eight hours ahead.
std::string PreferencesStrings::formattedDeadline(platform::Date deadline,
                                                  const platform::TimeZone& timeZone) const {
    const qint64 ms = platform::millisecondsSince1970(deadline);
    const QTimeZone zone = timeZone.identifier.empty()
                               ? QTimeZone::systemTimeZone()
                               : QTimeZone(QByteArray::fromStdString(timeZone.identifier));
    // An identifier Qt does not know gives an invalid zone, which is replaced by the system zone,
    // just as an empty identifier is.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(ms, zone.isValid() ? zone : QTimeZone::systemTimeZone());
    if (language == AppLanguage::english) {
        // The locale is named outright so that the month name and AM/PM follow the chosen
        // language, not the process locale. The quotes in the pattern keep "at" literal; without
        // them its letters would be read as format codes.
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(local, QStringLiteral("MMM d, yyyy 'at' h:mm AP"))
            .toStdString();
    }
    return QLocale(QLocale::Chinese, QLocale::China)
        .toString(local, QStringLiteral("yyyy年M月d日 HH:mm"))
        .toStdString();
}

}  // namespace tarnix
