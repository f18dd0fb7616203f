#pragma once
// Packs a folder into a zip archive at a destination file.

#include <expected>
#include <filesystem>

#include "diagnostics/diagnostic_bundle_export_error.h"

namespace tarnix {

class DiagnosticArchiveCreating {
  public:
    virtual ~DiagnosticArchiveCreating() = default;
    virtual std::expected<void, DiagnosticBundleExportError> createArchive(
        const std::filesystem::path& folder, const std::filesystem::path& destination) = 0;
};

}  // namespace tarnix
