#pragma once
// The one routine through which every update command runs: the tool starts from its
// absolute path with a clean environment, standard input from /dev/null, its output in
// private files and in a process group of its own; a time limit ends the whole group.
// Blocks the calling thread (never the main thread).

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "update/app_update_installation_error.h"

namespace tarnix {

struct AppUpdateProcessResult {
    int32_t status = 0;          // exit code, or 128 + the signal number
    std::string standardOutput;  // at most 1 MiB, when asked for
    std::string standardError;   // at most 64 KiB
};

struct UpdateCommand {
    std::string executablePath;
    std::vector<std::string> arguments;  // without the program name
    bool capturesStandardOutput = false;
    bool acceptsFailureStatus = false;
    std::chrono::milliseconds timeout{300'000};
};

// The environment every command gets: a fixed search path and a UTF-8 locale, nothing of
// the application's own.
std::vector<std::string> cleanUpdateEnvironment();

std::expected<AppUpdateProcessResult, AppUpdateInstallationError> runUpdateProcess(
    const UpdateCommand& command);

}  // namespace tarnix
