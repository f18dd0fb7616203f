/*
 * Exercises the status item's menu: its titles, its key labels and where each command leads.
 * make() builds the controller with a status item that stores every menu it receives, and tests
 * then read the newest menu and call the items' actions as a click would. Commands end up in the
 * coordinator's calls, in sections, in commandsRun or in the update checker. Settings and hot keys
 * are shared with the controller, and a change to them shows in the menu after
 * configureStatusItem() has built it again.
 */
#include "app/status_item_controller.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

// The controller owns this item, so what it records goes into the fixture through pointers and can
// still be read after the controller is gone.
class RecordingStatusItem final : public platform::StatusItem {
  public:
    std::vector<platform::Menu>* menus;
    std::string* toolTip;
    RecordingStatusItem(std::vector<platform::Menu>* m, std::string* t) : menus(m), toolTip(t) {}
    bool setImage(const platform::StatusItemIcon&) override { return false; }
    double length() const override { return 0; }
    void setToolTip(const std::string& text) override { *toolTip = text; }
    // Appended, not replaced: the size tells how often the menu was built and the last element is
    // the current one.
    void setMenu(const platform::Menu& menu) override { menus->push_back(menu); }
    bool isVisible() const override { return true; }
};

// Writes one word for each capture command and leaves the rest of the interface inert.
class RecordingCoordinator final : public CaptureCoordinating {
  public:
    std::vector<std::string> calls;
    void startCapture(CaptureOverlayMode mode) override {
        // Any mode other than region is recorded as "text".
        calls.push_back(mode == CaptureOverlayMode::region ? "region" : "text");
    }
    void startFullScreenCapture() override { calls.push_back("fullScreen"); }
    void toggleTeachingPen() override { calls.push_back("pen"); }
    void applyLanguage(AppLanguage) override {}
    void setShortcutFeedbackDidRequest(std::function<void(const platform::KeyEvent&)>) override {}
    void setCaptureOverlayDidPresent(std::function<void()>) override {}
    void setCaptureSessionDidEnd(std::function<void()>) override {}
    bool hasOverlayWindow() const override { return false; }
    std::shared_ptr<HiddenPinnedWindow> takeMostRecentlyHiddenPinnedWindow() override { return nullptr; }
    void finishSavingBeforeExit(std::chrono::milliseconds, std::function<void()> proceed) override {
        // Runs the continuation at once, as if nothing were left to save.
        proceed();
    }
};

class ScriptedUpdateChecker final : public UpdateChecking {
  public:
    bool required = false;
    int alerts = 0;
    std::vector<std::pair<UpdateCheckResult, bool>> presented;
    bool isUpdateRequired() override { return required; }
    platform::Task<UpdateCheckResult> check() override {
        // Finishes without waiting for anything, and with no update found.
        co_return UpdateCheckResult{UpdateCheckResult::Kind::upToDate, std::nullopt};
    }
    void present(const UpdateCheckResult& result, bool userInitiated) override {
        presented.push_back({result, userInitiated});
    }
    // Counts the requests without looking at required, so it also reveals a call made when no
    // update is needed.
    void presentRequiredUpdateIfNeeded() override { ++alerts; }
};

class StatusItemControllerTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureApplication(); }

    // Tests override the address to see how the controller treats one that it should not open.
    StatusItemController& make(
        std::string issueAddress = std::string(StatusItemController::kIssueReportAddress)) {
        // A second make() replaces both: the controller goes first, since it refers to the
        // hot-key controller.
        controller.reset();
        hotKeys = std::make_unique<CaptureHotKeyController>(
            store, registrar, CaptureHotKeyController::Handlers{}, nullptr, nullptr);
        // Help, links, export and quit share one list, so a test can check their order as well as
        // their arrival.
        StatusItemController::Commands commands{
            .showPreferences = [this](PreferencesSection s) { sections.push_back(s); },
            .showHelp = [this] { commandsRun.push_back("help"); },
            .openURL = [this](const std::string& url) { commandsRun.push_back(url); },
            .exportDiagnosticsHandler = [this] { commandsRun.push_back("export"); },
            .terminationHandler = [this] { commandsRun.push_back("quit"); },
            .runAlert =
                [this](const std::string& message, const std::string& detail) {
                    alerts.push_back({message, detail});
                },
        };
        controller = std::make_unique<StatusItemController>(
            coordinator, store, *hotKeys, checker, commands,
            std::make_unique<RecordingStatusItem>(&menus, &toolTip), std::move(issueAddress));
        return *controller;
    }

    // Separators become "-", so positions in this list match the indexes used with item().
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& item : menus.back().items) result.push_back(item.isSeparator ? "-" : item.title);
        return result;
    }

    // Refers into the newest menu, so the reference should not be kept across a rebuild, which may
    // move the stored menus. An index past the end throws.
    const platform::MenuItem& item(size_t index) const { return menus.back().items.at(index); }

    test::MemorySettingsStore store;
    test::FakeRegistrar registrar;
    RecordingCoordinator coordinator;
    std::shared_ptr<ScriptedUpdateChecker> checker = std::make_shared<ScriptedUpdateChecker>();
    std::unique_ptr<CaptureHotKeyController> hotKeys;
    std::unique_ptr<StatusItemController> controller;
    std::vector<platform::Menu> menus;
    std::string toolTip;
    std::vector<PreferencesSection> sections;
    std::vector<std::string> commandsRun;
    std::vector<std::pair<std::string, std::string>> alerts;
};

