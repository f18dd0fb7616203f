#include "diagnostics/diagnostic_log_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "diagnostics/diagnostic_log_folder.h"
#include "diagnostics/diagnostic_redactor.h"
#include "platform/date.h"
#include "platform/paths.h"
#include "platform/system_log.h"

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
        pruneExpiredFiles();
        diagnostic_log_folder::trimToCount(directoryURL_, configuration_.maximumFileCount);
    });
}

void DiagnosticLogStore::flush() {
    queue_.sync([] {});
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

void DiagnosticLogStore::append(const DiagnosticLogEvent& record) {
    ensureFolder();
    pruneExpiredFiles();
    const std::string line = record.jsonLine() + "\n";
    rotateIfNeeded(line.size());
    writeLine(line);
}

void DiagnosticLogStore::ensureFolder() const {
    std::error_code ignored;
    fs::create_directories(directoryURL_, ignored);
}

void DiagnosticLogStore::pruneExpiredFiles() const {
    const auto retention = std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::duration<double>(configuration_.retentionInterval));
    diagnostic_log_folder::pruneExpiredFiles(directoryURL_, environment_.now() - retention);
}

void DiagnosticLogStore::rotateIfNeeded(size_t lineLength) const {
    const fs::path current = directoryURL_ / currentFileName;
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || status.st_size <= 0) return;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size + lineLength <= static_cast<uint64_t>(std::max<int64_t>(configuration_.maximumFileSize, 0)))
        return;
    const std::string rotated = "tarnix-" +
                                std::to_string(platform::millisecondsSince1970(environment_.now())) + "-" +
                                environment_.nextUUID().lowercaseString() + ".jsonl";
    std::error_code ignored;  // a failed rename appends to the current file instead
    fs::rename(current, directoryURL_ / rotated, ignored);
}

bool DiagnosticLogStore::writeLine(const std::string& line) const {
    const fs::path current = directoryURL_ / currentFileName;
    int fd = -1;
    do {
        fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A line cut short (a full disk) is taken back, so the next record does not start
    // in the middle of a broken line and take it down with it.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const bool written = end >= 0 && platform::writeAll(fd, line).has_value();
    if (!written && end >= 0) (void)::ftruncate(fd, end);
    // Trimmed while the file is still open: just written, it is the newest and stays.
    if (written) diagnostic_log_folder::trimToCount(directoryURL_, configuration_.maximumFileCount);
    ::close(fd);
    return written;
}

}  // namespace tarnix
