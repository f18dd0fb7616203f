#pragma once
// Turns the diagnostic log folder into one zip archive for support: a folder
// "tarnix-diagnostics-<lower-case uuid>" holding "manifest.json" and "logs/" with redacted
// copies "diagnostic-log-001.jsonl", ... of the log files (see diagnostic_log_copier.h).
// exportTo() runs on the calling thread and blocks it until the archive is written; the
// bundle folder is built below the temporary directory and removed afterwards. When not a
// single log file can be copied the export fails with noLogFiles and writes no archive.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "diagnostics/diagnostic_archive_creating.h"
#include "diagnostics/diagnostic_bundle_manifest.h"
#include "diagnostics/diagnostic_log_copier.h"
#include "diagnostics/diagnostic_log_store.h"

namespace tarnix {

struct DiagnosticBundleExporterEnvironment {
    std::function<platform::Date()> now{};                  // default: the current date
    std::function<platform::Uuid()> nextUUID{};             // default: a random UUID
    std::filesystem::path temporaryDirectory{};             // default: platform::temporaryDirectory()
    std::shared_ptr<DiagnosticArchiveCreating> archiver{};  // default: ZipDiagnosticArchiver
    DiagnosticBundleLimits limits{};
    std::function<void()> sourceEnumerationHook{};  // runs once after the log names were listed
};

class DiagnosticBundleExporter {
  public:
    using Limits = DiagnosticBundleLimits;
    using Environment = DiagnosticBundleExporterEnvironment;

    DiagnosticBundleExporter(DiagnosticLogStore& logStore, DiagnosticApplicationInfo appInfo,
                             DiagnosticSystemInfo systemInfo, Environment environment = {});

    // Writes the archive to `destination` (replacing a regular file there) and returns it.
    // A destination that is there but is not a regular file (a device, a pipe, a folder, a
    // link, also a dangling one) is refused. On failure the destination is left as it was.
    std::expected<std::filesystem::path, DiagnosticBundleExportError> exportTo(
        const std::filesystem::path& destination);

    // Where the bundle folder is prepared before it is archived.
    const std::filesystem::path& temporaryDirectory() const { return environment_.temporaryDirectory; }

  private:
    DiagnosticLogStore& logStore_;
    DiagnosticApplicationInfo appInfo_;
    DiagnosticSystemInfo systemInfo_;
    Environment environment_;
};

}  // namespace tarnix
