/*
 * Filters key presses from the platform's global monitor down to shortcuts and passes them to
 * onShortcutPressed. The source forwards presses to onKeyDown, which the constructor of
 * SystemShortcutMonitor points at handleKeyDown(). Constructing these objects starts nothing:
 * refresh() starts or stops the source from the stored settings, so it has to run again after they
 * change.
 */
#include "app/system_shortcut_monitor.h"

namespace tarnix {

namespace {

bool isCandidate(uint16_t keyCode, uint64_t modifierFlags) {
    return HotKeySettings::fromEvent(keyCode, modifierFlags).isShortcutCandidate();
}

}  // namespace

GlobalKeyEventSource::GlobalKeyEventSource()
    : GlobalKeyEventSource(platform::GlobalKeyMonitor::create(isCandidate)) {}

GlobalKeyEventSource::GlobalKeyEventSource(std::unique_ptr<platform::GlobalKeyMonitor> monitor)
    : monitor_(std::move(monitor)), self_(std::make_shared<GlobalKeyEventSource*>(this)) {}

GlobalKeyEventSource::~GlobalKeyEventSource() {
    monitor_->stop();
}

void GlobalKeyEventSource::start() {
    // Lets refresh() run repeatedly without starting the monitor a second time.
    if (monitor_->isRunning()) return;
    monitor_->start([weak = std::weak_ptr(self_)](const platform::MonitoredKeyPress& press) {
        auto self = weak.lock();
        if (self && (*self)->onKeyDown) (*self)->onKeyDown(press);
    });
}

void GlobalKeyEventSource::stop() {
    monitor_->stop();
}

SystemShortcutMonitor::SystemShortcutMonitor(PreferencesSettingsStoring& settingsStore,
                                             GlobalKeyEventSourcing& eventSource,
                                             std::function<bool(const HotKeySettings&)> shouldIgnore)
    : settingsStore_(settingsStore),
      eventSource_(eventSource),
      shouldIgnore_(std::move(shouldIgnore)),
      self_(std::make_shared<SystemShortcutMonitor*>(this)) {
    eventSource_.onKeyDown = [weak = std::weak_ptr(self_)](const platform::MonitoredKeyPress& press) {
        if (auto self = weak.lock()) (*self)->handleKeyDown(press);
    };
}

SystemShortcutMonitor::~SystemShortcutMonitor() {
    // The source is referenced, not owned, and must outlive this object, since its handler is
    // cleared here.
    eventSource_.onKeyDown = nullptr;
}

void SystemShortcutMonitor::refresh() {
    const PreferencesSettings settings = settingsStore_.load();
    if (settings.showsSystemShortcutFeedback && eventSource_.isAvailable()) {
        eventSource_.start();
    } else {
        eventSource_.stop();
    }
}

void SystemShortcutMonitor::handleKeyDown(const platform::MonitoredKeyPress& event) {
    if (event.isARepeat) return;
    const HotKeySettings shortcut = HotKeySettings::fromEvent(event.keyCode, event.modifierFlags);
    // Tested again because handleKeyDown() is public and another event source need not filter as
    // GlobalKeyEventSource does.
    if (!shortcut.isShortcutCandidate()) return;
    if (shouldIgnore_ && shouldIgnore_(shortcut)) return;
    if (onShortcutPressed) onShortcutPressed(shortcut);
}

}  // namespace tarnix
