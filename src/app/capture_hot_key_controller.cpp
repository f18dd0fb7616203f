/*
 * Keeps the configured combination, disabled mark, live registration and last error of the hot-key
 * actions in step with the registrar and the settings store. Construction loads the settings and
 * registers what it can; a press then travels from the registrar through the main queue to the
 * feedback handler and the action's handler. User changes are refused during a capture session,
 * take effect at the registrar first and are saved afterwards, and a failure at either step puts
 * the earlier state back. Registration and configuration are separate: an action can keep its
 * combination while it holds no registration.
 */
#include "app/capture_hot_key_controller.h"

#include <algorithm>

#include "platform/core/dispatch.h"
#include "platform/ui/global_hot_key_grabber.h"
#include "platform/x11/key_codes.h"
#include "settings/fixed_toolbar_shortcut.h"

namespace tarnix {

// Registration happens before the constructor returns, so errors can be read at once, but no
// state-change notice is sent for them.
CaptureHotKeyController::CaptureHotKeyController(AppSettingsStoring& settingsStore,
                                                 GlobalHotKeyRegistering& registrar, Handlers handlers,
                                                 FeedbackHandler hotKeyFeedbackHandler,
                                                 KeyCodeCharacterResolver keyCodeCharacterResolver)
    : settingsStore_(settingsStore),
      registrar_(registrar),
      handlers_(std::move(handlers)),
      hotKeyFeedbackHandler_(std::move(hotKeyFeedbackHandler)),
      keyCodeCharacterResolver_(std::move(keyCodeCharacterResolver)),
      self_(std::make_shared<CaptureHotKeyController*>(this)) {
    const AppSettings settings = settingsStore_.load();
    for (const std::string& raw : settings.disabledHotkeys) {
        // A name that matches no action is skipped here, and the next save drops it, because the
        // disabled list is rebuilt from known actions.
        if (auto action = hotKeyActionFromRaw(raw)) disabledActions_.insert(*action);
    }
    // Stored shortcuts register before any default, so they win a collision with one.
    for (bool stored : {true, false}) {
        // Example: if only fullScreenCapture is stored, the first pass adds it alone and the
        // second adds the other actions in their usual order. Later edits leave this order as it
        // is.
        for (HotKeyAction action : allHotKeyActions) {
            if (settings.hotkeys.contains(std::string(toRaw(action))) == stored)
                registrationOrder_.push_back(action);
        }
    }
    for (HotKeyAction action : allHotKeyActions) {
        auto entry = settings.hotkeys.find(std::string(toRaw(action)));
        configured_[action] = entry != settings.hotkeys.end() ? entry->second : defaultShortcut(action);
    }
    // The weak pointer makes a press that arrives after this controller is gone do nothing.
    registrar_.setOnHotKeyPressed([weak = std::weak_ptr(self_)](HotKeyAction action) {
        if (auto self = weak.lock()) (*self)->dispatchPress(action);
    });
    registerAll(false);
}

CaptureHotKeyController::~CaptureHotKeyController() {
    registrar_.setOnHotKeyPressed(nullptr);
}

void CaptureHotKeyController::dispatchPress(HotKeyAction action) {
    // The work runs on a later turn of the main loop, outside the registrar's callback, so the
    // controller's life is checked again there. The combination is also read then, which means the
    // feedback shows the configuration current at that moment.
    platform::MainQueue::async([weak = std::weak_ptr(self_), action] {
        auto self = weak.lock();
        if (!self) return;
        CaptureHotKeyController& controller = **self;
        if (controller.hotKeyFeedbackHandler_) controller.hotKeyFeedbackHandler_(controller.shortcut(action));
        auto handler = controller.handlers_.find(action);
        if (handler != controller.handlers_.end() && handler->second) handler->second();
    });
}

// Answers for disabled and unregistered actions too; callers that need a live hot key must also
// check registrations_.
HotKeySettings CaptureHotKeyController::shortcut(HotKeyAction action) const {
    auto entry = configured_.find(action);
    return entry != configured_.end() ? entry->second : defaultShortcut(action);
}

// Only live registrations count. A combination that is configured but failed to register, or the
// restore key released during a capture session, is not reported as registered.
bool CaptureHotKeyController::isRegisteredShortcut(const HotKeySettings& candidate) const {
    return std::ranges::any_of(allHotKeyActions, [&](HotKeyAction action) {
        return registrations_.contains(action) && shortcut(action) == candidate;
    });
}

std::optional<HotKeyConfigurationError> CaptureHotKeyController::shortcutRefusal(
    const HotKeySettings& candidate) const {
    // Escape is refused by key code, whatever its modifiers, before any characters are resolved.
    if (candidate.keyCode == platform::vk::Escape) {
        return HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::cancel);
    }
    std::optional<std::string> characters =
        keyCodeCharacterResolver_ ? keyCodeCharacterResolver_(candidate.keyCode) : std::nullopt;
    // The view borrows from characters, which therefore has to stay alive until the match below is
    // done.
    std::optional<std::string_view> view;
    if (characters) view = *characters;
    if (auto fixed = matchingFixedToolbarShortcut(view, candidate.eventModifierFlags())) {
        return HotKeyConfigurationError::fixedToolbarConflict(*fixed);
    }
    // Tested last, so a key that is both a fixed toolbar shortcut and lacks a modifier is reported
    // as the toolbar conflict, the more specific reason.
    if (!candidate.isValidHotKey()) return HotKeyConfigurationError::missingModifier();
    return std::nullopt;
}

