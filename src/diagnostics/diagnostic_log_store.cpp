#include "diagnostics/diagnostic_log_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "diagnostics/diagnostic_log_folder.h"
#include "diagnostics/diagnostic_redactor.h"
#include "platform/core/date.h"
#include "platform/core/paths.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace fs = std::filesystem;

namespace {

DiagnosticLogStoreEnvironment withDefaults(DiagnosticLogStoreEnvironment environment) {
    if (!environment.now) environment.now = [] { return platform::now(); };
    if (!environment.nextUUID) environment.nextUUID = [] { return platform::Uuid::random(); };
    if (!environment.osLogSink) environment.osLogSink = &DiagnosticLogStore::systemLogSink;
    return environment;
}

}  // namespace

DiagnosticLogStore::DiagnosticLogStore(fs::path directoryURL, Configuration configuration,
                                       Environment environment)
    : directoryURL_(std::move(directoryURL)),
      configuration_(configuration),
      environment_(withDefaults(std::move(environment))),
      queue_(std::string(queueLabel)) {}

DiagnosticLogStore::~DiagnosticLogStore() = default;

DiagnosticLogStore& DiagnosticLogStore::shared() {
    static DiagnosticLogStore* const store = new DiagnosticLogStore(platform::logsDirectory());
    return *store;
}

void DiagnosticLogStore::systemLogSink(DiagnosticLogLevel level, std::string_view line) {
    switch (level) {
        case DiagnosticLogLevel::debug:
            platform::systemLog(line, platform::SystemLogLevel::debug);
            break;
        case DiagnosticLogLevel::info:
            platform::systemLog(line, platform::SystemLogLevel::info);
            break;
        case DiagnosticLogLevel::warning:
            platform::systemLog(line, platform::SystemLogLevel::notice);
            break;
        case DiagnosticLogLevel::error:
            platform::systemLog(line, platform::SystemLogLevel::error);
            break;
    }
}

void DiagnosticLogStore::log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
                             DiagnosticMetadata metadata, bool detailedOnly) {
    queue_.async([this, category, level, event = std::string(event), metadata = std::move(metadata),
                  detailedOnly] { recordEvent(category, level, event, metadata, detailedOnly); });
}

DiagnosticCaptureSession DiagnosticLogStore::beginCaptureSession() {
    DiagnosticCaptureSession session;
    queue_.sync([&] {
        session = DiagnosticCaptureSession{environment_.nextUUID(), environment_.now(), true};
        activeSession_ = session;
    });
    return session;
}

void DiagnosticLogStore::endCaptureSession(const DiagnosticCaptureSession& session) {
    queue_.sync([&] {
        if (activeSession_ && activeSession_->id == session.id) activeSession_.reset();
    });
}

void DiagnosticLogStore::performLaunchMaintenance() {
    queue_.async([this] {
        ensureFolder();
        if (!isUsableFolder()) return;  // a link in the folder's place is never followed
        pruneExpiredFiles();
        diagnostic_log_folder::trimToCount(directoryURL_, configuration_.maximumFileCount);
    });
}

bool DiagnosticLogStore::flush() {
    if (queue_.waitForQueuedWork(environment_.flushTimeLimit)) return true;
    platform::systemLog("tarnix diagnostic log: the log folder did not answer in time; records may be lost",
                        platform::SystemLogLevel::error);
    return false;
}

void DiagnosticLogStore::recordEvent(DiagnosticLogCategory category, DiagnosticLogLevel level,
                                     const std::string& event, const DiagnosticMetadata& metadata,
                                     bool detailedOnly) {
    if (detailedOnly && !(activeSession_ && activeSession_->isDetailed)) return;
    const std::string redactedName = DiagnosticRedactor::redactEventName(event);
    environment_.osLogSink(level, std::string(toRaw(category)) + " " + redactedName);
    DiagnosticLogEvent record;
    record.timestamp = environment_.now();
    record.category = category;
    record.level = level;
    record.event = redactedName;
    if (activeSession_) record.sessionID = activeSession_->id;
    record.metadata = DiagnosticRedactor::redactMetadata(metadata);
    append(record);
}

