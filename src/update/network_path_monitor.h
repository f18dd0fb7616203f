#pragma once
// The network availability monitor: reports, on the main thread, each time the network
// becomes usable (the first report after start counts when the network is already usable;
// a change between two usable paths does not). Qt's QNetworkInformation reachability stands
// in for the path monitor.

#include <functional>
#include <memory>
#include <optional>

namespace tarnix {

enum class NetworkPathStatus { satisfied, unsatisfied, requiresConnection };

class NetworkPathMonitoring {
  public:
    virtual ~NetworkPathMonitoring() = default;
    virtual void start(std::function<void()> onChange) = 0;
    virtual void cancel() = 0;
};

// The decision of each path update, kept apart from the platform so it can be tested.
class NetworkAvailabilityTracker {
  public:
    // True when the handler should run for this update.
    bool report(NetworkPathStatus status);
    void reset() { previousStatus_.reset(); }
    std::optional<NetworkPathStatus> previousStatus() const { return previousStatus_; }

  private:
    std::optional<NetworkPathStatus> previousStatus_;
};

class SystemAppUpdateNetworkMonitor final : public NetworkPathMonitoring {
  public:
    SystemAppUpdateNetworkMonitor();
    ~SystemAppUpdateNetworkMonitor() override;
    void start(std::function<void()> onChange) override;
    void cancel() override;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tarnix
