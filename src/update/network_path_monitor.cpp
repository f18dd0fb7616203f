/*
 * Turns Qt reachability changes into calls of the handler given to start(). Signals and the
 * initial state both pass through the main queue to Impl::handle, which maps them to a
 * NetworkPathStatus and lets the tracker decide whether the network has just become usable. The
 * queued closures hold weak pointers, so a pending report doesn't keep the state alive.
 */
#include "update/network_path_monitor.h"

#include <QNetworkInformation>
#include <QObject>

#include "platform/core/dispatch.h"

namespace tarnix {

bool NetworkAvailabilityTracker::report(NetworkPathStatus status) {
    // The old status is an empty optional before the first report, which compares unequal to
    // satisfied. Unsatisfied, satisfied, satisfied therefore gives false, true, false.
    const auto old = previousStatus_;
    previousStatus_ = status;
    if (old == NetworkPathStatus::satisfied) return false;
    return status == NetworkPathStatus::satisfied;
}

namespace {

NetworkPathStatus statusOf(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Online:
            return NetworkPathStatus::satisfied;
        case QNetworkInformation::Reachability::Unknown:
            return NetworkPathStatus::requiresConnection;
        default:
            return NetworkPathStatus::unsatisfied;
    }
}

}  // namespace

struct SystemAppUpdateNetworkMonitor::Impl {
    NetworkAvailabilityTracker tracker;
    std::function<void()> onChange;
    QMetaObject::Connection connection;
    bool running = false;

    void handle(QNetworkInformation::Reachability reachability) {
        // running is tested first, so a report that was queued before cancel() leaves the reset
        // tracker untouched.
        if (running && tracker.report(statusOf(reachability)) && onChange) onChange();
    }
};

SystemAppUpdateNetworkMonitor::SystemAppUpdateNetworkMonitor() : impl_(std::make_shared<Impl>()) {}

SystemAppUpdateNetworkMonitor::~SystemAppUpdateNetworkMonitor() {
    cancel();
}

void SystemAppUpdateNetworkMonitor::start(std::function<void()> onChange) {
    impl_->onChange = std::move(onChange);
    impl_->running = true;
    // Without a reachability back end (no NetworkManager) nothing is ever reported.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    QNetworkInformation* information = QNetworkInformation::instance();
    std::weak_ptr<Impl> weak = impl_;
    // Connecting before reading the current state closes the gap between the two; a state reported
    // twice is absorbed by the tracker.
    impl_->connection = QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                                         [weak](QNetworkInformation::Reachability reachability) {
                                             platform::MainQueue::async([weak, reachability] {
                                                 if (auto impl = weak.lock()) impl->handle(reachability);
                                             });
                                         });
    // The current state is the first report.
    const auto current = information->reachability();
    platform::MainQueue::async([weak, current] {
        if (auto impl = weak.lock()) impl->handle(current);
    });
}

void SystemAppUpdateNetworkMonitor::cancel() {
    QObject::disconnect(impl_->connection);
    impl_->running = false;
    impl_->tracker.reset();
}

}  // namespace tarnix
