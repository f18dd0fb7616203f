/*
 * Checks for updates, tells the user about them and installs the one accepted. start sets off
 * checks at launch, from the network monitor and on a timer; a call to check during a running
 * check shares its outcome. A usable verdict is kept in state_, and present passes results to
 * showResult, where accepting leads to performUpdate and updateFlow: installability, download,
 * preparation, installation, relaunch. checkInFlight_, isPresenting_ and updating_ keep these
 * stages from overlapping. They are tested and set without a lock, so calls and resumptions must
 * not run at the same time.
 */
#include "update/app_update_controller.h"

#include <unistd.h>

#include "settings/preferences_strings.h"

namespace tarnix {

namespace {

using Kind = UpdateCheckResult::Kind;

std::string text(AppLanguage language, const char* english, const char* chinese) {
    return language == AppLanguage::english ? english : chinese;
}

// Removes the whole folder that holds the file, so a download has to sit in a directory of its
// own. Errors are ignored.
void removeDownloadDirectory(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove_all(file.parent_path(), ignored);
}

}  // namespace

UpdateAlert updateFailureAlert(const AppUpdateInstallationError& error, AppLanguage language) {
    if (error.kind == AppUpdateInstallationError::Kind::cancelled)
        return {text(language, "Update Cancelled", "已取消更新"), "", {text(language, "OK", "确定")}};
    std::string reason = updateErrorMessage(error, language);
    const char* space = " \t\r\n\v\f";
    // Trims white space at both ends: two spaces, "disk full" and a newline give first 2 and last
    // 10, so 9 characters are kept. The npos test matters because substr throws when its start
    // lies past the end of the text.
    const size_t first = reason.find_first_not_of(space);
    reason =
        first == std::string::npos ? "" : reason.substr(first, reason.find_last_not_of(space) - first + 1);
    std::string body =
        text(language, "The current version was not changed. Review the reason below and try again.",
             "当前版本未被替换，请查看下面的原因后重试。");
    if (!reason.empty()) body += "\n\n" + reason;
    return {text(language, "Unable to Install Update", "更新安装失败"), body, {text(language, "OK", "确定")}};
}

// The methods use weak_from_this and shared_from_this, which work only on an object that a
// shared_ptr owns.
std::shared_ptr<AppUpdateController> AppUpdateController::create(
    AppUpdateControllerDependencies dependencies) {
    return std::shared_ptr<AppUpdateController>(new AppUpdateController(std::move(dependencies)));
}

AppUpdateController::AppUpdateController(AppUpdateControllerDependencies dependencies)
    : d_(std::move(dependencies)) {}

AppUpdateController::~AppUpdateController() {
    if (periodicTask_) periodicTask_->cancel();
}

// Zero and negative settings become one hour, so scheduleLoop cannot spin without a pause.
std::chrono::milliseconds AppUpdateController::schedulePeriod(int intervalHours) {
    return std::chrono::hours(std::max(intervalHours, 1));
}

void AppUpdateController::start(bool checksAtLaunch, int intervalHours) {
    if (started_) return;
    started_ = true;
    std::weak_ptr<AppUpdateController> weak = weak_from_this();
    // The callback holds a weak pointer because the controller holds the monitor in d_; a strong
    // one could keep both alive in a cycle.
    d_.networkMonitor->start([weak] {
        if (weak.lock()) checkAndPresent(weak, false);
    });
    // The check runs whatever checksAtLaunch says; the flag decides whether an outcome other than
    // a required update may be shown.
    checkAndPresent(weak, checksAtLaunch);
    periodicTask_ = scheduleLoop(weak, schedulePeriod(intervalHours));
}

// Leaves a check or an installation already under way to run on. Clearing started_ lets start be
// called again.
void AppUpdateController::stop() {
    if (periodicTask_) periodicTask_->cancel();
    periodicTask_.reset();
    d_.networkMonitor->cancel();
    started_ = false;
}

platform::Task<void> AppUpdateController::scheduleLoop(std::weak_ptr<AppUpdateController> weak,
                                                       std::chrono::milliseconds period) {
    while (!platform::isCurrentTaskCancelled()) {
        co_await platform::sleepFor(period);
        // Cancelling can end the sleep early, and without this second test that would set off one
        // more check.
        if (platform::isCurrentTaskCancelled()) co_return;
        if (weak.lock()) checkAndPresent(weak, false);
    }
}

platform::Task<void> AppUpdateController::checkAndPresent(std::weak_ptr<AppUpdateController> weak,
                                                          bool showsNonRequired) {
    auto self = weak.lock();
    if (!self) co_return;
    const UpdateCheckResult result = co_await self->check();
    // present gets userInitiated as false, so even with showsNonRequired an up-to-date or failed
    // check stays silent.
    if (result.kind == Kind::required || showsNonRequired) self->present(result, false);
}

platform::Task<UpdateCheckResult> AppUpdateController::check() {
    return runCheck(weak_from_this());
}

platform::Task<UpdateCheckResult> AppUpdateController::runCheck(std::weak_ptr<AppUpdateController> weak) {
    auto self = weak.lock();
    if (!self) co_return UpdateCheckResult{};
    if (self->checkInFlight_) {
        // Joins the check in flight and receives its outcome unchanged.
        auto join = [&self](std::function<void(UpdateCheckResult)> done) {
            self->checkWaiters_.push_back(std::move(done));
        };
        co_return co_await platform::withCompletion<UpdateCheckResult>(join);
    }
    self->checkInFlight_ = true;
    // Dropped so that this coroutine does not itself keep the controller alive during the request;
    // the pointer is taken again afterwards.
    self.reset();
    const UpdateCheckResult outcome = co_await performCheck(weak);
    self = weak.lock();
    if (!self) co_return UpdateCheckResult{};
    // Cleared before the waiters run, so that a waiter asking for another check starts one instead
    // of joining a finished one. exchange empties the list first, so a waiter added meanwhile does
    // not disturb the loop.
    self->checkInFlight_ = false;
    for (auto& waiter : std::exchange(self->checkWaiters_, {})) waiter(outcome);
    // An unavailable outcome leaves state_ as it was, so a lost connection does not erase an
    // earlier verdict.
    if (outcome.kind != Kind::unavailable) {
        self->updateState(outcome);
        co_return outcome;
    }
    // A failed check never hides a required update from the caller that started it.
    if (self->state_.kind == Kind::required) co_return self->state_;
    co_return outcome;
}

// A missing response and a policy that fails verification both end in the default result, so
// callers cannot tell them apart.
platform::Task<UpdateCheckResult> AppUpdateController::performCheck(std::weak_ptr<AppUpdateController> weak) {
    auto self = weak.lock();
    if (!self) co_return UpdateCheckResult{};
    auto fetcher = self->d_.fetcher;
    const AppLanguage language = self->d_.language();
    self.reset();
    const FetchResult response = co_await fetcher->fetchPolicy(language);
    self = weak.lock();
    if (!self || !response) co_return UpdateCheckResult{};
    const platform::Date now = policyReferenceTime(response->serverDate, self->d_.clock());
    auto policy = self->d_.verifier->verifyUpdatePolicy(response->envelope, now);
    if (!policy) co_return UpdateCheckResult{};
    co_return policy->evaluate(self->d_.currentVersion, self->d_.currentBuild);
}

// An equal result does not notify again. state_ is set first, so the callback reads the new value.
void AppUpdateController::updateState(const UpdateCheckResult& result) {
    if (result == state_) return;
    state_ = result;
    if (onStateChange) onStateChange();
}

void AppUpdateController::presentRequiredUpdateIfNeeded() {
    if (state_.kind == Kind::required) present(state_, true);
}

// A result that arrives while another is on screen or an update is running is dropped, not queued.
// If the user's answer starts an update, updating_ takes over the blocking once isPresenting_ is
// cleared. keepAlive holds the object because isPresenting_ is written after the call.
void AppUpdateController::present(const UpdateCheckResult& result, bool userInitiated) {
    if (isPresenting_ || updating_) return;
    if ((result.kind == Kind::upToDate || result.kind == Kind::unavailable) && !userInitiated) return;
    isPresenting_ = true;
    auto keepAlive = shared_from_this();
    showResult(result, d_.language());
    isPresenting_ = false;
}

void AppUpdateController::showResult(const UpdateCheckResult& result, AppLanguage language) {
    const PreferencesStrings strings{language};
    const std::string ok = text(language, "OK", "确定");
    switch (result.kind) {
        case Kind::available:
        case Kind::grace: {
            if (!result.release) return;
            UpdateWindowContent content{*result.release, "", std::nullopt, language, d_.currentVersion,
                                        d_.currentBuild};
            if (result.kind == Kind::available) {
                content.title = text(language, "Update Available", "发现新版本");
            } else {
                content.title = text(language, "Update Required Soon", "请在截止时间前更新");
                if (result.deadline) content.notice = strings.updateDeadlineNotice(*result.deadline);
            }
            if (d_.presenter->runUpdateWindow(content) == kFirstButtonResponse)
                performUpdate(*result.release, language);
            return;
        }
        case Kind::required: {
            if (!result.release || !result.deadline) return;
            UpdateAlert alert{
                text(language, "Update Required", "必须更新后才能继续使用"),
                strings.updateDeadlinePassedMessage(result.release->version, *result.deadline),
                {text(language, "Download Update", "立即下载更新"), text(language, "Quit", "退出")},
                UpdateAlert::Style::critical};
            // Any answer but the first button ends the application, so dismissing the alert counts
            // as Quit.
            if (d_.presenter->runAlert(alert) == kFirstButtonResponse)
                performUpdate(*result.release, language);
            else
                d_.presenter->terminateApplication();
            return;
        }
        case Kind::upToDate:
            d_.presenter->runAlert(
                {text(language, "You're up to date", "已是最新版本"),
                 "Tarnix " + d_.currentVersion + " (" + std::to_string(d_.currentBuild) + ")",
                 {ok}});
            return;
        case Kind::unavailable:
            d_.presenter->runAlert(
                {text(language, "Unable to Check for Updates", "暂时无法检查更新"),
                 text(language, "Check your network connection and try again.", "请检查网络连接后重试。"),
                 {ok}});
            return;
    }
}

void AppUpdateController::performUpdate(const AppUpdateRelease& release, AppLanguage language) {
    if (updating_ || !isValidUpdateDownloadURL(release.downloadURL, d_.verifier->endpoint())) return;
    std::shared_ptr<UpdateProgressPresenting> window =
        d_.presenter->makeProgressWindow(language, release.version);
    std::weak_ptr<AppUpdateController> weak = weak_from_this();
    // Cancel is offered from the start: a press while the installability check runs, or just
    // as the download finishes, is kept and ends the flow at its next step.
    auto cancelled = std::make_shared<bool>(false);
    window->setOnCancel([weak, cancelled] {
        *cancelled = true;
        if (auto self = weak.lock()) self->d_.downloader->cancel();
    });
    window->apply({UpdateProgressPhase::Kind::downloading, std::nullopt});
    window->show();
    // From here present and performUpdate turn away new work until endFlowWithFailure or the end
    // of updateFlow clears the flag.
    updating_ = true;
    updateFlow(weak, release, language, window, cancelled);
}

platform::Task<void> AppUpdateController::updateFlow(std::weak_ptr<AppUpdateController> weak,
                                                     AppUpdateRelease release, AppLanguage language,
                                                     std::shared_ptr<UpdateProgressPresenting> window,
                                                     std::shared_ptr<bool> cancelled) {
    auto self = weak.lock();  // held to the end: the controller outlives its installation
    if (!self) co_return;
    const auto cancellation = AppUpdateInstallationError::of(AppUpdateInstallationError::Kind::cancelled);
    auto installer = self->d_.installer;
    // Asked first, so that an installation that cannot be replaced is refused before anything is
    // downloaded.
    auto installable = co_await platform::runInBackground(&AppUpdateInstalling::checkInstallable, installer);
    if (!installable) co_return self->endFlowWithFailure(*window, installable.error(), language);
    if (*cancelled) co_return self->endFlowWithFailure(*window, cancellation, language);
    // Shuts off late progress: a report delivered after the download ended would set the window
    // back to downloading while it shows verifying.
    auto gate = std::make_shared<bool>(true);
    std::weak_ptr<UpdateProgressPresenting> weakWindow = window;
    auto progress = [gate, weakWindow](std::optional<double> fraction) {
        auto shown = weakWindow.lock();
        if (*gate && shown) shown->apply({UpdateProgressPhase::Kind::downloading, fraction});
    };
    const DownloadResult file = co_await self->d_.downloader->download(release, progress);
    *gate = false;
    if (!file) co_return self->endFlowWithFailure(*window, file.error(), language);
    // A cancel that came too late to stop the transfer leaves a file on disk, so its folder has to
    // go too. Later steps do not read the flag: prepare and install run to their end.
    if (*cancelled) {
        removeDownloadDirectory(*file);
        co_return self->endFlowWithFailure(*window, cancellation, language);
    }
    window->apply({UpdateProgressPhase::Kind::verifying, std::nullopt});
    auto prepared =
        co_await platform::runInBackground(&AppUpdateInstalling::prepare, installer, *file, release);
    if (!prepared) {
        removeDownloadDirectory(*file);
        co_return self->endFlowWithFailure(*window, prepared.error(), language);
    }
    window->apply({UpdateProgressPhase::Kind::installing, std::nullopt});
    auto installed = co_await platform::runInBackground(&AppUpdateInstalling::install, installer, *prepared);
    // Placed before the test of installed so that success and failure both clear the download.
    removeDownloadDirectory(*file);
    if (!installed) co_return self->endFlowWithFailure(*window, installed.error(), language);
    window->close();
    self->updating_ = false;
    self->relaunch();
}

// The window is closed and updating_ cleared before the alert runs, so a new attempt is already
// allowed while the user reads it.
void AppUpdateController::endFlowWithFailure(UpdateProgressPresenting& window,
                                             const AppUpdateInstallationError& error, AppLanguage language) {
    window.close();
    updating_ = false;
    showUpdateFailure(error, language);
}

void AppUpdateController::showUpdateFailure(const AppUpdateInstallationError& error, AppLanguage language) {
    d_.presenter->runAlert(updateFailureAlert(error, language));
}

// The new process is requested first, since nothing here can run once the application has
// terminated.
void AppUpdateController::relaunch() {
    d_.presenter->relaunch(d_.executable);
    d_.presenter->terminateApplication();
}

}  // namespace tarnix
