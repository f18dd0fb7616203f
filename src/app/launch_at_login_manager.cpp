/*
 * Brings the login item to the wanted state by reading the service's status and calling the
 * service only where that status requires it. Errors are translated twice: the autostart entry's
 * errors become service codes, then the manager turns some of those into operation errors and
 * passes the rest on.
 */
#include "app/launch_at_login_manager.h"

namespace tarnix {

namespace {

LaunchAtLoginServiceError serviceError(const platform::LoginItemError& error) {
    // The autostart entry's own "already there" and "not there" answers carry the codes
    // the manager tolerates.
    int code = error.code;
    // Both tests read error.code rather than the replaced value, so one translation cannot set off
    // the other.
    if (code == platform::LoginItemError::kAlreadyRegistered) code = launch_at_login_code::alreadyRegistered;
    if (code == platform::LoginItemError::kJobNotFound) code = launch_at_login_code::jobNotFound;
    return LaunchAtLoginServiceError{code, error.message};
}

}  // namespace

LaunchAtLoginStatus SystemLaunchAtLoginService::status() {
    // The cast relies on both enums numbering their states alike; reordering one would misreport
    // the status without a compile error.
    return static_cast<LaunchAtLoginStatus>(static_cast<int>(service_.status()));
}

std::expected<void, LaunchAtLoginServiceError> SystemLaunchAtLoginService::registerItem() {
    if (auto done = service_.registerEntry(); !done) return std::unexpected(serviceError(done.error()));
    return {};
}

std::expected<void, LaunchAtLoginServiceError> SystemLaunchAtLoginService::unregisterItem() {
    if (auto done = service_.unregisterEntry(); !done) return std::unexpected(serviceError(done.error()));
    return {};
}

LaunchAtLoginFailure mappedLaunchAtLoginFailure(const LaunchAtLoginServiceError& error) {
    switch (error.code) {
        case launch_at_login_code::invalidSignature:
            return LaunchAtLoginOperationError::invalidSignature;
        case launch_at_login_code::serviceUnavailable:
            return LaunchAtLoginOperationError::serviceUnavailable;
        case launch_at_login_code::launchDeniedByUser:
            return LaunchAtLoginOperationError::requiresApproval;
        default:
            return error;
    }
}

std::expected<void, LaunchAtLoginFailure> LaunchAtLoginManager::setEnabled(bool enabled) {
    const LaunchAtLoginStatus current = service_->status();
    if (enabled) {
        // An item that still requires approval does not stop here; it is registered again, and the
        // caller gets the service's answer.
        if (current == LaunchAtLoginStatus::enabled) return {};
        auto registered = service_->registerItem();
        if (registered || registered.error().code == launch_at_login_code::alreadyRegistered) return {};
        return std::unexpected(mappedLaunchAtLoginFailure(registered.error()));
    }
    // An item awaiting approval is removed too, while any other status counts as already off and
    // succeeds without a call.
    if (current == LaunchAtLoginStatus::enabled || current == LaunchAtLoginStatus::requiresApproval) {
        auto unregistered = service_->unregisterItem();
        // The item can vanish between the status read and this call; jobNotFound then means the
        // wanted state is reached.
        if (unregistered || unregistered.error().code == launch_at_login_code::jobNotFound) return {};
        return std::unexpected(mappedLaunchAtLoginFailure(unregistered.error()));
    }
    return {};
}

}  // namespace tarnix
