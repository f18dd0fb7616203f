/*
 * Checks the preferences texts in English and Simplified Chinese: plain titles, and sentences with
 * a title, version, percentage or date filled in. Two constant objects, one for each language,
 * answer the calls. Whole sentences are compared with their punctuation and spacing, so a change
 * of wording has to be repeated here. The deadline sentences are built around a formatted date,
 * because its text can depend on the time zone.
 */
#include "settings/preferences_strings.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

// Shared by the tests below; being const, they carry no state from one test to the next.
const PreferencesStrings en{AppLanguage::english};
const PreferencesStrings zh{AppLanguage::zhHans};

TEST(PreferencesStrings, ActionTitles) {
    const std::tuple<HotKeyAction, const char*, const char*> rows[] = {
        {HotKeyAction::capture, "Capture", "截图"},
        {HotKeyAction::fullScreenCapture, "Full Screen Capture", "全屏截图"},
        {HotKeyAction::recognizeText, "Text / QR Code Recognition", "文字/二维码识别"},
        {HotKeyAction::teachingPen, "Presentation Pen", "教笔"},
        {HotKeyAction::restoreMostRecentlyHiddenPinnedImage, "Restore Most Recently Hidden Pin",
         "恢复最近隐藏的贴图"},
    };
    for (const auto& [action, english, chinese] : rows) {
        EXPECT_EQ(en.actionTitle(action), english);
        EXPECT_EQ(zh.actionTitle(action), chinese);
    }
}

TEST(PreferencesStrings, FixedShortcutTitlesAndConflicts) {
    // The title names two uses of one key: the toolbar table gives "finishEditing" the same Escape
    // shortcut as "cancel".
    EXPECT_EQ(en.fixedShortcutTitle(FixedToolbarShortcut::cancel), "Cancel / Finish Editing");
    EXPECT_EQ(zh.fixedShortcutTitle(FixedToolbarShortcut::cancel), "取消 / 完成编辑");
    EXPECT_EQ(en.fixedShortcutTitle(FixedToolbarShortcut::copy), "Copy to Clipboard");
    EXPECT_EQ(zh.fixedShortcutTitle(FixedToolbarShortcut::scroll), "滚动截图");
    for (FixedToolbarShortcut s : allFixedToolbarShortcuts) {
        EXPECT_FALSE(en.fixedShortcutTitle(s).empty());
        // Not being empty is too weak a check, since a raw value such as "eyedropper" could be
        // passed through as the title.
        EXPECT_NE(en.fixedShortcutTitle(s), toRaw(s)) << "every fixed shortcut has a title";
    }
    // The shortcut's title is quoted inside the message, so retitling a tool changes this sentence
    // as well.
    EXPECT_EQ(en.fixedShortcutConflictMessage(FixedToolbarShortcut::eyedropper),
              "This shortcut conflicts with “Color Picker | Measure”. It cannot be overridden. Choose "
              "another shortcut.");
    EXPECT_EQ(zh.fixedShortcutConflictMessage(FixedToolbarShortcut::cancel),
              "与“取消 / 完成编辑”快捷键冲突，禁止覆盖，请重新设置！");
}

TEST(PreferencesStrings, ShortcutReplacement) {
    // The action title occurs twice in the sentence, in both languages, and both places have to be
    // filled.
    EXPECT_EQ(zh.shortcutReplacementMessage(HotKeyAction::teachingPen),
              "该快捷键已分配给“教笔”。是否覆盖？覆盖后将清空“教笔”的快捷键。");
    EXPECT_EQ(
        en.shortcutReplacementMessage(HotKeyAction::capture),
        "This shortcut is assigned to “Capture”. Replace it? The shortcut for “Capture” will be cleared.");
}

