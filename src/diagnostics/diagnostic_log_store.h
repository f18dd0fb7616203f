#pragma once
// The production logger and the only writer of the diagnostic log files.
//
// Every event is redacted, mirrored as one line ("<category> <event>") to the system log and
// appended as one JSON line to "tarnix-current.jsonl" in the log folder. All work runs on
// one private serial queue, so log() only enqueues and returns; beginCaptureSession(),
// endCaptureSession() and flush() wait for everything submitted before them and must never
// be called from that queue. The folder is kept bounded by size (the current file is
// renamed "tarnix-<ms since 1970>-<uuid>.jsonl" before a line would take it past the
// limit), by count and by age; only files with these two kinds of names are ever trimmed,
// pruned or exported, every other file in the folder is left alone. The store never writes
// through a link (in place of the folder or of the current file) and never into anything but
// a regular file with one name; its opens do not block. A record after a line cut short (a
// crash, a full disk) starts on a new line. flush() waits at most its time limit, so a hung
// file system cannot hang the caller. No failure of the store reaches a caller: an
// unwritable or full folder just loses the affected records.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "diagnostics/diagnostic_log_event.h"
#include "diagnostics/diagnostic_logging.h"
#include "platform/core/dispatch.h"

namespace tarnix {

struct DiagnosticLogStoreConfiguration {
    int64_t maximumFileSize = 5'242'880;  // bytes
    int maximumFileCount = 5;             // the current file included
    double retentionInterval = 604'800;   // seconds; older files are deleted

    friend bool operator==(const DiagnosticLogStoreConfiguration&,
                           const DiagnosticLogStoreConfiguration&) = default;
};

// What the store takes from its surroundings; tests replace the clock, the identifiers and
// the system-log mirror.
struct DiagnosticLogStoreEnvironment {
    std::function<platform::Date()> now{};                                  // default: the current date
    std::function<platform::Uuid()> nextUUID{};                             // default: a random UUID
    std::function<void(DiagnosticLogLevel, std::string_view)> osLogSink{};  // default: the system log
    // How long flush() waits for the queue; a file system that hangs must not hang the caller.
    std::chrono::milliseconds flushTimeLimit{3000};
};

class DiagnosticLogStore final : public DiagnosticLogging {
  public:
    using Configuration = DiagnosticLogStoreConfiguration;
    using Environment = DiagnosticLogStoreEnvironment;

    static constexpr std::string_view queueLabel = "com.tarnix.diagnostic-log-store";
    static constexpr std::string_view currentFileName = "tarnix-current.jsonl";

    explicit DiagnosticLogStore(std::filesystem::path directoryURL, Configuration configuration = {},
                                Environment environment = {});
    ~DiagnosticLogStore() override;  // writes everything still queued
    DiagnosticLogStore(const DiagnosticLogStore&) = delete;
    DiagnosticLogStore& operator=(const DiagnosticLogStore&) = delete;

    // The process's store, built on first use, writing to platform::logsDirectory(). It is
    // never destroyed, so late loggers during exit still find it.
    static DiagnosticLogStore& shared();
    // The production mirror: debug, info, warning and error become the system log's
    // debug, info, notice and error.
    static void systemLogSink(DiagnosticLogLevel level, std::string_view line);

    void log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
             DiagnosticMetadata metadata, bool detailedOnly) override;
    DiagnosticCaptureSession beginCaptureSession() override;
    void endCaptureSession(const DiagnosticCaptureSession& session) override;

    // Ensures the folder, deletes expired files and trims to the maximum count; queued.
    void performLaunchMaintenance();
    // Returns once every record logged before the call has been written or dropped, or when
    // the flush time limit has passed first (then false; the records are still written later).
    bool flush();

    const std::filesystem::path& directoryURL() const { return directoryURL_; }
    const Configuration& configuration() const { return configuration_; }

  private:
    void recordEvent(DiagnosticLogCategory category, DiagnosticLogLevel level, const std::string& event,
                     const DiagnosticMetadata& metadata, bool detailedOnly);
    void append(const DiagnosticLogEvent& record);
    void ensureFolder() const;
    bool isUsableFolder() const;
    void pruneExpiredFiles() const;
    bool rotateIfNeeded(int folder, off_t size, size_t lineLength) const;
    bool writeLine(int fd, const std::string& line) const;
    void noteWriteOutcome(bool written, int error);

    std::filesystem::path directoryURL_;
    Configuration configuration_;
    Environment environment_;
    std::optional<DiagnosticCaptureSession> activeSession_;  // confined to queue_
    // Whether the last write failed (a full disk), so that the system log hears of it once
    // when records start to be lost and once when they are written again; confined to queue_.
    bool writesFailing_ = false;
    platform::SerialQueue queue_;  // last: drained and joined before the fields above go
};

}  // namespace tarnix
