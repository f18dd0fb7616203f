/*
 * Copies the log files of one folder into another, keeping only lines that parse as JSON and pass
 * the redactor. copyLogFiles() opens the folder once; listNames() and readFile() both work from
 * that descriptor, and one read budget is carried from file to file. What was read goes through
 * redactedContent() and is written under a new running number. A file that fails a check is
 * skipped without an error, and an unusable folder gives an empty result, just like one without
 * logs.
 */
#include "diagnostics/diagnostic_log_copier.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "diagnostics/diagnostic_json.h"
#include "diagnostics/diagnostic_log_folder.h"
#include "diagnostics/diagnostic_redactor.h"
#include "platform/core/json_nesting.h"
#include "platform/core/paths.h"

namespace tarnix::diagnostic_log_copier {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".jsonl";
constexpr size_t kMaximumNameBytes = 180;
constexpr size_t kMaximumListedNameBytes = 1024;
constexpr size_t kReadChunk = 64 * 1024;

// An open descriptor, closed when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number a second time, by when it might belong to another open
    // file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

  private:
    int fd_;
};

// A relative name is looked up in the folder behind the descriptor, not through its path. A call
// interrupted by a signal is repeated.
int openRetrying(int folder, const char* name, int flags) {
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The accepted names in the folder, sorted, at most `maximumCount` (the first ones kept).
std::optional<std::vector<std::string>> listNames(int folder, int maximumCount) {
    // A duplicate for the listing: the original stays open for the reads, so both refer to
    // the same folder whatever happens to its path meanwhile.
    const int listing = ::dup(folder);
    if (listing < 0) return std::nullopt;
    DIR* directory = ::fdopendir(listing);
    // Only a successful fdopendir() takes over the descriptor, which closedir() then closes; after
    // a failure it still has to be closed here.
    if (!directory) {
        ::close(listing);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // A negative limit counts as 0, and then each name is dropped again right after its insertion.
    const size_t keep = static_cast<size_t>(std::max(maximumCount, 0));
    bool failed = false;
    while (true) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart,
        // so it must be cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) {
            failed = errno != 0 && errno != EINTR;
            if (errno == EINTR) continue;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.empty() || name.size() > kMaximumListedNameBytes || !diagnostic_json::isValidUtf8(name) ||
            !isAcceptableName(name) || !diagnostic_log_folder::isLogFileName(name)) {
            continue;
        }
        // Inserting in order and dropping the last name bounds the list however full the folder
        // is. With room for two, the names c, a, b leave [c], then [a, c], then [a, b].
        names.insert(std::upper_bound(names.begin(), names.end(), name), std::string(name));
        if (names.size() > keep) names.pop_back();
    }
    ::closedir(directory);
    // A listing that broke off is not used in part.
    if (failed) return std::nullopt;
    return names;
}

// The file's bytes, or nothing when it is refused. Lowers `budget` by the bytes read.
std::optional<std::string> readFile(int folder, const std::string& name, int64_t maximumFileBytes,
                                    int64_t& budget) {
    // Non-blocking, so a FIFO named like a log file cannot stall the export at open; it is
    // then refused as not a regular file.
    const FileDescriptor file(
        openRetrying(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen()) return std::nullopt;
    struct stat status {};
    // The open descriptor is examined, so the answer concerns the very file that is read below. A
    // link count other than 1 means the file has another name elsewhere or has been deleted.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
        status.st_size < 0) {
        return std::nullopt;
    }
    // One byte of the budget is held back for the probe byte below: with a budget of 100 and a
    // file limit of 500, the limit is 99 and at most 100 bytes are read.
    const int64_t limit = std::min(budget - 1, maximumFileBytes);
    if (status.st_size > limit) return std::nullopt;
    std::string content;
    char chunk[kReadChunk];
    // Asking for one byte more than allowed reveals a file that has grown past the limit. The
    // limit cannot be negative here, since a size of at least 0 has just passed against it.
    const auto wanted = static_cast<uint64_t>(limit) + 1;
    bool failed = false;
    while (content.size() < wanted) {
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, wanted - content.size()));
        const ssize_t got = ::read(file.get(), chunk, ask);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        content.append(chunk, static_cast<size_t>(got));
    }
    // Charged before the checks, so a file that is then refused still uses up budget for what was
    // read.
    budget = std::max<int64_t>(budget - static_cast<int64_t>(content.size()), 0);
    // A size different from the one fstat() gave means the file changed during the read, and its
    // content may be incomplete.
    if (failed || static_cast<int64_t>(content.size()) != status.st_size ||
        static_cast<int64_t>(content.size()) > limit) {
        return std::nullopt;
    }
    return content;
}

