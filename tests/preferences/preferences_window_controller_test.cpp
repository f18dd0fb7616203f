/*
 * Drives the real settings window against the fakes and checks both sides: what the widgets show
 * and what reached the stores or controllers. A test sets up the fakes, calls make() and shows a
 * section, then acts on widgets found by object name. Much of the window's work is queued, and
 * pages are rebuilt after changes, so events are processed after an action and widgets are looked
 * up again instead of being kept. Expected texts are Chinese unless the test stores English first.
 */
#include "preferences/preferences_window_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include "preferences/preferences_page_layout.h"
#include "preferences/shortcut_recorder.h"
#include "preferences_test_support.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

// Holds the fakes, the build settings and the window under test. The controller is made by each
// test and not in SetUp, so that a test can change the language, the bundle or the scripted state
// beforehand.
class PreferencesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ensureApplication();
        updateChecker = std::make_shared<test::FakeUpdateChecker>();
    }
    void TearDown() override {
        // The window goes first, while the fakes of this fixture still exist; the events it leaves
        // queued, deferred deletions among them, are then run so that nothing leaks into the next
        // test.
        controller.reset();
        test::processEvents();
    }

    // Calling it again replaces the controller, so references and widget pointers from the earlier
    // one must not be used after that.
    PreferencesWindowController& make(SystemShortcutMonitoring* monitor = nullptr) {
        controller = std::make_unique<PreferencesWindowController>(settings, preferences, hotKeys, login,
                                                                   updateChecker, monitor, bundle);
        // Plays the application's part: it notes the language and tells the window to apply it,
        // which is how the toolbar follows a change made on the page.
        controller->setOnLanguageChanged([this](AppLanguage language) {
            languageChanges.push_back(language);
            controller->applyLanguageChange();
        });
        return *controller;
    }

    // The widget of the page shown now (pages a rebuild replaced are not searched).
    template <typename T>
    T* find(const char* name) {
        // Gives null when the page has no such widget, which tests use to check that something is
        // absent. With several of one name, it returns a single one.
        return controller->window()->centralWidget()->findChild<T*>(name);
    }
    QStringList toolbarLabels() {
        QStringList labels;
        for (QAction* action :
             controller->window()->findChild<QToolBar*>("tarnix.preferences.toolbar")->actions())
            labels << action->text();
        return labels;
    }
    // The informative text of the open alert; empty when none is open. Closes it.
    QString takeAlert() {
        for (auto* alert : controller->window()->findChildren<QMessageBox*>()) {
            // An alert that was already closed may still be a child of the window, so only a
            // visible one counts.
            if (!alert->isVisible()) continue;
            const QString text = alert->informativeText();
            // Closes the alert without pressing one of its buttons, then lets the window react
            // before the test goes on.
            alert->done(0);
            test::processEvents();
            return text;
        }
        return {};
    }

    test::MemorySettingsStore settings;
    test::MemoryPreferencesSettingsStore preferences;
    test::FakeHotKeyController hotKeys;
    test::FakeLaunchAtLogin login;
    std::shared_ptr<test::FakeUpdateChecker> updateChecker;
    // The resource folder does not exist, so by default no payment image can be loaded; tests that
    // need images put another bundle here before make().
    platform::Bundle bundle{{{platform::Bundle::kShortVersionKey, "1.2.0"},
                             {platform::Bundle::kVersionKey, "45"},
                             {platform::Bundle::kContactEmailAddressKey, "help@example.org"},
                             {platform::Bundle::kDonationRecipientNameKey, "Lin"}},
                            QStringLiteral("/nonexistent-resources")};
    std::unique_ptr<PreferencesWindowController> controller;
    std::vector<AppLanguage> languageChanges;
};

