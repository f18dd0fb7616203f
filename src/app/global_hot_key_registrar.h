#pragma once
// The one piece of the shell that talks to the desktop's hot-key grabs: one registration per
// action, identified by the action's hot-key id, and presses turned back into actions.

#include <memory>

#include "app/global_hot_key_registering.h"
#include "platform/ui/global_hot_key_grabber.h"

namespace tarnix {

class GlobalHotKeyRegistrar final : public GlobalHotKeyRegistering {
  public:
    explicit GlobalHotKeyRegistrar(std::unique_ptr<platform::GlobalHotKeyGrabber> grabber);
    ~GlobalHotKeyRegistrar() override;

    void setOnHotKeyPressed(std::function<void(HotKeyAction)> callback) override;
    std::expected<HotKeyRegistrationToken, int32_t> registerShortcut(const HotKeySettings& shortcut,
                                                                     HotKeyAction action) override;
    void unregisterShortcut(const HotKeyRegistrationToken& token) override;

    // A press of the registration with this hot-key id: the first action in case order with
    // that id reaches the callback; other ids are swallowed.
    void handlePressedID(uint32_t id);

  private:
    std::unique_ptr<platform::GlobalHotKeyGrabber> grabber_;
    std::shared_ptr<std::function<void(HotKeyAction)>> onHotKeyPressed_;
};

}  // namespace tarnix
