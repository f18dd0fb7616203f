#pragma once
// The login-item switch: "enable" and "disable" become register and unregister calls on the
// desktop's login-item service, tolerating the answers that the item is already in the
// wanted state. The service's status is the only record, read at every call.

#include <expected>
#include <memory>

#include "platform/core/autostart_entry.h"
#include "settings/neighbours/launch_at_login_managing.h"

namespace tarnix {

class SystemLaunchAtLoginServicing {
  public:
    virtual ~SystemLaunchAtLoginServicing() = default;
    virtual LaunchAtLoginStatus status() = 0;
    virtual std::expected<void, LaunchAtLoginServiceError> registerItem() = 0;
    virtual std::expected<void, LaunchAtLoginServiceError> unregisterItem() = 0;
};

// The XDG autostart entry of the running binary.
class SystemLaunchAtLoginService final : public SystemLaunchAtLoginServicing {
  public:
    SystemLaunchAtLoginService() = default;
    explicit SystemLaunchAtLoginService(platform::AutostartEntry entry) : service_(std::move(entry)) {}
    LaunchAtLoginStatus status() override;
    std::expected<void, LaunchAtLoginServiceError> registerItem() override;
    std::expected<void, LaunchAtLoginServiceError> unregisterItem() override;

  private:
    platform::AutostartEntry service_;
};

// Service error codes with a meaning of their own.
namespace launch_at_login_code {
inline constexpr int invalidSignature = 3;
inline constexpr int jobNotFound = 6;
inline constexpr int serviceUnavailable = 7;
inline constexpr int launchDeniedByUser = 11;
inline constexpr int alreadyRegistered = 12;
}  // namespace launch_at_login_code

// The error to report for a service error: the operation error of codes 3, 7 and 11,
// otherwise the service error itself.
LaunchAtLoginFailure mappedLaunchAtLoginFailure(const LaunchAtLoginServiceError& error);

class LaunchAtLoginManager final : public LaunchAtLoginManaging {
  public:
    explicit LaunchAtLoginManager(std::unique_ptr<SystemLaunchAtLoginServicing> service)
        : service_(std::move(service)) {}
    LaunchAtLoginStatus status() override { return service_->status(); }
    std::expected<void, LaunchAtLoginFailure> setEnabled(bool enabled) override;

  private:
    std::unique_ptr<SystemLaunchAtLoginServicing> service_;
};

}  // namespace tarnix