TEST_F(PreferencesWindowTest, ShowsTheRequestedPageAndSwitchesFromTheToolbar) {
    auto& window = make();
    window.show(PreferencesSection::save);
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_EQ(window.window()->windowTitle(), "Tarnix 设置");
    EXPECT_NE(find<QLineEdit>("filenameTemplateField"), nullptr);
    EXPECT_EQ(toolbarLabels(), (QStringList{"通用", "快捷键", "保存", "更新", "捐赠", "关于"}));

    // An unknown identifier is ignored and the current page stays.
    window.selectToolbarItem("tarnix.preferences.unknown");
    EXPECT_EQ(window.selectedSection(), PreferencesSection::save);
    window.selectToolbarItem("tarnix.preferences.update");
    EXPECT_EQ(window.selectedSection(), PreferencesSection::update);
    EXPECT_NE(find<QComboBox>("updateCheckInterval"), nullptr);

    // Closing does not end the controller: the same window opens again, on whichever section is
    // asked for.
    window.window()->close();
    window.show(PreferencesSection::shortcuts);
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_NE(find<QWidget>("shortcutsPageStack"), nullptr);
}

TEST_F(PreferencesWindowTest, LanguageChangeAppliesAtOnceAndAFailedSaveKeepsTheStoredOne) {
    auto& window = make();
    window.show(PreferencesSection::general);
    auto* popUp = find<QComboBox>("languagePopUp");
    ASSERT_NE(popUp, nullptr);
    // Index 1 is Chinese, the language stored by default, and index 0 is English.
    EXPECT_EQ(popUp->currentIndex(), 1);

    settings.failSaves = true;
    popUp->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit popUp->activated(0);
    test::processEvents();
    EXPECT_EQ(takeAlert(), "设置保存失败。");
    EXPECT_TRUE(languageChanges.empty());
    // The list is looked up again and is back on the stored language, and the callback was never
    // called: a language that could not be saved is not applied.
    EXPECT_EQ(find<QComboBox>("languagePopUp")->currentIndex(), 1);

    settings.failSaves = false;
    popUp = find<QComboBox>("languagePopUp");
    popUp->setCurrentIndex(0);
    emit popUp->activated(0);
    test::processEvents();
    EXPECT_EQ(settings.settings.language, AppLanguage::english);
    EXPECT_EQ(languageChanges, std::vector{AppLanguage::english});
    EXPECT_EQ(window.window()->windowTitle(), "Tarnix Settings");
    EXPECT_EQ(toolbarLabels(), (QStringList{"General", "Shortcuts", "Save", "Update", "Donate", "About"}));
    EXPECT_EQ(find<QComboBox>("languagePopUp")->currentIndex(), 0);

    // Another page keeps its texts until it is built again; the toolbar changes at once.
    window.show(PreferencesSection::about);
    // The language is written straight into the store, past the window, so applyLanguageChange()
    // has to read it from there. The window title stays with the page on show and keeps its
    // English text.
    settings.settings.language = AppLanguage::zhHans;
    window.applyLanguageChange();
    EXPECT_EQ(toolbarLabels().front(), "通用");
    EXPECT_EQ(window.window()->windowTitle(), "Tarnix Settings");
}

TEST_F(PreferencesWindowTest, SwitchesSaveAtOnceAndAFailedSaveRestoresTheStoredValue) {
    auto& window = make();
    window.show(PreferencesSection::general);
    find<QCheckBox>("disableTextRecognitionSound")->click();
    EXPECT_TRUE(preferences.settings.disablesTextRecognitionSound);

    preferences.failSaves = true;
    auto* feedback = find<QCheckBox>("showShortcutFeedback");
    feedback->click();
    // The box starts checked, so the click cleared it. The failed save puts it back at once,
    // before any events are processed.
    EXPECT_TRUE(feedback->isChecked());
    EXPECT_TRUE(preferences.settings.showsShortcutFeedback);
    EXPECT_EQ(takeAlert(), "设置保存失败。");
}

