#pragma once
// The application delegate: records the launch, builds the two settings stores and the
// capture file-name provider, and hands everything else to one launch task that builds and
// connects the controllers on a later turn of the main loop. It re-evaluates the shortcut
// monitor and refreshes the settings window whenever the application becomes active, and
// shuts down in a fixed order, the last diagnostic event written before the process ends.
//
// Every closure the launch task installs refers to its target through the delegate, which
// lives for the whole process, and does nothing once the target is gone.

#include <functional>
#include <memory>
#include <optional>

#include "app/capture_hot_key_controller.h"
#include "app/diagnostic_support_controller.h"
#include "app/global_hot_key_registrar.h"
#include "app/launch_at_login_manager.h"
#include "app/shortcut_feedback_presentation_controller.h"
#include "app/status_item_controller.h"
#include "app/system_shortcut_monitor.h"
#include "diagnostics/diagnostic_bundle_exporter.h"
#include "diagnostics/diagnostic_log_store.h"
#include "platform/core/task.h"
#include "platform/ui/application.h"
#include "recognition/ocr_text_recognizing.h"
#include "recognition/qr_code_recognizing.h"
#include "scroll/scroll_capture_target_detecting.h"
#include "settings/capture_filename_provider.h"
#include "settings/neighbours/capture_coordinating.h"
#include "settings/neighbours/help_window_controlling.h"
#include "settings/neighbours/preferences_window_controlling.h"
#include "settings/neighbours/update_checking.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

namespace tarnix {

class UpdateControlling;

class AppDelegate final : public platform::ApplicationDelegate {
  public:
    using StatusItemFactory = std::function<std::unique_ptr<platform::StatusItem>()>;

    // The status item comes from the factory (the system tray's by default).
    explicit AppDelegate(StatusItemFactory makeStatusItem = platform::StatusItem::createInSystemTray);
    ~AppDelegate() override;

    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void applicationTerminationRequested(std::function<void()> proceed) override;

    // Read by tests and the launch wiring.
    CaptureHotKeyController* hotKeyController() const { return hotKeyController_.get(); }
    StatusItemController* statusItemController() const { return statusItemController_.get(); }
    LaunchAtLoginManager* launchAtLoginManager() const { return launchAtLoginManager_.get(); }

  private:
    static platform::Task<void> launch(std::weak_ptr<AppDelegate*> weakDelegate,
                                       std::shared_ptr<UpdateChecking> checker);
    void buildControllers(std::shared_ptr<UpdateChecking> updateChecker);
    void failLaunch(const char* reason);
    void reportSettingsNotSaved();
    void reportSettingsFolderAtLaunch();
    void buildHotKeys(const std::shared_ptr<UpdateChecking>& updateChecker);
    void buildShortcutMonitor();
    void buildDiagnosticSupport();
    void buildStatusItem(const std::shared_ptr<UpdateChecking>& updateChecker);
    void connectChangeHandlers();
    static void applyToolkitLanguage(AppLanguage language);
    void startUpdateController();
    static platform::Task<void> checkOnActivation(std::weak_ptr<UpdateControlling> weakController);
    CaptureHotKeyController::Handlers hotKeyHandlers(const std::shared_ptr<UpdateChecking>& updateChecker);
    void restoreMostRecentlyHiddenPinnedImage();
    void refreshPreferencesWindow();
    void showShortcutFeedback(const HotKeySettings& shortcut, bool systemWide);

    DiagnosticLogStore& diagnosticLogStore_;
    StatusItemFactory makeStatusItem_;

    // Built by applicationDidFinishLaunching.
    std::unique_ptr<SettingsStore> pendingSettingsStore_;
    std::unique_ptr<PreferencesSettingsStore> pendingPreferencesSettingsStore_;
    std::unique_ptr<CaptureFilenameProvider> filenameProvider_;
    std::optional<platform::Task<void>> launchTask_;
    std::shared_ptr<UpdateControlling> updateController_;  // none without an update service

    // Built by the launch task, in its order; destroyed in the reverse order.
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<PreferencesSettingsStore> preferencesSettingsStore_;
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer_;
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer_;
    std::shared_ptr<ScrollCaptureTargetDetecting> scrollCaptureTargetDetector_;
    std::unique_ptr<CaptureCoordinating> captureCoordinator_;
    std::unique_ptr<HelpWindowControlling> helpWindowController_;
    std::unique_ptr<ShortcutFeedbackPresentationController> shortcutFeedbackPresentationController_;
    std::unique_ptr<GlobalHotKeyRegistrar> hotKeyRegistrar_;
    std::unique_ptr<CaptureHotKeyController> hotKeyController_;
    std::unique_ptr<GlobalKeyEventSource> keyEventSource_;
    std::unique_ptr<SystemShortcutMonitor> systemShortcutMonitor_;
    std::unique_ptr<LaunchAtLoginManager> launchAtLoginManager_;
    std::unique_ptr<PreferencesWindowControlling> preferencesWindowController_;
    std::unique_ptr<DiagnosticBundleExporter> diagnosticExporter_;
    std::unique_ptr<DiagnosticSupportController> diagnosticSupportController_;
    std::unique_ptr<StatusItemController> statusItemController_;

    bool settingsNotSavedPending_ = false;
    std::shared_ptr<AppDelegate*> self_;
};

}  // namespace tarnix
