/*
 * Asks the user to pick between one or two captioned buttons, blocks until the answer, and reports
 * whether it was the first.
 */
#include "platform/ui/alert_choice.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/core/modal_windows.h"
#include "platform/ui/alert.h"

namespace tarnix::platform {

bool runAlertChoice(const AlertChoiceText& text) {
    QMessageBox box;
    box.setWindowTitle(kDialogTitle);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(QString::fromStdString(text.message));
    box.setInformativeText(QString::fromStdString(text.informativeText));
    QPushButton* first = box.addButton(QString::fromStdString(text.firstButton), QMessageBox::AcceptRole);
    box.setDefaultButton(first);
    if (!text.secondButton.empty()) {
        // Custom buttons get an explicit Escape button, so closing the box has a defined result:
        // the second button, hence false, or with a single button the first, hence true.
        box.setEscapeButton(
            box.addButton(QString::fromStdString(text.secondButton), QMessageBox::RejectRole));
    } else {
        box.setEscapeButton(first);
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    {
        const ModalWindowScope modal;
        box.exec();
    }
    // Compares button pointers, not captions, so equal texts cannot confuse it; the box owns the
    // buttons and must still exist here.
    return box.clickedButton() == first;
}

}  // namespace tarnix::platform
