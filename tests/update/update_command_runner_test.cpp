#include "update/update_command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/paths.h"

namespace tarnix {
namespace {

using Kind = AppUpdateInstallationError::Kind;
using std::chrono::milliseconds;

// A cache folder of this program's own: the check that the runner leaves no work folder behind
// must not see those of other test programs running at the same time.
struct PrivateCacheEnvironment : ::testing::Environment {
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "tarnix-runner-test-XXXXXX").string();
        if (mkdtemp(templ.data())) {
            folder = templ;
            setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};
::testing::Environment* const kPrivateCache =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheEnvironment);

struct RunnerFixture : ::testing::Test {
    void TearDown() override {
        const auto folder = platform::temporaryDirectory() / "com.tarnix.update-process";
        EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
    }
    static UpdateCommand shell(std::string script, bool accepts = false,
                               milliseconds timeout = milliseconds(10'000)) {
        return {"/bin/sh", {"-c", std::move(script)}, true, accepts, timeout};
    }
};

TEST_F(RunnerFixture, Outcomes) {
    EXPECT_EQ(runUpdateProcess({"/nonexistent/tool", {}}).error(),
              AppUpdateInstallationError::failed("No such file or directory"));
    EXPECT_EQ(runUpdateProcess(shell("echo '   ' >&2; exit 3")).error(),
              AppUpdateInstallationError::failed("The update command failed (status 3)."));
    EXPECT_EQ(runUpdateProcess(shell("printf '  disk full \\n' >&2; exit 1")).error(),
              AppUpdateInstallationError::failed("disk full"));
    auto accepted = runUpdateProcess(shell("printf '  disk full \\n' >&2; exit 1", true));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 1);
    EXPECT_EQ(accepted->standardError, "  disk full \n");
    auto killed = runUpdateProcess(shell("kill -9 $$", true));
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status, 137);
}

TEST_F(RunnerFixture, CleanEnvironmentNoInputAndBoundedOutput) {
    ::setenv("TARNIX_RUNNER_SECRET", "1", 1);
    auto environment = runUpdateProcess(shell("env | sort; if read line; then echo got-input; fi"));
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->standardOutput.find("TARNIX_RUNNER_SECRET"), std::string::npos);
    EXPECT_NE(environment->standardOutput.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), std::string::npos);
    EXPECT_EQ(environment->standardOutput.find("got-input"), std::string::npos);
    auto large = runUpdateProcess(shell("head -c 3000000 /dev/zero"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->standardOutput.size(), 1u << 20);
}

TEST_F(RunnerFixture, TimeLimitEndsTheWholeGroup) {
    const auto pidFile =
        std::filesystem::temp_directory_path() / ("tarnix-runner-" + std::to_string(::getpid()));
    // A grandchild that ignores SIGTERM: only the SIGKILL to the whole group ends it. It tells
    // its process id once it runs; on a loaded machine the limit can pass before the shells have
    // even started it, leaving nothing to end, and then the run is made again with more time.
    int pid = 0;
    for (milliseconds limit(300); pid <= 0 && limit <= milliseconds(20'000); limit *= 2) {
        std::filesystem::remove(pidFile);
        auto result = runUpdateProcess(shell(
            "sh -c 'echo $$ > " + pidFile.string() + "; trap \"\" TERM; sleep 30' & trap '' TERM; sleep 30",
            false, limit));
        EXPECT_EQ(result.error().kind, Kind::commandTimedOut);
        std::ifstream(pidFile) >> pid;
    }
    std::filesystem::remove(pidFile);
    ASSERT_GT(pid, 0);
    // Gone, or a zombie left for whichever process adopted it to reap.
    auto ended = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, state;
        return !(stat >> skip >> skip >> state) || state == "Z";
    };
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ended();
        if (!gone) ::usleep(10'000);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace tarnix