TEST_F(PreferencesWindowTest, LoginItemStatusLineAndSwitch) {
    struct Row {
        LaunchAtLoginStatus status;
        bool statusShown, buttonShown, switchOn;
    };
    const Row rows[] = {
        {LaunchAtLoginStatus::notRegistered, false, false, false},
        {LaunchAtLoginStatus::enabled, false, false, true},
        {LaunchAtLoginStatus::requiresApproval, true, true, false},
        {LaunchAtLoginStatus::notFound, true, false, false},
    };
    auto& window = make();
    // The status is changed between two calls of show(), so showing the section that is already
    // open must read it afresh.
    for (const Row& row : rows) {
        login.current = row.status;
        window.show(PreferencesSection::general);
        EXPECT_EQ(find<QLabel>("launchAtLoginStatus") != nullptr, row.statusShown) << int(row.status);
        auto* button = find<QPushButton>("openLoginItemSettings");
        // The button may be missing or merely hidden; both count as not shown.
        EXPECT_EQ(button && !button->isHidden(), row.buttonShown) << int(row.status);
        EXPECT_EQ(find<QCheckBox>("launchAtLogin")->isChecked(), row.switchOn) << int(row.status);
    }

    login.current = LaunchAtLoginStatus::notRegistered;
    window.show(PreferencesSection::general);
    auto* toggle = find<QCheckBox>("launchAtLogin");
    toggle->click();
    // The switch is locked from the click until the change is done, so a second click cannot start
    // another one meanwhile.
    EXPECT_FALSE(toggle->isEnabled());
    test::processEvents();
    EXPECT_EQ(login.calls, std::vector{true});
    // Looked up again, since processing events may have deleted the page that toggle belonged to.
    EXPECT_TRUE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("launchAtLogin")->isEnabled());

    // The item is on by now, so this click asks to turn it off. The refusal leaves the status
    // enabled, and the switch has to show on again.
    login.failure = LaunchAtLoginFailure{LaunchAtLoginOperationError::serviceUnavailable};
    find<QCheckBox>("launchAtLogin")->click();
    test::processEvents();
    EXPECT_EQ(takeAlert(), "暂时无法访问自启动文件夹，请重新启动 Tarnix 后重试。");
    EXPECT_TRUE(find<QCheckBox>("launchAtLogin")->isChecked());
}

TEST_F(PreferencesWindowTest, OtherAppsFeedbackSaysWhenTheDisplayCannotWatchKeys) {
    test::FakeShortcutMonitor monitor;
    preferences.settings.showsSystemShortcutFeedback = false;
    auto& window = make(&monitor);
    window.show(PreferencesSection::general);
    // The monitor cannot watch keys here either, but with the setting off there is nothing to warn
    // about.
    EXPECT_EQ(find<QLabel>("keyMonitorUnavailable"), nullptr);
    find<QCheckBox>("showSystemShortcutFeedback")->click();
    test::processEvents();
    EXPECT_TRUE(preferences.settings.showsSystemShortcutFeedback);
    // Saving alone is not enough: the monitor has to be told once to take up the new setting.
    EXPECT_EQ(monitor.applies, 1);
    EXPECT_NE(find<QLabel>("keyMonitorUnavailable"), nullptr);

    monitor.canWatch = true;
    // The page asks the monitor again when it is refreshed, so the note goes away although the
    // setting has not changed.
    window.refresh();
    EXPECT_EQ(find<QLabel>("keyMonitorUnavailable"), nullptr);
}

