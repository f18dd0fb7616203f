#pragma once
// The owner of the five global hot keys: each action's configured shortcut, which actions
// the user switched off, the registrations with the desktop kept in step with both, and why
// an action's shortcut is not active. Every accepted change is saved in AppSettings; a
// change that cannot be completed is undone. Invariant: a disabled action holds no
// registration, and no two registered actions share a shortcut. Main thread only.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/global_hot_key_registering.h"
#include "settings/hot_key_configuration_error.h"
#include "settings/neighbours/capture_hot_key_controlling.h"
#include "settings/settings_store.h"

namespace tarnix {

class CaptureHotKeyController final : public CaptureHotKeyControlling {
  public:
    using Handlers = std::map<HotKeyAction, std::function<void()>>;
    using FeedbackHandler = std::function<void(const HotKeySettings&)>;
    using KeyCodeCharacterResolver = std::function<std::optional<std::string>(uint32_t keyCode)>;

    // Loads the settings and registers every shortcut that is not disabled, stored ones first.
    CaptureHotKeyController(AppSettingsStoring& settingsStore, GlobalHotKeyRegistering& registrar,
                            Handlers handlers, FeedbackHandler hotKeyFeedbackHandler,
                            KeyCodeCharacterResolver keyCodeCharacterResolver);
    ~CaptureHotKeyController() override;
    CaptureHotKeyController(const CaptureHotKeyController&) = delete;
    CaptureHotKeyController& operator=(const CaptureHotKeyController&) = delete;

    // Told after every change the settings window may have to show.
    std::function<void()> onStateChange;

    // The configured shortcut, else the built-in default.
    HotKeySettings shortcut(HotKeyAction action) const override;
    // Whether the shortcut is that of an action currently holding a registration.
    bool isRegisteredShortcut(const HotKeySettings& shortcut) const;
    bool isRegistered(HotKeyAction action) const { return registrations_.contains(action); }

    void setCaptureSessionActive(bool active);
    // Whether an action lacks its grab because another client holds the combination.
    bool hasTakenShortcuts() const;
    // Grabs those actions' shortcuts again (a tarnix that has just quit may hold its grabs for
    // a moment after it is gone); told to onStateChange when one is won.
    void retryTakenShortcuts();
    Result updateShortcut(const HotKeySettings& shortcut, HotKeyAction action,
                          std::optional<HotKeyAction> replacing = std::nullopt) override;
    Result disableShortcut(HotKeyAction action) override;
    Result resetToDefaults() override;

    const std::set<HotKeyAction>& disabledActions() const override { return disabledActions_; }
    const std::map<HotKeyAction, HotKeyConfigurationError>& errors() const override { return errors_; }
    bool isCaptureSessionActive() const override { return isCaptureSessionActive_; }
    const std::vector<HotKeyAction>& registrationOrder() const { return registrationOrder_; }

  private:
    struct Snapshot {
        std::map<HotKeyAction, HotKeySettings> configured;
        std::set<HotKeyAction> disabledActions;
        std::map<HotKeyAction, HotKeyConfigurationError> errors;
    };

    void dispatchPress(HotKeyAction action);
    // The first refusal of a shortcut for the fixed toolbar keys or a missing modifier.
    std::optional<HotKeyConfigurationError> shortcutRefusal(const HotKeySettings& shortcut) const;
    void registerOne(const HotKeySettings& shortcut, HotKeyAction action);
    void registerAll(bool onlyMissing);
    void removeRegistration(HotKeyAction action);
    void removeAllRegistrations();
    std::expected<void, SettingsStoreError> save();
    void rollBack(const Snapshot& before, const std::vector<HotKeyAction>& affected,
                  const std::set<HotKeyAction>& registeredBefore);
    Result restoreAfterFailedReset(const Snapshot& before, HotKeyConfigurationError error);
    void notifyStateChange();

    AppSettingsStoring& settingsStore_;
    GlobalHotKeyRegistering& registrar_;
    Handlers handlers_;
    FeedbackHandler hotKeyFeedbackHandler_;
    KeyCodeCharacterResolver keyCodeCharacterResolver_;
    std::vector<HotKeyAction> registrationOrder_;
    std::map<HotKeyAction, HotKeySettings> configured_;
    std::set<HotKeyAction> disabledActions_;
    std::map<HotKeyAction, HotKeyRegistrationToken> registrations_;
    std::map<HotKeyAction, HotKeyConfigurationError> errors_;
    bool isCaptureSessionActive_ = false;
    // Presses queued on the main loop check this before they touch the controller.
    std::shared_ptr<CaptureHotKeyController*> self_;
};

}  // namespace tarnix