TEST(PreferencesStrings, FilenameTemplateErrors) {
    using E = FilenameTemplateError;
    EXPECT_EQ(en.filenameTemplateErrorMessage(E::empty()), "The filename template cannot be empty.");
    EXPECT_EQ(zh.filenameTemplateErrorMessage(E::empty()), "文件名模板不能为空");
    EXPECT_EQ(en.filenameTemplateErrorMessage(E::pathSeparator()),
              "The filename template cannot contain path separators.");
    EXPECT_EQ(zh.filenameTemplateErrorMessage(E::pathSeparator()), "文件名模板不能包含路径分隔符");
    // The offending part of the template is shown exactly as given, even when it is a lone opening
    // brace.
    EXPECT_EQ(en.filenameTemplateErrorMessage(E::unknownVariable("{x}")), "Unsupported variable: {x}");
    EXPECT_EQ(zh.filenameTemplateErrorMessage(E::unknownVariable("{")), "不支持的变量：{");
}

TEST(PreferencesStrings, UpdateTexts) {
    // English puts a space and ordinary parentheses around the second number; Chinese uses
    // full-width parentheses and no space.
    EXPECT_EQ(en.updateAvailableTitle("2.1.0", 315), "Tarnix 2.1.0 (315) is now available");
    EXPECT_EQ(zh.updateAvailableTitle("2.1.0", 315), "Tarnix 2.1.0（315）现已推出");
    EXPECT_EQ(en.currentVersionText("2.0", 7), "Current version: 2.0 (7)");
    EXPECT_EQ(zh.currentVersionText("2.0", 7), "当前版本 2.0（7）");
    EXPECT_EQ(en.downloadingUpdateText(0), "Downloading update… 0%");
    // The argument is already a percentage and not a fraction, so 57 is printed as it is.
    EXPECT_EQ(zh.downloadingUpdateText(57), "正在下载更新… 57%");
    EXPECT_EQ(en.updatingText("3.0"), "Updating Tarnix to 3.0");
    EXPECT_EQ(zh.updatingText("3.0"), "正在更新 Tarnix 至 3.0");
}

TEST(PreferencesStrings, DeadlineTexts) {
    // 2024-03-05 14:07:09 in Shanghai, 06:07 UTC.
    const platform::Date deadline{std::chrono::seconds(1709618829)};
    // An explicit zone makes the result independent of the machine. English uses a 12-hour clock
    // and Chinese a 24-hour one, and both drop the seconds: 14:07:09 becomes 2:07 PM and 14:07. In
    // UTC the same moment is eight hours earlier, 06:07.
    EXPECT_EQ(en.formattedDeadline(deadline, {"Asia/Shanghai"}), "Mar 5, 2024 at 2:07 PM");
    EXPECT_EQ(zh.formattedDeadline(deadline, {"Asia/Shanghai"}), "2024年3月5日 14:07");
    EXPECT_EQ(zh.formattedDeadline(deadline, platform::TimeZone::utc()), "2024年3月5日 06:07");

    // Without a zone argument the hour may depend on the machine, so the sentences below are
    // assembled from these strings and not from a fixed time. This works as long as the notices
    // format the date with the same default zone.
    const std::string enDate = en.formattedDeadline(deadline);
    const std::string zhDate = zh.formattedDeadline(deadline);
    EXPECT_EQ(en.updateDeadlineNotice(deadline),
              "Please update before " + enDate +
                  ". After that time, an internet-connected older version will stop working.");
    EXPECT_EQ(zh.updateDeadlineNotice(deadline),
              "请在 " + zhDate + " 前完成更新。到期后，联网的旧版本将停止使用。");
    EXPECT_EQ(en.updateDeadlinePassedMessage("2.1", deadline),
              "The update deadline (" + enDate + ") has passed. Download Tarnix 2.1 to continue.");
    EXPECT_EQ(zh.updateDeadlinePassedMessage("2.1", deadline),
              "更新截止时间（" + zhDate + "）已过，请下载 Tarnix 2.1 后继续使用。");
}

}  // namespace
}  // namespace tarnix
