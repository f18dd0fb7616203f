/*
 * Resolves the per-user folders from the environment, replaces files through a temporary sibling
 * and removes temporaries left behind. The getters for the config, logs and temporary folders try
 * to create them on each call and return the path even when that fails; checkTemporaryDirectory
 * and makeTemporaryFolder report the failure. writeFileAtomically names its temporary with
 * temporaryNameFor and isTemporaryName recognises that pattern, so the two must change together. A
 * rename replaces a symbolic link itself, so a caller that wants to keep the link passes its path
 * through writeTarget first.
 */
#include "platform/core/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tarnix::platform {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// An XDG base directory: the variable when it holds an absolute path (relative values are
// invalid and ignored), else the fallback below the home directory.
fs::path xdgBase(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return fs::path(value);
    return homeDirectory() / fallbackBelowHome;
}

// Creates path and its missing parents; the folders it creates are private (0700).
void createDirectories(const fs::path& path) {
    fs::path partial;
    for (const auto& part : path) {
        partial /= part;
        // For /a/b this tries /, /a and /a/b in turn, and EEXIST is the normal answer for the
        // parts already there. Another error ends the walk without a report;
        // ensurePrivateDirectory notices it through its lstat.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// Makes sure path is a real folder of ours with mode 0700: a symlink or a folder of
// another user is refused, a wider mode is narrowed.
std::expected<void, std::string> ensurePrivateDirectory(const fs::path& path) {
    createDirectories(path);
    struct stat info {};
    // lstat, so that a symlink at the path itself shows as a link and fails the folder test below;
    // links among its parents are still followed.
    if (::lstat(path.c_str(), &info) != 0)
        return std::unexpected(errnoText("cannot create " + path.string(), errno));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(path.string() + " is not a folder");
    if (info.st_uid != ::geteuid()) return std::unexpected(path.string() + " belongs to another user");
    // The mask takes in the setuid, setgid and sticky bits, so 01700 is reset as well as 0755.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return std::unexpected(errnoText("cannot make " + path.string() + " private", errno));
    }
    return {};
}

// The process's file-creation mask, read without changing it (umask(2) would race with
// other threads creating files).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "Umask:" followed by a tab and 0022: the number starts after six
        // characters, strtoul skips the tab, and base 8 gives 022.
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    // Without a readable Umask line the usual default is assumed, which gives new files mode 0644.
    return 022;
}

// Makes a rename in the folder durable, since fsync of a file does not cover its directory entry.
// Best effort: the new file is already in place by then, so a failure here is not reported.
void syncDirectory(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::string> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errnoText("write failed", errno));
        }
        // After a short write only the rest is sent: with 4 of 10 bytes taken, the next round
        // writes the last 6.
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

fs::path homeDirectory() {
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is ignored; the effective user's entry in the password database
    // comes next, and / is the last resort.
    if (home != nullptr && home[0] == '/') return fs::path(home);
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return fs::path("/");
}

fs::path configDirectory() {
    fs::path path;
    const char* override = std::getenv("TARNIX_CONFIG_HOME");
    // The override is the folder itself, with nothing appended: /x gives /x, while
    // XDG_CONFIG_HOME=/x gives /x/tarnix.
    if (override != nullptr && override[0] == '/') {
        path = fs::path(override);
    } else {
        path = xdgBase("XDG_CONFIG_HOME", ".config") / "tarnix";
    }
    createDirectories(path);
    return path;
}

fs::path logsDirectory() {
    fs::path path = xdgBase("XDG_STATE_HOME", ".local/state") / "tarnix" / "logs";
    createDirectories(path);
    return path;
}

fs::path temporaryDirectory() {
    fs::path path = xdgBase("XDG_CACHE_HOME", ".cache") / "tarnix" / "tmp";
    (void)ensurePrivateDirectory(path);
    return path;
}

std::expected<void, std::string> checkTemporaryDirectory() {
    // Not taken from temporaryDirectory(), which discards the error that has to be returned here.
    const fs::path base = xdgBase("XDG_CACHE_HOME", ".cache") / "tarnix" / "tmp";
    if (auto ready = ensurePrivateDirectory(base); !ready) return ready;
    // mkostemp writes the random characters into this string, so it then holds the real name that
    // unlink needs.
    std::string probe = (base / ".probe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(errnoText("cannot create a file in " + base.string(), errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::expected<fs::path, std::string> makeTemporaryFolder(const std::string& prefix) {
    // Without a slash in the prefix the new folder stays directly below the base. An empty prefix
    // is accepted and leaves a name of six random characters.
    if (prefix.find('/') != std::string::npos || prefix == "." || prefix == "..") {
        return std::unexpected("invalid temporary folder prefix \"" + prefix + "\"");
    }
    const fs::path base = xdgBase("XDG_CACHE_HOME", ".cache") / "tarnix" / "tmp";
    if (auto ready = ensurePrivateDirectory(base); !ready) return std::unexpected(ready.error());
    std::string templ = (base / (prefix + "XXXXXX")).string();
    // mkdtemp creates the folder with mode 0700 under a name nobody else can predict.
    if (::mkdtemp(templ.data()) == nullptr)
        return std::unexpected(errnoText("cannot create " + templ, errno));
    return fs::path(templ);
}

// The temporary is in the target's folder because rename works only within one file system. The
// file is synced before the rename; otherwise a crash could leave the new name on incomplete
// content.
std::expected<void, std::string> writeFileAtomically(const fs::path& path, std::string_view bytes) {
    if (path.filename().empty()) return std::unexpected("invalid file path \"" + path.string() + "\"");
    // A bare "a.txt" has no parent path, so its temporary is made in the current folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temporary = (folder / temporaryNameFor(path.filename().string())).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errnoText("cannot create a temporary file beside " + path.string(), errno));

    // For failures while fd is still open; the steps after its close must not close it again, as
    // the number may by then belong to another thread's file.
    auto fail = [&](std::string message) -> std::expected<void, std::string> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(message));
    };

    // The new file keeps the mode of the one it replaces, or gets the usual mode of a new file.
    struct stat existing {};
    // mkostemp creates the file with mode 0600, so the mode has to be set explicitly: a replaced
    // 0640 file stays 0640, and a new one under umask 022 gets 0644.
    const mode_t mode =
        ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) return fail(errnoText("cannot set the mode of " + temporary, errno));
    if (auto written = writeAll(fd, bytes); !written)
        return fail(written.error() + " (" + path.string() + ")");
    if (::fsync(fd) != 0) return fail(errnoText("fsync failed for " + path.string(), errno));
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(errnoText("close failed for " + path.string(), errno));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(errnoText("cannot replace " + path.string(), error));
    }
    syncDirectory(folder);
    return {};
}

}  // namespace tarnix::platform

