#pragma once
// The exporter's error: the archiver failed (with its status; for the zip archiver the
// libzip error code), a file operation failed (with that operation's own message), no log
// file could be read, so there was nothing to export, or the destination is something other
// than a regular file (a device, a pipe, a socket, a folder or a link), which an export never
// replaces. Each names the stage that failed and the system's reason (an errno text, libzip's
// text), neither of which holds a path, so both may go into the diagnostic log.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnix {

struct DiagnosticBundleExportError {
    enum class Kind { archiveFailed, fileOperationFailed, noLogFiles, destinationNotRegularFile };
    // Where the export failed: at the chosen destination (looking at it, writing the archive
    // beside it, moving the archive into place) or before it, in the temporary folder where
    // the bundle is prepared, or for want of a readable log.
    enum class Stage { destination, temporaryFolder, logFiles, manifest, archive, replace };

    Kind kind = Kind::archiveFailed;
    int32_t status = 0;   // archiveFailed
    std::string message;  // fileOperationFailed: the message; destinationNotRegularFile: the path
    Stage stage = Stage::archive;
    std::string reason;  // the system's reason, without paths

    static DiagnosticBundleExportError archiveFailed(int32_t status, std::string reason = {}) {
        return {Kind::archiveFailed, status, {}, Stage::archive, std::move(reason)};
    }
    static DiagnosticBundleExportError fileOperationFailed(Stage stage, std::string message,
                                                           std::string reason) {
        return {Kind::fileOperationFailed, 0, std::move(message), stage, std::move(reason)};
    }
    static DiagnosticBundleExportError noLogFiles() {
        return {Kind::noLogFiles, 0, {}, Stage::logFiles, "no log file could be read"};
    }
    static DiagnosticBundleExportError destinationNotRegularFile(std::string path) {
        return {Kind::destinationNotRegularFile, 0, std::move(path), Stage::destination,
                "not a regular file"};
    }

    // "Unable to create the diagnostic archive (status 1)." or the file operation's message.
    std::string description() const;
    // The name of the error's type, as the export command logs it under "error_type".
    std::string typeName() const;
    // The stage as the log names it: "destination", "temporary_folder", "log_files",
    // "manifest", "archive" or "replace".
    std::string_view stageName() const;
    // True when the bundle could not be prepared in the temporary folder: the destination
    // played no part in the failure.
    bool isInTemporaryFolder() const { return stage == Stage::temporaryFolder || stage == Stage::manifest; }

    friend bool operator==(const DiagnosticBundleExportError&, const DiagnosticBundleExportError&) = default;
};

}  // namespace tarnix
