/*
 * Turns registrations into key grabs tagged with the action's hot-key id, and turns the id of a
 * press back into the action given to the callback. The caller must keep the returned token,
 * because its handle is what releases the grab later and no copy is stored here. The callback is
 * looked up at each press, so a new one also serves grabs made earlier.
 */
#include "app/global_hot_key_registrar.h"

#include <limits>

#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

GlobalHotKeyRegistrar::GlobalHotKeyRegistrar(std::unique_ptr<platform::GlobalHotKeyGrabber> grabber)
    : grabber_(std::move(grabber)), onHotKeyPressed_(std::make_shared<std::function<void(HotKeyAction)>>()) {
    grabber_->setOnPressed([this](uint32_t id) { handlePressedID(id); });
}

GlobalHotKeyRegistrar::~GlobalHotKeyRegistrar() {
    // The grabber's callback holds a raw `this`, and onHotKeyPressed_ is destroyed before
    // grabber_, so the link is cut first.
    grabber_->setOnPressed(nullptr);
}

void GlobalHotKeyRegistrar::setOnHotKeyPressed(std::function<void(HotKeyAction)> callback) {
    *onHotKeyPressed_ = std::move(callback);
}

namespace {

// A stored key code outside the key table (a damaged or hand-edited settings file) names no
// key; narrowing it to 16 bits would grab some other key instead.
bool namesAKey(uint32_t keyCode) {
    // The range test must come first: 65537 would narrow to 1 and be looked up as key code 1.
    return keyCode <= std::numeric_limits<uint16_t>::max() &&
           platform::x11FromVirtualKey(static_cast<uint16_t>(keyCode)).has_value();
}

}  // namespace

std::expected<HotKeyRegistrationToken, int32_t> GlobalHotKeyRegistrar::registerShortcut(
    const HotKeySettings& shortcut, HotKeyAction action) {
    // Starts as a failure, so a code that names no key skips the grab yet is logged and returned
    // like a refused one.
    std::expected<platform::GlobalHotKeyGrabber::Handle, int32_t> grabbed =
        std::unexpected(platform::GlobalHotKeyGrabber::kStatusNoKeyCode);
    if (namesAKey(shortcut.keyCode)) {
        grabbed =
            grabber_->grab(static_cast<uint16_t>(shortcut.keyCode), shortcut.modifiers, hotKeyID(action));
    }
    if (!grabbed) {
        platform::systemLogf("tarnix hotkey registration failed id=%u status=%d", hotKeyID(action),
                             grabbed.error());
        return std::unexpected(grabbed.error());
    }
    return HotKeyRegistrationToken{*grabbed};
}

void GlobalHotKeyRegistrar::unregisterShortcut(const HotKeyRegistrationToken& token) {
    if (token.handle) grabber_->ungrab(*token.handle);
}

void GlobalHotKeyRegistrar::handlePressedID(uint32_t id) {
    for (HotKeyAction action : allHotKeyActions) {
        if (hotKeyID(action) != id) continue;
        if (*onHotKeyPressed_) (*onHotKeyPressed_)(action);
        return;
    }
}

}  // namespace tarnix
