#pragma once
// The update windows and alerts on Qt widgets: the modal update window with the release
// notes, the modal alerts, the floating progress window, termination and the relaunch.

#include <QDialog>

#include "update/update_presenting.h"

namespace tarnix {

class UpdatePresenterQt final : public UpdatePresenting {
  public:
    int runUpdateWindow(const UpdateWindowContent& content) override;
    int runAlert(const UpdateAlert& alert) override;
    std::unique_ptr<UpdateProgressPresenting> makeProgressWindow(AppLanguage language,
                                                                 const std::string& version) override;
    void terminateApplication() override;
    bool relaunch(const std::filesystem::path& executable) override;
};

// The update window for one presentation: accepted by Download Update (and Return), rejected
// by Later, Escape or its close button.
std::unique_ptr<QDialog> makeUpdateWindow(const UpdateWindowContent& content);

// Starts a detached shell that waits (at most 60 s) for the process pid to end and then
// starts the program; false when the shell cannot start.
bool startRelaunchShell(const std::filesystem::path& executable, int pid);

}  // namespace tarnix
