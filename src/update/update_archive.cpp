/*
 * Reads a gzip-compressed tar entry by entry, writing tree files to the workspace and keeping the
 * manifest and its signature in memory. extractUpdateArchive() sets up the libarchive reader,
 * Extraction::run() walks the headers, and extractEntry() sends each entry to the folder, metadata
 * or tree file branch. The first refusal ends the run. A result is handed out only when the end of
 * the archive was reached and all three parts were seen.
 */
#include "update/update_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "update/update_crypto.h"
#include "update/update_manifest.h"

namespace tarnix {

namespace {

using Kind = AppUpdateInstallationError::Kind;
using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::unexpected<AppUpdateInstallationError> failure(Kind kind) {
    return std::unexpected(AppUpdateInstallationError::of(kind));
}

// The entry's path without "./" prefixes and a folder's trailing slash; empty when unsafe.
std::string normalizedPath(const char* raw) {
    // libarchive can return no name, for instance when it cannot convert it; that ends in the same
    // refusal as an unsafe path.
    if (!raw) return {};
    std::string path(raw);
    while (path.starts_with("./")) path.erase(0, 2);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The check runs on the shortened text, which is also the text used for writing. "./tree/bin/"
    // becomes "tree/bin", while an entry named "./" becomes empty and is refused.
    return isSafeRelativePath(path) ? path : std::string{};
}

bool makeFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    struct stat status {};
    // A folder made by an earlier entry is fine, but lstat makes a link to a folder fail. errno is
    // read first because lstat may overwrite it.
    return errno == EEXIST && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates every missing folder from the workspace down to path (all below it are ours).
bool makeFolders(const std::filesystem::path& workspace, const std::string& relative) {
    // Each level is created or checked by itself, so a link at any depth stops the walk.
    // "tree/bin/a" visits tree, tree/bin and tree/bin/a, with start at 0, 5 and 9; an empty
    // relative path creates nothing and succeeds.
    std::filesystem::path current = workspace;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        current /= relative.substr(start, end - start);
        if (!makeFolder(current)) return false;
        start = end + 1;
    }
    return true;
}

// "tree/bin/tarnix" gives "tree/bin"; a name without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// State of a single extraction. run() moves the result out and the counters are not reset, so each
// archive needs a new object. The reader stays the caller's.
class Extraction {
  public:
    Extraction(const std::filesystem::path& workspace, const UpdateArchiveLimits& limits)
        : workspace_(workspace), limits_(limits) {
        result_.tree = workspace / kTreeName;
    }

    std::expected<ExtractedUpdate, AppUpdateInstallationError> run(struct archive* reader) {
        struct archive_entry* entry = nullptr;
        uint64_t entries = 0;
        while (true) {
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF) break;
            // Warnings are refused like errors, since only ARCHIVE_OK goes on. Folders and
            // metadata count as entries too: with a limit of 10,000 the 10,001st header ends the
            // run.
            if (status != ARCHIVE_OK || ++entries > limits_.maxEntries) return failure(Kind::invalidArchive);
            if (auto r = extractEntry(reader, entry); !r) return std::unexpected(r.error());
        }
        // Reached only at a proper end of the archive, so a damaged one is reported as
        // invalidArchive and not as lacking a part.
        if (!sawManifest_ || !sawSignature_ || !sawTree_) return failure(Kind::applicationMissing);
        return std::move(result_);
    }

  private:
    std::expected<void, AppUpdateInstallationError> extractEntry(struct archive* reader,
                                                                 struct archive_entry* entry) {
        const std::string path = normalizedPath(archive_entry_pathname(entry));
        // A hard link entry can report the type of a regular file, so links are recognised by
        // their targets before the type is looked at.
        if (path.empty() || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return failure(Kind::invalidArchive);
        const auto type = archive_entry_filetype(entry);
        // The added slash keeps out names that merely begin alike: with "tree" as the name,
        // "tree/a" is inside and "treehouse/a" is not.
        const bool inTree = path.starts_with(std::string(kTreeName) + "/");
        if (path == kTreeName && type == AE_IFDIR) {
            sawTree_ = true;
            return makeFolders(workspace_, path) ? std::expected<void, AppUpdateInstallationError>{}
                                                 : failure(Kind::invalidArchive);
        }
        if (inTree && type == AE_IFDIR) {
            sawTree_ = true;
            return makeFolders(workspace_, path) ? std::expected<void, AppUpdateInstallationError>{}
                                                 : failure(Kind::invalidArchive);
        }
        if (type != AE_IFREG) return failure(Kind::invalidArchive);
        // The whole path is compared, so a file of this name inside the tree is an ordinary tree
        // file.
        if (path == kManifestName) return readMetadata(reader, result_.manifestBytes, sawManifest_);
        if (path == kManifestSignatureName)
            return readMetadata(reader, result_.signatureBytes, sawSignature_);
        if (!inTree) return failure(Kind::invalidArchive);
        // A tree counts as seen even when the archive lists its files without any folder entry.
        sawTree_ = true;
        return writeTreeFile(reader, path);
    }

