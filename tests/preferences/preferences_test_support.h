/*
 * Stands in for the stores, the hot-key controller, the login item, the updater and the key
 * monitor. Each fake keeps its state in public fields, which a test sets to script an outcome and
 * reads to see what was asked. A refused call leaves the stored state as it was, so a page built
 * again shows the old value. The application has to exist before the first widget is made.
 */
#pragma once
// Fakes of the settings window's collaborators and a Qt application on the offscreen
// platform, shared by the window's tests.

#include <QApplication>
#include <QCoreApplication>
#include <optional>
#include <vector>

#include "settings/neighbours/capture_hot_key_controlling.h"
#include "settings/neighbours/launch_at_login_managing.h"
#include "settings/neighbours/system_shortcut_monitoring.h"
#include "settings/neighbours/update_checking.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

namespace tarnix::test {

// One application for the whole program, never destroyed (pages go on later turns).
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    // QApplication takes argc by reference and keeps using argv, so both must live as long as it
    // does; locals of this function would be gone after the return.
    static int argc = 1;
    static char name[] = "preferences_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs queued blocks, then deletes the pages a rebuild replaced.
inline void processEvents() {
    // One queued block may queue another, so several passes are made, each limited to about 5 ms.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Deferred deletions wait for an event loop that these tests do not run, so they are sent by
    // hand. Widget pointers taken from a replaced page are invalid afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MemorySettingsStore final : public AppSettingsStoring {
  public:
    AppSettings settings;
    bool failSaves = false;
    AppSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const AppSettings& value) override {
        // Refused before the assignment, so load() keeps returning the last stored value.
        if (failSaves) return std::unexpected(SettingsStoreError::writeFailed);
        settings = value;
        return {};
    }
};

class MemoryPreferencesSettingsStore final : public PreferencesSettingsStoring {
  public:
    PreferencesSettings settings;
    bool failSaves = false;
    // Counts successful saves only; a refused one does not raise it.
    int saveCount = 0;
    PreferencesSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const PreferencesSettings& value) override {
        if (failSaves) return std::unexpected(SettingsStoreError::writeFailed);
        ++saveCount;
        settings = value;
        return {};
    }
};

// Answers each change with the next scripted result (success when none is left) and
// records the calls.
class FakeHotKeyController final : public CaptureHotKeyControlling {
  public:
    struct UpdateCall {
        HotKeySettings shortcut;
        HotKeyAction action;
        // The action that is to give up its shortcut; empty when nothing is to be replaced.
        std::optional<HotKeyAction> replacing;
        friend bool operator==(const UpdateCall&, const UpdateCall&) = default;
    };

    bool captureActive = false;
    std::set<HotKeyAction> disabled;
    std::map<HotKeyAction, HotKeyConfigurationError> lastErrors;
    std::map<HotKeyAction, HotKeySettings> shortcuts;
    // Consumed from the front, one per change, so a test lists them in the order of the calls.
    std::vector<Result> results;
    std::vector<UpdateCall> updateCalls;
    std::vector<HotKeyAction> disableCalls;
    int resetCalls = 0;

    bool isCaptureSessionActive() const override { return captureActive; }
    const std::set<HotKeyAction>& disabledActions() const override { return disabled; }
    const std::map<HotKeyAction, HotKeyConfigurationError>& errors() const override { return lastErrors; }
    // Answers for a disabled action too, so a caller has to look at disabledActions() before
    // showing the result.
    HotKeySettings shortcut(HotKeyAction action) const override {
        auto it = shortcuts.find(action);
        return it != shortcuts.end() ? it->second : defaultShortcut(action);
    }
    Result updateShortcut(const HotKeySettings& shortcut, HotKeyAction action,
                          std::optional<HotKeyAction> replacing) override {
        // Recorded before the result is known, so refused attempts are in the list as well.
        updateCalls.push_back({shortcut, action, replacing});
        Result result = next();
        if (result) {
            shortcuts[action] = shortcut;
            disabled.erase(action);
            // Giving a shortcut to one action while replacing another leaves the other disabled,
            // and the first is enabled again if it was not.
            if (replacing) disabled.insert(*replacing);
        }
        return result;
    }
    Result disableShortcut(HotKeyAction action) override {
        disableCalls.push_back(action);
        Result result = next();
        if (result) disabled.insert(action);
        return result;
    }
    Result resetToDefaults() override {
        // Only counts the call: shortcuts and disabled actions stay as they are.
        ++resetCalls;
        return next();
    }

  private:
    Result next() {
        if (results.empty()) return {};
        Result result = results.front();
        results.erase(results.begin());
        return result;
    }
};

class FakeLaunchAtLogin final : public LaunchAtLoginManaging {
  public:
    LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
    // Stays set until the test clears it, so every later change is refused too.
    std::optional<LaunchAtLoginFailure> failure;
    std::vector<bool> calls;
    LaunchAtLoginStatus status() override { return current; }
    std::expected<void, LaunchAtLoginFailure> setEnabled(bool enabled) override {
        calls.push_back(enabled);
        if (failure) return std::unexpected(*failure);
        current = enabled ? LaunchAtLoginStatus::enabled : LaunchAtLoginStatus::notRegistered;
        return {};
    }
};

class FakeUpdateChecker final : public UpdateChecking {
  public:
    UpdateCheckResult result{UpdateCheckResult::Kind::upToDate, std::nullopt};
    std::vector<std::pair<UpdateCheckResult, bool>> presented;
    bool isUpdateRequired() override { return false; }
    // The result is read when the coroutine body runs, and nothing in it waits.
    platform::Task<UpdateCheckResult> check() override { co_return result; }
    void present(const UpdateCheckResult& r, bool userInitiated) override {
        presented.emplace_back(r, userInitiated);
    }
    void presentRequiredUpdateIfNeeded() override {}
    bool hasUpdateService() const override { return hasService; }
    bool hasService = true;
};

class FakeShortcutMonitor final : public SystemShortcutMonitoring {
  public:
    bool canWatch = false;
    int applies = 0;
    bool canMonitorKeys() override { return canWatch; }
    void applySettings() override { ++applies; }
};

}  // namespace tarnix::test
