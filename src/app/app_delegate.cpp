#include "app/app_delegate.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "capture/capture_coordinator.h"
#include "help/help_window_controller.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/core/system_log.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/global_hot_key_grabber.h"
#include "platform/ui/toolkit_translations.h"
#include "platform/ui/workspace.h"
#include "preferences/preferences_window_controller.h"
#include "recognition/recognition_services.h"
#include "scroll/scroll_capture_target_detector.h"
#include "settings/selection_toolbar_state.h"
#include "update/update_checker_factory.h"

namespace tarnix {

namespace {
constexpr std::chrono::milliseconds kSuperLongSaveExitGrace{10'000};
}  // namespace

AppDelegate::AppDelegate(StatusItemFactory makeStatusItem)
    : diagnosticLogStore_(DiagnosticLogStore::shared()),
      makeStatusItem_(std::move(makeStatusItem)),
      self_(std::make_shared<AppDelegate*>(this)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    platform::traceLatency("launch_started");
    platform::systemLog("tarnix applicationDidFinishLaunching");
    diagnosticLogStore_.performLaunchMaintenance();
    const DiagnosticApplicationInfo info = DiagnosticApplicationInfo::fromBundle(platform::Bundle::main());
    diagnosticLogStore_.log(DiagnosticLogCategory::application, DiagnosticLogLevel::info,
                            "application_started", {{"app_version", info.version}, {"app_build", info.build}},
                            false);
    // Nothing ends an idle process on this desktop, so there is no automatic termination to
    // switch off: the resident application stays available for capture.
    pendingSettingsStore_ = std::make_unique<SettingsStore>();
    pendingPreferencesSettingsStore_ = std::make_unique<PreferencesSettingsStore>();
    pendingSettingsStore_->onWriteFailed = [this] { reportSettingsNotSaved(); };
    pendingPreferencesSettingsStore_->onWriteFailed = [this] { reportSettingsNotSaved(); };
    filenameProvider_ = std::make_unique<CaptureFilenameProvider>(*pendingPreferencesSettingsStore_);
    // The update controller when this build has an update service; otherwise a checker that
    // says so and sends nothing.
    UpdateCheckers updateCheckers = makeUpdateCheckers();
    updateController_ = updateCheckers.controller;
    launchTask_ = launch(self_, std::move(updateCheckers.checker));
}

platform::Task<void> AppDelegate::launch(std::weak_ptr<AppDelegate*> weakDelegate,
                                         std::shared_ptr<UpdateChecking> updateChecker) {
    auto delegate = weakDelegate.lock();
    if (!delegate || platform::isCurrentTaskCancelled()) co_return;
    try {
        (*delegate)->buildControllers(std::move(updateChecker));
    } catch (const std::exception& error) {
        (*delegate)->failLaunch(error.what());
    } catch (...) {
        (*delegate)->failLaunch("unknown error");
    }
}

// A process without its controllers has no tray icon and no hot keys: rather than live on
// half-started, it says why and ends, the orderly way.
void AppDelegate::failLaunch(const char* reason) {
    const std::string line = std::string("tarnix could not start: ") + reason;
    platform::systemLog(line, platform::SystemLogLevel::error);
    if (!::isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", line.c_str());
    diagnosticLogStore_.log(DiagnosticLogCategory::application, DiagnosticLogLevel::error,
                            "application_launch_failed", {{"reason", reason}}, false);
    platform::Application::terminate(1);
}

// Saves run inside other work (a hot-key change, a store's own load): the alert waits for
// the next turn of the main loop. A failure before the status item exists is told once it
// does (the end of the launch). A save made from a visible settings window is told there, by
// the window's own alert, so the two never stack.
void AppDelegate::reportSettingsNotSaved() {
    if (settingsNotSavedPending_) return;
    settingsNotSavedPending_ = true;
    platform::MainQueue::async([weak = std::weak_ptr(self_)] {
        auto self = weak.lock();
        if (!self) return;
        AppDelegate& delegate = **self;
        if (!delegate.statusItemController_) return;  // still pending: told at the end of the launch
        delegate.settingsNotSavedPending_ = false;
        if (delegate.preferencesWindowController_ && delegate.preferencesWindowController_->isShown()) return;
        delegate.statusItemController_->showSettingsNotSavedAlert();
    });
}

// A settings folder that cannot be written is told at launch, not at the first change.
void AppDelegate::reportSettingsFolderAtLaunch() {
    if (settingsNotSavedPending_ || !platform::UserDefaults::standard().canWrite()) {
        settingsNotSavedPending_ = false;
        reportSettingsNotSaved();
    }
}

void AppDelegate::buildControllers(std::shared_ptr<UpdateChecking> updateChecker) {
    platform::traceLatency("controllers_started");
    // Its language models are loaded when a recognition's overlay opens, not at launch.
    ocrTextRecognizer_ = makeOCRTextRecognitionService();
    qrCodeRecognizer_ = makeQRCodeRecognitionService();
    // The scrollable-area detector with its queue, before the coordinator that asks it.
    scrollCaptureTargetDetector_ = makeScrollCaptureTargetDetector();
    settingsStore_ = std::move(pendingSettingsStore_);
    preferencesSettingsStore_ = std::move(pendingPreferencesSettingsStore_);
    // The hot keys are held before the rest is built: a press meanwhile waits in the X server
    // for this turn of the main loop to end instead of going to another application, and the
    // hot keys' handlers look the capture coordinator up when they run.
    buildHotKeys(updateChecker);
    applyToolkitLanguage(settingsStore_->load().language);
    captureCoordinator_ = makeCaptureCoordinator(*settingsStore_, *preferencesSettingsStore_,
                                                 *filenameProvider_, diagnosticLogStore_, qrCodeRecognizer_,
                                                 ocrTextRecognizer_, scrollCaptureTargetDetector_);

    helpWindowController_ = std::make_unique<HelpWindowController>(
        *settingsStore_, std::make_unique<HelpContentLoader>(platform::Bundle::main()));
    shortcutFeedbackPresentationController_ =
        std::make_unique<ShortcutFeedbackPresentationController>(*preferencesSettingsStore_);
    captureCoordinator_->setShortcutFeedbackDidRequest([this](const platform::KeyEvent& event) {
        if (!event.keyCode) return;
        showShortcutFeedback(HotKeySettings::fromEvent(*event.keyCode, event.modifierFlags), false);
    });

    buildShortcutMonitor();
    launchAtLoginManager_ =
        std::make_unique<LaunchAtLoginManager>(std::make_unique<SystemLaunchAtLoginService>());
    preferencesWindowController_ = std::make_unique<PreferencesWindowController>(
        *settingsStore_, *preferencesSettingsStore_, *hotKeyController_, *launchAtLoginManager_,
        updateChecker, systemShortcutMonitor_.get());
    buildDiagnosticSupport();
    buildStatusItem(updateChecker);
    connectChangeHandlers();
    startUpdateController();
    reportSettingsFolderAtLaunch();
    // The launch's passing allocations (settings, translations, the tray menu) leave free heap
    // pages behind: given back once the work queued by the launch (the overlay's kept window)
    // is done.
    platform::MainQueue::async([] { ::malloc_trim(0); });
}

void AppDelegate::startUpdateController() {
    if (!updateController_) return;
    updateController_->onStateChange = [this] {
        if (statusItemController_) statusItemController_->configureStatusItem();
        refreshPreferencesWindow();
    };
    const PreferencesSettings preferences = preferencesSettingsStore_->load();
    updateController_->start(preferences.checksForUpdatesAtLaunch, preferences.updateCheckIntervalHours);
}

// Each activation checks again and presents a required outcome as if the user had asked.
platform::Task<void> AppDelegate::checkOnActivation(std::weak_ptr<UpdateControlling> weakController) {
    auto controller = weakController.lock();
    if (!controller) co_return;
    const UpdateCheckResult result = co_await controller->check();
    if (result.kind == UpdateCheckResult::Kind::required && controller->isUpdateRequired())
        controller->present(controller->state(), true);
}

// The bubble shows a combination under the switch of its kind: overlay shortcuts and the
// global hot keys under showsShortcutFeedback, other applications' shortcuts under
// showsSystemShortcutFeedback.
void AppDelegate::showShortcutFeedback(const HotKeySettings& shortcut, bool systemWide) {
    auto* presenter = shortcutFeedbackPresentationController_.get();
    if (!presenter) return;
    const PreferencesSettings settings = presenter->settingsStore().load();
    presenter->show(shortcut,
                    systemWide ? settings.showsSystemShortcutFeedback : settings.showsShortcutFeedback);
}

CaptureHotKeyController::Handlers AppDelegate::hotKeyHandlers(
    const std::shared_ptr<UpdateChecking>& updateChecker) {
    // The capture guard: a required update shows its alert again and starts nothing.
    auto guarded = [updateChecker, this](std::function<void(CaptureCoordinating&)> command) {
        return [updateChecker, this, command = std::move(command)] {
            if (updateChecker->isUpdateRequired()) {
                updateChecker->presentRequiredUpdateIfNeeded();
                return;
            }
            if (captureCoordinator_) command(*captureCoordinator_);
        };
    };
    return {
        {HotKeyAction::capture,
         guarded([](CaptureCoordinating& c) { c.startCapture(CaptureOverlayMode::region); })},
        {HotKeyAction::fullScreenCapture,
         guarded([](CaptureCoordinating& c) { c.startFullScreenCapture(); })},
        {HotKeyAction::recognizeText,
         guarded([](CaptureCoordinating& c) { c.startCapture(CaptureOverlayMode::textRecognition); })},
        {HotKeyAction::teachingPen, guarded([](CaptureCoordinating& c) { c.toggleTeachingPen(); })},
        {HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
         guarded([this](CaptureCoordinating&) { restoreMostRecentlyHiddenPinnedImage(); })},
    };
}

void AppDelegate::restoreMostRecentlyHiddenPinnedImage() {
    if (!captureCoordinator_ || captureCoordinator_->hasOverlayWindow()) return;
    if (auto window = captureCoordinator_->takeMostRecentlyHiddenPinnedWindow())
        window->orderFrontWithoutAnimation();
}

void AppDelegate::buildHotKeys(const std::shared_ptr<UpdateChecking>& updateChecker) {
    hotKeyRegistrar_ = std::make_unique<GlobalHotKeyRegistrar>(platform::GlobalHotKeyGrabber::create());
    hotKeyController_ = std::make_unique<CaptureHotKeyController>(
        *settingsStore_, *hotKeyRegistrar_, hotKeyHandlers(updateChecker),
        [this](const HotKeySettings& shortcut) { showShortcutFeedback(shortcut, false); },
        [](uint32_t keyCode) { return SelectionToolbarState::keyCharacters(keyCode); });
    // The X server drops the grabs of a tarnix that has just quit only when it has handled
    // that client's disconnection: a key found taken is tried again, for up to a second,
    // before it is reported taken.
    for (int attempt = 0; attempt < 10 && hotKeyController_->hasTakenShortcuts(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hotKeyController_->retryTakenShortcuts();
    }
    // From here on the hot keys are held (or reported taken): the start of the capture road.
    platform::traceLatency("hot_keys_registered");
}

void AppDelegate::buildShortcutMonitor() {
    keyEventSource_ = std::make_unique<GlobalKeyEventSource>();
    systemShortcutMonitor_ = std::make_unique<SystemShortcutMonitor>(
        *preferencesSettingsStore_, *keyEventSource_, [this](const HotKeySettings& shortcut) {
            return hotKeyController_ && hotKeyController_->isRegisteredShortcut(shortcut);
        });
    systemShortcutMonitor_->onShortcutPressed = [this](const HotKeySettings& shortcut) {
        showShortcutFeedback(shortcut, true);
    };
    systemShortcutMonitor_->refresh();
}

void AppDelegate::buildDiagnosticSupport() {
    DiagnosticBundleExporter::Environment environment;
    environment.limits = DiagnosticBundleLimits{5, 5'242'880, 20'971'520};
    environment.sourceEnumerationHook = [] {};
    diagnosticExporter_ = std::make_unique<DiagnosticBundleExporter>(
        diagnosticLogStore_, DiagnosticApplicationInfo::fromBundle(platform::Bundle::main()),
        DiagnosticSystemInfo::current(), std::move(environment));
    diagnosticSupportController_ = std::make_unique<DiagnosticSupportController>(
        diagnosticLogStore_, *diagnosticExporter_, *settingsStore_);
}

void AppDelegate::buildStatusItem(const std::shared_ptr<UpdateChecking>& updateChecker) {
    StatusItemController::Commands commands{
        .showPreferences =
            [this](PreferencesSection section) {
                if (preferencesWindowController_) preferencesWindowController_->show(section);
            },
        .showHelp =
            [this] {
                if (helpWindowController_) helpWindowController_->show();
            },
        .openURL = [](const std::string& address) { platform::openURL(address); },
        .exportDiagnosticsHandler =
            [this] {
                if (diagnosticSupportController_) diagnosticSupportController_->exportDiagnostics();
            },
        .terminationHandler = [] { platform::Application::terminate(); },
        .runAlert = {},
    };
    statusItemController_ =
        std::make_unique<StatusItemController>(*captureCoordinator_, *settingsStore_, *hotKeyController_,
                                               updateChecker, std::move(commands), makeStatusItem_());
}

void AppDelegate::refreshPreferencesWindow() {
    auto* preferences = preferencesWindowController_.get();
    // A hidden window is brought up to date when it is shown: rebuilding its page on every
    // capture would cost the capture's start and keep the page's memory in an idle process.
    if (!preferences || !preferences->isShown()) return;
    preferences->setSelectedSection(
        visibleOrGeneral(preferences->selectedSection(), preferences->visibleSections()));
    preferences->installToolbar();
    preferences->reloadContent();
}

// The toolkit's dialogs (the save panel) speak the interface language too.
void AppDelegate::applyToolkitLanguage(AppLanguage language) {
    if (!platform::applyToolkitLanguage(language != AppLanguage::english))
        platform::systemLog("tarnix found no Chinese texts for the toolkit's dialogs; they stay in English");
}

void AppDelegate::connectChangeHandlers() {
    preferencesWindowController_->setOnLanguageChanged([this](AppLanguage language) {
        applyToolkitLanguage(language);
        if (captureCoordinator_) captureCoordinator_->applyLanguage(language);
        if (statusItemController_) statusItemController_->configureStatusItem();
        if (preferencesWindowController_ && preferencesWindowController_->isShown())
            preferencesWindowController_->applyLanguageChange();
    });
    hotKeyController_->onStateChange = [this] {
        if (statusItemController_) statusItemController_->configureStatusItem();
        refreshPreferencesWindow();
    };
    captureCoordinator_->setCaptureOverlayDidPresent([this] {
        if (hotKeyController_) hotKeyController_->setCaptureSessionActive(true);
        refreshPreferencesWindow();
    });
    captureCoordinator_->setCaptureSessionDidEnd([this] {
        if (hotKeyController_) hotKeyController_->setCaptureSessionActive(false);
        refreshPreferencesWindow();
    });
}

void AppDelegate::applicationDidBecomeActive() {
    if (systemShortcutMonitor_) systemShortcutMonitor_->refresh();
    refreshPreferencesWindow();
    if (updateController_) checkOnActivation(updateController_);
}

// A logout while a super-long capture is written to its PNG: the write may finish first, for
// a few seconds at most (the session manager does not wait for ever).
void AppDelegate::applicationTerminationRequested(std::function<void()> proceed) {
    if (!captureCoordinator_) {
        proceed();
        return;
    }
    captureCoordinator_->finishSavingBeforeExit(kSuperLongSaveExitGrace, std::move(proceed));
}

void AppDelegate::applicationWillTerminate() {
    platform::systemLog("tarnix applicationWillTerminate");
    if (launchTask_) launchTask_->cancel();
    if (updateController_) updateController_->stop();
    if (systemShortcutMonitor_) systemShortcutMonitor_->stop();
    diagnosticLogStore_.log(DiagnosticLogCategory::application, DiagnosticLogLevel::info,
                            "application_will_terminate", {}, false);
    diagnosticLogStore_.flush();
}

}  // namespace tarnix