TEST_F(PreferencesWindowTest, RecordedShortcutGoesToTheControllerAndRefusalsAreShown) {
    settings.settings.language = AppLanguage::english;
    auto& window = make();
    window.show(PreferencesSection::shortcuts);
    auto controls = window.window()->centralWidget()->findChildren<ShortcutRecorderControl*>();
    // The controls come in the order of the rows, and the indexes below rely on it: 0 is the
    // capture action, 1 the one with Ctrl+Shift+1 as default.
    ASSERT_EQ(controls.size(), 5);
    EXPECT_EQ(controls[0]->recorderButton()->text(), "Ctrl+`");

    const HotKeySettings ctrlAltK{40, 256 | 2048};
    // Calls the recorder's callback directly instead of typing the keys, so only the way from a
    // finished recording to the controller is tested.
    controls[0]->onRecorded(ctrlAltK);
    test::processEvents();
    EXPECT_EQ(hotKeys.updateCalls.back(),
              (test::FakeHotKeyController::UpdateCall{ctrlAltK, HotKeyAction::capture, {}}));
    // The control is searched for again because the page may have been rebuilt after the change.
    EXPECT_EQ(window.window()
                  ->centralWidget()
                  ->findChildren<ShortcutRecorderControl*>()[0]
                  ->recorderButton()
                  ->text(),
              "Ctrl+Alt+K");

    // The next change is refused, so the fake stores nothing and the row must go on showing its
    // default, not the shortcut just recorded.
    hotKeys.results = {std::unexpected(HotKeyConfigurationError::registrationFailed(10))};
    window.window()->centralWidget()->findChildren<ShortcutRecorderControl*>()[1]->onRecorded(
        {41, 256 | 2048});
    test::processEvents();
    EXPECT_EQ(takeAlert(), "The shortcut could not be registered.");
    EXPECT_EQ(window.window()
                  ->centralWidget()
                  ->findChildren<ShortcutRecorderControl*>()[1]
                  ->recorderButton()
                  ->text(),
              "Ctrl+Shift+1");
}

TEST_F(PreferencesWindowTest, TakingAnotherActionsShortcutAsksFirst) {
    auto& window = make();
    window.show(PreferencesSection::shortcuts);
    const HotKeySettings taken = defaultShortcut(HotKeyAction::teachingPen);
    // The first round cancels and the second replaces. In both, the first attempt meets the
    // scripted conflict; the list is empty after that, so a second attempt succeeds.
    for (bool replace : {false, true}) {
        hotKeys.results = {
            std::unexpected(HotKeyConfigurationError::configurableConflict(HotKeyAction::teachingPen))};
        // Calls of the earlier round would otherwise spoil the count below.
        hotKeys.updateCalls.clear();
        window.window()->centralWidget()->findChildren<ShortcutRecorderControl*>()[0]->onRecorded(taken);
        test::processEvents();
        auto* alert = window.window()->findChild<QMessageBox*>("shortcutReplacementAlert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), "该快捷键已分配给“教笔”。是否覆盖？覆盖后将清空“教笔”的快捷键。");
        EXPECT_EQ(alert->windowTitle(), "Tarnix");
        EXPECT_EQ(alert->text(), "覆盖快捷键？");
        EXPECT_EQ(alert->icon(), QMessageBox::Question);
        // Laid out for its text: as wide as the explanation's first line, not a narrow column.
        EXPECT_GE(alert->sizeHint().width(),
                  std::min(alert->fontMetrics().horizontalAdvance(alert->informativeText()), 420));
        // Buttons are picked by their text, so the labels are checked as well: with a wrong one
        // nothing is pressed and the count of calls comes out wrong in the replacing round.
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == (replace ? "覆盖" : "取消")) button->click();
        }
        test::processEvents();
        // Cancelling leaves just the refused attempt. Replacing adds a second one, which names the
        // action that loses its shortcut.
        ASSERT_EQ(hotKeys.updateCalls.size(), replace ? 2u : 1u);
        if (replace) {
            EXPECT_EQ(hotKeys.updateCalls[1].replacing, HotKeyAction::teachingPen);
        }
    }
    // Follows from the second round, where the fake disables the replaced action once the change
    // succeeds.
    EXPECT_TRUE(hotKeys.disabled.contains(HotKeyAction::teachingPen));
}

TEST_F(PreferencesWindowTest, DuringACaptureTheShortcutControlsAreDisabled) {
    // Set before the window is made, so the page is built with its controls already locked.
    hotKeys.captureActive = true;
    hotKeys.lastErrors.emplace(HotKeyAction::capture, HotKeyConfigurationError::registrationFailed(10));
    auto& window = make();
    window.show(PreferencesSection::shortcuts);
    for (auto* control : window.window()->centralWidget()->findChildren<ShortcutRecorderControl*>())
        EXPECT_FALSE(control->recorderButton()->isEnabled());
    EXPECT_FALSE(find<QPushButton>("restoreDefaultShortcuts")->isEnabled());
    EXPECT_EQ(find<QLabel>("captureInProgressNote")->text(), "截图进行中");
    // An error from before the capture keeps its tooltip while the row is locked; the row found
    // here is the one for the capture action.
    EXPECT_EQ(find<QWidget>("shortcutRow")->toolTip(), "快捷键注册失败。");
}

