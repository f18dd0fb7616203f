#include "platform/user_defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <expected>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "platform/system_log.h"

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

enum class ReadError { unreadable, unparsable };

// The file's bytes; an absent file reads as empty.
std::expected<std::string, ReadError> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return fs::exists(file, ec) || ec ? std::unexpected(ReadError::unreadable)
                                          : std::expected<std::string, ReadError>("");
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::unexpected(ReadError::unreadable);
    return bytes.str();
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The document as an object; a file that is not a JSON object cannot be used.
std::expected<json, ReadError> readDocument(const fs::path& file) {
    auto bytes = readBytes(file);
    if (!bytes) return std::unexpected(bytes.error());
    if (isBlank(*bytes)) return json::object();
    json document = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected(ReadError::unparsable);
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
void moveAside(const fs::path& file) {
    const std::string base = file.string() + ".unreadable-" + utcTimestamp();
    fs::path target = base;
    for (int n = 2; fs::exists(target); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(file, target, ec);
    if (ec) {
        systemLogf("tarnix user defaults could not be read and could not be moved aside: %s (%s)",
                   file.c_str(), ec.message().c_str());
        return;
    }
    systemLogf("tarnix user defaults could not be parsed; kept as %s, starting with empty defaults",
               target.c_str());
}

// The document for an update, with the lock held. An unparsable document is moved aside
// and the store starts empty; a file that cannot be read is an error, so that it is
// never replaced by a document that lacks its values.
std::expected<json, ReadError> loadLocked(const fs::path& file) {
    auto document = readDocument(file);
    if (!document && document.error() == ReadError::unparsable) {
        moveAside(file);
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

}  // namespace

UserDefaults::UserDefaults(fs::path directory)
    : directory_(std::move(directory)), file_(directory_ / kFileName) {
    ensureDirectory(directory_);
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
// whole old or whole new document. Only when the document cannot be parsed is the lock
// taken, to move it aside once.
json loadForReading(const fs::path& file) {
    auto document = readDocument(file);
    if (document) return *document;
    if (document.error() == ReadError::unparsable) {
        DocumentLock lock(file.string() + kLockSuffix);
        if (lock.held()) {
            auto again = loadLocked(file);
            if (again) return *again;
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
    if (!document) return false;
    if (!update(*document)) return true;  // nothing changed
    std::string bytes;
    try {
        bytes = document->dump(2);
    } catch (const json::exception&) {
        return false;  // a value that is not valid UTF-8
    }
    bytes.push_back('\n');
    auto written = writeFileAtomically(file, bytes);
    if (!written) {
        systemLogf("tarnix user defaults could not be written: %s", written.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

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
