#include "platform/ui/alert_choice.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarnix::platform {

bool runAlertChoice(const AlertChoiceText& text) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setText(QString::fromStdString(text.message));
    box.setInformativeText(QString::fromStdString(text.informativeText));
    QPushButton* first = box.addButton(QString::fromStdString(text.firstButton), QMessageBox::AcceptRole);
    QPushButton* second = box.addButton(QString::fromStdString(text.secondButton), QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setEscapeButton(second);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == first;
}

}  // namespace tarnix::platform
