#include "diagnostics/diagnostic_bundle_export_error.h"

namespace tarnix {

std::string DiagnosticBundleExportError::description() const {
    if (kind == Kind::archiveFailed) {
        return "Unable to create the diagnostic archive (status " + std::to_string(status) + ").";
    }
    return message;
}

std::string DiagnosticBundleExportError::typeName() const {
    return kind == Kind::archiveFailed ? "DiagnosticBundleExportError" : "FileOperationError";
}

}  // namespace tarnix