// Expects the action to have no live registration: success overwrites the stored token without
// releasing an older one. Failures are recorded in errors_ rather than returned, so callers look
// in registrations_ to learn the outcome.
void CaptureHotKeyController::registerOne(const HotKeySettings& candidate, HotKeyAction action) {
    if (auto refusal = shortcutRefusal(candidate)) {
        errors_.insert_or_assign(action, *refusal);
        return;
    }
    for (HotKeyAction other : allHotKeyActions) {
        // Compared with live registrations only, so the first action to register wins. If capture
        // and recognizeText share a combination and capture comes first, recognizeText gets the
        // duplicate error.
        if (other != action && registrations_.contains(other) && shortcut(other) == candidate) {
            errors_.insert_or_assign(action, HotKeyConfigurationError::duplicate());
            return;
        }
    }
    // The overlay takes this combination as its pin key while a capture runs.
    if (action == HotKeyAction::restoreMostRecentlyHiddenPinnedImage && isCaptureSessionActive_) return;
    auto registered = registrar_.registerShortcut(candidate, action);
    if (!registered) {
        registrations_.erase(action);
        errors_.insert_or_assign(action, HotKeyConfigurationError::registrationFailed(registered.error()));
        return;
    }
    registrations_.insert_or_assign(action, *registered);
    errors_.erase(action);
}

// With onlyMissing, live registrations are left alone and the rest get another try; without it,
// the caller must have removed the registrations beforehand.
void CaptureHotKeyController::registerAll(bool onlyMissing) {
    for (HotKeyAction action : registrationOrder_) {
        if (disabledActions_.contains(action)) continue;
        if (onlyMissing && registrations_.contains(action)) continue;
        registerOne(shortcut(action), action);
    }
}

void CaptureHotKeyController::removeRegistration(HotKeyAction action) {
    auto entry = registrations_.find(action);
    if (entry == registrations_.end()) return;
    registrar_.unregisterShortcut(entry->second);
    registrations_.erase(entry);
}

void CaptureHotKeyController::removeAllRegistrations() {
    for (const auto& [action, token] : registrations_) registrar_.unregisterShortcut(token);
    registrations_.clear();
}

// Loads the settings afresh so that fields other than the hot keys keep their stored values.
// Defaults are written out as explicit entries, while a disabled action loses its entry and so has
// its default combination again after a restart.
std::expected<void, SettingsStoreError> CaptureHotKeyController::save() {
    AppSettings settings = settingsStore_.load();
    for (HotKeyAction action : allHotKeyActions) {
        const std::string raw(toRaw(action));
        if (disabledActions_.contains(action)) {
            settings.hotkeys.erase(raw);
        } else {
            settings.hotkeys.insert_or_assign(raw, shortcut(action));
        }
    }
    settings.disabledHotkeys.clear();
    for (HotKeyAction action : disabledActions_) settings.disabledHotkeys.insert(std::string(toRaw(action)));
    return settingsStore_.save(settings);
}

