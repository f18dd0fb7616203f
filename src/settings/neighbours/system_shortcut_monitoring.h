#pragma once
// The system shortcut monitor as the preferences window sees it. The shell implements it.

namespace tarnix {

class SystemShortcutMonitoring {
  public:
    virtual ~SystemShortcutMonitoring() = default;
    // Whether the display lets the application watch keys pressed in other applications (on
    // X11: whether it offers the XInput2 extension).
    virtual bool canMonitorKeys() = 0;
    // Starts the monitor when the setting is on and keys can be watched; stops it otherwise.
    virtual void applySettings() = 0;
};

}  // namespace tarnix
