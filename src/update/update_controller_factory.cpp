/*
 * Puts together the self-update controller from the build's configuration and from where the
 * running program lies on disk. The two parts that can refuse the configuration, the policy client
 * and then the signature verifier, are made first, and a refusal by either gives the caller a null
 * pointer. The verifier is then shared, so that the installer and the controller check against one
 * key table.
 */
#include "platform/core/bundle.h"
#include "platform/core/paths.h"
#include "update/app_update_controller.h"
#include "update/update_controller_module.h"

namespace tarnix {

namespace {

std::filesystem::path runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

}  // namespace

std::shared_ptr<UpdateControlling> makeUpdateController(const UpdateBuildConfiguration& configuration,
                                                        std::shared_ptr<UpdatePresenting> presenter,
                                                        std::function<AppLanguage()> language) {
    UpdateTransport transport{configuration.endpoint, {}};
    auto fetcher = AppUpdatePolicyClient::create(configuration.origin, transport);
    if (!fetcher) return nullptr;
    auto verifier = SignedDocumentVerifier::fromKeyTable(configuration.publicKeys, configuration.endpoint);
    if (!verifier) return nullptr;
    auto sharedVerifier = std::make_shared<const SignedDocumentVerifier>(std::move(*verifier));
    const platform::Bundle& bundle = platform::Bundle::main();
    const std::filesystem::path executable = runningExecutable();
    // Two steps up from the binary lies the install root: /opt/tarnix/bin/tarnix gives
    // /opt/tarnix, and the helper is then looked for in /opt/tarnix/libexec/tarnix.
    const std::filesystem::path prefix = executable.parent_path().parent_path();
    SystemAppUpdateInstallerConfiguration installer{
        prefix,
        bundle.identifier().empty() ? "com.tarnix.app" : bundle.identifier(),
        sharedVerifier,
        prefix / "libexec" / "tarnix" / "tarnix-update-helper",
        {},
        platform::temporaryDirectory(),
        {}};
    // parseReleaseVersion accepts "0.0.0" but gives nothing for an empty text, so a bundle without
    // a version still has one that can be compared.
    const std::string version = bundle.version().empty() ? "0.0.0" : bundle.version();
    return AppUpdateController::create(
        {std::move(*fetcher), sharedVerifier, version, parseBuildNumber(bundle.build()).value_or(0),
         std::make_shared<SystemAppUpdateNetworkMonitor>(),
         std::make_shared<AppUpdateDownloadService>(transport, platform::temporaryDirectory()),
         std::make_shared<SystemAppUpdateInstaller>(std::move(installer)), presenter, executable,
         std::move(language)});
}

}  // namespace tarnix
