/*
 * Runs the update controller and a few smaller update helpers against in-memory fakes, with no
 * network, package or real window involved. The fixture wires a fake fetcher, network monitor,
 * downloader, installer and presenter into one controller; tests start an operation, drive the Qt
 * event loop until a fake records the expected step, then inspect what the fakes collected.
 * Fetches stay pending until a test answers them, so a test decides when a check ends. Answers a
 * test wants from the presenter or installer must be set before the step that asks for them. The
 * last tests need no fixture and cover scheduling, percentages, network transitions and checksum
 * forms.
 */
#include "update/app_update_controller.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/event_loop.h"
#include "support/gui_test_support.h"
#include "update/update_checker_factory.h"
#include "update_test_support.h"

namespace tarnix {
namespace {

using testing::at;
using Kind = UpdateCheckResult::Kind;
using ErrorKind = AppUpdateInstallationError::Kind;

// The controller's clock returns this same instant, and policies and deadlines are built from it,
// so results don't depend on the day the tests run.
const platform::Date kNow = at("2026-03-01T08:00:00Z");

class FakeFetcher final : public AppUpdatePolicyFetching {
  public:
    // Suspends the caller on a completion that is parked in pending, so the check stays in flight
    // until answer() is called. The call is counted before the suspension.
    platform::Task<FetchResult> fetchPolicy(AppLanguage) override {
        ++calls;
        auto start = [this](std::function<void(FetchResult)> done) { pending.push_back(std::move(done)); };
        co_return co_await platform::withCompletion<FetchResult>(start);
    }
    void answer(const FetchResult& result) {
        // The list is moved out before any callback runs: a callback can resume code that fetches
        // again, which would add to the vector being iterated. It also leaves pending empty, so
        // waiting for it to fill again detects the next fetch.
        auto callbacks = std::move(pending);
        for (auto& done : callbacks) done(result);
    }
    int calls = 0;
    std::vector<std::function<void(FetchResult)>> pending;
};

class FakeMonitor final : public NetworkPathMonitoring {
  public:
    void start(std::function<void()> handler) override {
        onChange = std::move(handler);
        ++starts;
    }
    void cancel() override { ++cancels; }
    std::function<void()> onChange;
    int starts = 0, cancels = 0;
};

class FakeProgress final : public UpdateProgressPresenting {
  public:
    // The log belongs to the presenter, not to this window, so the recorded steps can still be
    // read after the controller has destroyed the window.
    explicit FakeProgress(std::vector<std::string>& log) : log_(log) {}
    void setOnCancel(std::function<void()> handler) override { onCancel = std::move(handler); }
    void apply(const UpdateProgressPhase& phase) override {
        // Indexed by the numeric value of phase.kind, so the order must match the enumerators. A
        // download phase with fraction 0.29 is logged as "downloading 29", one without a fraction
        // as plain "downloading".
        const char* names[] = {"downloading", "verifying", "installing"};
        log_.push_back(std::string(names[int(phase.kind)]) +
                       (phase.fraction ? " " + std::to_string(wholePercent(*phase.fraction)) : ""));
    }
    void show() override { log_.push_back("show"); }
    void close() override { log_.push_back("close"); }
    std::function<void()> onCancel;

