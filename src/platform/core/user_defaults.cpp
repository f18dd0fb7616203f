#include "platform/core/user_defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <expected>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/json_nesting.h"
#include "platform/core/paths.h"
#include "platform/core/system_log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnix::platform {

namespace {

constexpr const char* kFileName = "defaults.json";
constexpr const char* kLockSuffix = ".lock";

// An exclusive advisory lock on the lock file beside the document. flock() locks belong to
// the open file description, so two threads of one process, each with its own descriptor,
// exclude each other just as two processes do.
class DocumentLock {
  public:
    explicit DocumentLock(const fs::path& lockPath) {
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~DocumentLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// unreadable: the file exists but cannot be read (no permission); it is left alone and no
// write may replace it. unusable: it was read but cannot be used (not JSON, not an object,
// too large, nested too deeply, not a regular file); it is moved aside.
enum class ReadError { unreadable, unusable };

struct ReadFailure {
    ReadError kind;
    std::string reason;
};

// A settings document is a few kilobytes; anything this large is damage or hostile.
constexpr size_t kMaximumDocumentBytes = 4 * 1024 * 1024;

std::unexpected<ReadFailure> unusable(std::string reason) {
    return std::unexpected(ReadFailure{ReadError::unusable, std::move(reason)});
}

// Reads at most limit + 1 bytes, so an endless or growing file is cut off.
std::expected<std::string, ReadFailure> readAtMost(int fd, size_t limit) {
    std::string bytes;
    char chunk[64 * 1024];
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit + 1 - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(ReadFailure{ReadError::unreadable, std::strerror(errno)});
        if (got == 0) break;
        bytes.append(chunk, size_t(got));
    }
    if (bytes.size() > limit) return unusable("larger than " + std::to_string(limit) + " bytes");
    return bytes;
}

// The file's bytes; an absent file reads as empty. A link is followed (a settings file kept
// elsewhere is a usual setup), but only a regular file of bounded size is read; the open
// does not block, so a FIFO cannot stall the caller.
std::expected<std::string, ReadFailure> readBytes(const fs::path& file) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::unexpected(ReadFailure{ReadError::unreadable, std::strerror(errno)});
    }
    struct stat status {};
    std::expected<std::string, ReadFailure> bytes;
    if (::fstat(fd, &status) != 0) {
        bytes = std::unexpected(ReadFailure{ReadError::unreadable, std::strerror(errno)});
    } else if (!S_ISREG(status.st_mode)) {
        bytes = unusable("not a regular file");
    } else if (status.st_size > off_t(kMaximumDocumentBytes)) {
        bytes = unusable("larger than " + std::to_string(kMaximumDocumentBytes) + " bytes");
    } else {
        bytes = readAtMost(fd, kMaximumDocumentBytes);
    }
    ::close(fd);
    return bytes;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The document as an object; a file that is not a JSON object cannot be used.
std::expected<json, ReadFailure> readDocument(const fs::path& file) {
    auto bytes = readBytes(file);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (isBlank(*bytes)) return json::object();
    if (!jsonNestingWithinLimit(*bytes)) return unusable("nested too deeply");
    json document = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return unusable("not a JSON object");
    return document;
}

std::string utcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Keeps the unusable document beside the store under a new name, never overwriting an
// earlier one. Called with the lock held.
void moveAside(const fs::path& file, const std::string& reason) {
    const std::string base = file.string() + ".unreadable-" + utcTimestamp();
    fs::path target = base;
    for (int n = 2; fs::exists(target); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(file, target, ec);
    if (ec) {
        systemLogf("tarnix user defaults are unusable (%s) and could not be moved aside: %s (%s)",
                   reason.c_str(), file.c_str(), ec.message().c_str());
        return;
    }
    systemLogf("tarnix user defaults are unusable (%s); kept as %s, starting with empty defaults",
               reason.c_str(), target.c_str());
}

// The document for an update, with the lock held. An unusable document is moved aside
// and the store starts empty; a file that cannot be read is an error, so that it is
// never replaced by a document that lacks its values.
std::expected<json, ReadFailure> loadLocked(const fs::path& file) {
    auto document = readDocument(file);
    if (!document && document.error().kind == ReadError::unusable) {
        moveAside(file, document.error().reason);
        return json::object();
    }
    return document;
}

void ensureDirectory(const fs::path& directory) {
    std::error_code ec;
    if (fs::is_directory(directory, ec)) return;
    fs::create_directories(directory, ec);
    if (!ec) fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, ec);
}

// A temporary of writeFileAtomically for the document: "." + the file name + "." + six
// characters of mkstemp.
bool isOwnTemporaryName(const std::string& name) {
    const std::string prefix = std::string(".") + kFileName + ".";
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporaries that writers killed during a save left behind. Every writer holds
// the lock while its temporary exists, so with the lock held none of them is in use.
void removeStaleTemporaries(const fs::path& directory, const fs::path& file) {
    DocumentLock lock(file.string() + kLockSuffix);
    if (!lock.held()) return;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isOwnTemporaryName(it->path().filename().string())) continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
    }
}

}  // namespace

