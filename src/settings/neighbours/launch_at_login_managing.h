#pragma once
// The login-item switch as the preferences window sees it: the desktop's registration
// status, read afresh at every call, and the switch itself. The shell implements it.

#include <expected>
#include <string>
#include <variant>

#include "settings/app_language.h"

namespace tarnix {

// Numbered as login-item services number them.
enum class LaunchAtLoginStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// The failures the user can act on.
enum class LaunchAtLoginOperationError { requiresApproval, invalidSignature, serviceUnavailable };

// Any other failure of the login-item service, with its own code and description.
struct LaunchAtLoginServiceError {
    int code = 0;
    std::string description;
    friend bool operator==(const LaunchAtLoginServiceError&, const LaunchAtLoginServiceError&) = default;
};

using LaunchAtLoginFailure = std::variant<LaunchAtLoginOperationError, LaunchAtLoginServiceError>;

class LaunchAtLoginManaging {
  public:
    virtual ~LaunchAtLoginManaging() = default;
    virtual LaunchAtLoginStatus status() = 0;
    // Main thread. Enabling registers unless already enabled; disabling unregisters when
    // enabled or awaiting approval.
    virtual std::expected<void, LaunchAtLoginFailure> setEnabled(bool enabled) = 0;
};

// The message shown for a failure: the bilingual text of a LaunchAtLoginOperationError, the
// service error's own description otherwise.
std::string launchAtLoginErrorMessage(LaunchAtLoginOperationError error, AppLanguage language);
std::string launchAtLoginErrorMessage(const LaunchAtLoginFailure& failure, AppLanguage language);

}  // namespace tarnix