  private:
    std::vector<std::string>& log_;
};

class FakePresenter final : public UpdatePresenting {
  public:
    int runUpdateWindow(const UpdateWindowContent& content) override {
        windows.push_back(content);
        // Runs while the controller is still inside its modal call, which lets a test make a
        // nested call as if the window were open.
        if (duringModal) duringModal();
        return windowAnswer;
    }
    int runAlert(const UpdateAlert& alert) override {
        alerts.push_back(alert);
        return alertAnswer;
    }
    std::unique_ptr<UpdateProgressPresenting> makeProgressWindow(AppLanguage, const std::string&) override {
        auto window = std::make_unique<FakeProgress>(progress);
        // The caller owns the window; this pointer is only good while the controller keeps it, so
        // tests use it in the middle of an update.
        lastProgress = window.get();
        return window;
    }
    void terminateApplication() override { ++terminations; }
    bool relaunch(const std::filesystem::path& executable) override {
        relaunched = executable;
        return true;
    }
    std::vector<UpdateWindowContent> windows;
    std::vector<UpdateAlert> alerts;
    std::vector<std::string> progress;
    FakeProgress* lastProgress = nullptr;
    std::function<void()> duringModal;
    int windowAnswer = kSecondButtonResponse, alertAnswer = kFirstButtonResponse, terminations = 0;
    std::filesystem::path relaunched;
};

class FakeDownloader final : public AppUpdateDownloading {
  public:
    explicit FakeDownloader(std::filesystem::path root) : root_(std::move(root)) {}
    // Creates a real folder and archive so that tests can check their removal, then reports one
    // phase of unknown size and one at 29 percent. It then either returns the archive path or,
    // with waitsForCancel, suspends until cancel() completes it.
    platform::Task<DownloadResult> download(AppUpdateRelease, DownloadProgressHandler progress) override {
        directory = root_ / "download";
        std::filesystem::create_directories(directory);
        std::ofstream(directory / "update.tar") << "archive";
        progress(std::nullopt);
        progress(0.29);
        if (waitsForCancel) {
            auto start = [this](std::function<void(DownloadResult)> done) { cancelled = std::move(done); };
            co_return co_await platform::withCompletion<DownloadResult>(start);
        }
        co_return directory / "update.tar";
    }
    void cancel() override {
        // Nothing is waiting unless download() has parked its completion, so an earlier cancel has
        // no effect here and leaves no trace.
        if (!cancelled) return;
        // The folder goes first, because completing the download can resume the controller's
        // coroutine at once.
        std::filesystem::remove_all(directory);
        cancelled(std::unexpected(AppUpdateInstallationError::of(ErrorKind::cancelled)));
    }
    std::filesystem::path directory;
    bool waitsForCancel = false;
    std::function<void(DownloadResult)> cancelled;

  private:
    std::filesystem::path root_;
};

class FakeInstaller final : public AppUpdateInstalling {
  public:
    InstallStep checkInstallable() override {
        checking = true;
        // Blocks the calling thread for as long as held is true and returns at once otherwise. The
        // check therefore has to run off the test's thread, which is the one that clears held.
        held.wait(true);
        return installable;
    }
    // Succeeds without looking at the archive, echoing the release's version and build number,
    // unless a test has set prepareError.
    std::expected<PreparedAppUpdate, AppUpdateInstallationError> prepare(
        const std::filesystem::path&, const AppUpdateRelease& release) override {
        if (prepareError) return std::unexpected(*prepareError);
        return PreparedAppUpdate{{}, {}, {}, {}, "com.tarnix.app", release.version, release.buildNumber};
    }
    InstallStep install(const PreparedAppUpdate&) override {
        ++installs;
        return installResult;
    }
    // Default construction means success; a test assigns an unexpected value to make the check
    // fail.
    InstallStep installable;
    std::atomic<bool> checking{false}, held{false};  // held: the check waits until it is cleared
    std::optional<AppUpdateInstallationError> prepareError;
    InstallStep installResult;
    std::atomic<int> installs{0};
};

// Member order matters: the downloader takes its folder from scratch, and the controller is built
// from the key and all the fakes, so those must be declared before it. The installed version is
// 1.2.0, build 40.
struct ControllerFixture : ::testing::Test {
    testing::ScratchFolder scratch;
    testing::TestKey key;
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>(scratch.path);
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::shared_ptr<AppUpdateController> controller = AppUpdateController::create(
        {fetcher, testing::verifierFor(key), "1.2.0", 40, monitor, downloader, installer, presenter,
         "/opt/tarnix/bin/tarnix", [] { return AppLanguage::english; }, [] { return kNow; }});
    int stateChanges = 0;

    void SetUp() override {
        controller->onStateChange = [this] { ++stateChanges; };
    }

    // The envelope is made with the same key the controller's verifier was built from, so the
    // answer passes through verification. Without requirements the outcome is an available update.
    FetchResult policyResponse(std::vector<AppUpdateRequirement> requirements = {}) {
        AppUpdatePolicy policy = testing::samplePolicy(kNow);
        policy.requirements = std::move(requirements);
        return AppUpdateFetchResponse{testing::envelopeFor(encodeUpdatePolicy(policy), key), std::nullopt};
    }
    // Asks for 1.3.0 build 50, above the installed 1.2.0 build 40, with a date equal to the
    // controller's clock. That boundary already counts as required.
    FetchResult requiredResponse() { return policyResponse({{"1.3.0", 50, kNow}}); }
    static FetchResult failedResponse() {
        return std::unexpected(ServiceClientError{ServiceClientError::Kind::transport});
    }

