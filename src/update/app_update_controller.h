#pragma once
// The update controller: checks the signed release policy at launch, on a schedule, when the
// network comes back and on request (concurrent requests share one check), keeps the outcome
// of the last completed check as its state, presents outcomes, and runs the installation
// flow (download with progress, verification and staging off the main thread, install,
// relaunch). Main thread; every task it starts holds it weakly.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/task.h"
#include "settings/app_language.h"
#include "update/app_update_download_service.h"
#include "update/app_update_policy_client.h"
#include "update/network_path_monitor.h"
#include "update/signed_document_verifier.h"
#include "update/system_app_update_installer.h"
#include "update/update_controlling.h"
#include "update/update_presenting.h"

namespace tarnix {

struct AppUpdateControllerDependencies {
    std::shared_ptr<AppUpdatePolicyFetching> fetcher;
    std::shared_ptr<const SignedDocumentVerifier> verifier;
    std::string currentVersion;
    int64_t currentBuild = 0;
    std::shared_ptr<NetworkPathMonitoring> networkMonitor;
    std::shared_ptr<AppUpdateDownloading> downloader;
    std::shared_ptr<AppUpdateInstalling> installer;
    std::shared_ptr<UpdatePresenting> presenter;
    std::filesystem::path executable;       // the program the relaunch starts
    std::function<AppLanguage()> language;  // read afresh for every check and presentation
    std::function<platform::Date()> clock = platform::now;
};

class AppUpdateController final : public UpdateControlling,
                                  public std::enable_shared_from_this<AppUpdateController> {
  public:
    static std::shared_ptr<AppUpdateController> create(AppUpdateControllerDependencies dependencies);
    ~AppUpdateController() override;

    bool isUpdateRequired() override { return state_.kind == UpdateCheckResult::Kind::required; }
    platform::Task<UpdateCheckResult> check() override;
    void present(const UpdateCheckResult& result, bool userInitiated) override;
    void presentRequiredUpdateIfNeeded() override;

    void start(bool checksAtLaunch, int intervalHours) override;
    void stop() override;
    const UpdateCheckResult& state() const override { return state_; }

    void performUpdate(const AppUpdateRelease& release, AppLanguage language);
    bool isUpdating() const { return updating_; }

    // The period between scheduled checks: at least one hour.
    static std::chrono::milliseconds schedulePeriod(int intervalHours);

  private:
    explicit AppUpdateController(AppUpdateControllerDependencies dependencies);
    static platform::Task<UpdateCheckResult> runCheck(std::weak_ptr<AppUpdateController> weak);
    static platform::Task<UpdateCheckResult> performCheck(std::weak_ptr<AppUpdateController> weak);
    static platform::Task<void> checkAndPresent(std::weak_ptr<AppUpdateController> weak,
                                                bool showsNonRequired);
    static platform::Task<void> scheduleLoop(std::weak_ptr<AppUpdateController> weak,
                                             std::chrono::milliseconds period);
    static platform::Task<void> updateFlow(std::weak_ptr<AppUpdateController> weak, AppUpdateRelease release,
                                           AppLanguage language,
                                           std::shared_ptr<UpdateProgressPresenting> window,
                                           std::shared_ptr<bool> cancelled);
    void updateState(const UpdateCheckResult& result);
    void showResult(const UpdateCheckResult& result, AppLanguage language);
    void endFlowWithFailure(UpdateProgressPresenting& window, const AppUpdateInstallationError& error,
                            AppLanguage language);
    void showUpdateFailure(const AppUpdateInstallationError& error, AppLanguage language);
    void relaunch();

    AppUpdateControllerDependencies d_;
    std::optional<platform::Task<void>> periodicTask_;
    bool checkInFlight_ = false;
    std::vector<std::function<void(UpdateCheckResult)>> checkWaiters_;
    bool updating_ = false;
    UpdateCheckResult state_{UpdateCheckResult::Kind::upToDate};
    bool isPresenting_ = false;
    bool started_ = false;
};

// The failure alert's contents for an error that ended an update.
UpdateAlert updateFailureAlert(const AppUpdateInstallationError& error, AppLanguage language);

}  // namespace tarnix