TEST_F(PreferencesWindowTest, TemplatePreviewFollowsTypingAndOnlyValidTemplatesAreSaved) {
    auto& window = make();
    window.show(PreferencesSection::save);
    auto* field = find<QLineEdit>("filenameTemplateField");
    auto* preview = find<QLabel>("filenamePreviewLabel");
    auto* error = find<QLabel>("filenameErrorLabel");
    EXPECT_TRUE(preview->text().startsWith("tarnix_截图_"));
    EXPECT_TRUE(preview->text().endsWith(".png"));
    EXPECT_TRUE(error->isHidden());

    field->setText("shots/{yyyyMMdd}");
    // Setting the text from code does not emit textEdited, so typing is imitated by setting the
    // text and then emitting the signal.
    emit field->textEdited(field->text());
    EXPECT_EQ(preview->text(), "");
    EXPECT_EQ(error->text(), "文件名模板不能包含路径分隔符");
    EXPECT_FALSE(error->isHidden());
    // An invalid template is neither saved nor thrown away: the text stays in the field, where the
    // user can correct it.
    emit field->editingFinished();
    EXPECT_EQ(preferences.saveCount, 0);
    EXPECT_EQ(field->text(), "shots/{yyyyMMdd}");

    field->setText("  shot {HHmmss}  ");
    emit field->textEdited(field->text());
    EXPECT_TRUE(error->isHidden());
    emit field->editingFinished();
    // Outer spaces are cut before saving, so the stored template is the one that the preview is
    // made from.
    EXPECT_EQ(preferences.settings.filenameTemplate, "shot {HHmmss}");

    preferences.failSaves = true;
    field->setText("other");
    emit field->editingFinished();
    // A valid template that could not be saved is handled the other way from an invalid one: the
    // field returns to the stored text and an alert explains why.
    EXPECT_EQ(field->text(), "shot {HHmmss}");
    EXPECT_EQ(preferences.settings.filenameTemplate, "shot {HHmmss}");
    EXPECT_EQ(takeAlert(), "设置保存失败。");
}

