#pragma once
// The status item: the tray icon with the menu of the capture and application commands in
// the interface language, each capture command showing its registered global hot key. The
// menu is rebuilt whole by configureStatusItem() whenever the language, the registrations
// or the update state change; it is never edited in place. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/capture_hot_key_controller.h"
#include "platform/ui/status_item.h"
#include "settings/neighbours/capture_coordinating.h"
#include "settings/neighbours/preferences_window_controlling.h"
#include "settings/neighbours/update_checking.h"
#include "settings/settings_store.h"

namespace tarnix {

class StatusItemController {
  public:
    // The page of the project's issue tracker on which a new issue is opened.
    static constexpr std::string_view kIssueReportAddress =
        "https://github.com/tarnix/tarnix/issues/new/choose";
    // The status item's length: square, as wide as the tray is high.
    static constexpr double kSquareLength = -2;

    struct Commands {
        std::function<void(PreferencesSection)> showPreferences;
        std::function<void()> showHelp;
        std::function<void(const std::string&)> openURL;
        std::function<void()> exportDiagnosticsHandler;
        std::function<void()> terminationHandler;
        // Shows an alert (message, informative text); the platform's modal alert when empty.
        std::function<void(const std::string&, const std::string&)> runAlert;
    };

    // Builds the menu at once. A null status item stands for a tray item without a button:
    // it is logged, and every rebuild tries again without image and menu.
    StatusItemController(CaptureCoordinating& captureCoordinator, AppSettingsStoring& settingsStore,
                         CaptureHotKeyController& hotKeyController,
                         std::shared_ptr<UpdateChecking> updateChecker, Commands commands,
                         std::unique_ptr<platform::StatusItem> statusItem,
                         std::string issueReportAddress = std::string(kIssueReportAddress));
    ~StatusItemController();

    void configureStatusItem();

    // The menu commands.
    void capture();
    void fullScreenCapture();
    void captureText();
    void teachingPen();
    void openPreferences();
    void checkForUpdates();
    void openDonation();
    void openHelp();
    void openGitHubFeedback();
    void exportDiagnostics();
    void openAbout();
    void quit();

    // Tells the user, in the interface language and only the first time in a run, that the
    // settings could not be saved, so changes will not be kept.
    void showSettingsNotSavedAlert();

    // The menu of the last rebuild.
    const platform::Menu& menu() const { return menu_; }

  private:
    platform::Menu buildMenu(AppLanguage language);
    // True when the capture commands may run; otherwise shows the mandatory-update alert.
    bool captureAllowed();

    CaptureCoordinating& captureCoordinator_;
    AppSettingsStoring& settingsStore_;
    CaptureHotKeyController& hotKeyController_;
    std::shared_ptr<UpdateChecking> updateChecker_;
    Commands commands_;
    std::unique_ptr<platform::StatusItem> statusItem_;
    std::string issueReportAddress_;
    platform::Menu menu_;
    bool settingsNotSavedShown_ = false;
    std::shared_ptr<StatusItemController*> self_;
};

}  // namespace tarnix
