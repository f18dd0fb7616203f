#pragma once
// The system shortcut monitor as the preferences window sees it. The shell implements it.

namespace tarnix {

class SystemShortcutMonitoring {
  public:
    virtual ~SystemShortcutMonitoring() = default;
    // Whether the desktop lets the application watch keys pressed in other applications.
    virtual bool hasInputMonitoringAccess() = 0;
    virtual void requestInputMonitoringAccess() = 0;
    // Starts the monitor when the setting is on and access is granted; stops it otherwise.
    virtual void applySettings() = 0;
    virtual void openInputMonitoringSettings() = 0;
};

}  // namespace tarnix
