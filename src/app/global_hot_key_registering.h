#pragma once
// The registration of one key combination per hot-key action with the desktop, as the
// hot-key controller uses it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "settings/hot_key_action.h"
#include "settings/hot_key_settings.h"

namespace tarnix {

// A successful registration; `handle` is the platform's grab.
struct HotKeyRegistrationToken {
    std::optional<uint64_t> handle;
    friend bool operator==(const HotKeyRegistrationToken&, const HotKeyRegistrationToken&) = default;
};

class GlobalHotKeyRegistering {
  public:
    virtual ~GlobalHotKeyRegistering() = default;
    // Receives every recognised press, on the main thread; may be empty.
    virtual void setOnHotKeyPressed(std::function<void(HotKeyAction)> callback) = 0;
    // The token, or the platform's failure status.
    virtual std::expected<HotKeyRegistrationToken, int32_t> registerShortcut(const HotKeySettings& shortcut,
                                                                             HotKeyAction action) = 0;
    // Removes the registration behind the token when it holds a handle.
    virtual void unregisterShortcut(const HotKeyRegistrationToken& token) = 0;
};

}  // namespace tarnix