namespace tarnix::platform {

namespace {

constexpr size_t kMaximumNameBytes = 255;
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

// The length of the longest prefix of text within `bytes` that ends at a UTF-8 character
// boundary.
size_t utf8PrefixLength(std::string_view text, size_t bytes) {
    // Past this test text[bytes] exists. UTF-8 continuation bytes have the form 10xxxxxx; while
    // the first byte left out is one, the cut would split a character and moves back. For "aé" (3
    // bytes) and a limit of 2 the result is 1.
    if (bytes >= text.size()) return text.size();
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

}  // namespace

std::string temporaryNameFor(const std::string& fileName) {
    // 255 - 1 - 7 = 247 bytes are left for the name. One of 250 bytes ending in ".png" keeps up to
    // 243 bytes of its stem, and 1 + 243 + 4 + 7 is 255 again.
    const size_t room = kMaximumNameBytes - 1 - kTemporarySuffix.size();
    if (fileName.size() <= room) return "." + fileName + std::string(kTemporarySuffix);
    const std::string extension = fs::path(fileName).extension().string();
    const std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - extension.size());
    const size_t keep = extension.size() < room ? room - extension.size() : 0;
    return "." + std::string(stem.substr(0, utf8PrefixLength(stem, keep))) + extension +
           std::string(kTemporarySuffix);
}

fs::path writeTarget(const fs::path& path) {
    fs::path current = path;
    // The bound ends the walk when links form a loop, such as a to b to a.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        // A path that does not exist is no symlink either, so a dangling link yields its missing
        // target, ready to be created there.
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

namespace {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in hexadecimal digits.
bool isUUIDText(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return true;
}

// ".<name><extension>.XXXXXX" (writeFileAtomically) or ".<name><extension>.<UUID>.part" (a
// PNG streamed straight to its folder), with a name of at least one character.
bool isTemporaryName(std::string_view name, std::string_view extension) {
    if (name.empty() || name[0] != '.') return false;
    // The six random characters without their dot, which stays in `before` for both patterns.
    const size_t mkstempRandom = kTemporarySuffix.size() - 1;
    std::string_view before;
    // 5 is ".part" and 36 the UUID: ".a.png.<UUID>.part" leaves ".a.png.". The other pattern need
    // not be tried after this one, since its last six characters hold no dot.
    if (name.ends_with(".part") && name.size() > 5 + 36 + 1) {
        const std::string_view uuid = name.substr(name.size() - 5 - 36, 36);
        if (!isUUIDText(uuid)) return false;
        before = name.substr(0, name.size() - 5 - 36);
    } else if (name.size() > mkstempRandom) {
        const std::string_view random = name.substr(name.size() - mkstempRandom);
        if (!std::all_of(random.begin(), random.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            return false;
        before = name.substr(0, name.size() - mkstempRandom);
    } else {
        return false;
    }
    const std::string tail = std::string(extension) + ".";
    // The 1 is the leading dot, so a name must remain: for ".png", ".a.png." has 7 characters
    // against 6 and passes, while "..png." has 6 and fails.
    return before.ends_with(tail) && before.size() > 1 + tail.size();
}

}  // namespace

int removeStaleTemporaries(const fs::path& folder, std::string_view extension,
                           std::chrono::seconds minimumAge) {
    const auto oldest = std::chrono::system_clock::now() - minimumAge;
    int removed = 0;
    std::error_code ec;
    // With the error code nothing is thrown for a folder that cannot be opened or read further;
    // the loop ends and the count so far is returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().string(), extension)) continue;
        struct stat info {};
        // lstat keeps a symlink from being judged by its target; it is not a regular file and is
        // skipped.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // With a minimum age of one hour, a file written ten minutes ago is later than `oldest`
        // and stays.
        if (std::chrono::system_clock::from_time_t(info.st_mtime) > oldest) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace tarnix::platform
