/*
 * Packs a folder into a zip file in three stages: the tree is listed, a temporary archive is
 * written from that list, and the archive is renamed over the destination. The listing is complete
 * before anything is created, so a folder that cannot be read leaves no temporary file. libzip is
 * reached only through a table of function pointers filled at the first export. Failures travel
 * back as values, and createArchive turns them into the export's own error type.
 */
#include "diagnostics/zip_diagnostic_archiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/core/loadable_module.h"
#include "platform/core/uuid.h"

namespace tarnix {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;  // inside the archive; folders end in "/"
    fs::path source;   // empty for folders
    time_t modified = 0;
};

std::string errnoMessage(const std::string& action, const fs::path& path, int error) {
    return action + " \"" + path.string() + "\": " + std::strerror(error);
}

time_t modificationTime(const fs::path& path) {
    struct stat status {};
    // lstat describes a link itself, not its target. A path that cannot be examined gets time 0,
    // so a missing date does not stop the export.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mtim.tv_sec : 0;
}

// Every folder and regular file below `folder`, the folder itself first, in name order.
std::expected<std::vector<Entry>, DiagnosticBundleExportError> collectEntries(const fs::path& folder) {
    // A path with a trailing slash has an empty last part, so its parent is used: "/tmp/diag/"
    // gives the base "/tmp/diag" and the top entry "diag/".
    const fs::path base = folder.has_filename() ? folder : folder.parent_path();
    const std::string top = base.filename().string() + "/";
    // The iterator visits what lies below the base but not the base itself, so its entry is put in
    // by hand.
    std::vector<Entry> entries{{top, {}, modificationTime(base)}};
    std::error_code error;
    fs::recursive_directory_iterator it(base, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file here and falls through both branches, as sockets and pipes do.
        const auto type = it->symlink_status(error).type();
        if (error) break;
        // With the base "/tmp/diag", the file "/tmp/diag/logs/a.log" becomes "diag/logs/a.log".
        const std::string relative = top + fs::relative(it->path(), base).generic_string();
        if (type == fs::file_type::directory) {
            entries.push_back({relative + "/", {}, modificationTime(it->path())});
        } else if (type == fs::file_type::regular) {
            entries.push_back({relative, it->path(), modificationTime(it->path())});
        }
    }
    // An error at any point of the walk rejects the whole list, so a partly read tree is not
    // packed as if it were complete.
    if (error)
        return std::unexpected(DiagnosticBundleExportError::fileOperationFailed(
            DiagnosticBundleExportError::Stage::temporaryFolder,
            "Could not read \"" + base.string() + "\": " + error.message(), error.message()));
    // The file system gives no fixed order. Sorting makes it repeatable and puts a folder before
    // its contents, since "diag/logs/" is a prefix of "diag/logs/a.log".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// libzip and the compression libraries under it are loaded at the first export, not at launch.
struct ZipFunctions {
    // The types come from zip.h, so calls through these pointers are checked by the compiler,
    // while decltype itself creates no link-time reference to the library.
    decltype(&zip_open) open = nullptr;
    decltype(&zip_dir_add) dirAdd = nullptr;
    decltype(&zip_source_file) sourceFile = nullptr;
    decltype(&zip_file_add) fileAdd = nullptr;
    decltype(&zip_source_free) sourceFree = nullptr;
    decltype(&zip_file_set_mtime) fileSetMtime = nullptr;
    decltype(&zip_close) close = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_get_error) getError = nullptr;
    decltype(&zip_error_code_zip) errorCodeZip = nullptr;
    decltype(&zip_error_init_with_code) errorInitWithCode = nullptr;
    decltype(&zip_error_strerror) errorStrerror = nullptr;
    decltype(&zip_error_fini) errorFini = nullptr;
};

// The library's functions; nothing when it cannot be loaded (the system log says why).
const ZipFunctions* zipFunctions() {
    // Runs once per process and keeps its result either way: after a failed load, later exports
    // fail as well until the program is restarted.
    static const std::optional<ZipFunctions> functions = []() -> std::optional<ZipFunctions> {
        constexpr const char* kLibrary = "libzip.so.4";
        ZipFunctions zip;
        const auto bind = [&](auto& function, const char* name) {
            // The parameter is a reference, so decltype names a reference type; it is stripped to
            // leave the plain function pointer type.
            function = platform::libraryFunction<std::remove_reference_t<decltype(function)>>(kLibrary, name);
            return function != nullptr;
        };
        // One missing function gives up the whole table, so users of a returned table need not
        // test single pointers.
        if (!bind(zip.open, "zip_open") || !bind(zip.dirAdd, "zip_dir_add") ||
            !bind(zip.sourceFile, "zip_source_file") || !bind(zip.fileAdd, "zip_file_add") ||
            !bind(zip.sourceFree, "zip_source_free") || !bind(zip.fileSetMtime, "zip_file_set_mtime") ||
            !bind(zip.close, "zip_close") || !bind(zip.discard, "zip_discard") ||
            !bind(zip.getError, "zip_get_error") || !bind(zip.errorCodeZip, "zip_error_code_zip") ||
            !bind(zip.errorInitWithCode, "zip_error_init_with_code") ||
            !bind(zip.errorStrerror, "zip_error_strerror") || !bind(zip.errorFini, "zip_error_fini"))
            return std::nullopt;
        return zip;
    }();
    return functions ? &*functions : nullptr;
}

