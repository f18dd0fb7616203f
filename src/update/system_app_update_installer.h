#pragma once
// The installer: preparation checks the downloaded archive's SHA-256, extracts it safely
// into a private workspace (a new UUID below "com.tarnix.update" in the temporary
// directory), and checks the signed manifest (a key of the build's table, the running
// build's identifier, the release's version and build, exactly the manifest's files with
// their digests); nothing installed changes. Installation runs the fixed helper program of
// the running install, directly when the install folder is writable and through pkexec when
// not; the helper verifies the copy again and exchanges the trees. A tree the system package
// manager owns is never replaced. Both steps block (background threads only).

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/neighbours/update_checking.h"
#include "update/app_update_installation_error.h"
#include "update/signed_document_verifier.h"
#include "update/update_archive.h"
#include "update/update_command_runner.h"

namespace tarnix {

struct PreparedAppUpdate {
    std::filesystem::path tree;  // the verified staged tree
    std::filesystem::path workspace;
    std::filesystem::path manifest;
    std::filesystem::path signature;
    std::string bundleIdentifier;
    std::string version;
    int64_t buildNumber = 0;
};

using InstallStep = std::expected<void, AppUpdateInstallationError>;

class AppUpdateInstalling {
  public:
    virtual ~AppUpdateInstalling() = default;
    // Whether the running copy can be replaced at all, asked before anything is downloaded.
    virtual InstallStep checkInstallable() = 0;
    virtual std::expected<PreparedAppUpdate, AppUpdateInstallationError> prepare(
        const std::filesystem::path& archive, const AppUpdateRelease& release) = 0;
    virtual InstallStep install(const PreparedAppUpdate& prepared) = 0;
};

struct SystemAppUpdateInstallerConfiguration {
    std::filesystem::path installPrefix;  // the running install tree (bin/tarnix inside)
    std::string expectedBundleIdentifier;
    std::shared_ptr<const SignedDocumentVerifier> verifier;
    std::filesystem::path helperPath;                 // <prefix>/libexec/tarnix/tarnix-update-helper
    std::vector<std::string> helperLeadingArguments;  // test helpers take their key table first
    std::filesystem::path temporaryRoot;
    UpdateArchiveLimits limits;
    std::string pkexecPath = "/usr/bin/pkexec";
    // The package managers asked whether they own the running binary, each only when present.
    std::string dpkgQueryPath = "/usr/bin/dpkg-query";
    std::string rpmPath = "/usr/bin/rpm";
    std::string pacmanPath = "/usr/bin/pacman";
};

// The outcome of the helper run through pkexec: 126 is a dismissed password prompt, 127 a
// refused authorisation; any other failure is the helper's own, with its message.
InstallStep privilegedInstallationOutcome(const AppUpdateProcessResult& result);

class SystemAppUpdateInstaller final : public AppUpdateInstalling {
  public:
    explicit SystemAppUpdateInstaller(SystemAppUpdateInstallerConfiguration configuration);

    InstallStep checkInstallable() override;
    std::expected<PreparedAppUpdate, AppUpdateInstallationError> prepare(
        const std::filesystem::path& archive, const AppUpdateRelease& release) override;
    InstallStep install(const PreparedAppUpdate& prepared) override;

  private:
    std::expected<PreparedAppUpdate, AppUpdateInstallationError> stage(
        const std::filesystem::path& archive, const AppUpdateRelease& release,
        const std::filesystem::path& workspace);
    InstallStep runHelper(const PreparedAppUpdate& prepared);

    SystemAppUpdateInstallerConfiguration configuration_;
};

}  // namespace tarnix
