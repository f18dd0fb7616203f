#include "update/update_checker_factory.h"

#include "platform/bundle.h"
#include "platform/paths.h"
#include "settings/settings_store.h"
#include "update/update_build_configuration.h"
#include "update/update_presenter_qt.h"

namespace tarnix {

namespace {

AppLanguage currentLanguage() {
    return SettingsStore().load().language;
}

std::filesystem::path runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

std::shared_ptr<AppUpdateController> makeController(const UpdateBuildConfiguration& configuration,
                                                    std::shared_ptr<UpdatePresenting> presenter) {
    UpdateTransport transport{configuration.endpoint, {}};
    auto fetcher = AppUpdatePolicyClient::create(configuration.origin, transport);
    if (!fetcher) return nullptr;
    auto verifier = SignedDocumentVerifier::fromKeyTable(configuration.publicKeys, configuration.endpoint);
    if (!verifier) return nullptr;
    auto sharedVerifier = std::make_shared<const SignedDocumentVerifier>(std::move(*verifier));
    const platform::Bundle& bundle = platform::Bundle::main();
    const std::filesystem::path executable = runningExecutable();
    const std::filesystem::path prefix = executable.parent_path().parent_path();
    SystemAppUpdateInstallerConfiguration installer{
        prefix,
        bundle.identifier().empty() ? "com.tarnix.app" : bundle.identifier(),
        sharedVerifier,
        prefix / "libexec" / "tarnix" / "tarnix-update-helper",
        {},
        platform::temporaryDirectory(),
        {}};
    const std::string version = bundle.version().empty() ? "0.0.0" : bundle.version();
    return AppUpdateController::create(
        {std::move(*fetcher), sharedVerifier, version, parseBuildNumber(bundle.build()).value_or(0),
         std::make_shared<SystemAppUpdateNetworkMonitor>(),
         std::make_shared<AppUpdateDownloadService>(transport, platform::temporaryDirectory()),
         std::make_shared<SystemAppUpdateInstaller>(std::move(installer)), presenter, executable,
         currentLanguage});
}

}  // namespace

void NoUpdateServiceChecker::present(const UpdateCheckResult&, bool userInitiated) {
    if (!userInitiated) return;
    const bool english = language_() == AppLanguage::english;
    presenter_->runAlert({english ? "No Update Service" : "没有更新服务",
                          english
                              ? "This build of Tarnix has no update service. Updates come with a new build."
                              : "此版本的 Tarnix 未配置更新服务，请通过新的安装包更新。",
                          {english ? "OK" : "确定"}});
}

UpdateCheckers makeUpdateCheckers() {
    auto presenter = std::make_shared<UpdatePresenterQt>();
    auto configuration = UpdateBuildConfiguration::fromBuild();
    if (!configuration)
        return {std::make_shared<NoUpdateServiceChecker>(presenter, currentLanguage), nullptr};
    auto controller = makeController(*configuration, presenter);
    if (!controller) return {std::make_shared<UnavailableUpdateChecker>(), nullptr};
    return {controller, controller};
}

}  // namespace tarnix
