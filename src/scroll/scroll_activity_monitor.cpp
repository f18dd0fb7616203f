/*
 * Turns raw scroll records and key presses into capture activities and finish or cancel commands,
 * and posts both to the main queue. start() installs the scroll monitor first and then the keys;
 * takeTerminalKeys() reschedules itself through a work item until the keys are held, and stop()
 * cancels that item before it gives both tokens back. The registrar creates its scroll source and
 * key grab on first use and keeps them for later rounds. Its tokens come from one counter, so
 * removeMonitor() can tell from the number alone which monitor is meant.
 */
#include "scroll/scroll_activity_monitor.h"

#include <cmath>

#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"

namespace tarnix {

ScrollCaptureScrollActivity scrollActivity(const platform::ScrollEventRecord& record) {
    ScrollCaptureScrollActivity activity;
    const double dy = record.deltaY;
    // A zero, infinite or NaN delta gives the default activity. Without this test a NaN would fail
    // dy > 0 below and count as a scroll up.
    if (!std::isfinite(dy) || dy == 0) return activity;
    activity.direction = dy > 0 ? ScrollCaptureDirection::down : ScrollCaptureDirection::up;
    activity.viewportDirection = dy > 0 ? ScrollCaptureDirection::up : ScrollCaptureDirection::down;
    // With deltaY = -3 and no precise deltas, the direction is up, the viewport direction down and
    // the distance 3 * 24 = 72 points; with precise deltas it is 3 points.
    activity.distance =
        record.hasPreciseScrollingDeltas ? std::abs(dy) : std::abs(dy) * platform::kScrollPointsPerLine;
    return activity;
}

std::optional<ScrollCaptureTerminalCommand> terminalCommand(const platform::TerminalKeyPress& press) {
    // Holding Return down thus yields one command, from the first press, and not one for each
    // repeat.
    if (press.isRepeat) return std::nullopt;
    switch (press.keyCode) {
        case 36:
        case 76:
            return ScrollCaptureTerminalCommand::finish;
        case 53:
            return ScrollCaptureTerminalCommand::cancel;
        default:
            return std::nullopt;
    }
}

PlatformScrollEventMonitorRegistrar::PlatformScrollEventMonitorRegistrar(ScrollSourceFactory scrollSources,
                                                                         KeyGrabFactory keyGrabs)
    : scrollSources_(scrollSources ? std::move(scrollSources)
                                   : ScrollSourceFactory(&platform::ScrollEventSource::create)),
      keyGrabs_(keyGrabs ? std::move(keyGrabs) : KeyGrabFactory(&platform::TerminalKeyGrab::create)) {}

PlatformScrollEventMonitorRegistrar::~PlatformScrollEventMonitorRegistrar() {
    if (scrollSource_) scrollSource_->stop();
    if (keyGrab_) keyGrab_->stop();
}

std::optional<ScrollEventMonitorRegistering::Token> PlatformScrollEventMonitorRegistrar::addScrollMonitor(
    std::function<void(platform::ScrollEventRecord)> handler) {
    if (scrollToken_) return std::nullopt;  // one at a time
    if (!scrollSource_) scrollSource_ = scrollSources_();
    // After a failed start the source is kept but no token is set, so a later call tries the same
    // source again.
    if (!scrollSource_ || !scrollSource_->start(std::move(handler))) return std::nullopt;
    // Incremented before use, so the first token is 1, and the scroll and key tokens cannot be
    // equal.
    scrollToken_ = ++nextToken_;
    return scrollToken_;
}

std::optional<ScrollEventMonitorRegistering::Token>
PlatformScrollEventMonitorRegistrar::addTerminalKeyMonitor(
    std::function<void(platform::TerminalKeyPress)> handler) {
    if (keyToken_) return std::nullopt;
    if (!keyGrab_) keyGrab_ = keyGrabs_();
    if (!keyGrab_ || !keyGrab_->start(std::move(handler))) return std::nullopt;
    keyToken_ = ++nextToken_;
    return keyToken_;
}

void PlatformScrollEventMonitorRegistrar::removeMonitor(Token token) {
    // An empty optional compares unequal to any token, so an unknown or already removed token
    // changes nothing.
    if (scrollToken_ == token) {
        if (scrollSource_) scrollSource_->stop();
        scrollToken_.reset();
    }
    if (keyToken_ == token) {
        if (keyGrab_) keyGrab_->stop();
        keyToken_.reset();
    }
}

ScrollActivityMonitor::ScrollActivityMonitor(std::shared_ptr<ScrollEventMonitorRegistering> registrar,
                                             std::function<void(const std::string&)> log,
                                             std::chrono::milliseconds keyGrabRetryInterval)
    : registrar_(std::move(registrar)),
      log_(log ? std::move(log) : [](const std::string& line) { platform::systemLog(line); }),
      keyGrabRetryInterval_(keyGrabRetryInterval) {}

ScrollActivityMonitor::~ScrollActivityMonitor() {
    stop();
}

void ScrollActivityMonitor::start(std::function<void(ScrollCaptureScrollActivity)> onScroll,
                                  std::function<void(ScrollCaptureTerminalCommand)> onKey) {
    // Without a registrar nothing starts and isRunning() stays false.
    if (running_ || !registrar_) return;
    running_ = true;
    // Each report reaches the session as a task of its own, after the monitor's handler.
    scrollMonitor_ = registrar_->addScrollMonitor([onScroll](platform::ScrollEventRecord record) {
        // The record is converted while the handler runs; the queued task holds the finished
        // activity and the callback but not the monitor, so it does not depend on the monitor
        // still existing.
        platform::MainQueue::async([onScroll, activity = scrollActivity(record)] {
            if (onScroll) onScroll(activity);
        });
    });
    if (!scrollMonitor_)
        log_("tarnix scroll-capture scroll events are unavailable; sampling waits for scrolls in vain");
    // Kept as a member because each attempt to take the keys passes the handler on again.
    keyHandler_ = [onKey](platform::TerminalKeyPress press) {
        auto command = terminalCommand(press);
        if (!command) return;
        platform::MainQueue::async([onKey, c = *command] {
            if (onKey) onKey(c);
        });
    };
    takeTerminalKeys();
    // Logged here and not in takeTerminalKeys(), so the repeated attempts stay silent.
    if (!keyMonitor_) {
        log_("tarnix global scroll-capture keys could not be taken; toolbar controls remain available");
    }
}

// A refusal is often brief (another client tries the same key and lets it go), so it is not
// final: the keys are tried again until they are taken or the monitor stops.
void ScrollActivityMonitor::takeTerminalKeys() {
    keyGrabRetry_.reset();
    if (!running_ || keyMonitor_) return;
    keyMonitor_ = registrar_->addTerminalKeyMonitor(keyHandler_);
    if (keyMonitor_) return;
    // Runs on the main thread, as stop() and the destructor do, which cancel it first.
    keyGrabRetry_.emplace([this] { takeTerminalKeys(); });
    platform::mainQueueAsyncAfter(keyGrabRetryInterval_, *keyGrabRetry_);
}

void ScrollActivityMonitor::stop() {
    if (keyGrabRetry_) keyGrabRetry_->cancel();
    keyGrabRetry_.reset();
    if (scrollMonitor_ && registrar_) registrar_->removeMonitor(*scrollMonitor_);
    if (keyMonitor_ && registrar_) registrar_->removeMonitor(*keyMonitor_);
    // With the tokens cleared, a second stop(), such as the destructor's after an explicit one,
    // removes nothing twice.
    scrollMonitor_.reset();
    keyMonitor_.reset();
    keyHandler_ = nullptr;
    running_ = false;
}

}  // namespace tarnix