// The registrations made by the failed change go first, then the configuration returns, and only
// then are the old combinations registered, since registerOne compares against configured_. Tokens
// cannot be reused once released, so the restored actions receive new ones.
void CaptureHotKeyController::rollBack(const Snapshot& before, const std::vector<HotKeyAction>& affected,
                                       const std::set<HotKeyAction>& registeredBefore) {
    for (HotKeyAction action : affected) removeRegistration(action);
    configured_ = before.configured;
    disabledActions_ = before.disabledActions;
    errors_ = before.errors;
    for (HotKeyAction action : allHotKeyActions) {
        if (!registeredBefore.contains(action)) continue;
        registerOne(shortcut(action), action);
        // If the old combination cannot be regained, the new error from registerOne stays;
        // otherwise the error state from before the change is put back.
        if (!registrations_.contains(action)) continue;
        if (auto earlier = before.errors.find(action); earlier != before.errors.end()) {
            errors_.insert_or_assign(action, earlier->second);
        } else {
            errors_.erase(action);
        }
    }
}

void CaptureHotKeyController::notifyStateChange() {
    if (onStateChange) onStateChange();
}

void CaptureHotKeyController::setCaptureSessionActive(bool active) {
    if (active == isCaptureSessionActive_) return;
    // Must be set before registerOne is called below, which skips the restore action while the
    // session flag is true.
    isCaptureSessionActive_ = active;
    constexpr HotKeyAction restore = HotKeyAction::restoreMostRecentlyHiddenPinnedImage;
    if (active) {
        removeRegistration(restore);
    } else if (!registrations_.contains(restore) && !disabledActions_.contains(restore)) {
        registerOne(shortcut(restore), restore);
    }
    notifyStateChange();
}

namespace {

// Matches a single status, so duplicates, refused combinations and other registration failures do
// not count as taken and are not retried.
bool isHeldByAnotherClient(const HotKeyConfigurationError& error) {
    return error ==
           HotKeyConfigurationError::registrationFailed(platform::GlobalHotKeyGrabber::kStatusAccessDenied);
}

}  // namespace

bool CaptureHotKeyController::hasTakenShortcuts() const {
    return std::ranges::any_of(errors_,
                               [](const auto& entry) { return isHeldByAnotherClient(entry.second); });
}

void CaptureHotKeyController::retryTakenShortcuts() {
    std::vector<HotKeyAction> taken;
    for (HotKeyAction action : registrationOrder_) {
        auto error = errors_.find(action);
        if (error != errors_.end() && isHeldByAnotherClient(error->second) &&
            !disabledActions_.contains(action))
            taken.push_back(action);
    }
    bool won = false;
    for (HotKeyAction action : taken) {
        registerOne(shortcut(action), action);
        // One success is enough to notify, once, after the remaining actions have had their try.
        won = won || registrations_.contains(action);
    }
    if (won) notifyStateChange();
}