    std::expected<void, AppUpdateInstallationError> readMetadata(struct archive* reader, std::string& bytes,
                                                                 bool& seen) {
        // A second entry of the same name would otherwise be appended to the first.
        if (seen) return failure(Kind::invalidArchive);
        seen = true;
        char block[65536];
        while (true) {
            const la_ssize_t n = archive_read_data(reader, block, sizeof block);
            if (n < 0) return failure(Kind::invalidArchive);
            if (n == 0) return {};
            // Tested before appending, so the string never outgrows the limit; exactly the limit
            // is still accepted.
            if (bytes.size() + size_t(n) > limits_.maxMetadataBytes) return failure(Kind::invalidArchive);
            bytes.append(block, size_t(n));
        }
    }

    std::expected<void, AppUpdateInstallationError> writeTreeFile(struct archive* reader,
                                                                  const std::string& path) {
        // The archive may list a file before its folder or leave the folder out, so the parents
        // are made here when needed.
        if (!makeFolders(workspace_, parentOf(path))) return failure(Kind::invalidArchive);
        const std::filesystem::path target = workspace_ / path;
        // O_EXCL makes an existing name fail, be it a file or a link, so a repeated path in the
        // archive ends the extraction.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return failure(Kind::invalidArchive);
        Sha256 hash;
        auto written = copyData(reader, fd, hash);
        // The descriptor is closed before either result is judged, so a failed copy does not leak
        // it. A failing close counts too, since a delayed write error may show only there.
        const bool closed = ::close(fd) == 0;
        if (!written) return std::unexpected(written.error());
        if (!closed) return failure(Kind::invalidArchive);
        // The key drops the tree's own name and slash, so "tree/bin/tarnix" is recorded as
        // "bin/tarnix". Only completely written files get here.
        result_.files[path.substr(kTreeName.size() + 1)] = hexDigest(hash.finish());
        return {};
    }

    std::expected<void, AppUpdateInstallationError> copyData(struct archive* reader, int fd, Sha256& hash) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        la_int64_t expected = 0;
        while (true) {
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) return {};
            if (status != ARCHIVE_OK) return failure(Kind::invalidArchive);
            totalBytes_ += size;
            // The total runs across all tree files and is tested before the write, so the block
            // that crosses the limit never reaches the disk.
            if (totalBytes_ > limits_.maxTotalBytes) return failure(Kind::invalidArchive);
            // A sparse entry (a gap between blocks) would hash other bytes than the file holds.
            if (offset != expected) return failure(Kind::invalidArchive);
            // The next block must start where this one ends: after 4096 bytes at offset 0, a block
            // at 8192 is refused.
            expected += la_int64_t(size);
            if (!writeBlock(fd, static_cast<const char*>(block), size)) return failure(Kind::invalidArchive);
            hash.update(block, size);
        }
    }

    // write may take only part of the data, so the loop moves on by what was taken. An interrupted
    // call is repeated unchanged, and a result of zero counts as failure so that the loop cannot
    // spin.
    static bool writeBlock(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    std::filesystem::path workspace_;
    UpdateArchiveLimits limits_;
    ExtractedUpdate result_;
    // Tree file bytes only; the manifest and signature have their own limit in readMetadata.
    uint64_t totalBytes_ = 0;
    bool sawManifest_ = false;
    bool sawSignature_ = false;
    bool sawTree_ = false;
};

}  // namespace

std::expected<ExtractedUpdate, AppUpdateInstallationError> extractUpdateArchive(
    const std::filesystem::path& archive, const std::filesystem::path& workspace,
    const UpdateArchiveLimits& limits) {
    ArchivePtr reader(archive_read_new(), archive_read_free);
    if (!reader) return failure(Kind::invalidArchive);
    // gzip alone, read by the library itself: a build of it without zlib would run the gzip
    // program instead and answers with a warning, which is refused. Other filters (some of
    // which run outside programs) stay off, so another compression is an unreadable archive.
    if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK) return failure(Kind::invalidArchive);
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 1 << 20) != ARCHIVE_OK)
        return failure(Kind::invalidArchive);
    // The reader outlives the run, and its deleter closes the archive here as on the early
    // returns.
    return Extraction(workspace, limits).run(reader.get());
}

}  // namespace tarnix
