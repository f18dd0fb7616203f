/*
 * Shows a message box and a save dialog, each blocking the caller in exec() until the user closes
 * it. Both are filled in first, then shown, raised and activated, and a ModalWindowScope is alive
 * while exec() runs.
 */
#include "platform/ui/alert.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/core/modal_windows.h"
#include "platform/ui/application.h"

namespace tarnix::platform {

void runAlert(const std::string& message, const std::string& informativeText) {
    QMessageBox box;
    box.setWindowTitle(kDialogTitle);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informativeText));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() would show the box as well, but it returns only after the answer, too late to raise
    // and activate the window.
    box.show();
    box.raise();
    box.activateWindow();
    // Must be a named variable: an unnamed temporary would be destroyed before exec() starts.
    const ModalWindowScope modal;
    box.exec();
}

std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options) {
    QFileDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(options.title.empty() ? kDialogTitle : options.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::home());
    // ReadOnly is the option by which the dialog stops offering to create folders.
    if (!options.canCreateDirectories) dialog.setOption(QFileDialog::ReadOnly);
    if (!options.allowedExtension.empty()) {
        const QString extension = QString::fromStdString(options.allowedExtension);
        // "Zip archive" with "zip" gives the filter "Zip archive (*.zip)"; the default suffix
        // turns a typed "notes" into "notes.zip".
        dialog.setNameFilter(QString::fromStdString(options.fileTypeName) + " (*." + extension + ")");
        dialog.setDefaultSuffix(extension);
    }
    dialog.selectFile(QString::fromStdString(options.proposedName));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    {
        // The inner block ends the scope as soon as the dialog closes, on cancelling as well,
        // before the result is read.
        const ModalWindowScope modal;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return std::filesystem::path(files.first().toStdString());
}

}  // namespace tarnix::platform
