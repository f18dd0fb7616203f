/*
 * Pins down the texts and states that the settings pages show, without building a window. Tables
 * of inputs and expected results drive the larger tests, often in both languages, with one call of
 * a plain function per row; the shortcut rows are instead built from a scripted hot-key
 * controller. Expected values are whole strings or whole structs, so a change of wording,
 * punctuation or a single flag fails a test.
 */
#include "preferences/preferences_page_models.h"

#include <gtest/gtest.h>

#include "preferences/preferences_section.h"
#include "preferences_test_support.h"

namespace tarnix {
namespace {

constexpr AppLanguage en = AppLanguage::english;
constexpr AppLanguage zh = AppLanguage::zhHans;

// The toolbar identifier is the raw value behind a fixed prefix, so changing a raw value changes
// the identifier too. Each section must survive the trip to its raw value and back.
TEST(PreferencesSection, RawValuesAndToolbarIdentifiers) {
    for (PreferencesSection section : allPreferencesSections) {
        EXPECT_EQ(preferencesSectionFromRaw(toRaw(section)), section);
        EXPECT_EQ(toolbarItemIdentifier(section), "tarnix.preferences." + std::string(toRaw(section)));
    }
    EXPECT_EQ(toolbarItemIdentifier(PreferencesSection::donation), "tarnix.preferences.donation");
    // The lookup is exact: an empty string, another letter case and a trailing space give no
    // section, not a fallback one.
    for (std::string_view unknown : {"", "General", "advanced", "general "})
        EXPECT_EQ(preferencesSectionFromRaw(unknown), std::nullopt) << unknown;
}

// Only the enabled status turns the switch on. Waiting for approval is the one case with the last
// flag set, since there the user can act in the desktop's settings; a missing entry has a text but
// not that flag.
TEST(LoginItemPresentation, FollowsTheStatus) {
    struct Row {
        LaunchAtLoginStatus status;
        AppLanguage language;
        LoginItemPresentation expected;
    };
    const Row rows[] = {
        {LaunchAtLoginStatus::notRegistered, en, {false, "", false}},
        {LaunchAtLoginStatus::enabled, zh, {true, "", false}},
        {LaunchAtLoginStatus::requiresApproval,
         en,
         {false, "Allow Tarnix in your desktop's startup applications to finish enabling this option.",
          true}},
        {LaunchAtLoginStatus::requiresApproval,
         zh,
         {false, "需要在桌面的“自启动应用程序”设置中允许 Tarnix。", true}},
        {LaunchAtLoginStatus::notFound,
         en,
         {false, "The autostart entry could not be found. Reinstall Tarnix, then try again.", false}},
        {LaunchAtLoginStatus::notFound, zh, {false, "未找到自启动项。请重新安装 Tarnix 后重试。", false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(loginItemPresentation(row.status, row.language), row.expected) << int(row.status);
}

// The note needs the first two flags true and the third false. Each further line flips one of
// them, and one flip is enough to hide it.
TEST(KeyMonitorUnavailableNote, OnlyForAnOnSettingWithAMonitorThatCannotWatchKeys) {
    EXPECT_TRUE(showsKeyMonitorUnavailableNote(true, true, false));
    EXPECT_FALSE(showsKeyMonitorUnavailableNote(true, true, true));
    EXPECT_FALSE(showsKeyMonitorUnavailableNote(false, true, false));
    EXPECT_FALSE(showsKeyMonitorUnavailableNote(true, false, false));
}

TEST(HotKeyErrorMessage, GivesEachRefusalItsText) {
    using E = HotKeyConfigurationError;
    struct Row {
        E error;
        std::string english, chinese;
    };
    // Both conflict texts name the other side in the language asked for, while the code 10 carried
    // by the failed registration does not appear in its text.
    const Row rows[] = {
        {E::fixedToolbarConflict(FixedToolbarShortcut::cancel),
         "This shortcut conflicts with “Cancel / Finish Editing”. It cannot be overridden. Choose another "
         "shortcut.",
         "与“取消 / 完成编辑”快捷键冲突，禁止覆盖，请重新设置！"},
        {E::configurableConflict(HotKeyAction::teachingPen),
         "This shortcut is assigned to “Presentation Pen”. Replace it? The shortcut for “Presentation Pen” "
         "will be "
         "cleared.",
         "该快捷键已分配给“教笔”。是否覆盖？覆盖后将清空“教笔”的快捷键。"},
        {E::registrationFailed(10), "The shortcut could not be registered.", "快捷键注册失败。"},
        {E::captureInProgress(), "Capture in progress", "截图进行中"},
        {E::missingModifier(), "Include Ctrl, Alt, Super, or Shift.",
         "快捷键必须包含 Ctrl、Alt、Super 或 Shift。"},
        {E::duplicate(), "This shortcut is already in use.", "该快捷键已被占用。"},
        {E::persistenceFailed(), "The setting could not be saved.", "设置保存失败。"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(hotKeyErrorMessage(row.error, en), row.english);
        EXPECT_EQ(hotKeyErrorMessage(row.error, zh), row.chinese);
    }
}

TEST(ShortcutRowModels, ShowTheControllerState) {
    // The state is spread over the rows: row 0 has a shortcut of its own, row 1 falls back to its
    // default, row 2 has an error and row 3 is disabled.
    test::FakeHotKeyController hotKeys;
    hotKeys.disabled = {HotKeyAction::teachingPen};
    hotKeys.shortcuts[HotKeyAction::capture] = HotKeySettings{40, 256 | 2048};  // Ctrl+Alt+K
    hotKeys.lastErrors.emplace(HotKeyAction::recognizeText, HotKeyConfigurationError::registrationFailed(10));

    const auto rows = shortcutRowModels(hotKeys, en);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].title, "Capture");
    EXPECT_EQ(rows[0].shortcutText, "Ctrl+Alt+K");
    EXPECT_EQ(rows[1].shortcutText, "Ctrl+Shift+1");
    EXPECT_EQ(rows[2].errorTooltip, "The shortcut could not be registered.");
    EXPECT_EQ(rows[3].action, HotKeyAction::teachingPen);
    // A disabled action shows no shortcut, although the fake would still return its default when
    // asked. Its row stays enabled, so the user can record a new one.
    EXPECT_EQ(rows[3].shortcutText, std::nullopt);
    EXPECT_EQ(rows[4].subtitle, "Temporarily unavailable during capture");
    for (const auto& row : rows) EXPECT_TRUE(row.isEnabled);

    // Rows are built from the state at the time of the call, so the new state needs a second set.
    hotKeys.captureActive = true;
    const auto during = shortcutRowModels(hotKeys, zh);
    EXPECT_EQ(during[0].title, "截图");
    EXPECT_EQ(during[4].title, "恢复最近隐藏的贴图");
    for (const auto& row : during) EXPECT_FALSE(row.isEnabled);
}

TEST(FilenamePreview, RendersOrExplainsTheRefusal) {
    // 2024-03-05 14:07:09 in Shanghai.
    const platform::Date instant{std::chrono::seconds(1709618829)};
    // The zone is an argument, so the machine's own does not matter: the instant is 06:07:09 UTC,
    // and eight hours more give 14:07:09.
    const platform::TimeZone shanghai{"Asia/Shanghai"};
    struct Row {
        std::string templateText;
        AppLanguage language;
        FilenamePreview expected;
    };
    // Outer spaces are dropped, so three spaces count as empty. An extension already there is
    // recognised in any letter case and not doubled. A colon is refused like a slash, and a
    // refusal comes with an empty name.
    const Row rows[] = {
        {"tarnix_截图_{yyyyMMdd}_{HHmmss}", en, {"tarnix_截图_20240305_140709.png", std::nullopt}},
        {"  shot {HHmmss} ", en, {"shot 140709.png", std::nullopt}},
        {"Report.PnG", en, {"Report.PnG", std::nullopt}},
        {"   ", en, {"", "The filename template cannot be empty."}},
        {"", zh, {"", "文件名模板不能为空"}},
        {"a/b", en, {"", "The filename template cannot contain path separators."}},
        {"a:b", zh, {"", "文件名模板不能包含路径分隔符"}},
        {"shot {date}", en, {"", "Unsupported variable: {date}"}},
        {"shot {date}", zh, {"", "不支持的变量：{date}"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(filenamePreview(row.templateText, instant, shanghai, row.language), row.expected)
            << row.templateText;
}

TEST(UpdatePageTexts, StatusIntervalAndVersion) {
    using K = UpdateCheckResult::Kind;
    // An update in its grace period reads the same as an available one; a required one has its own
    // text.
    const std::tuple<K, std::string, std::string> rows[] = {
        {K::available, "Update Available", "发现新版本"},
        {K::grace, "Update Available", "发现新版本"},
        {K::required, "Update Required", "必须更新后才能继续使用"},
        {K::upToDate, "You're up to date", "已是最新版本"},
        {K::unavailable, "Unable to Check for Updates", "暂时无法检查更新"},
    };
    for (const auto& [kind, english, chinese] : rows) {
        EXPECT_EQ(updateStatusText(kind, en), english);
        EXPECT_EQ(updateStatusText(kind, zh), chinese);
    }
    EXPECT_EQ(updateIntervalTitle(1, en), "1 hours");
    EXPECT_EQ(updateIntervalTitle(72, zh), "72 小时");
    EXPECT_EQ(versionText("1.2.0", "45", en), "Version 1.2.0 (45)");
    EXPECT_EQ(versionText("1.2.0", "45", zh), "版本 1.2.0 (45)");
    // Missing values fall back to zeros, so the line never shows a gap.
    EXPECT_EQ(versionText(std::nullopt, std::nullopt, en), "Version 0.0.0 (0)");
}

}  // namespace
}  // namespace tarnix
