#pragma once
// The settings window: one normal top-level window (it takes the keyboard focus) that shows
// one page at a time, chosen from its toolbar: general, shortcuts, save, update, donation
// and about. Every page is built afresh from the stores each time it is shown, and every
// change a control makes is saved at once through the store concerned; the controller keeps
// no copy of any setting. A failed save puts the control back to the stored value and shows
// the error alert. Built once at launch and kept for the process's life: closing the window
// only hides it. Main thread only.
//
// The pages are Qt widgets that follow the desktop's style; the window's font is the
// interface font when one is set, so every page takes its family.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/core/task.h"
#include "settings/neighbours/capture_hot_key_controlling.h"
#include "settings/neighbours/launch_at_login_managing.h"
#include "settings/neighbours/preferences_window_controlling.h"
#include "settings/neighbours/system_shortcut_monitoring.h"
#include "settings/neighbours/update_checking.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

class QMainWindow;
class QToolBar;
class QWidget;

namespace tarnix {

class PreferencesWindowController final : public PreferencesWindowControlling {
  public:
    // The bundle gives the version, the support address, the donation recipient and the
    // images of the donation and about pages.
    PreferencesWindowController(AppSettingsStoring& settingsStore,
                                PreferencesSettingsStoring& preferencesSettingsStore,
                                CaptureHotKeyControlling& hotKeyController,
                                LaunchAtLoginManaging& launchAtLoginManager,
                                std::shared_ptr<UpdateChecking> updateChecker,
                                SystemShortcutMonitoring* systemShortcutMonitor,
                                const platform::Bundle& bundle = platform::Bundle::main());
    ~PreferencesWindowController() override;
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    void show(PreferencesSection section) override;
    void applyLanguageChange() override;
    void installToolbar() override;
    void reloadContent() override;
    std::vector<PreferencesSection> visibleSections() const override;
    PreferencesSection selectedSection() const override { return selectedSection_; }
    void setSelectedSection(PreferencesSection section) override { selectedSection_ = section; }
    void setOnLanguageChanged(std::function<void(AppLanguage)> handler) override {
        onLanguageChanged_ = std::move(handler);
    }

    // Falls back to the general page when the selected one is not shown, then rebuilds the
    // toolbar and the page: how every page picks up state that changed elsewhere.
    void refresh();
    // The toolbar's action: selects the page of a visible section's identifier; an unknown
    // identifier changes nothing.
    void selectToolbarItem(const std::string& identifier);
    // Rebuilds the general page when it is shown in a visible window.
    void applicationDidBecomeActive();

    // The result text of the last manual update check.
    const std::optional<std::string>& updateStatusText() const { return updateStatusText_; }
    QMainWindow* window() const { return window_.get(); }
    bool isShown() const override;
    // Shows a message in a window-modal alert on the settings window.
    void presentErrorAlert(const std::string& message);

  private:
    AppLanguage language();
    QString text(std::string_view english, std::string_view chinese);
    QWidget* makePage(PreferencesSection section);
    void applyInterfaceFont();

    // General page.
    QWidget* makeGeneralPage();
    QWidget* makeLaunchAtLoginControl(QWidget*& statusRow);
    QWidget* makeLanguagePopUp();
    QWidget* makePreferenceSwitch(const char* identifier, bool PreferencesSettings::*field,
                                  std::function<void()> afterSave = {});
    QWidget* makeSystemShortcutFeedbackControl();
    void toggleLaunchAtLogin(bool enabled);
    void openLoginItemSettings();
    void changeLanguage(int index);
    void toggleSystemShortcutFeedback(bool on);

    // Shortcuts page.
    QWidget* makeShortcutsPage();
    QWidget* makeShortcutsFooter(bool captureActive);
    void resetShortcuts();
    void handleShortcutCleared(HotKeyAction action);
    void handleRecordingCancelled();
    void applyRecordedShortcut(const HotKeySettings& shortcut, HotKeyAction action);
    void confirmShortcutReplacement(const HotKeySettings& shortcut, HotKeyAction action, HotKeyAction other);
    void presentHotKeyError(const HotKeyConfigurationError& error);

    // Save page.
    QWidget* makeSavePage();
    QWidget* makeFilenamePreviewPanel();
    void updateFilenamePreview(const QString& filenameTemplate);
    void filenameTemplateEditingEnded();

    // Update page.
    QWidget* makeUpdatePage();
    void toggleCheckAtLaunch(bool on);
    void changeUpdateInterval(int hours);
    void checkForUpdates();
    static platform::Task<void> runUpdateCheck(std::weak_ptr<PreferencesWindowController*> weakController,
                                               std::shared_ptr<UpdateChecking> checker);

    // Donation and about pages.
    QWidget* makeDonationPage();
    QWidget* makeAboutPage();
    QWidget* makeDonationImageView(const char* resourceName, const char* identifier);
    QWidget* makeContactLink();
    void openContactEmail();

    AppSettingsStoring& settingsStore_;
    PreferencesSettingsStoring& preferencesSettingsStore_;
    CaptureHotKeyControlling& hotKeyController_;
    LaunchAtLoginManaging& launchAtLoginManager_;
    std::shared_ptr<UpdateChecking> updateChecker_;
    SystemShortcutMonitoring* systemShortcutMonitor_;
    const platform::Bundle& bundle_;
    std::string contactEmailAddress_;
    std::string donationRecipientName_;

    std::function<void(AppLanguage)> onLanguageChanged_;
    PreferencesSection selectedSection_ = PreferencesSection::general;
    // The views of the most recently built save page.
    QPointer<QLineEdit> filenameTemplateField_;
    QPointer<QLabel> filenamePreviewLabel_;
    QPointer<QLabel> filenameErrorLabel_;
    std::optional<std::string> updateStatusText_;

    std::unique_ptr<QMainWindow> window_;
    QToolBar* toolbar_ = nullptr;
    bool placed_ = false;  // centred on the screen at its first show
    // Tasks and queued callbacks check this before they touch the controller.
    std::shared_ptr<PreferencesWindowController*> self_;
};

}  // namespace tarnix
