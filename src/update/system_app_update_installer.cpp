/*
 * Checks a downloaded archive, stages its contents in a workspace of its own and later hands them
 * to the helper program. prepare() verifies the digest, creates the workspace and lets stage()
 * extract, verify and write into it; the PreparedAppUpdate it returns carries the paths that
 * install() passes to runHelper(). install() repeats checkInstallable() first and removes the
 * workspace on success and failure alike, so one prepared update serves for one install() call.
 * The first failing step ends the sequence, and its error is what the caller receives.
 */
#include "update/system_app_update_installer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/core/uuid.h"
#include "update/app_update_download_service.h"
#include "update/update_manifest.h"

namespace tarnix {

namespace {

using Kind = AppUpdateInstallationError::Kind;

std::unexpected<AppUpdateInstallationError> failure(Kind kind) {
    return std::unexpected(AppUpdateInstallationError::of(kind));
}

// The flush comes before the stream's state is read, because a full disk may show only when the
// buffered bytes are written out. A failed open or write makes the result false as well.
bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// A tree of ours alone: the marker, and nothing at its top but bin, libexec and share, so
// that a shared prefix such as /usr/local is never exchanged.
bool isDedicatedInstallTree(const std::filesystem::path& prefix) {
    // lstat does not follow links, so a marker that is a symbolic link fails the regular-file
    // test.
    struct stat status {};
    if (::lstat((prefix / kInstallMarker).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    static const std::set<std::string> allowed{"bin", "libexec", "share"};
    std::error_code error;
    // A prefix that cannot be opened gives an empty range and sets error instead of throwing. The
    // loop then refuses nothing, which is why the last line has to test error.
    for (const auto& entry : std::filesystem::directory_iterator(prefix, error)) {
        if (!allowed.contains(entry.path().filename().string())) return false;
    }
    return !error;
}

// Extraction creates files with mode 0600 whatever the archive says, so the manifest alone decides
// which become executable.
void applyModes(const std::filesystem::path& tree, const UpdateManifest& manifest) {
    for (const auto& file : manifest.files)
        ::chmod((tree / file.path).c_str(), file.executable ? 0755 : 0644);
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// The two special codes are tested before standard error is looked at, so text printed along with
// a dismissed prompt does not turn it into a general failure. Status 3 with blank standard error
// gives "The update command failed (status 3).".
InstallStep privilegedInstallationOutcome(const AppUpdateProcessResult& result) {
    if (result.status == 0) return {};
    if (result.status == 126) return failure(Kind::cancelled);
    if (result.status == 127) return failure(Kind::permissionDenied);
    const std::string message = trimmed(result.standardError);
    if (!message.empty()) return std::unexpected(AppUpdateInstallationError::failed(message));
    return std::unexpected(AppUpdateInstallationError::failed("The update command failed (status " +
                                                              std::to_string(result.status) + ")."));
}

SystemAppUpdateInstaller::SystemAppUpdateInstaller(SystemAppUpdateInstallerConfiguration configuration)
    : configuration_(std::move(configuration)) {}

// Whether one of the package managers present says it owns the file: a tree the package
// manager installed is updated by it, never exchanged underneath it. Each tool is run
// directly (no shell) with a time limit; one that fails or times out says nothing.
bool isOwnedByPackageManager(const SystemAppUpdateInstallerConfiguration& configuration,
                             const std::filesystem::path& file) {
    const struct {
        const std::string& tool;
        const char* ownerQuery;
    } queries[] = {
        {configuration.dpkgQueryPath, "-S"},  // dpkg-query -S FILE
        {configuration.rpmPath, "-qf"},       // rpm -qf FILE
        {configuration.pacmanPath, "-Qo"},    // pacman -Qo FILE
    };
    for (const auto& query : queries) {
        // An empty path in the configuration switches that query off.
        if (query.tool.empty() || ::access(query.tool.c_str(), X_OK) != 0) continue;
        auto owner = runUpdateProcess(
            {query.tool, {query.ownerQuery, file.string()}, false, true, std::chrono::seconds(10)});
        // A false result of the whole function means that no tool confirmed ownership, not that
        // the file is proven to have no owner.
        if (owner && owner->status == 0) return true;
    }
    return false;
}

// Ownership is asked first so that the more precise reason wins: a packaged copy under /usr would
// also fail the test for a dedicated tree, but is reported as packageManaged.
InstallStep SystemAppUpdateInstaller::checkInstallable() {
    const auto& prefix = configuration_.installPrefix;
    if (isOwnedByPackageManager(configuration_, prefix / "bin" / "tarnix"))
        return failure(Kind::packageManaged);
    if (prefix.empty() || !isDedicatedInstallTree(prefix))
        return failure(Kind::currentApplicationUnavailable);
    if (::access(configuration_.helperPath.c_str(), X_OK) != 0)
        return failure(Kind::currentApplicationUnavailable);
    return {};
}

std::expected<PreparedAppUpdate, AppUpdateInstallationError> SystemAppUpdateInstaller::prepare(
    const std::filesystem::path& archive, const AppUpdateRelease& release) {
    // The digest is checked before anything is created, so a mismatch leaves no workspace behind.
    if (auto checked = verifyUpdateChecksum(archive, release.sha256); !checked)
        return std::unexpected(checked.error());
    const auto workspace =
        configuration_.temporaryRoot / "com.tarnix.update" / platform::Uuid::random().uppercaseString();
    std::error_code error;
    std::filesystem::create_directories(workspace, error);
    // The explicit chmod makes the mode independent of the process's umask, and it comes before
    // any archive content is written.
    if (error || ::chmod(workspace.c_str(), 0700) != 0)
        return std::unexpected(AppUpdateInstallationError::failed("Unable to create the update workspace."));
    auto prepared = stage(archive, release, workspace);
    // A failed stage may leave a partly extracted tree, and the caller gets no path to it, so it
    // is removed here. The outcome of the removal does not replace the stage's own error.
    if (!prepared) std::filesystem::remove_all(workspace, error);
    return prepared;
}

std::expected<PreparedAppUpdate, AppUpdateInstallationError> SystemAppUpdateInstaller::stage(
    const std::filesystem::path& archive, const AppUpdateRelease& release,
    const std::filesystem::path& workspace) {
    auto extracted = extractUpdateArchive(archive, workspace, configuration_.limits);
    if (!extracted) return std::unexpected(extracted.error());
    const UpdateExpectation expected{configuration_.expectedBundleIdentifier, release.version,
                                     release.buildNumber};
    auto manifest = verifySignedManifest(*configuration_.verifier, extracted->manifestBytes,
                                         extracted->signatureBytes, expected);
    if (!manifest) return std::unexpected(manifest.error());
    // This compares the digests taken during extraction with the manifest, and only once the
    // manifest itself has been accepted; an unverified list never decides which files are
    // expected.
    if (auto matched = matchFilesToManifest(extracted->files, *manifest); !matched)
        return std::unexpected(matched.error());
    PreparedAppUpdate prepared{
        extracted->tree,     workspace,       workspace / kManifestName, workspace / kManifestSignatureName,
        expected.identifier, release.version, release.buildNumber};
    // Until now both exist only in memory. They are written exactly as received, since a signature
    // covers exact bytes and the helper verifies them again.
    if (!writeFile(prepared.manifest, extracted->manifestBytes) ||
        !writeFile(prepared.signature, extracted->signatureBytes))
        return std::unexpected(AppUpdateInstallationError::failed("Unable to write the update workspace."));
    // Modes come last because the manifest's paths may reach chmod only after it has been verified
    // and matched to the extracted files.
    applyModes(prepared.tree, *manifest);
    return prepared;
}

InstallStep SystemAppUpdateInstaller::install(const PreparedAppUpdate& prepared) {
    // The install folder may have changed since the check made before the download, so it is
    // tested again right before the helper runs.
    InstallStep result = checkInstallable();
    if (result) result = runHelper(prepared);
    std::error_code ignored;
    std::filesystem::remove_all(prepared.workspace, ignored);
    return result;
}

InstallStep SystemAppUpdateInstaller::runHelper(const PreparedAppUpdate& prepared) {
    const auto& prefix = configuration_.installPrefix;
    std::vector<std::string> arguments = configuration_.helperLeadingArguments;
    // These arguments carry no names, only positions, so a change of order or number here needs
    // the same change in the helper. The leading arguments stay in front of them.
    arguments.insert(
        arguments.end(),
        {prepared.tree.string(), prepared.manifest.string(), prepared.signature.string(), prefix.string(),
         prepared.version, std::to_string(prepared.buildNumber), platform::Uuid::random().uppercaseString()});
    // Exchanging a folder renames entries in its parent, so both must be writable: for /opt/tarnix
    // that includes /opt.
    const bool writable =
        ::access(prefix.c_str(), W_OK) == 0 && ::access(prefix.parent_path().c_str(), W_OK) == 0;
    if (writable) {
        auto run = runUpdateProcess(
            {configuration_.helperPath.string(), arguments, false, false, std::chrono::seconds(300)});
        if (!run) return std::unexpected(run.error());
        return {};
    }
    // pkexec takes the program to run as its first argument, so the helper's path moves to the
    // front. The 900 seconds cover the password prompt as well as the helper's work, since both
    // happen within this run.
    arguments.insert(arguments.begin(), configuration_.helperPath.string());
    auto run =
        runUpdateProcess({configuration_.pkexecPath, arguments, false, true, std::chrono::seconds(900)});
    if (!run) return std::unexpected(run.error());
    return privilegedInstallationOutcome(*run);
}

}  // namespace tarnix
