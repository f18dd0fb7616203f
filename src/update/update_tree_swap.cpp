/*
 * Replaces an installed program folder with a staged update, provided that a signed manifest
 * vouches for it. The manifest is verified first and from then on decides which files are copied,
 * what they must hash to and which modes they get. The work happens in a hidden folder beside the
 * target, in a fixed order: copy, verify the copy, set modes, exchange. The first failure skips
 * the remaining steps and its message is what the caller receives.
 */
#include "update/update_tree_swap.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tarnix {

namespace {

std::unexpected<std::string> failed(const std::string& what) {
    return std::unexpected(what);
}

// Adds the system's text for the current errno, so nothing that may change errno should come
// between the failed call and this one.
std::unexpected<std::string> failedErrno(const std::string& what) {
    return std::unexpected(what + ": " + std::strerror(errno));
}

// Gives nothing for a file that cannot be opened or is larger than 1 MiB; exactly 1048576 bytes
// still pass. An empty file gives an empty string, not nothing.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().size() > (1u << 20)) return std::nullopt;
    return bytes.str();
}

// The copy stays private (0600 in 0700 folders) until it has been verified, so that what a
// privileged run read from the staged tree is never readable by others unless it is the
// signed content.
std::expected<void, std::string> copyFile(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link, so a link is not
    // copied as the file it points to.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return failedErrno("cannot read " + from.string());
    // O_EXCL demands a new file, so a path that already exists is an error and is not overwritten.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return failedErrno("cannot create " + to.string());
    }
    char block[1 << 16];
    bool ok = true;
    while (ok) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        // write() may take less than it was offered. If 40000 of 65536 bytes are taken, the next
        // round offers the other 25536 from block + 40000.
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, block + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w;
        }
    }
    // Forces the data to disk before the copy can take the target's place; skipped once something
    // has failed.
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    // Some file systems report a delayed write error only at close, so its result counts too.
    if (::close(out) != 0) ok = false;
    if (!ok) return failedErrno("cannot copy " + from.string());
    return {};
}

// Copies exactly the manifest's files (folders made as needed); anything else in the
// staged tree is left behind and then fails the verification of the copy.
std::expected<void, std::string> copyTree(const TreeSwapRequest& request, const UpdateManifest& manifest,
                                          const std::filesystem::path& incoming) {
    // mkdir fails when the folder exists, so the copy never mixes with files left under the same
    // name.
    if (::mkdir(incoming.c_str(), 0700) != 0) return failedErrno("cannot create " + incoming.string());
    for (const auto& file : manifest.files) {
        const std::filesystem::path to = incoming / file.path;
        std::error_code error;
        // These folders come out as 0700 because swapInstalledTree sets the umask to 077 before it
        // calls copyTree.
        std::filesystem::create_directories(to.parent_path(), error);
        if (error) return failed("cannot create " + to.parent_path().string() + ": " + error.message());
        if (auto r = copyFile(request.stagedTree / file.path, to); !r) return r;
    }
    return {};
}

// After verification: the manifest's modes, folders readable by everyone, and in a
// privileged install everything owned by root.
std::expected<void, std::string> finishModes(const std::filesystem::path& incoming,
                                             const UpdateManifest& manifest, bool privileged) {
    std::error_code error;
    auto owned = [&](const std::filesystem::path& path) {
        // Without privilege this succeeds and changes nothing. lchown acts on a link itself, not
        // on what it points to.
        return !privileged || ::lchown(path.c_str(), 0, 0) == 0;
    };
    // The top folder is handled apart because the walk below yields what is inside it, not the
    // folder itself.
    if (::chmod(incoming.c_str(), 0755) != 0 || !owned(incoming))
        return failedErrno("cannot set the mode of " + incoming.string());
    for (auto it = std::filesystem::recursive_directory_iterator(incoming, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory() && (::chmod(it->path().c_str(), 0755) != 0 || !owned(it->path())))
            return failedErrno("cannot set the mode of " + it->path().string());
    }
    if (error) return failed("cannot walk " + incoming.string() + ": " + error.message());
    // File modes come from the manifest's executable flag, not from the staged files. chmod is not
    // subject to the umask, so 0755 and 0644 are set in full.
    for (const auto& file : manifest.files) {
        const auto path = incoming / file.path;
        if (!owned(path) || ::chmod(path.c_str(), file.executable ? 0755 : 0644) != 0)
            return failedErrno("cannot set the mode of " + path.string());
    }
    return {};
}

