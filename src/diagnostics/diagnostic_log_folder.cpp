/*
 * Finds the log files of a folder by name and deletes those that are too old or too many. Both
 * deletions work on the list from listLogFiles, which is complete before the first removal, so
 * they never change a folder while iterating over it. The name test is therefore the one guard
 * that keeps other entries from being deleted. Modification times, not the stamps in the names,
 * decide what goes.
 */
#include "diagnostics/diagnostic_log_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace tarnix::diagnostic_log_folder {

namespace fs = std::filesystem;

std::optional<platform::Date> modificationDate(const fs::path& path) {
    struct stat status {};
    // lstat reports a link's own time, not its target's.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const auto sinceEpoch =
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(sinceEpoch));
}

namespace {

constexpr std::string_view kCurrentName = "tarnix-current.jsonl";
constexpr std::string_view kPrefix = "tarnix-";
constexpr std::string_view kExtension = ".jsonl";
constexpr size_t kMaximumStampDigits = 20;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The canonical lower-case form: 8-4-4-4-12 hexadecimal digits.
bool isLowercaseUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !(isDigit(c) || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

bool isLogFileName(std::string_view name) {
    // Needs its own test: after the prefix and extension are cut off, "current" has no dash and
    // would fail below.
    if (name == kCurrentName) return true;
    if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return false;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kExtension.size());
    // The first dash ends the stamp; the later ones belong to the UUID. For
    // "tarnix-1700000000000-<uuid>.jsonl" it is found at 13, leaving 13 digits before it.
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kMaximumStampDigits) return false;
    const std::string_view stamp = name.substr(0, dash);
    return std::all_of(stamp.begin(), stamp.end(), isDigit) && isLowercaseUuid(name.substr(dash + 1));
}

std::vector<LogFile> listLogFiles(const fs::path& folder) {
    std::vector<LogFile> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return files;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        // An error partway ends the listing but keeps the entries already found.
        if (error) break;
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (!isLogFileName(name)) continue;
        files.push_back(LogFile{path, modificationDate(path)});
    }
    return files;
}

void pruneExpiredFiles(const fs::path& folder, platform::Date cutoff) {
    for (const auto& file : listLogFiles(folder)) {
        // A file modified exactly at the cutoff stays.
        if (file.modified && *file.modified < cutoff) {
            std::error_code ignored;
            fs::remove(file.path, ignored);
        }
    }
}

void trimToCount(const fs::path& folder, int maximumCount) {
    auto files = listLogFiles(folder);
    // Clamped before the cast, since a negative count would become a huge size_t and nothing would
    // be trimmed. Zero removes every log file, the current one included.
    const size_t keep = static_cast<size_t>(std::max(maximumCount, 0));
    if (files.size() <= keep) return;
    std::stable_sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        // Two files without a date compare as equal, which the sort needs for a consistent order.
        if (!a.modified || !b.modified) return !a.modified && b.modified;
        return *a.modified < *b.modified;
    });
    // Oldest come first, so with 7 files and 5 to keep, indexes 0 and 1 are removed.
    for (size_t i = 0; i + keep < files.size(); ++i) {
        std::error_code ignored;
        fs::remove(files[i].path, ignored);
    }
}

}  // namespace tarnix::diagnostic_log_folder