// A template typed and then left in any way is stored, and a page built again shows it.
TEST_F(PreferencesWindowTest, TypedTemplateIsStoredHoweverTheFieldIsLeft) {
    struct Case {
        const char* name;
        std::function<void(PreferencesWindowController&, QLineEdit*)> leave;
    };
    // Each case leaves the field by another route, and editingFinished is never emitted by hand,
    // so the window has to catch every route itself. The last one raises aboutToQuit by name, as
    // that signal is private to Qt, and the application keeps running.
    const Case cases[] = {
        {"Return",
         [](PreferencesWindowController&, QLineEdit* field) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(field, &press);
         }},
        {"window closed", [](PreferencesWindowController& w, QLineEdit*) { w.window()->close(); }},
        {"page switched", [](PreferencesWindowController& w,
                             QLineEdit*) { w.selectToolbarItem("tarnix.preferences.general"); }},
        {"page rebuilt", [](PreferencesWindowController& w, QLineEdit*) { w.refresh(); }},
        {"quit", [](PreferencesWindowController&,
                    QLineEdit*) { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the default, so the text stored by an earlier case cannot make this one pass.
        preferences.settings.filenameTemplate = std::string(PreferencesSettings::defaultFilenameTemplate);
        auto& window = make();
        window.show(PreferencesSection::save);
        auto* field = find<QLineEdit>("filenameTemplateField");
        // The case name is part of the text, so every case stores a different template, such as
        // "left by quit {HHmmss}".
        const QString typed = QString("left by %1 {HHmmss}").arg(c.name);
        field->setText(typed);
        emit field->textEdited(typed);
        c.leave(window, field);
        test::processEvents();
        EXPECT_EQ(preferences.settings.filenameTemplate, typed.toStdString());
        // Opens the page again after it was closed or switched away; the field must show the
        // stored text.
        window.show(PreferencesSection::save);
        EXPECT_EQ(find<QLineEdit>("filenameTemplateField")->text(), typed);
    }
}

TEST_F(PreferencesWindowTest, UpdatePageStoresTheIntervalAndShowsTheCheckResult) {
    settings.settings.language = AppLanguage::english;
    auto& window = make();
    window.show(PreferencesSection::update);
    auto* interval = find<QComboBox>("updateCheckInterval");
    EXPECT_EQ(interval->currentText(), "24 hours");
    // Index 5 stands for 72 hours, which the store must receive as a number and not as an index.
    interval->setCurrentIndex(5);
    emit interval->activated(5);
    EXPECT_EQ(preferences.settings.updateCheckIntervalHours, 72);
    EXPECT_EQ(find<QLabel>("updateStatusLabel")->text(), "");

    find<QPushButton>("checkForUpdatesNow")->click();
    // The check runs as a coroutine, so the loop is run until its result has been presented;
    // reading presented[0] earlier would be out of range.
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !updateChecker->presented.empty(); }));
    // The flag tells that the user asked for the check.
    EXPECT_EQ(updateChecker->presented[0].second, true);
    EXPECT_EQ(window.updateStatusText(), "You're up to date");
    // Going to another page and back builds the update page again, so the status has to be kept by
    // the window and not by the label.
    window.show(PreferencesSection::about);
    window.show(PreferencesSection::update);
    EXPECT_EQ(find<QLabel>("updateStatusLabel")->text(), "You're up to date");
    EXPECT_EQ(find<QLabel>("updateStatusLabel")->palette().color(QPalette::WindowText),
              preferences_layout::successColor());
    EXPECT_TRUE(find<QComboBox>("updateCheckInterval")->isEnabled());
}

TEST_F(PreferencesWindowTest, UpdatePageOfABuildWithoutAnUpdateServiceSaysSo) {
    settings.settings.language = AppLanguage::english;
    // Set before the window is made, so the page is built for a build without updates from the
    // start.
    updateChecker->hasService = false;
    auto& window = make();
    window.show(PreferencesSection::update);
    auto* status = find<QLabel>("updateStatusLabel");
    EXPECT_EQ(status->text(), "This build of Tarnix has no update service. Updates come with a new build.");
    // A note, not a success; and the settings nothing would act on are shown as unavailable.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), preferences_layout::secondaryLabelColor());
    EXPECT_FALSE(find<QCheckBox>("checkForUpdatesAtLaunch")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("updateCheckInterval")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("checkForUpdatesNow")->isEnabled());
}

TEST_F(PreferencesWindowTest, DonationPageShowsThePaymentImagesItHas) {
    QTemporaryDir resources;
    QImage(100, 200, QImage::Format_RGB32).save(resources.filePath("alipay.png"));
    // Keeps the build's texts and changes only the resource folder, which has to happen before
    // make() hands the bundle over.
    bundle = platform::Bundle(bundle.info(), resources.path());
    auto& window = make();
    window.show(PreferencesSection::donation);
    // The image is 100 by 200, and scaling it to a height of 300 gives a width of 150.
    EXPECT_EQ(find<QLabel>("alipayDonationImage")->size(), QSize(150, 300));
    EXPECT_EQ(find<QLabel>("wechatPayDonationImage")->size(), QSize(134, 300));  // the one missing
    // One image is enough to keep the payment layout; the heart appears only when there is none.
    EXPECT_EQ(find<QLabel>("donationHeart"), nullptr);
}