// Hashes the private copy and not the staged tree, so the bytes checked are the ones to be
// installed, even if the staged files change after copying. A tree that cannot be hashed is
// refused like one that differs.
std::expected<void, std::string> verifyCopy(const std::filesystem::path& incoming,
                                            const UpdateManifest& manifest) {
    auto found = hashTree(incoming);
    if (!found || !matchFilesToManifest(*found, manifest))
        return failed("the copied update does not match its signed manifest");
    return {};
}

// One atomic exchange where the file system has it; else two renames with a rollback.
std::expected<void, std::string> exchange(const std::filesystem::path& incoming,
                                          const std::filesystem::path& target,
                                          const std::filesystem::path& backup) {
    // On success the new tree is at target and the old one at incoming, and backup is never
    // created.
    if (::syscall(SYS_renameat2, AT_FDCWD, incoming.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    // These two codes are taken to mean that the exchange is not supported. Another error is
    // reported at once, without trying the renames.
    if (errno != EINVAL && errno != ENOSYS) return failedErrno("cannot exchange " + target.string());
    if (::rename(target.c_str(), backup.c_str()) != 0) return failedErrno("cannot move " + target.string());
    if (::rename(incoming.c_str(), target.c_str()) != 0) {
        // The rename that moves the old tree back can overwrite errno, while the message has to
        // tell why the update could not be moved in.
        const int error = errno;
        ::rename(backup.c_str(), target.c_str());
        errno = error;
        return failedErrno("cannot move the update into " + target.string());
    }
    return {};
}

}  // namespace

// The manifest and the target are both checked before anything is written, so a refusal up to that
// point leaves the disk as it was.
std::expected<void, std::string> swapInstalledTree(const TreeSwapRequest& request,
                                                   const SignedDocumentVerifier& verifier) {
    auto manifestBytes = readSmallFile(request.manifest);
    auto signatureBytes = readSmallFile(request.signature);
    if (!manifestBytes || !signatureBytes) return failed("cannot read the update manifest");
    auto manifest = verifySignedManifest(verifier, *manifestBytes, *signatureBytes, request.expected);
    if (!manifest) return failed("the update manifest is refused: " + errorDescription(manifest.error()));
    const std::filesystem::path target = request.target.lexically_normal();
    // The marker must be a regular file in the target itself; lstat does not follow a link in its
    // place. This keeps a mistaken path from having an unrelated folder replaced.
    struct stat marker {};
    if (::lstat((target / kInstallMarker).c_str(), &marker) != 0 || !S_ISREG(marker.st_mode))
        return failed(target.string() + " is not a tarnix install tree");
    const std::string name = target.filename().string();
    // Both names lie beside the target because rename cannot cross file systems. For /opt/tarnix
    // and the suffix 42 they are /opt/.tarnix.update-42 and /opt/.tarnix.backup-42.
    const std::filesystem::path incoming = target.parent_path() / ("." + name + ".update-" + request.suffix);
    const std::filesystem::path backup = target.parent_path() / ("." + name + ".backup-" + request.suffix);
    ::umask(077);
    auto result = copyTree(request, *manifest, incoming);
    if (result) result = verifyCopy(incoming, *manifest);
    // Opens the modes to other users, so it must come after verifyCopy and before the exchange
    // makes the tree the installed one.
    if (result) result = finishModes(incoming, *manifest, request.privileged);
    if (result) result = exchange(incoming, target, backup);
    // Errors from the clean-up are dropped, so result still tells whether the swap itself worked.
    std::error_code ignored;
    std::filesystem::remove_all(incoming, ignored);  // the copy on failure, the old tree on success
    std::filesystem::remove_all(backup, ignored);
    return result;
}

}  // namespace tarnix