namespace {

// An open descriptor, closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

int openRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The log folder itself, never through a link in its place.
int openFolder(const fs::path& folder) {
    return openRetrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The current file, created when missing, open for reading too (its last byte is checked).
// Neither a link nor a FIFO, a device or a file
// with a second name is ever written: the open follows no link and does not block, and
// anything but a regular file with one link is closed again unwritten.
int openCurrentFile(int folder, off_t& size) {
    Descriptor file(openRetrying(folder, std::string(DiagnosticLogStore::currentFileName).c_str(),
                                 O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1) {
        return -1;
    }
    size = status.st_size;
    return file.release();
}

// True when the file's last byte is not a line feed: a line was cut short (a crash, a
// full disk), and the next record must start on a line of its own.
bool endsInsideALine(int fd, off_t size) {
    if (size <= 0) return false;
    char last = '\n';
    ssize_t got = -1;
    do {
        got = ::pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && last != '\n';
}

}  // namespace

void DiagnosticLogStore::append(const DiagnosticLogEvent& record) {
    ensureFolder();
    const Descriptor folder(openFolder(directoryURL_));
    if (!folder.isOpen()) return;  // no folder, or a link in its place: the record is lost
    pruneExpiredFiles();
    const std::string line = record.jsonLine() + "\n";
    off_t size = 0;
    Descriptor file(openCurrentFile(folder.get(), size));
    if (!file.isOpen()) return;
    if (rotateIfNeeded(folder.get(), size, line.size())) file.reset(openCurrentFile(folder.get(), size));
    if (!file.isOpen()) return;
    errno = 0;
    const bool written = writeLine(file.get(), endsInsideALine(file.get(), size) ? "\n" + line : line);
    noteWriteOutcome(written, errno);
}

void DiagnosticLogStore::noteWriteOutcome(bool written, int error) {
    if (written == !writesFailing_) return;
    writesFailing_ = !written;
    if (written) {
        environment_.osLogSink(
            DiagnosticLogLevel::info,
            "tarnix diagnostic log: records are written again to " + directoryURL_.string());
    } else {
        environment_.osLogSink(DiagnosticLogLevel::error,
                               "tarnix diagnostic log: records cannot be written to " +
                                   directoryURL_.string() + " (" + std::strerror(error != 0 ? error : EIO) +
                                   "); they are lost until it can be written again");
    }
}

void DiagnosticLogStore::ensureFolder() const {
    std::error_code ignored;
    fs::create_directories(directoryURL_, ignored);
}

bool DiagnosticLogStore::isUsableFolder() const {
    return Descriptor(openFolder(directoryURL_)).isOpen();
}

void DiagnosticLogStore::pruneExpiredFiles() const {
    const auto retention = std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::duration<double>(configuration_.retentionInterval));
    diagnostic_log_folder::pruneExpiredFiles(directoryURL_, environment_.now() - retention);
}

// The size is the open file's own, so the file measured is the file written.
bool DiagnosticLogStore::rotateIfNeeded(int folder, off_t size, size_t lineLength) const {
    if (size <= 0) return false;
    const auto total = static_cast<uint64_t>(size) + lineLength;
    if (total <= static_cast<uint64_t>(std::max<int64_t>(configuration_.maximumFileSize, 0))) return false;
    const std::string rotated = "tarnix-" +
                                std::to_string(platform::millisecondsSince1970(environment_.now())) + "-" +
                                environment_.nextUUID().lowercaseString() + ".jsonl";
    // A failed rename appends to the current file instead.
    return ::renameat(folder, std::string(currentFileName).c_str(), folder, rotated.c_str()) == 0;
}

bool DiagnosticLogStore::writeLine(int fd, const std::string& line) const {
    // A line cut short (a full disk) is taken back, so the next record does not start
    // in the middle of a broken line and take it down with it.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const bool written = end >= 0 && platform::writeAll(fd, line).has_value();
    if (!written && end >= 0) (void)::ftruncate(fd, end);
    // Trimmed while the file is still open: just written, it is the newest and stays.
    if (written) diagnostic_log_folder::trimToCount(directoryURL_, configuration_.maximumFileCount);
    return written;
}

}  // namespace tarnix
