/*
 * Builds the tray icon's menu and routes its choices to the capture coordinator, the update
 * checker or a callback in Commands. configureStatusItem() reads the language from the settings,
 * sets icon and tooltip, and stores what buildMenu() returns before handing it to the status item.
 * The capture commands first pass captureAllowed(), which a required update closes; the commands
 * that rely on a callback do nothing while it is empty.
 */
#include "app/status_item_controller.h"

#include "platform/core/bundle.h"
#include "platform/core/system_log.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/workspace.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

// Our own icon among the resources, then icons of the desktop theme.
platform::StatusItemIcon statusImage() {
    platform::StatusItemIcon icon;
    // Without the resource, filePath keeps its default and only the theme names are filled in.
    if (auto path = platform::Bundle::main().resourcePath("tarnix", "png"))
        icon.filePath = path->toStdString();
    icon.themeNames = {"tarnix", "viewfinder", "camera-viewfinder"};
    return icon;
}

}  // namespace

StatusItemController::StatusItemController(CaptureCoordinating& captureCoordinator,
                                           AppSettingsStoring& settingsStore,
                                           CaptureHotKeyController& hotKeyController,
                                           std::shared_ptr<UpdateChecking> updateChecker, Commands commands,
                                           std::unique_ptr<platform::StatusItem> statusItem,
                                           std::string issueReportAddress)
    : captureCoordinator_(captureCoordinator),
      settingsStore_(settingsStore),
      hotKeyController_(hotKeyController),
      updateChecker_(std::move(updateChecker)),
      commands_(std::move(commands)),
      statusItem_(std::move(statusItem)),
      issueReportAddress_(std::move(issueReportAddress)),
      self_(std::make_shared<StatusItemController*>(this)) {
    // Must run after self_ is set, because buildMenu() gives the menu actions weak copies of it;
    // taken from an empty self_, none of them could ever reach the controller.
    configureStatusItem();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::showSettingsNotSavedAlert() {
    if (settingsNotSavedShown_) return;
    // Set before the alert opens, so a second failed save reported while the alert is up returns
    // above rather than stacking another one.
    settingsNotSavedShown_ = true;
    const AppLanguage language = settingsStore_.load().language;
    const std::string message(pick(language, "Settings Cannot Be Saved", "无法保存设置"));
    const std::string detail(
        pick(language,
             "Tarnix cannot write its settings file, so your changes will be lost when it "
             "quits. Check that the settings folder can be written.",
             "Tarnix 无法写入设置文件，退出后您的更改将会丢失。请检查设置文件夹是否可写。"));
    platform::systemLog("tarnix settings cannot be saved; the user was told",
                        platform::SystemLogLevel::error);
    if (commands_.runAlert) {
        commands_.runAlert(message, detail);
    } else {
        platform::Application::activateIgnoringOtherApps();
        platform::runAlert(message, detail);
    }
}

void StatusItemController::configureStatusItem() {
    platform::systemLog("tarnix configuring status item");
    // With no status item the method ends before buildMenu(), so menu() keeps returning the
    // default-constructed menu.
    if (!statusItem_) {
        platform::systemLog("tarnix status item has no button");
        return;
    }
    const bool hasImage = statusItem_->setImage(statusImage());
    const AppLanguage language = settingsStore_.load().language;
    statusItem_->setToolTip(std::string(pick(language, "Tarnix Capture", "Tarnix 截图")));
    platform::systemLogf("tarnix status button configured image=%s length=%.0f", hasImage ? "ok" : "missing",
                         statusItem_->length());
    menu_ = buildMenu(language);
    statusItem_->setMenu(menu_);
}

platform::Menu StatusItemController::buildMenu(AppLanguage language) {
    // Every command reaches the controller through a weak reference: the menu may outlive it.
    auto command = [weak = std::weak_ptr(self_)](void (StatusItemController::*method)()) {
        // Both captures are by value because the action runs after buildMenu() has returned.
        return [weak, method] {
            if (auto self = weak.lock()) ((*self)->*method)();
        };
    };
    // item and captureItem capture by reference, which works only because they are called within
    // buildMenu(); the action they leave in the menu is the closure made by command.
    auto item = [&](std::string_view english, std::string_view chinese,
                    void (StatusItemController::*method)()) {
        platform::MenuItem menuItem;
        menuItem.title = std::string(pick(language, english, chinese));
        menuItem.action = command(method);
        return menuItem;
    };
    auto captureItem = [&](std::string_view english, std::string_view chinese,
                           void (StatusItemController::*method)(), HotKeyAction action) {
        platform::MenuItem menuItem = item(english, chinese, method);
        // A key is shown only if its action is registered when the menu is built, so the menu does
        // not advertise a combination the application does not hold. A shortcut without a menu
        // equivalent leaves the field untouched.
        if (hotKeyController_.isRegistered(action)) {
            if (auto equivalent = hotKeyController_.shortcut(action).menuKeyEquivalent()) {
                menuItem.keyEquivalent =
                    platform::MenuKeyEquivalent{equivalent->character, equivalent->modifierFlags};
            }
        }
        return menuItem;
    };

    platform::Menu menu;
    menu.items.push_back(
        captureItem("Capture", "截图", &StatusItemController::capture, HotKeyAction::capture));
    menu.items.push_back(captureItem("Full Screen Capture", "全屏截图",
                                     &StatusItemController::fullScreenCapture,
                                     HotKeyAction::fullScreenCapture));
    menu.items.push_back(captureItem("Text / QR Code Recognition", "文字/二维码识别",
                                     &StatusItemController::captureText, HotKeyAction::recognizeText));
    menu.items.push_back(captureItem("Presentation Pen", "教笔", &StatusItemController::teachingPen,
                                     HotKeyAction::teachingPen));
    menu.items.push_back(platform::MenuItem::separator());
    menu.items.push_back(item("Settings...", "偏好设置…", &StatusItemController::openPreferences));
    menu.items.push_back(item("Check for Updates…", "检查更新…", &StatusItemController::checkForUpdates));
    menu.items.push_back(item("Support the Developer \u2615\uFE0F", "支持开发者 \u2615\uFE0F",
                              &StatusItemController::openDonation));
    menu.items.push_back(item("Help...", "帮助…", &StatusItemController::openHelp));
    menu.items.push_back(item("GitHub Feedback…", "GitHub 反馈…", &StatusItemController::openGitHubFeedback));
    menu.items.push_back(
        item("Export Diagnostic Logs…", "导出诊断日志…", &StatusItemController::exportDiagnostics));
    menu.items.push_back(item("About...", "关于…", &StatusItemController::openAbout));
    // Quit has a fixed key that does not come from hotKeyController_, so the menu item itself is
    // told to respond to it.
    platform::MenuItem quitItem = item("Quit", "退出", &StatusItemController::quit);
    quitItem.keyEquivalent = platform::MenuKeyEquivalent{"q", platform::modifier_flag::command};
    quitItem.respondsToKeyEquivalent = true;
    menu.items.push_back(quitItem);
    return menu;
}

// Not a plain query: when an update is required it also has the checker present it, so call this
// only when a command is about to run. With no update checker, captures are allowed.
bool StatusItemController::captureAllowed() {
    if (updateChecker_ && updateChecker_->isUpdateRequired()) {
        updateChecker_->presentRequiredUpdateIfNeeded();
        return false;
    }
    return true;
}

void StatusItemController::capture() {
    if (captureAllowed()) captureCoordinator_.startCapture(CaptureOverlayMode::region);
}

void StatusItemController::fullScreenCapture() {
    if (captureAllowed()) captureCoordinator_.startFullScreenCapture();
}

void StatusItemController::captureText() {
    if (captureAllowed()) captureCoordinator_.startCapture(CaptureOverlayMode::textRecognition);
}

void StatusItemController::teachingPen() {
    if (captureAllowed()) captureCoordinator_.toggleTeachingPen();
}

void StatusItemController::openPreferences() {
    if (commands_.showPreferences) commands_.showPreferences(PreferencesSection::general);
}

void StatusItemController::checkForUpdates() {
    // The weak pointer is a parameter, not a capture: a coroutine copies its parameters into its
    // own frame, while captures would stay in this temporary lambda and dangle once the statement
    // ends with the coroutine still suspended.
    [](std::weak_ptr<StatusItemController*> weak) -> platform::Task<void> {
        auto self = weak.lock();
        if (!self) co_return;
        // The copied shared pointer keeps the checker alive across the wait. The strong reference
        // to self_ is dropped before it, because holding on would keep the weak pointer lockable
        // after the controller is destroyed, and the test after the wait would prove nothing.
        std::shared_ptr<UpdateChecking> checker = (*self)->updateChecker_;
        self.reset();
        if (!checker) co_return;
        const UpdateCheckResult result = co_await checker->check();
        // The controller may have been destroyed during the wait; the result is then discarded.
        if (!weak.lock()) co_return;
        checker->present(result, true);
    }(self_);
}

void StatusItemController::openDonation() {
    if (commands_.showPreferences) commands_.showPreferences(PreferencesSection::donation);
}

void StatusItemController::openHelp() {
    if (commands_.showHelp) commands_.showHelp();
}

void StatusItemController::openGitHubFeedback() {
    // The constructor's caller can supply the address, so one the platform cannot open ends the
    // command silently.
    if (!platform::isOpenableWebAddress(issueReportAddress_)) return;
    if (commands_.openURL) commands_.openURL(issueReportAddress_);
}

void StatusItemController::exportDiagnostics() {
    if (commands_.exportDiagnosticsHandler) commands_.exportDiagnosticsHandler();
}

void StatusItemController::openAbout() {
    if (commands_.showPreferences) commands_.showPreferences(PreferencesSection::about);
}

// Ending the process is left to the handler; without one, Quit does nothing.
void StatusItemController::quit() {
    if (commands_.terminationHandler) commands_.terminationHandler();
}

}  // namespace tarnix
