// A test program that stands in for an installed tarnix with an update service of its own:
// the real update controller, policy client, downloader, installer and helper, pointed at a
// local HTTPS server with a test certificate authority and a test key made by the test. Only
// this test program reads its service from the environment; production builds never do.
//
// Environment: TARNIX_E2E_ORIGIN (https://127.0.0.1:PORT), TARNIX_E2E_KEYS (keyId=BASE64),
// TARNIX_E2E_CA (PEM file), TARNIX_E2E_REPORT (a file the program appends its events to) and
// TARNIX_E2E_MODE (check, update, cancel or required). Its version and build come from
// share/tarnix/test-version of the tree it runs from, so a relaunch shows which tree runs.

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <fstream>

#include "platform/core/paths.h"
#include "update/app_update_controller.h"
#include "update/update_build_configuration.h"
#include "update/update_presenter_qt.h"

namespace tarnix {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void report(const std::string& line) {
    std::ofstream(env("TARNIX_E2E_REPORT"), std::ios::app) << ::getpid() << " " << line << "\n" << std::flush;
}

const char* kindName(UpdateCheckResult::Kind kind) {
    static const char* names[] = {"available", "grace", "required", "upToDate", "unavailable"};
    return names[int(kind)];
}

// The real windows, answered at once: Download in the update window, the first button of
// every alert; the cancel mode presses Cancel at the first progress report.
class AnsweringPresenter final : public UpdatePresenting {
  public:
    int runUpdateWindow(const UpdateWindowContent& content) override {
        report("window " + content.title);
        return kFirstButtonResponse;
    }
    int runAlert(const UpdateAlert& alert) override {
        std::string text = alert.informativeText;
        for (auto& c : text) c = c == '\n' ? ' ' : c;
        report("alert " + alert.title + " | " + text);
        // The required mode quits at the required-update alert instead of updating.
        return env("TARNIX_E2E_MODE") == "required" ? kSecondButtonResponse : kFirstButtonResponse;
    }
    std::unique_ptr<UpdateProgressPresenting> makeProgressWindow(AppLanguage language,
                                                                 const std::string& version) override;
    void terminateApplication() override {
        report("terminate");
        QCoreApplication::quit();
    }
    bool relaunch(const std::filesystem::path& executable) override {
        report("relaunch " + executable.string());
        return startRelaunchShell(executable, int(::getpid()));
    }
    UpdatePresenterQt real;
};

class ReportingProgress final : public UpdateProgressPresenting {
  public:
    explicit ReportingProgress(std::unique_ptr<UpdateProgressPresenting> window)
        : window_(std::move(window)) {}
    void setOnCancel(std::function<void()> handler) override {
        onCancel_ = handler;
        window_->setOnCancel(std::move(handler));
    }
    void apply(const UpdateProgressPhase& phase) override {
        static const char* names[] = {"downloading", "verifying", "installing"};
        report(std::string("phase ") + names[int(phase.kind)] +
               (phase.fraction ? " " + std::to_string(wholePercent(*phase.fraction)) : ""));
        window_->apply(phase);
        if (phase.fraction && env("TARNIX_E2E_MODE") == "cancel" && onCancel_)
            std::exchange(onCancel_, nullptr)();
    }
    void show() override { window_->show(); }
    void close() override { window_->close(); }

  private:
    std::unique_ptr<UpdateProgressPresenting> window_;
    std::function<void()> onCancel_;
};

std::unique_ptr<UpdateProgressPresenting> AnsweringPresenter::makeProgressWindow(AppLanguage language,
                                                                                 const std::string& version) {
    return std::make_unique<ReportingProgress>(real.makeProgressWindow(language, version));
}

std::shared_ptr<AppUpdateController> makeController(const std::filesystem::path& executable) {
    const std::filesystem::path prefix = executable.parent_path().parent_path();
    std::string version = "0.0.0";
    int64_t build = 0;
    std::ifstream(prefix / "share/tarnix/test-version") >> version >> build;
    report("started " + version + " " + std::to_string(build));
    const std::string origin = env("TARNIX_E2E_ORIGIN");
    auto parts = splitURL(origin);
    const ServiceEndpoint endpoint{parts ? parts->host : "",
                                   uint16_t(parts && parts->port ? std::stoi(*parts->port) : 443)};
    QFile ca(QString::fromStdString(env("TARNIX_E2E_CA")));
    ca.open(QIODevice::ReadOnly);
    const UpdateTransport transport{endpoint, {ca.readAll()}};
    const auto keys = UpdateBuildConfiguration::parseKeyTable(env("TARNIX_E2E_KEYS"));
    auto verifier =
        std::make_shared<const SignedDocumentVerifier>(*SignedDocumentVerifier::fromKeyTable(keys, endpoint));
    SystemAppUpdateInstallerConfiguration installer{prefix,
                                                    "com.tarnix.app",
                                                    verifier,
                                                    prefix / "libexec/tarnix/tarnix-update-helper",
                                                    {env("TARNIX_E2E_KEYS")},
                                                    platform::temporaryDirectory(),
                                                    {},
                                                    "/usr/bin/pkexec",
                                                    "/nonexistent/dpkg-query"};
    return AppUpdateController::create(
        {*AppUpdatePolicyClient::create(origin, transport), verifier, version, build,
         std::make_shared<SystemAppUpdateNetworkMonitor>(),
         std::make_shared<AppUpdateDownloadService>(transport, platform::temporaryDirectory()),
         std::make_shared<SystemAppUpdateInstaller>(installer), std::make_shared<AnsweringPresenter>(),
         executable, [] { return AppLanguage::english; }});
}

platform::Task<void> run(std::shared_ptr<AppUpdateController> controller) {
    const UpdateCheckResult result = co_await controller->check();
    report(std::string("check ") + kindName(result.kind));
    if (env("TARNIX_E2E_MODE") == "required") {
        // What the capture commands ask before they start a capture.
        report(std::string("capture blocked ") + (controller->isUpdateRequired() ? "yes" : "no"));
        controller->presentRequiredUpdateIfNeeded();
    } else if (env("TARNIX_E2E_MODE") != "check") {
        controller->present(result, true);
    }
    while (controller->isUpdating()) co_await platform::sleepFor(std::chrono::milliseconds(20));
    report("done");
    QCoreApplication::quit();
}

}  // namespace
}  // namespace tarnix

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    auto controller = tarnix::makeController(executable);
    tarnix::run(controller);
    return application.exec();
}
