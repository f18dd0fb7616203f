#pragma once
// Shows, in the shortcut bubble, the key combinations pressed while other applications have
// the keyboard: only combinations that look like shortcuts (never plain typing), without
// auto-repeats, and not the application's own registered hot keys (those reach the bubble
// through the hot-key controller). Runs while the setting is on and access is granted.
// Main thread only.

#include <functional>
#include <memory>

#include "platform/global_key_monitor.h"
#include "settings/hot_key_settings.h"
#include "settings/preferences_settings_store.h"
#include "settings/system_shortcut_monitoring.h"

namespace tarnix {

// A source of key presses made in other applications.
class GlobalKeyEventSourcing {
  public:
    virtual ~GlobalKeyEventSourcing() = default;
    std::function<void(const platform::MonitoredKeyPress&)> onKeyDown;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Over the platform's global key monitor; only shortcut candidates leave its X event filter.
class GlobalKeyEventSource final : public GlobalKeyEventSourcing {
  public:
    GlobalKeyEventSource();
    explicit GlobalKeyEventSource(std::unique_ptr<platform::GlobalKeyMonitor> monitor);
    ~GlobalKeyEventSource() override;
    bool isRunning() const override { return monitor_->isRunning(); }
    void start() override;
    void stop() override;
    bool isAvailable() const { return monitor_->isAvailable(); }

  private:
    std::unique_ptr<platform::GlobalKeyMonitor> monitor_;
    std::shared_ptr<GlobalKeyEventSource*> self_;
};

class SystemShortcutPermissionProviding {
  public:
    virtual ~SystemShortcutPermissionProviding() = default;
    virtual bool isGranted() = 0;
    virtual void request() = 0;
    virtual void openSystemSettings() = 0;
};

// On X11 any client may watch the keyboard: access is granted whenever the display offers
// the monitor; there is no privacy pane to open.
class InputMonitoringPermissionProvider final : public SystemShortcutPermissionProviding {
  public:
    explicit InputMonitoringPermissionProvider(std::function<bool()> isMonitorAvailable)
        : isMonitorAvailable_(std::move(isMonitorAvailable)) {}
    bool isGranted() override { return isMonitorAvailable_ && isMonitorAvailable_(); }
    void request() override {}
    void openSystemSettings() override {}

  private:
    std::function<bool()> isMonitorAvailable_;
};

class SystemShortcutMonitor final : public SystemShortcutMonitoring {
  public:
    SystemShortcutMonitor(PreferencesSettingsStoring& settingsStore, GlobalKeyEventSourcing& eventSource,
                          SystemShortcutPermissionProviding& permissionProvider,
                          std::function<bool(const HotKeySettings&)> shouldIgnore);
    ~SystemShortcutMonitor() override;

    std::function<void(const HotKeySettings&)> onShortcutPressed;

    // Starts the source when the setting is on and access is granted, stops it otherwise.
    void refresh();
    void handleKeyDown(const platform::MonitoredKeyPress& event);
    // Stops the source (at termination).
    void stop() { eventSource_.stop(); }
    GlobalKeyEventSourcing& eventSource() { return eventSource_; }

    bool hasInputMonitoringAccess() override { return permissionProvider_.isGranted(); }
    void requestInputMonitoringAccess() override { permissionProvider_.request(); }
    void applySettings() override { refresh(); }
    void openInputMonitoringSettings() override { permissionProvider_.openSystemSettings(); }

  private:
    PreferencesSettingsStoring& settingsStore_;
    GlobalKeyEventSourcing& eventSource_;
    SystemShortcutPermissionProviding& permissionProvider_;
    std::function<bool(const HotKeySettings&)> shouldIgnore_;
    std::shared_ptr<SystemShortcutMonitor*> self_;
};

}  // namespace tarnix
