#pragma once
// Shows, in the shortcut bubble, the key combinations pressed while other applications have
// the keyboard: only combinations that look like shortcuts (never plain typing), without
// auto-repeats, and not the application's own registered hot keys (those reach the bubble
// through the hot-key controller). Runs while the setting is on and the display offers the
// key monitor (on X11 any client may watch the keyboard once XInput2 is there).
// Main thread only.

#include <functional>
#include <memory>

#include "platform/x11/global_key_monitor.h"
#include "settings/hot_key_settings.h"
#include "settings/neighbours/system_shortcut_monitoring.h"
#include "settings/preferences_settings_store.h"

namespace tarnix {

// A source of key presses made in other applications.
class GlobalKeyEventSourcing {
  public:
    virtual ~GlobalKeyEventSourcing() = default;
    std::function<void(const platform::MonitoredKeyPress&)> onKeyDown;
    // Whether the source can run at all on this display.
    virtual bool isAvailable() const = 0;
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
    bool isAvailable() const override { return monitor_->isAvailable(); }

  private:
    std::unique_ptr<platform::GlobalKeyMonitor> monitor_;
    std::shared_ptr<GlobalKeyEventSource*> self_;
};

class SystemShortcutMonitor final : public SystemShortcutMonitoring {
  public:
    SystemShortcutMonitor(PreferencesSettingsStoring& settingsStore, GlobalKeyEventSourcing& eventSource,
                          std::function<bool(const HotKeySettings&)> shouldIgnore);
    ~SystemShortcutMonitor() override;

    std::function<void(const HotKeySettings&)> onShortcutPressed;

    // Starts the source when the setting is on and the source is available, stops it otherwise.
    void refresh();
    void handleKeyDown(const platform::MonitoredKeyPress& event);
    // Stops the source (at termination).
    void stop() { eventSource_.stop(); }
    GlobalKeyEventSourcing& eventSource() { return eventSource_; }

    bool canMonitorKeys() override { return eventSource_.isAvailable(); }
    void applySettings() override { refresh(); }

  private:
    PreferencesSettingsStoring& settingsStore_;
    GlobalKeyEventSourcing& eventSource_;
    std::function<bool(const HotKeySettings&)> shouldIgnore_;
    std::shared_ptr<SystemShortcutMonitor*> self_;
};

}  // namespace tarnix