// Three digits are the minimum, not the maximum: 7 gives 007 and 1000 gives 1000.
std::string copyName(size_t number) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "diagnostic-log-%03zu.jsonl", number);
    return buffer;
}

// The redacted lines of one file's bytes, each ending in a line feed; empty when none is left.
std::string redactedContent(const std::string& bytes) {
    std::string kept;
    // One invalid sequence anywhere drops the whole file, not just its line.
    if (!diagnostic_json::isValidUtf8(bytes)) return kept;
    for (const std::string_view line : splitLines(bytes)) {
        if (auto redacted = redactedLine(line)) {
            kept += *redacted;
            kept += '\n';
        }
    }
    return kept;
}

}  // namespace

bool isAcceptableName(std::string_view name) {
    // The bare extension is refused, so at least one character must precede it.
    if (name.size() > kMaximumNameBytes || name.size() <= kExtension.size() || !name.ends_with(kExtension)) {
        return false;
    }
    const std::string_view stem = name.substr(0, name.size() - kExtension.size());
    // Neither a dot nor a slash is allowed in the stem: "a.b.jsonl" is refused, and an accepted
    // name cannot lead into another folder.
    return std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The views point into `text`, which must outlive them. Empty lines are left out: "a\r\n\nb" gives
// "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    // Ends the line that runs from `start` up to `i`, then moves both past the break.
    const auto take = [&](size_t breakLength) {
        if (i > start) lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    };
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\r\n")) {
            take(2);
        } else if (rest[0] == '\n' || rest[0] == '\v' || rest[0] == '\f' || rest[0] == '\r') {
            take(1);
        } else if (rest.starts_with("\xC2\x85")) {
            take(2);
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            take(3);
        } else {
            ++i;
        }
    }
    // The last line may lack a break.
    if (i > start) lines.push_back(text.substr(start, i - start));
    return lines;
}

std::optional<std::string> redactedLine(std::string_view line) {
    // Refused before parsing: the redaction and the writer recurse once per level.
    if (!platform::jsonNestingWithinLimit(line)) return std::nullopt;
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    // A line holding just a number or a string is valid JSON but is dropped, as is one that does
    // not parse.
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array())) return std::nullopt;
    const auto redacted = DiagnosticRedactor::redactJSONValue(parsed, std::nullopt);
    if (!redacted) return std::nullopt;
    return diagnostic_json::write(*redacted);
}

std::vector<fs::path> copyLogFiles(const fs::path& source, const fs::path& destination,
                                   const DiagnosticBundleLimits& limits,
                                   const std::function<void()>& afterListing) {
    std::vector<fs::path> written;
    const FileDescriptor folder(
        openRetrying(AT_FDCWD, source.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder.isOpen() || ::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode)) return written;
    const auto names = listNames(folder.get(), limits.maximumFileCount);
    if (!names) return written;
    if (afterListing) afterListing();

    int64_t budget = limits.maximumTotalReadBytes;
    for (const auto& name : *names) {
        // With a budget of 1 the limit in readFile() would be 0, which admits only empty files,
        // and those produce no copy.
        if (budget < 2) break;
        const auto bytes = readFile(folder.get(), name, limits.maximumFileBytes, budget);
        if (!bytes) continue;
        const std::string content = redactedContent(*bytes);
        if (content.empty()) continue;
        // Numbered by the copies made, not by the files listed, so there are no gaps: when the
        // second of three files is refused, the third becomes 002.
        const fs::path copy = destination / copyName(written.size() + 1);
        if (platform::writeFileAtomically(copy, content)) {
            written.push_back(copy);
        } else {
            std::error_code ignored;
            // A failed write is not counted, so the next file takes the same number; whatever is
            // left under that name is removed first.
            fs::remove(copy, ignored);
        }
    }
    return written;
}

}  // namespace tarnix::diagnostic_log_copier
