#pragma once
// The log folder's housekeeping: which entries count as log files (only the names the store
// itself makes: "tarnix-current.jsonl" and "tarnix-<ms since 1970>-<lower-case uuid>.jsonl";
// every other file in the folder is left alone), deletion of files older than the retention interval, and
// trimming to a maximum count by modification date. Every failure leaves the affected file in place.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

namespace tarnix::diagnostic_log_folder {

struct LogFile {
    std::filesystem::path path;
    std::optional<platform::Date> modified;  // nothing when it cannot be read
};

// True for the names the store makes: the current file and the rotated files.
bool isLogFileName(std::string_view name);
// Empty when the folder cannot be read. Links are listed as themselves, never followed.
std::vector<LogFile> listLogFiles(const std::filesystem::path& folder);
std::optional<platform::Date> modificationDate(const std::filesystem::path& path);
// Deletes log files last modified before `cutoff`; a file whose date cannot be read stays.
void pruneExpiredFiles(const std::filesystem::path& folder, platform::Date cutoff);
// Keeps the `maximumCount` most recently modified log files; a file whose date cannot be
// read counts as older than every other.
void trimToCount(const std::filesystem::path& folder, int maximumCount);

}  // namespace tarnix::diagnostic_log_folder
