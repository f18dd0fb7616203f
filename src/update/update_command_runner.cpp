/*
 * Runs one program without a shell, in a process group of its own and under a time limit, and
 * returns its exit status and output. runUpdateProcess() creates two files in a fresh folder,
 * spawn() makes them the child's standard output and error, and waitWithDeadline() polls until the
 * child ends or time runs out. Only then are the files read back. Because they are files and not
 * pipes, a talkative child cannot block on a full pipe while the parent merely waits.
 */
#include "update/update_command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/paths.h"
#include "platform/core/uuid.h"

namespace tarnix {

namespace {

using Kind = AppUpdateInstallationError::Kind;
using Clock = std::chrono::steady_clock;

// These two limits bound what is read back into memory, not what the child may write.
constexpr size_t kStandardOutputLimit = 1 << 20;
constexpr size_t kStandardErrorLimit = 1 << 16;
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Time a group gets between SIGTERM and SIGKILL.
constexpr auto kTerminationGrace = std::chrono::seconds(2);

std::unexpected<AppUpdateInstallationError> failed(std::string message) {
    return std::unexpected(AppUpdateInstallationError::failed(std::move(message)));
}

// Removes the run's working folder and closes its descriptors on every way out.
struct RunFiles {
    std::filesystem::path folder;
    // -1 marks a file that was not opened, so the destructor also works after only one of the two
    // opens succeeded.
    int out = -1;
    int err = -1;
    ~RunFiles() {
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::string readPrefix(const std::filesystem::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), std::streamsize(limit));
    // Reading past the end puts the stream in a failed state, but gcount still tells how much
    // arrived: 12 bytes under a limit of 65536 leave a string of 12. A missing file gives an empty
    // one.
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Signal 0 delivers nothing and only tests for existence; the negative number addresses the whole
// group. EPERM means that processes exist but may not be signalled.
bool groupExists(pid_t group) {
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

void terminateProcessGroup(pid_t group) {
    ::kill(-group, SIGTERM);
    const auto deadline = Clock::now() + kTerminationGrace;
    while (groupExists(group) && Clock::now() < deadline) {
        // Reap the leader so that the group's existence is not held up by a zombie.
        int status = 0;
        ::waitpid(group, &status, WNOHANG);
        std::this_thread::sleep_for(kPollInterval);
    }
    // Whatever ignored SIGTERM for the whole grace period is ended by force, including children
    // the program started in its group.
    if (groupExists(group)) ::kill(-group, SIGKILL);
}

std::expected<pid_t, AppUpdateInstallationError> spawn(const UpdateCommand& command, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return failed("Unable to prepare update command.");
    if (posix_spawnattr_init(&attributes) != 0) {
        // From here on both objects exist and are destroyed together at the end; this early return
        // has only the first to release.
        posix_spawn_file_actions_destroy(&actions);
        return failed("Unable to prepare update command.");
    }
    // A child inherits blocked and ignored signals. Unblocking them all and restoring the defaults
    // makes sure that SIGTERM from terminateProcessGroup has its usual effect.
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigfillset(&defaults);
    // File actions run in the order they are added: the outputs must be copied to 1 and 2 before
    // everything from 3 up is closed, or there would be nothing left to copy. Process group 0
    // makes the child the leader of a new group whose number is its pid, which is why that pid
    // later serves as the group to signal.
    const bool configured =
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, out, 1) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, err, 2) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
        posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
    std::expected<pid_t, AppUpdateInstallationError> result = failed("Unable to configure update command.");
    if (configured) {
        std::vector<std::string> argumentTexts{command.executablePath};
        argumentTexts.insert(argumentTexts.end(), command.arguments.begin(), command.arguments.end());
        std::vector<char*> argv, envp;
        // argv and envp point into these strings, so neither list may change before posix_spawn
        // returns.
        for (auto& text : argumentTexts) argv.push_back(text.data());
        argv.push_back(nullptr);
        auto environment = cleanUpdateEnvironment();
        for (auto& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int status = posix_spawn(&pid, command.executablePath.c_str(), &actions, &attributes,
                                       argv.data(), envp.data());
        // posix_spawn returns its error number directly and does not report it through errno.
        result = status == 0 ? std::expected<pid_t, AppUpdateInstallationError>(pid)
                             : failed(std::strerror(status));
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result;
}

// Waits for the child until the deadline; on time-out the whole group is ended and reaped.
std::expected<int, AppUpdateInstallationError> waitWithDeadline(pid_t pid, Clock::time_point deadline) {
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A death by signal is reported the way shells do: SIGKILL, number 9, gives 137, while a
        // plain exit with 3 gives 3. The child is looked at before the clock, so one that has just
        // finished keeps its status even at the deadline.
        if (done == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (done < 0 && errno != EINTR) return failed(std::strerror(errno));
        if (Clock::now() >= deadline) {
            terminateProcessGroup(pid);
            // The leader may already have been reaped during the grace period; waitpid then fails
            // with ECHILD, which ends this loop as well.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::unexpected(AppUpdateInstallationError::of(Kind::commandTimedOut));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

// The child gets these two variables and nothing of the parent's environment, so neither the
// user's PATH nor the user's language affects the tools and their messages.
std::vector<std::string> cleanUpdateEnvironment() {
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C.UTF-8"};
}

std::expected<AppUpdateProcessResult, AppUpdateInstallationError> runUpdateProcess(
    const UpdateCommand& command) {
    // Declared before anything can fail, so each return below removes the folder; the output must
    // be copied into the result before that.
    RunFiles files{platform::temporaryDirectory() / "com.tarnix.update-process" /
                   platform::Uuid::random().uppercaseString()};
    std::error_code error;
    std::filesystem::create_directories(files.folder, error);
    if (error) return failed(error.message());
    // O_CLOEXEC keeps the descriptor out of programs other threads start meanwhile. The child's
    // copies at 1 and 2 do not carry the flag.
    files.out = ::open((files.folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    files.err = ::open((files.folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (files.out < 0 || files.err < 0) return failed("Unable to create update process output.");
    auto pid = spawn(command, files.out, files.err);
    if (!pid) return std::unexpected(pid.error());
    auto status = waitWithDeadline(*pid, Clock::now() + command.timeout);
    if (!status) return std::unexpected(status.error());
    AppUpdateProcessResult result;
    result.status = *status;
    if (command.capturesStandardOutput)
        result.standardOutput = readPrefix(files.folder / "stdout", kStandardOutputLimit);
    result.standardError = readPrefix(files.folder / "stderr", kStandardErrorLimit);
    // Accepting a failure covers exit statuses only, the 128-and-up signal codes among them; a
    // program that could not be started or timed out has already returned as an error.
    if (command.acceptsFailureStatus || result.status == 0) return result;
    const std::string message = trimmed(result.standardError);
    if (!message.empty()) return failed(message);
    return failed("The update command failed (status " + std::to_string(result.status) + ").");
}

}  // namespace tarnix
