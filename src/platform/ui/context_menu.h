#pragma once
// Context menus popped up at a point of the screen, run until an item is chosen or the menu
// is dismissed; the chosen item's action runs on a later turn of the main loop, after the
// menu has gone, so an action may close the window that opened the menu.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/ui/status_item.h"

namespace tarnix::platform {

struct ContextMenuItem {
    bool isSeparator = false;
    std::string title;
    std::optional<MenuKeyEquivalent> keyEquivalent;  // shown beside the title
    bool checked = false;
    std::function<void()> action;
    std::vector<ContextMenuItem> submenu;

    static ContextMenuItem separator() {
        ContextMenuItem item;
        item.isSeparator = true;
        return item;
    }
};

void popUpContextMenu(const std::vector<ContextMenuItem>& items, Point screenLocation);

}  // namespace tarnix::platform
