#pragma once
// Fakes shared by the shell's tests: an in-memory settings store, a scripted hot-key
// registrar and a Qt application on the offscreen platform.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/global_hot_key_registering.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

namespace tarnix::test {

// One application for the whole test program (never destroyed: widgets of other tests may
// outlive a fixture).
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the event loop for a while (queued main-queue blocks, timers).
inline void processEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (std::chrono::steady_clock::now() < end);
}

class MemorySettingsStore final : public AppSettingsStoring {
  public:
    AppSettings settings;
    bool failSaves = false;
    int saveCount = 0;

    AppSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const AppSettings& value) override {
        if (failSaves) return std::unexpected(SettingsStoreError::writeFailed);
        ++saveCount;
        settings = value;
        return {};
    }
};

class MemoryPreferencesSettingsStore final : public PreferencesSettingsStoring {
  public:
    PreferencesSettings settings;
    PreferencesSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const PreferencesSettings& value) override {
        settings = value;
        return {};
    }
};

// Accepts every combination except those listed in `refused` (with their status); records
// what is registered now.
class FakeRegistrar final : public GlobalHotKeyRegistering {
  public:
    std::map<uint64_t, std::pair<HotKeySettings, HotKeyAction>> active;
    std::vector<std::pair<HotKeySettings, int32_t>> refused;
    std::vector<HotKeyAction> registerCalls;
    std::function<void(HotKeyAction)> callback;
    uint64_t next = 0;

    void setOnHotKeyPressed(std::function<void(HotKeyAction)> c) override { callback = std::move(c); }
    std::expected<HotKeyRegistrationToken, int32_t> registerShortcut(const HotKeySettings& shortcut,
                                                                     HotKeyAction action) override {
        registerCalls.push_back(action);
        for (const auto& [combination, status] : refused) {
            if (combination == shortcut) return std::unexpected(status);
        }
        active.emplace(++next, std::pair{shortcut, action});
        return HotKeyRegistrationToken{next};
    }
    void unregisterShortcut(const HotKeyRegistrationToken& token) override {
        if (token.handle) active.erase(*token.handle);
    }
    std::optional<HotKeySettings> activeShortcut(HotKeyAction action) const {
        for (const auto& [handle, entry] : active) {
            if (entry.second == action) return entry.first;
        }
        return std::nullopt;
    }
};

}  // namespace tarnix::test
