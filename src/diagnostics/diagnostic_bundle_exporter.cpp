#include "diagnostics/diagnostic_bundle_exporter.h"

#include <cerrno>
#include <cstring>

#include "diagnostics/zip_diagnostic_archiver.h"
#include "platform/core/paths.h"

namespace tarnix {

namespace fs = std::filesystem;

namespace {

DiagnosticBundleExporterEnvironment withDefaults(DiagnosticBundleExporterEnvironment environment) {
    if (!environment.now) environment.now = [] { return platform::now(); };
    if (!environment.nextUUID) environment.nextUUID = [] { return platform::Uuid::random(); };
    if (environment.temporaryDirectory.empty())
        environment.temporaryDirectory = platform::temporaryDirectory();
    if (!environment.archiver) environment.archiver = std::make_shared<ZipDiagnosticArchiver>();
    return environment;
}

// Removes the bundle folder when the export ends, however it ends; failures are ignored.
class BundleFolder {
  public:
    explicit BundleFolder(fs::path path) : path_(std::move(path)) {}
    ~BundleFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BundleFolder(const BundleFolder&) = delete;
    BundleFolder& operator=(const BundleFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace

DiagnosticBundleExporter::DiagnosticBundleExporter(DiagnosticLogStore& logStore,
                                                   DiagnosticApplicationInfo appInfo,
                                                   DiagnosticSystemInfo systemInfo, Environment environment)
    : logStore_(logStore),
      appInfo_(std::move(appInfo)),
      systemInfo_(std::move(systemInfo)),
      environment_(withDefaults(std::move(environment))) {}

std::expected<fs::path, DiagnosticBundleExportError> DiagnosticBundleExporter::exportTo(
    const fs::path& destination) {
    // The archive is renamed over the destination: that replaces a regular file the user
    // chose, but must never replace a device node, a pipe or a link (dangling or not).
    using Stage = DiagnosticBundleExportError::Stage;
    std::error_code statusError;
    const fs::file_status existing = fs::symlink_status(destination, statusError);
    if (fs::exists(existing) && !fs::is_regular_file(existing))
        return std::unexpected(DiagnosticBundleExportError::destinationNotRegularFile(destination.string()));
    // A destination that cannot even be looked at (a name longer than the system takes, a
    // folder that cannot be searched) would only fail later, after the bundle was built.
    if (statusError && statusError != std::errc::no_such_file_or_directory)
        return std::unexpected(DiagnosticBundleExportError::fileOperationFailed(
            Stage::destination,
            "Could not look at \"" + destination.string() + "\": " + statusError.message(),
            statusError.message()));
    // Logged and flushed first, so the files read below include this event and all before it.
    logStore_.log(DiagnosticLogCategory::export_, DiagnosticLogLevel::info, "diagnostic_export_started", {},
                  false);
    logStore_.flush();

    const BundleFolder bundle(environment_.temporaryDirectory /
                              ("tarnix-diagnostics-" + environment_.nextUUID().lowercaseString()));
    const fs::path logs = bundle.path() / "logs";
    std::error_code error;
    fs::create_directories(logs, error);
    if (error) {
        return std::unexpected(DiagnosticBundleExportError::fileOperationFailed(
            Stage::temporaryFolder, "Could not create \"" + logs.string() + "\": " + error.message(),
            error.message()));
    }

    const auto copies = diagnostic_log_copier::copyLogFiles(
        logStore_.directoryURL(), logs, environment_.limits, environment_.sourceEnumerationHook);
    // An archive without a single log would be reported as exported and help nobody.
    if (copies.empty()) return std::unexpected(DiagnosticBundleExportError::noLogFiles());

    const DiagnosticBundleManifest manifest{1,
                                            environment_.now(),
                                            appInfo_.version,
                                            appInfo_.build,
                                            systemInfo_.osVersion,
                                            systemInfo_.architecture,
                                            static_cast<int>(copies.size())};
    if (const auto written =
            platform::writeFileAtomically(bundle.path() / "manifest.json", manifest.encoded());
        !written) {
        // The call's text names the file; its errno, read at once, is the reason without it.
        const int reason = errno;
        return std::unexpected(DiagnosticBundleExportError::fileOperationFailed(
            Stage::manifest, written.error(), reason != 0 ? std::strerror(reason) : "write failed"));
    }

    if (auto archived = environment_.archiver->createArchive(bundle.path(), destination); !archived) {
        return std::unexpected(std::move(archived.error()));
    }
    return destination;
}

}  // namespace tarnix
