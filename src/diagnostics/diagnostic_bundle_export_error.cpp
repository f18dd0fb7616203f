#include "diagnostics/diagnostic_bundle_export_error.h"

namespace tarnix {

std::string DiagnosticBundleExportError::description() const {
    if (kind == Kind::archiveFailed) {
        return "Unable to create the diagnostic archive (status " + std::to_string(status) + ").";
    }
    if (kind == Kind::noLogFiles) return "No diagnostic log could be read, so there is nothing to export.";
    return message;
}

std::string DiagnosticBundleExportError::typeName() const {
    return kind == Kind::fileOperationFailed ? "FileOperationError" : "DiagnosticBundleExportError";
}

}  // namespace tarnix