TEST_F(StatusItemControllerTest, ChineseMenuByDefaultAndEnglishAfterALanguageChange) {
    auto& c = make();
    // These positions are the ones the other tests use: 0 to 3 are the capture commands, 4 is the
    // separator, 6 checks for updates and 12 quits.
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"截图", "全屏截图", "文字/二维码识别", "教笔", "-", "偏好设置…",
                                        "检查更新…", "支持开发者 \u2615\uFE0F", "帮助…", "GitHub 反馈…",
                                        "导出诊断日志…", "关于…", "退出"}));
    EXPECT_EQ(toolTip, "Tarnix 截图");

    store.settings.language = AppLanguage::english;
    c.configureStatusItem();
    // Built a second time to show that each build starts from an empty menu. With the one from
    // make() that makes three menus, and the last still has 13 entries, not 26.
    c.configureStatusItem();
    EXPECT_EQ(menus.size(), 3u);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Capture", "Full Screen Capture", "Text / QR Code Recognition",
                                        "Presentation Pen", "-", "Settings...", "Check for Updates…",
                                        "Support the Developer \u2615\uFE0F", "Help...", "GitHub Feedback…",
                                        "Export Diagnostic Logs…", "About...", "Quit"}));
    EXPECT_EQ(toolTip, "Tarnix Capture");
}

TEST_F(StatusItemControllerTest, SettingsNotSavedIsShownOnceInTheInterfaceLanguage) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        store.settings.language = language;
        alerts.clear();
        // A new controller on each pass: the alert is limited to once per controller, so the
        // second language gets its own.
        auto& c = make();
        c.showSettingsNotSavedAlert();
        c.showSettingsNotSavedAlert();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first,
                  language == AppLanguage::english ? "Settings Cannot Be Saved" : "无法保存设置");
        // Only a fragment of the detail is compared, the part that warns about the loss, so the
        // rest of the wording may change.
        EXPECT_NE(alerts[0].second.find(language == AppLanguage::english ? "will be lost" : "将会丢失"),
                  std::string::npos);
    }
}

TEST_F(StatusItemControllerTest, CaptureItemsShowOnlyRegisteredHotKeys) {
    make();
    ASSERT_TRUE(item(0).keyEquivalent);
    EXPECT_EQ(platform::keyEquivalentLabel(*item(0).keyEquivalent), "Ctrl+`");
    // The label is there for display only. Pressing the keys is handled by the global hot key, and
    // a menu item that also reacted could start a second capture.
    EXPECT_FALSE(item(0).respondsToKeyEquivalent);
    ASSERT_TRUE(item(1).keyEquivalent);
    EXPECT_EQ(platform::keyEquivalentLabel(*item(1).keyEquivalent), "Ctrl+Shift+1");
    EXPECT_EQ(item(12).keyEquivalent, (platform::MenuKeyEquivalent{"q", platform::modifier_flag::command}));
    // Quit has no global hot key behind it, so here the menu item itself must react.
    EXPECT_TRUE(item(12).respondsToKeyEquivalent);

    ASSERT_TRUE(hotKeys->disableShortcut(HotKeyAction::fullScreenCapture));
    controller->configureStatusItem();
    // A disabled shortcut loses its label, since the menu would otherwise promise keys that do
    // nothing; the other capture item keeps its own.
    EXPECT_FALSE(item(1).keyEquivalent);
    EXPECT_TRUE(item(0).keyEquivalent);
}

TEST_F(StatusItemControllerTest, CommandsReachTheirTargets) {
    make();
    // Index 4 is the separator and 6 the update check, whose result arrives later and is tested
    // below. Of the others, 0 to 3 go to the coordinator, 5, 7 and 11 open a preferences section,
    // and 8, 9, 10 and 12 land in commandsRun.
    for (size_t i : {0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12}) item(i).action();
    EXPECT_EQ(coordinator.calls, (std::vector<std::string>{"region", "fullScreen", "text", "pen"}));
    EXPECT_EQ(sections, (std::vector{PreferencesSection::general, PreferencesSection::donation,
                                     PreferencesSection::about}));
    EXPECT_EQ(commandsRun,
              (std::vector<std::string>{"help", std::string(StatusItemController::kIssueReportAddress),
                                        "export", "quit"}));
}

TEST_F(StatusItemControllerTest, RequiredUpdateHoldsBackTheCaptureCommandsOnly) {
    make();
    // Set after the menu was built, so the actions must ask the checker at the moment of the
    // click.
    checker->required = true;
    for (size_t i : {0, 1, 2, 3}) item(i).action();
    EXPECT_TRUE(coordinator.calls.empty());
    // One alert for each of the four blocked commands.
    EXPECT_EQ(checker->alerts, 4);
    item(6).action();
    // The check runs as a task, so its result is presented only once the event loop has turned.
    test::processEvents();
    ASSERT_EQ(checker->presented.size(), 1u);
    EXPECT_EQ(checker->presented[0].first.kind, UpdateCheckResult::Kind::upToDate);
    // Marks the check as started by the user.
    EXPECT_TRUE(checker->presented[0].second);
}

TEST_F(StatusItemControllerTest, IssuePageOpensOnlyForAWebAddress) {
    make("file:///etc/passwd");
    // The address is a file path, not a web address, so the click must not reach openURL at all.
    item(9).action();
    EXPECT_TRUE(commandsRun.empty());
}

TEST_F(StatusItemControllerTest, MenuCommandsOutlivingTheControllerDoNothing) {
    make();
    // The copy keeps the actions callable after the controller is destroyed, as with a desktop
    // that still shows an old menu.
    const platform::Menu menu = menus.back();
    controller.reset();
    // Has to notice that the controller is gone and return, even though the coordinator it would
    // call still exists.
    menu.items[0].action();
    EXPECT_TRUE(coordinator.calls.empty());
}

}  // namespace
}  // namespace tarnix