    // Runs one check to its end. Waiting also stops when the task is done, so a check that ends
    // without fetching doesn't use up the timeout; answer() then has nothing to call. EXPECT is
    // used because ASSERT can't appear in a function that returns a value.
    UpdateCheckResult checkWith(const FetchResult& response) {
        auto task = controller->check();
        EXPECT_TRUE(tarnix::testing::runUntil([&] { return !fetcher->pending.empty() || task.isDone(); }));
        fetcher->answer(response);
        EXPECT_TRUE(tarnix::testing::runUntil([&] { return task.isDone(); }));
        return *task.result();
    }
};

TEST_F(ControllerFixture, ConcurrentChecksShareOneFetch) {
    auto first = controller->check();
    auto second = controller->check();
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !fetcher->pending.empty(); }));
    // The condition never holds, so this just runs the loop for about 20 ms, giving a second fetch
    // the time to show up before the first is answered.
    tarnix::testing::runUntil([] { return false; }, std::chrono::milliseconds(20));
    fetcher->answer(policyResponse());
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(fetcher->calls, 1);
    EXPECT_EQ(first.result()->kind, Kind::available);
    EXPECT_EQ(*first.result(), *second.result());
    EXPECT_EQ(stateChanges, 1);
    checkWith(policyResponse());
    EXPECT_EQ(stateChanges, 1);  // the same outcome again changes nothing
}

// A failure keeps the required state, and only a verified policy without the requirement lifts it.
// After that, a failed check returns unavailable to its caller while the stored state stays
// available.
TEST_F(ControllerFixture, AFailedCheckNeverHidesARequiredUpdate) {
    EXPECT_EQ(checkWith(requiredResponse()).kind, Kind::required);
    EXPECT_TRUE(controller->isUpdateRequired());
    EXPECT_EQ(checkWith(failedResponse()).kind, Kind::required);
    EXPECT_TRUE(controller->isUpdateRequired());
    EXPECT_EQ(checkWith(policyResponse()).kind, Kind::available);
    EXPECT_EQ(checkWith(failedResponse()).kind, Kind::unavailable);
    EXPECT_EQ(controller->state().kind, Kind::available);
}

TEST_F(ControllerFixture, LaunchCheckShowsOnlyRequiredWithoutTheSetting) {
    controller->start(false, 24);
    // A repeated start must not register with the monitor again.
    controller->start(false, 24);
    EXPECT_EQ(monitor->starts, 1);
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !fetcher->pending.empty(); }));
    fetcher->answer(policyResponse());
    // Leaves time for a window to appear, so that the empty list below means something.
    tarnix::testing::runUntil([&] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(presenter->windows.empty());
    monitor->onChange();  // the network came back: a silent check
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !fetcher->pending.empty(); }));
    // Set before the answer, because the alert is run and answered while the response is being
    // handled.
    presenter->alertAnswer = kSecondButtonResponse;  // "Quit"
    fetcher->answer(requiredResponse());
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->alerts[0].title, "Update Required");
    EXPECT_EQ(presenter->alerts[0].style, UpdateAlert::Style::critical);
    EXPECT_EQ(presenter->terminations, 1);
    controller->stop();
    EXPECT_EQ(monitor->cancels, 1);
}

