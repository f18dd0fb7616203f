#pragma once
// The exporter's error: the archiver failed (with its status; for the zip archiver the
// libzip error code), a file operation failed (with that operation's own message), no log
// file could be read, so there was nothing to export, or the destination is something other
// than a regular file (a device, a pipe, a socket, a folder or a link), which an export never
// replaces.

#include <cstdint>
#include <string>

namespace tarnix {

struct DiagnosticBundleExportError {
    enum class Kind { archiveFailed, fileOperationFailed, noLogFiles, destinationNotRegularFile };

    Kind kind = Kind::archiveFailed;
    int32_t status = 0;   // archiveFailed
    std::string message;  // fileOperationFailed: the message; destinationNotRegularFile: the path

    static DiagnosticBundleExportError archiveFailed(int32_t status) {
        return {Kind::archiveFailed, status, {}};
    }
    static DiagnosticBundleExportError fileOperationFailed(std::string message) {
        return {Kind::fileOperationFailed, 0, std::move(message)};
    }
    static DiagnosticBundleExportError noLogFiles() { return {Kind::noLogFiles, 0, {}}; }
    static DiagnosticBundleExportError destinationNotRegularFile(std::string path) {
        return {Kind::destinationNotRegularFile, 0, std::move(path)};
    }

    // "Unable to create the diagnostic archive (status 1)." or the file operation's message.
    std::string description() const;
    // The name of the error's type, as the export command logs it under "error_type".
    std::string typeName() const;

    friend bool operator==(const DiagnosticBundleExportError&, const DiagnosticBundleExportError&) = default;
};

}  // namespace tarnix
