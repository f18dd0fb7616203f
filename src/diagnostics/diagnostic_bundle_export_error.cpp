/*
 * Turns an export error into texts: a message from description(), a type name for the log and a
 * stage name. The first two depend on the kind, the third on the stage alone, so a new enumerator
 * has to be given its text here as well.
 */
#include "diagnostics/diagnostic_bundle_export_error.h"

namespace tarnix {

std::string DiagnosticBundleExportError::description() const {
    if (kind == Kind::archiveFailed) {
        return "Unable to create the diagnostic archive (status " + std::to_string(status) + ").";
    }
    if (kind == Kind::noLogFiles) return "No diagnostic log could be read, so there is nothing to export.";
    if (kind == Kind::destinationNotRegularFile)
        return "\"" + message +
               "\" is not a regular file (a device, a pipe, a folder or a link), so it was not replaced.";
    // What remains is fileOperationFailed, whose message was completed where the operation failed.
    return message;
}

std::string DiagnosticBundleExportError::typeName() const {
    return kind == Kind::fileOperationFailed || kind == Kind::destinationNotRegularFile
               ? "FileOperationError"
               : "DiagnosticBundleExportError";
}

std::string_view DiagnosticBundleExportError::stageName() const {
    switch (stage) {
        case Stage::destination:
            return "destination";
        case Stage::temporaryFolder:
            return "temporary_folder";
        case Stage::logFiles:
            return "log_files";
        case Stage::manifest:
            return "manifest";
        case Stage::archive:
            return "archive";
        case Stage::replace:
            return "replace";
    }
    // Reached only when the stage holds a value outside the enumeration; each named stage has
    // returned above.
    return "archive";
}

}  // namespace tarnix
