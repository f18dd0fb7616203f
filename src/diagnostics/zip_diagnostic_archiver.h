#pragma once
// The zip archiver, in process with libzip. The archive keeps the folder itself as its top
// entry ("<folder>/", "<folder>/manifest.json", "<folder>/logs/", ...), with an entry for
// every folder, empty ones included; only regular files and folders are packed, links are
// not followed. The archive is written to a temporary file beside the destination and
// renamed over it only when complete, so a failed export leaves an earlier file untouched.
// A libzip failure is archiveFailed with libzip's error code as the status and its text (what
// failed and the system's reason) as the reason.

#include "diagnostics/diagnostic_archive_creating.h"

namespace tarnix {

class ZipDiagnosticArchiver final : public DiagnosticArchiveCreating {
  public:
    std::expected<void, DiagnosticBundleExportError> createArchive(
        const std::filesystem::path& folder, const std::filesystem::path& destination) override;
};

}  // namespace tarnix