// Every page's toolbar item has an icon of our own, all of one size.
TEST_F(PreferencesWindowTest, ToolbarIconsAreOurOwnAndOfOneSize) {
    auto& window = make();
    window.show(PreferencesSection::general);
    auto* toolbar = window.window()->findChild<QToolBar*>("tarnix.preferences.toolbar");
    EXPECT_EQ(toolbar->iconSize(), QSize(24, 24));
    for (QAction* action : toolbar->actions()) {
        // Asks for 24 points at a pixel ratio of 2, so a sharp icon has 48 by 48 pixels; a smaller
        // image would mean that the icon has no version for dense screens.
        const QImage icon = action->icon().pixmap(QSize(24, 24), 2.0).toImage();
        EXPECT_EQ(icon.size(), QSize(48, 48)) << action->objectName().toStdString();
        // Counts the pixels that are more than half opaque. Over 60 of the 2304 means that
        // something is drawn; an empty pixmap of the right size would pass the size check alone.
        int inked = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) inked += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(inked, 60) << action->objectName().toStdString();
    }
}

TEST_F(PreferencesWindowTest, DonationAndAboutPagesUseTheBuildSettings) {
    settings.settings.language = AppLanguage::english;
    auto& window = make();
    window.show(PreferencesSection::donation);
    // A build without payment links: a heart in place of two empty image places.
    for (const char* name : {"alipayDonationImage", "wechatPayDonationImage"})
        EXPECT_EQ(find<QLabel>(name), nullptr) << name;
    // The fixture's resource folder does not exist, so neither image loads and the heart takes
    // their place.
    EXPECT_EQ(find<QLabel>("donationHeart")->size(), QSize(56, 56));
    EXPECT_FALSE(find<QLabel>("donationHeart")->pixmap().isNull());
    EXPECT_EQ(find<QLabel>("donorNote")->text(), "If a name is required for your donation, enter: Lin.");
    EXPECT_EQ(find<QPushButton>("contactLink")->text(), "Report Issue: help@example.org");
    window.show(PreferencesSection::about);
    EXPECT_EQ(find<QLabel>("aboutVersion")->text(), "Version 1.2.0 (45)");
    EXPECT_EQ(find<QLabel>("aboutLogo")->size(), QSize(88, 88));
}

TEST_F(PreferencesWindowTest, PaymentImagesKeepTheirAspectRatioAt300High) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::black);
    ASSERT_TRUE(wide.save(resources.filePath("alipay.png")));
    QImage square(90, 90, QImage::Format_RGB32);
    square.fill(Qt::black);
    ASSERT_TRUE(square.save(resources.filePath("wechatpay.png")));
    // With no build settings at all, the About page below has to fall back to version 0.0.0 (0).
    bundle = platform::Bundle({}, resources.path());
    auto& window = make();
    window.show(PreferencesSection::donation);
    // Both images are enlarged to a height of 300: 200 by 100 becomes 600 by 300, and 90 by 90
    // becomes 300 by 300.
    EXPECT_EQ(find<QLabel>("alipayDonationImage")->size(), QSize(600, 300));
    EXPECT_EQ(find<QLabel>("wechatPayDonationImage")->size(), QSize(300, 300));
    window.show(PreferencesSection::about);
    EXPECT_EQ(find<QLabel>("aboutVersion")->text(), "版本 0.0.0 (0)");
}

TEST(PreferencesPageLayout, AppendsOnlyToAPageWithAStack) {
    test::ensureApplication();
    QWidget plain;
    auto* view = new QLabel("below");
    preferences_layout::appendToPageStack(view, &plain);
    // A widget without a page stack takes nothing in, so the label still belongs to the caller,
    // who deletes it.
    EXPECT_EQ(view->parent(), nullptr);
    delete view;

    // The page has no parent, so the test owns it; its children are deleted with it.
    std::unique_ptr<QWidget> page(preferences_layout::makePageView({new QLabel("row")}));
    auto* below = new QLabel("below");
    preferences_layout::appendToPageStack(below, page.get());
    // Once in the stack the label belongs to the page, so deleting it here as well would free it
    // twice.
    EXPECT_EQ(below->parentWidget(), page->findChild<QWidget*>("pageStack"));
}

}  // namespace
}  // namespace tarnix
