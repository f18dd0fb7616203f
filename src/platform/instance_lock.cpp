/*
 * Turns a display name into a lock file's path and holds an exclusive flock on that file through
 * an open descriptor. The descriptor is the whole state: acquire() opens and locks it, an
 * InstanceLock owns it, and closing it gives up the lock. The file itself stays on disk between
 * runs, so its existence says nothing about whether an instance is running.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/paths.h"

namespace tarnix::platform {

namespace fs = std::filesystem;

namespace {

fs::path lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path counts: a relative one would depend on the working directory, and two
    // processes could then lock different files.
    if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime);
    return temporaryDirectory();
}

// "host:display.screen" without the screen: every screen of a display shares one tray and
// one set of key grabs.
std::string_view withoutScreen(std::string_view display) {
    // The dot is looked for after the last colon, so dots in the host survive: "my.host:0.1"
    // becomes "my.host:0".
    const size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return display;
    const size_t dot = display.find('.', colon);
    return dot == std::string_view::npos ? display : display.substr(0, dot);
}

}  // namespace

std::string InstanceLock::fileName(std::string_view display) {
    std::string name = "tarnix-";
    // ":0.1" gives "tarnix-_0.lock". Replacing '/' as well keeps the result a single path
    // component.
    for (const char c : withoutScreen(display)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        name.push_back(plain ? c : '_');
    }
    return name + ".lock";
}

std::expected<InstanceLock, InstanceLock::Error> InstanceLock::acquire(std::string_view display) {
    return acquire(display, lockFolder());
}

std::expected<InstanceLock, InstanceLock::Error> InstanceLock::acquire(std::string_view display,
                                                                       const fs::path& folder) {
    const fs::path path = folder / fileName(display);
    int fd = -1;
    do {
        // O_CLOEXEC keeps programs started from this process from inheriting the descriptor, which
        // would hold the lock after this process ends. O_NOFOLLOW makes the open fail when the
        // name is a symbolic link.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(Error::unavailable);
    int locked = -1;
    do {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for its owner
        // to quit.
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return InstanceLock(fd);
    // Read before close(), which may overwrite errno.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return std::unexpected(held ? Error::heldByAnotherProcess : Error::unavailable);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnix::platform
