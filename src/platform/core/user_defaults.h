#pragma once
// platform::UserDefaults: the per-user key/value store, one JSON document
// ($XDG_CONFIG_HOME/tarnix/defaults.json, or $TARNIX_CONFIG_HOME/defaults.json).
//
// A "data" value is a JSON string holding exactly the UTF-8 text a caller stored (usually a
// JSON text of its own; a blob that is not valid JSON survives as it was). Booleans are JSON
// booleans. Nothing is cached: every read parses the file, so a second process's writes
// are seen at once. Every write replaces the file atomically (temporary file in the same
// folder, fsync, rename) under an advisory lock (flock on a lock file beside it). A
// document that cannot be used (not a JSON object, nested deeper than 512 levels, larger
// than 4 MiB, or not a regular file) is moved aside with a timestamped name unread, the
// store starts empty, and one system-log line says so; a file that cannot be read at all
// (no permission) is left alone and writes fail rather than replace it. Temporaries left by
// a writer killed during a save are removed when a store is created. Safe from several
// threads and processes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::platform {

class UserDefaults {
  public:
    // A store in the given folder (created 0700 when missing).
    explicit UserDefaults(std::filesystem::path directory);

    // The process-wide store in the standard place.
    static UserDefaults& standard();
    static std::filesystem::path standardDirectory();

    std::optional<std::string> data(std::string_view key) const;
    // False when the value could not be written (the previous file is left intact).
    bool setData(std::string_view key, std::string_view value);

    std::optional<bool> boolValue(std::string_view key) const;
    bool setBool(std::string_view key, bool value);

    bool contains(std::string_view key) const;
    bool remove(std::string_view key);

    const std::filesystem::path& filePath() const { return file_; }
    // Whether a change could be saved now: the folder (which holds the lock) and the folder
    // of the document itself (a linked document's target) both take new files.
    bool canWrite() const;

  private:
    std::filesystem::path directory_;
    std::filesystem::path file_;
};

}  // namespace tarnix::platform