// The second argument decides whether upToDate and unavailable results are shown: with false they
// stay silent, with true each gives an alert. A grace result opens its window even with false.
TEST_F(ControllerFixture, PresentationsByResult) {
    controller->present(UpdateCheckResult{Kind::upToDate}, false);
    controller->present(UpdateCheckResult{Kind::unavailable}, false);
    EXPECT_TRUE(presenter->alerts.empty());
    controller->present(UpdateCheckResult{Kind::upToDate}, true);
    controller->present(UpdateCheckResult{Kind::unavailable}, true);
    ASSERT_EQ(presenter->alerts.size(), 2u);
    EXPECT_EQ(presenter->alerts[0].title, "You're up to date");
    EXPECT_EQ(presenter->alerts[0].informativeText, "Tarnix 1.2.0 (40)");
    EXPECT_EQ(presenter->alerts[1].title, "Unable to Check for Updates");
    const AppUpdateRelease release = testing::samplePolicy(kNow).latest;
    // A second presentation while the window is open returns at once.
    presenter->duringModal = [&] { controller->present({Kind::required, kNow, release}, true); };
    controller->present({Kind::grace, kNow + std::chrono::hours(1), release}, false);
    ASSERT_EQ(presenter->windows.size(), 1u);
    EXPECT_EQ(presenter->windows[0].title, "Update Required Soon");
    EXPECT_TRUE(presenter->windows[0].notice);
    // Still the two alerts from before: the nested required result added neither an alert nor a
    // window.
    EXPECT_EQ(presenter->alerts.size(), 2u);
}

// The first phase is applied before the window is shown, so it never appears blank. The second
// "downloading" comes from the report without a fraction, and "downloading 29" from the one at
// 0.29.
TEST_F(ControllerFixture, SuccessfulUpdateRelaunchesAndRemovesTheDownload) {
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);  // ignored
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return presenter->terminations == 1; }));
    EXPECT_EQ(presenter->progress,
              (std::vector<std::string>{"downloading", "show", "downloading", "downloading 29", "verifying",
                                        "installing", "close"}));
    EXPECT_EQ(presenter->relaunched, "/opt/tarnix/bin/tarnix");
    EXPECT_FALSE(std::filesystem::exists(downloader->directory));
    EXPECT_FALSE(controller->isUpdating());
    // One install for two calls shows that the second was dropped while the first was running.
    EXPECT_EQ(installer->installs, 1);
}

TEST_F(ControllerFixture, FailedPreparationReportsAndRemovesTheDownload) {
    installer->prepareError = AppUpdateInstallationError::of(ErrorKind::checksumMismatch);
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->alerts[0].title, "Unable to Install Update");
    EXPECT_EQ(presenter->alerts[0].informativeText,
              "The current version was not changed. Review the reason below and try again.\n\n"
              "The file integrity check failed.");
    EXPECT_FALSE(std::filesystem::exists(downloader->directory));
    EXPECT_FALSE(controller->isUpdating());
    EXPECT_EQ(presenter->terminations, 0);
}

TEST_F(ControllerFixture, CancelledDownloadLeavesNothing) {
    downloader->waitsForCancel = true;
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);
    // The cancel must wait until the download has parked its completion, since the fake ignores an
    // earlier one.
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return bool(downloader->cancelled); }));
    presenter->lastProgress->onCancel();
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->alerts[0].title, "Update Cancelled");
    EXPECT_EQ(presenter->alerts[0].informativeText, "");
    EXPECT_FALSE(std::filesystem::exists(downloader->directory));
    EXPECT_FALSE(controller->isUpdating());
}

TEST_F(ControllerFixture, CancelDuringTheInstallabilityCheckIsKept) {
    installer->held = true;
    const auto release = [&] {
        installer->held = false;
        // Changing the value isn't enough to wake a thread blocked in wait(); it has to be
        // notified.
        installer->held.notify_all();
    };
    // A scope guard: the pointer is only there to be non-null so that the deleter runs, and
    // nothing is deleted. If an ASSERT returns early, it still unblocks the check. Releasing a
    // second time does no harm.
    const std::unique_ptr<void, std::function<void(void*)>> releasedOnExit(this, [&](void*) { release(); });
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return installer->checking.load(); }));
    // No download exists yet to be cancelled, so the controller has to remember the request and
    // act on it once the check returns.
    presenter->lastProgress->onCancel();
    release();
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->alerts[0].title, "Update Cancelled");
    // The path is set only inside download(), so an empty one proves it never began.
    EXPECT_TRUE(downloader->directory.empty());  // never downloaded
    EXPECT_FALSE(controller->isUpdating());
    EXPECT_EQ(presenter->progress.back(), "close");
}