UserDefaults::UserDefaults(fs::path directory)
    : directory_(std::move(directory)), file_(directory_ / kFileName) {
    ensureDirectory(directory_);
    removeStaleTemporaries(directory_, file_);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(standardDirectory());
    return store;
}

fs::path UserDefaults::standardDirectory() {
    return configDirectory();
}

namespace {

// A reading without the lock: every write replaces the file by rename, so a reader sees a
// whole old or whole new document. Only when the document cannot be used is the lock
// taken, to move it aside once.
json loadForReading(const fs::path& file) {
    auto document = readDocument(file);
    if (document) return std::move(*document);
    if (document.error().kind == ReadError::unusable) {
        DocumentLock lock(file.string() + kLockSuffix);
        if (lock.held()) {
            auto again = loadLocked(file);
            if (again) return std::move(*again);
        }
    }
    return json::object();
}

template <typename Update>
bool updateDocument(const fs::path& directory, const fs::path& file, Update update) {
    ensureDirectory(directory);
    DocumentLock lock(file.string() + kLockSuffix);
    if (!lock.held()) {
        systemLogf("tarnix user defaults could not be locked: %s (%s)", file.c_str(), std::strerror(errno));
        return false;
    }
    auto document = loadLocked(file);
    if (!document) {
        systemLogf("tarnix user defaults could not be read, so nothing is written: %s (%s)", file.c_str(),
                   document.error().reason.c_str());
        return false;
    }
    if (!update(*document)) return true;  // nothing changed
    std::string bytes;
    try {
        bytes = document->dump(2);
    } catch (const json::exception&) {
        return false;  // a value that is not valid UTF-8
    }
    bytes.push_back('\n');
    // A document that is a link (a settings file kept with the user's other dotfiles) is
    // replaced where it lives, and the link stays.
    auto written = writeFileAtomically(writeTarget(file), bytes);
    if (!written) {
        systemLogf("tarnix user defaults could not be written: %s", written.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool UserDefaults::canWrite() const {
    const fs::path documentFolder = writeTarget(file_).parent_path();
    for (const fs::path& folder : {directory_, documentFolder.empty() ? directory_ : documentFolder})
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    return true;
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
    json document = loadForReading(file_);
    auto it = document.find(std::string(key));
    if (it == document.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool UserDefaults::setData(std::string_view key, std::string_view value) {
    return updateDocument(directory_, file_, [&](json& document) {
        document[std::string(key)] = std::string(value);
        return true;
    });
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    json document = loadForReading(file_);
    auto it = document.find(std::string(key));
    if (it == document.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

bool UserDefaults::setBool(std::string_view key, bool value) {
    return updateDocument(directory_, file_, [&](json& document) {
        document[std::string(key)] = value;
        return true;
    });
}

bool UserDefaults::contains(std::string_view key) const {
    return loadForReading(file_).contains(std::string(key));
}

bool UserDefaults::remove(std::string_view key) {
    return updateDocument(directory_, file_,
                          [&](json& document) { return document.erase(std::string(key)) > 0; });
}

}  // namespace tarnix::platform
