#pragma once
// Per-user places, created on first use.
//   configDirectory()    $XDG_CONFIG_HOME/tarnix        (~/.config/tarnix); $TARNIX_CONFIG_HOME overrides
//   logsDirectory()      $XDG_STATE_HOME/tarnix/logs    (~/.local/state/tarnix/logs)
//   temporaryDirectory() $XDG_CACHE_HOME/tarnix/tmp     (~/.cache/tarnix/tmp), mode 0700, disk-backed:
//                        large spill files and mapped images live here, never in a RAM-backed /tmp.

#include <expected>
#include <filesystem>
#include <string>

namespace tarnix::platform {

std::filesystem::path homeDirectory();
std::filesystem::path configDirectory();
std::filesystem::path logsDirectory();
std::filesystem::path temporaryDirectory();

// A new private folder below temporaryDirectory() (mode 0700), named prefix + random suffix.
std::expected<std::filesystem::path, std::string> makeTemporaryFolder(const std::string& prefix);

// Writes every byte to an open descriptor, retrying short writes and interrupted calls.
std::expected<void, std::string> writeAll(int fd, std::string_view bytes);

// Writes bytes to path atomically: a temporary file in the same folder, fsync, rename.
// On failure the previous file is untouched; the error text says what failed.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace tarnix::platform
