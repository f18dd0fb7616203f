#pragma once
// The owner of the global hot keys as the settings window sees it: the effective shortcut
// of each action, which actions the user cleared, why an action's shortcut is not active,
// and the three changes the window asks for. The shell's hot-key controller implements it.

#include <expected>
#include <map>
#include <optional>
#include <set>

#include "settings/hot_key_action.h"
#include "settings/hot_key_configuration_error.h"
#include "settings/hot_key_settings.h"

namespace tarnix {

class CaptureHotKeyControlling {
  public:
    using Result = std::expected<void, HotKeyConfigurationError>;

    virtual ~CaptureHotKeyControlling() = default;

    // True while a capture runs; no shortcut can change then.
    virtual bool isCaptureSessionActive() const = 0;
    virtual const std::set<HotKeyAction>& disabledActions() const = 0;
    // The last refusal per action.
    virtual const std::map<HotKeyAction, HotKeyConfigurationError>& errors() const = 0;
    // The configured shortcut, else the built-in default.
    virtual HotKeySettings shortcut(HotKeyAction action) const = 0;
    // Gives the shortcut to the action; `replacing` names an action whose equal shortcut may
    // be taken away (it is then cleared).
    virtual Result updateShortcut(const HotKeySettings& shortcut, HotKeyAction action,
                                  std::optional<HotKeyAction> replacing) = 0;
    virtual Result disableShortcut(HotKeyAction action) = 0;
    virtual Result resetToDefaults() = 0;
};

}  // namespace tarnix
