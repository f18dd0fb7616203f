/*
 * Shows an icon in the desktop's system tray and turns plain menu values into Qt menus. setImage
 * picks a picture from a file or the icon theme and makes the item appear; setMenu builds a whole
 * new QMenu and swaps it with the one the tray holds. A key equivalent becomes either a working Qt
 * shortcut or mere label text, depending on the item's flag. The tray uses the menu without owning
 * it, so the order of swapping and teardown matters.
 */
#include "platform/ui/status_item.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/x11/key_codes.h"

namespace tarnix::platform {

namespace {

// Menu key equivalents name keys by character; Qt names them by key.
std::optional<QKeySequence> keySequence(const MenuKeyEquivalent& equivalent) {
    // Qt parses the character as a key name, so "q" is looked up as "Q". An empty character gives
    // an empty sequence, and the item then goes without a shortcut.
    QKeySequence key(QString::fromStdString(equivalent.character).toUpper());
    if (key.isEmpty()) return std::nullopt;
    int modifiers = 0;
    // The command flag stands for Ctrl here and the control flag for Meta: "q" with command gives
    // Ctrl+Q.
    if (equivalent.modifierFlags & modifier_flag::command) modifiers |= Qt::ControlModifier;
    if (equivalent.modifierFlags & modifier_flag::option) modifiers |= Qt::AltModifier;
    if (equivalent.modifierFlags & modifier_flag::shift) modifiers |= Qt::ShiftModifier;
    if (equivalent.modifierFlags & modifier_flag::control) modifiers |= Qt::MetaModifier;
    return QKeySequence(key[0].key() | Qt::KeyboardModifiers(modifiers));
}

std::optional<QIcon> loadIcon(const StatusItemIcon& description) {
    if (description.filePath) {
        QIcon icon(QString::fromStdString(*description.filePath));
        // A null icon from the file is not an error: the theme names are tried next, in their
        // order.
        if (!icon.isNull()) {
            icon.setIsMask(description.isMask);
            return icon;
        }
    }
    for (const std::string& name : description.themeNames) {
        const QString themeName = QString::fromStdString(name);
        if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
    return std::nullopt;
}

class StatusItemTray final : public StatusItem {
  public:
    StatusItemTray() {
        // The menu opens on a plain click too, as a menu-bar item's does; the tray already
        // opens it on a context click.
        QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger && menu_) menu_->popup(QCursor::pos());
                         });
    }
    ~StatusItemTray() override {
        // menu_ is declared after tray_ and so is destroyed before it; the tray must let go of the
        // menu first.
        tray_.hide();
        tray_.setContextMenu(nullptr);
    }

    bool setImage(const StatusItemIcon& icon) override {
        const std::optional<QIcon> image = loadIcon(icon);
        tray_.setIcon(image.value_or(QIcon()));
        // The constructor does not show the tray item, so it first appears with this call, even
        // when no icon was found.
        tray_.show();
        return image.has_value();
    }
    double length() const override { return tray_.geometry().width(); }
    void setToolTip(const std::string& toolTip) override {
        tray_.setToolTip(QString::fromStdString(toolTip));
    }

    void setMenu(const Menu& menu) override {
        // The new menu is filled completely before the tray sees it.
        auto next = std::make_unique<QMenu>();
        for (const MenuItem& item : menu.items) {
            if (item.isSeparator) {
                next->addSeparator();
                continue;
            }
            QString text = QString::fromStdString(item.title);
            QAction* action = next->addAction(text);
            if (item.keyEquivalent) {
                if (item.respondsToKeyEquivalent) {
                    if (auto sequence = keySequence(*item.keyEquivalent)) action->setShortcut(*sequence);
                } else {
                    // Shown in the shortcut column only: the global hot key handles the key.
                    action->setText(text + "\t" +
                                    QString::fromStdString(keyEquivalentLabel(*item.keyEquivalent)));
                }
            }
            // The connection keeps its own copy of the callback, so the Menu value need not
            // outlive this call, and it ends with the action.
            if (item.action) QObject::connect(action, &QAction::triggered, action, item.action);
        }
        // The tray switches to the new menu before the old one is given up, so it never points to
        // a deleted menu.
        tray_.setContextMenu(next.get());
        // The previous menu may be open, or be emitting the signal that led here: it goes on
        // a later turn of the event loop.
        if (menu_) menu_.release()->deleteLater();
        menu_ = std::move(next);
    }

    // The tray icon's own flag says just that show() was called; whether the desktop has a tray
    // must be asked separately.
    bool isVisible() const override { return tray_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

  private:
    QSystemTrayIcon tray_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace

std::string keyEquivalentLabel(const MenuKeyEquivalent& keyEquivalent) {
    std::string key = keyEquivalent.character;
    // Lower-case ASCII letters are shown as capitals ("q" as "Q"); "`", "1" and longer strings
    // pass unchanged.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return modifierPrefix(hotKeyMaskFromFlags(keyEquivalent.modifierFlags)) + key;
}

std::unique_ptr<StatusItem> StatusItem::createInSystemTray() {
    return std::make_unique<StatusItemTray>();
}

}  // namespace tarnix::platform