TEST_F(ControllerFixture, APackageManagedInstallIsNeverDownloaded) {
    installer->installable = std::unexpected(AppUpdateInstallationError::of(ErrorKind::packageManaged));
    controller->performUpdate(testing::samplePolicy(kNow).latest, AppLanguage::english);
    ASSERT_TRUE(tarnix::testing::runUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_NE(presenter->alerts[0].informativeText.find("package manager"), std::string::npos);
    EXPECT_TRUE(downloader->directory.empty());
}

TEST(UpdateControllerSchedule, PeriodIsAtLeastOneHour) {
    // Hours of zero or below are raised to one hour; larger values such as 72 pass through.
    EXPECT_EQ(AppUpdateController::schedulePeriod(0), std::chrono::hours(1));
    EXPECT_EQ(AppUpdateController::schedulePeriod(-5), std::chrono::hours(1));
    EXPECT_EQ(AppUpdateController::schedulePeriod(72), std::chrono::hours(72));
}

// Truncating the product would be wrong for some values: 0.29 * 100 is slightly below 29 in
// floating point and would give 28. The loop covers every whole percent.
TEST(UpdateProgress, WholePercentIsTheTruePercent) {
    for (int percent = 0; percent <= 100; ++percent) {
        EXPECT_EQ(wholePercent(percent / 100.0), percent);
        EXPECT_EQ(downloadPercent(percent * 7, 700), percent);
    }
    EXPECT_EQ(downloadPercent(29, 100), 29);
    // A total of zero has no percentage and gives -1.
    EXPECT_EQ(downloadPercent(5, 0), -1);
    // Multiplying 2^62 by 100 would overflow 64 bits, and as doubles both numbers round to the
    // same value, giving 100. One byte is still to come, so the answer must be 99.
    EXPECT_EQ(downloadPercent(int64_t(1) << 62, (int64_t(1) << 62) + 1), 99);
}

TEST(NoUpdateService, SaysSoAndSendsNothing) {
    auto presenter = std::make_shared<FakePresenter>();
    NoUpdateServiceChecker checker(presenter, [] { return AppLanguage::english; });
    EXPECT_FALSE(checker.hasUpdateService());
    EXPECT_FALSE(checker.isUpdateRequired());
    checker.present(UpdateCheckResult{}, false);
    EXPECT_TRUE(presenter->alerts.empty());
    checker.present(UpdateCheckResult{}, true);
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_NE(presenter->alerts[0].informativeText.find("no update service"), std::string::npos);
}

// A report counts when the path becomes satisfied after being anything else, including at the
// first report. Satisfied, unsatisfied, satisfied gives 1 + 0 + 1 = 2, while a repeated satisfied
// adds nothing.
TEST(NetworkAvailability, ReportsEachReturn) {
    using S = NetworkPathStatus;
    const struct {
        std::vector<S> updates;
        int calls;
    } cases[] = {
        {{S::satisfied}, 1},
        {{S::unsatisfied}, 0},
        {{S::satisfied, S::unsatisfied, S::satisfied}, 2},
        {{S::satisfied, S::satisfied}, 1},
        {{S::unsatisfied, S::requiresConnection, S::satisfied}, 1},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh tracker, because the previous status carries over between
        // reports.
        NetworkAvailabilityTracker tracker;
        int calls = 0;
        for (S s : c.updates) calls += tracker.report(s);
        EXPECT_EQ(calls, c.calls);
    }
    NetworkAvailabilityTracker tracker;
    tracker.report(S::satisfied);
    tracker.reset();
    EXPECT_FALSE(tracker.previousStatus());
}

TEST(UpdateChecksum, DigestForms) {
    testing::ScratchFolder scratch;
    const auto file = scratch.path / "empty";
    std::ofstream(file).close();
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_TRUE(verifyUpdateChecksum(file, empty));
    std::string upper = empty;
    // The cast is needed because toupper is undefined for negative char values.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verifyUpdateChecksum(file, upper));
    // Sixty-four zeros have the right form but don't match the file, so this is a mismatch and not
    // an invalid download.
    EXPECT_EQ(verifyUpdateChecksum(file, std::string(64, '0')).error().kind, ErrorKind::checksumMismatch);
    // Malformed digests: 63 characters, 65 characters, and the right length with a letter that is
    // not hexadecimal.
    for (std::string bad : {empty.substr(1), empty + "0", "g" + empty.substr(1)})
        EXPECT_EQ(verifyUpdateChecksum(scratch.path / "missing", bad).error().kind,
                  ErrorKind::invalidDownload);
}

}  // namespace
}  // namespace tarnix
