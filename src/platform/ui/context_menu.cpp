/*
 * Turns a tree of ContextMenuItem values into a QMenu, one level of recursion per submenu, and
 * blocks in exec() until the menu closes. A chosen entry only queues its action on MainQueue.
 */
#include "platform/ui/context_menu.h"

#include <QMenu>

#include "platform/core/dispatch.h"
#include "platform/core/screen.h"

namespace tarnix::platform {

namespace {

void fill(QMenu& menu, const std::vector<ContextMenuItem>& items) {
    for (const auto& item : items) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QString title = QString::fromStdString(item.title);
        if (item.keyEquivalent)
            title += QLatin1Char('\t') + QString::fromStdString(keyEquivalentLabel(*item.keyEquivalent));
        // A non-empty submenu wins: the item's own action and check mark are not used.
        if (!item.submenu.empty()) {
            QMenu* sub = menu.addMenu(title);
            fill(*sub, item.submenu);
            continue;
        }
        QAction* action = menu.addAction(title);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        auto run = item.action;
        // The lambda owns a copy of the action, so it does not depend on the lifetime of the
        // items.
        QObject::connect(action, &QAction::triggered, [run] {
            if (run) MainQueue::async(run);
        });
    }
}

}  // namespace

void popUpContextMenu(const std::vector<ContextMenuItem>& items, Point screenLocation) {
    QMenu menu;
    fill(menu, items);
    menu.exec(pointToQt(screenLocation).toPoint());
}

}  // namespace tarnix::platform
