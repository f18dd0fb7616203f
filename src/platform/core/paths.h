#pragma once
// Per-user places, created on first use.
//   configDirectory()    $XDG_CONFIG_HOME/tarnix        (~/.config/tarnix); $TARNIX_CONFIG_HOME overrides
//   logsDirectory()      $XDG_STATE_HOME/tarnix/logs    (~/.local/state/tarnix/logs)
//   temporaryDirectory() $XDG_CACHE_HOME/tarnix/tmp     (~/.cache/tarnix/tmp), mode 0700, disk-backed:
//                        large spill files and mapped images live here, never in a RAM-backed /tmp.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace tarnix::platform {

std::filesystem::path homeDirectory();
std::filesystem::path configDirectory();
std::filesystem::path logsDirectory();
std::filesystem::path temporaryDirectory();
// Whether temporaryDirectory() can hold files: created if missing, private, and a file can be
// made in it; the reason when not.
std::expected<void, std::string> checkTemporaryDirectory();

// A new private folder below temporaryDirectory() (mode 0700), named prefix + random suffix.
std::expected<std::filesystem::path, std::string> makeTemporaryFolder(const std::string& prefix);

// Writes every byte to an open descriptor, retrying short writes and interrupted calls.
std::expected<void, std::string> writeAll(int fd, std::string_view bytes);

// Writes bytes to path atomically: a temporary file in the same folder, fsync, rename.
// On failure the previous file is untouched; the error text says what failed.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path,
                                                     std::string_view bytes);

// The temporary's name of writeFileAtomically for a file name: "." + name + ".XXXXXX" (six
// characters of mkstemp). A name too long for that within the file system's 255 bytes has
// its stem shortened, at a character boundary, keeping its extension.
std::string temporaryNameFor(const std::string& fileName);

// The file that a write to path should replace: path itself, or, when path is a symbolic
// link, the file it leads to (links followed up to 40 deep, a relative one from its own
// folder), so that a file kept elsewhere through a link stays linked.
std::filesystem::path writeTarget(const std::filesystem::path& path);

// Removes, from folder, the temporaries for files with this extension (".png") that a write
// killed midway left behind: those of writeFileAtomically (named by the pattern above) and the
// part files of a PNG streamed to its folder (".<name>.png.<UUID>.part"); regular files of
// this user, untouched for at least minimumAge (so a write in progress is never hit).
// Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& folder, std::string_view extension,
                           std::chrono::seconds minimumAge);

}  // namespace tarnix::platform
