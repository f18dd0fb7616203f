#pragma once
// The application's status item: an icon in the desktop's system tray (StatusNotifierItem
// where a watcher runs, the XEmbed tray otherwise) with a tool tip and a menu.
//
// The menu is a plain value; setMenu replaces the whole menu, never parts of it. A key
// equivalent is shown beside its item with the Linux labels ("Ctrl+`"); only items marked
// `respondsToKeyEquivalent` also react to it while the menu is open.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::platform {

struct MenuKeyEquivalent {
    std::string character;       // one character, as typed without Shift ("`", "q", "1")
    uint64_t modifierFlags = 0;  // event flags
    friend bool operator==(const MenuKeyEquivalent&, const MenuKeyEquivalent&) = default;
};

struct MenuItem {
    bool isSeparator = false;
    std::string title;
    std::optional<MenuKeyEquivalent> keyEquivalent;
    bool respondsToKeyEquivalent = false;
    std::function<void()> action;  // runs on the main thread when the item is chosen

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

struct Menu {
    std::vector<MenuItem> items;
};

// Where the tray icon comes from: an image file, else the first icon of the desktop's icon
// theme with one of the names. A mask icon is tinted by trays that tint their icons.
struct StatusItemIcon {
    std::optional<std::string> filePath;
    std::vector<std::string> themeNames;
    bool isMask = true;
};

// The text shown for a key equivalent: "Ctrl+Shift+1", "Ctrl+`".
std::string keyEquivalentLabel(const MenuKeyEquivalent& keyEquivalent);

class StatusItem {
  public:
    virtual ~StatusItem() = default;

    // Shows the first icon of the description that can be loaded and says whether one could;
    // without one the tray slot stays empty (the item stays).
    virtual bool setImage(const StatusItemIcon& icon) = 0;
    // The width of the item's slot in the tray, in pixels; 0 while the tray shows it nowhere.
    virtual double length() const = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    virtual void setMenu(const Menu& menu) = 0;
    // False when the item has no place to appear (no tray on the desktop yet).
    virtual bool isVisible() const = 0;

    // The tray icon. Requires a QApplication.
    static std::unique_ptr<StatusItem> createInSystemTray();
};

}  // namespace tarnix::platform