// The action named by replacing is the only one allowed to lose the candidate, and it ends up
// disabled. The checks come before any change, so a refusal there leaves the state untouched and
// sends no notice.
CaptureHotKeyController::Result CaptureHotKeyController::updateShortcut(
    const HotKeySettings& candidate, HotKeyAction action, std::optional<HotKeyAction> replacing) {
    if (isCaptureSessionActive_) return std::unexpected(HotKeyConfigurationError::captureInProgress());
    if (auto refusal = shortcutRefusal(candidate)) return std::unexpected(*refusal);

    bool foundReplaced = false;
    for (HotKeyAction other : allHotKeyActions) {
        if (other == action || disabledActions_.contains(other) || shortcut(other) != candidate) continue;
        // An empty replacing differs from every action, so without one any conflict is refused.
        if (other != replacing) return std::unexpected(HotKeyConfigurationError::configurableConflict(other));
        foundReplaced = true;
        break;
    }
    // The named action no longer holds the candidate, for example because teachingPen was given
    // another combination meanwhile. Refusing keeps it from being disabled for nothing.
    if (!foundReplaced && replacing) {
        return std::unexpected(HotKeyConfigurationError::configurableConflict(*replacing));
    }

    const Snapshot before{configured_, disabledActions_, errors_};
    std::vector<HotKeyAction> affected{action};
    if (replacing) affected.push_back(*replacing);
    // The snapshot holds no registrations, so the rollback needs this set to know which actions to
    // register again.
    std::set<HotKeyAction> registeredBefore;
    for (HotKeyAction a : affected) {
        if (registrations_.contains(a)) registeredBefore.insert(a);
    }

    // Nothing to change: the live registration is kept instead of being released and requested
    // again, and nothing is saved.
    if (shortcut(action) == candidate && registrations_.contains(action) &&
        !disabledActions_.contains(action)) {
        errors_.erase(action);
        return {};
    }

    // Released before the new request, because the replaced action may itself be holding the
    // candidate.
    for (HotKeyAction a : affected) removeRegistration(a);
    auto registered = registrar_.registerShortcut(candidate, action);
    if (!registered) {
        rollBack(before, affected, registeredBefore);
        notifyStateChange();
        return std::unexpected(HotKeyConfigurationError::registrationFailed(registered.error()));
    }
    registrations_.insert_or_assign(action, *registered);
    configured_.insert_or_assign(action, candidate);
    disabledActions_.erase(action);
    if (replacing) {
        disabledActions_.insert(*replacing);
        errors_.erase(*replacing);
    }
    // save() reads configured_ and disabledActions_, so both have to hold the new state by now.
    if (!save()) {
        rollBack(before, affected, registeredBefore);
        notifyStateChange();
        return std::unexpected(HotKeyConfigurationError::persistenceFailed());
    }
    errors_.erase(action);
    // Example: capture leaves a combination that recognizeText also has configured; recognizeText,
    // marked duplicate until now, can register here.
    registerAll(true);
    notifyStateChange();
    return {};
}

CaptureHotKeyController::Result CaptureHotKeyController::disableShortcut(HotKeyAction action) {
    if (isCaptureSessionActive_) return std::unexpected(HotKeyConfigurationError::captureInProgress());
    if (disabledActions_.contains(action)) {
        errors_.erase(action);
        return {};
    }
    removeRegistration(action);
    // Marked before saving, since save() writes the current set; a failed save takes the mark back
    // and registers the combination again.
    disabledActions_.insert(action);
    if (!save()) {
        disabledActions_.erase(action);
        registerOne(shortcut(action), action);
        // Set after registerOne, whose success would otherwise erase it.
        errors_.insert_or_assign(action, HotKeyConfigurationError::persistenceFailed());
        notifyStateChange();
        return std::unexpected(HotKeyConfigurationError::persistenceFailed());
    }
    errors_.erase(action);
    registerAll(true);  // a combination freed here may let another action register
    notifyStateChange();
    return {};
}

// Registers everything afresh, in the registration order. Errors come from these new attempts,
// which is why the reset passes a snapshot without any.
CaptureHotKeyController::Result CaptureHotKeyController::restoreAfterFailedReset(
    const Snapshot& before, HotKeyConfigurationError error) {
    removeAllRegistrations();
    configured_ = before.configured;
    disabledActions_ = before.disabledActions;
    registerAll(false);
    notifyStateChange();
    return std::unexpected(error);
}

// All or nothing: the defaults are kept only if every one of them registers and the save succeeds.
// Disabled actions are enabled again.
CaptureHotKeyController::Result CaptureHotKeyController::resetToDefaults() {
    if (isCaptureSessionActive_) return std::unexpected(HotKeyConfigurationError::captureInProgress());
    const Snapshot before{configured_, disabledActions_, {}};
    removeAllRegistrations();
    for (HotKeyAction action : allHotKeyActions) configured_[action] = defaultShortcut(action);
    disabledActions_.clear();
    for (HotKeyAction action : allHotKeyActions) {
        auto registered = registrar_.registerShortcut(defaultShortcut(action), action);
        // A registration that comes back without a handle also fails the reset, reported with
        // status 0 because there is no error code to pass on.
        if (!registered || !registered->handle) {
            const int32_t status = registered ? 0 : registered.error();
            return restoreAfterFailedReset(before, HotKeyConfigurationError::registrationFailed(status));
        }
        registrations_.insert_or_assign(action, *registered);
    }
    if (!save()) return restoreAfterFailedReset(before, HotKeyConfigurationError::persistenceFailed());
    errors_.clear();
    notifyStateChange();
    return {};
}

}  // namespace tarnix
