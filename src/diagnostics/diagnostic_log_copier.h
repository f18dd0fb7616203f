#pragma once
// Copies the log files of a folder into a support bundle, defensively: the folder and every
// file are opened without following symbolic links, only regular files with a single hard
// link are read, through the descriptor that was checked, in bounded chunks and within a
// total read budget; every line is parsed and redacted again, and written compactly with
// its members sorted. Only the names the log store makes are read. Copies are numbered
// "diagnostic-log-%03d.jsonl" without gaps.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

struct DiagnosticBundleLimits {
    int maximumFileCount = 5;                    // log files taken at most
    int64_t maximumFileBytes = 5'242'880;        // largest file read
    int64_t maximumTotalReadBytes = 20'971'520;  // budget of all reads of one export

    friend bool operator==(const DiagnosticBundleLimits&, const DiagnosticBundleLimits&) = default;
};

namespace diagnostic_log_copier {

// True for a name a log file copy may come from: 1 to 180 bytes of UTF-8 ending in
// ".jsonl", with a non-empty stem of ASCII letters, digits, "-" and "_".
bool isAcceptableName(std::string_view name);

// One line of a log file as it goes into the archive: parsed (an object or an array at the
// top), redacted, written compactly with sorted members. Nothing when the line is dropped.
std::optional<std::string> redactedLine(std::string_view line);

// Splits at every line break (LF, VT, FF, CR, CR LF, U+0085, U+2028, U+2029); empty lines
// are dropped.
std::vector<std::string_view> splitLines(std::string_view text);

// Copies into `destination` (an existing folder); returns the copies written, in order.
// `afterListing` runs once after the names were listed. A folder that cannot be opened or
// read gives no copies.
std::vector<std::filesystem::path> copyLogFiles(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                const DiagnosticBundleLimits& limits,
                                                const std::function<void()>& afterListing);

}  // namespace diagnostic_log_copier
}  // namespace tarnix