// libzip's error code, with its text: what failed and the system's reason ("Failure to create
// temporary file: Permission denied"), which names no file.
struct ArchiveFailure {
    int32_t status = ZIP_ER_INTERNAL;
    std::string reason;
};

// Must run before the archive is discarded, because the error object belongs to the archive. The
// text is copied into the result, so that outlives it.
ArchiveFailure archiveFailure(const ZipFunctions& zip, zip_t* archive) {
    zip_error_t* error = zip.getError(archive);
    const int code = zip.errorCodeZip(error);
    // A failure is not reported with the code for success; ZIP_ER_OK becomes ZIP_ER_INTERNAL.
    return {code != ZIP_ER_OK ? code : ZIP_ER_INTERNAL, zip.errorStrerror(error)};
}

// A failed zip_open: its code, with the errno the failed call left for the system's part.
ArchiveFailure openFailure(const ZipFunctions& zip, int code) {
    if (code == ZIP_ER_OK) code = ZIP_ER_INTERNAL;
    zip_error_t error;
    // A failed open leaves no archive to ask, so an error object is built from the code alone.
    // Other system calls in between could change errno and with it the reason.
    zip.errorInitWithCode(&error, code);
    ArchiveFailure failure{code, zip.errorStrerror(&error)};
    // Releases the error object's text, so it has to follow the copy into the result.
    zip.errorFini(&error);
    return failure;
}

// Writes the entries into a new archive at `path`; libzip's error on failure (an internal
// error when libzip cannot be loaded).
std::expected<void, ArchiveFailure> writeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    const ZipFunctions* functions = zipFunctions();
    if (!functions) return std::unexpected(ArchiveFailure{ZIP_ER_INTERNAL, "libzip could not be loaded"});
    const ZipFunctions& zip = *functions;
    int openError = 0;
    // ZIP_EXCL makes the open fail when the file already exists, so entries are not added to an
    // older archive.
    zip_t* archive = zip.open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (!archive) return std::unexpected(openFailure(zip, openError));
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.source.empty()) {
            index = zip.dirAdd(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else if (zip_source_t* source = zip.sourceFile(archive, entry.source.c_str(), 0, 0)) {
            index = zip.fileAdd(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // libzip takes over the source only when the entry was added; after a failure it still
            // belongs to this function.
            if (index < 0) zip.sourceFree(source);
        }
        // The index is still -1 when no source could be made, so this one test covers a failed
        // source, a failed add and a failed date. Its first half also keeps a negative index from
        // being cast to a huge unsigned one.
        if (index < 0 ||
            zip.fileSetMtime(archive, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0) {
            ArchiveFailure failure = archiveFailure(zip, archive);
            zip.discard(archive);
            return std::unexpected(std::move(failure));
        }
    }
    // libzip reads the source files and writes the archive here, not while entries are added. The
    // files must therefore still exist, and a full disk shows up at this point.
    if (zip.close(archive) != 0) {
        ArchiveFailure failure = archiveFailure(zip, archive);
        // A failed close leaves the archive open, so it still has to be released.
        zip.discard(archive);
        return std::unexpected(std::move(failure));
    }
    return {};
}

// Flushes the finished archive to disk before the rename, so that after a crash the destination's
// name does not stand for a half-written file. This is best effort: a failed open or sync does not
// fail the export.
void syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, DiagnosticBundleExportError> ZipDiagnosticArchiver::createArchive(
    const fs::path& folder, const fs::path& destination) {
    const auto entries = collectEntries(folder);
    if (!entries) return std::unexpected(entries.error());

    // Hidden and short, so it neither shows up in the user's folder view nor runs past the
    // file system's name limit for a long destination name.
    const fs::path temporary = destination.parent_path() /
                               (".tarnix-export-" + platform::Uuid::random().lowercaseString() + ".zip.tmp");
    const auto removeTemporary = [&] {
        // The clean-up's own error is dropped, so the caller hears of the failure that led to it;
        // the file may not even exist yet.
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    if (const auto written = writeArchive(temporary, *entries); !written) {
        removeTemporary();
        return std::unexpected(
            DiagnosticBundleExportError::archiveFailed(written.error().status, written.error().reason));
    }
    syncFile(temporary);
    // rename swaps the file in as one step but works only within one file system, which is why the
    // temporary file lies in the destination's own folder.
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        // Saved at once, because removing the temporary file may change errno.
        const int error = errno;
        removeTemporary();
        return std::unexpected(DiagnosticBundleExportError::fileOperationFailed(
            DiagnosticBundleExportError::Stage::replace,
            errnoMessage("Could not replace", destination, error), std::strerror(error)));
    }
    return {};
}

}  // namespace tarnix
