/*
 * Checks that a lock file in a given folder admits one process per display. Each test gets its own
 * temporary folder; a forked child takes the lock there and reports through a pipe, so the parent
 * can try the same display from a second process, then again once the child is dead.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace tarnix::platform {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarnix-lock-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so pattern names the real folder only
        // after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // A child process that takes the lock and waits to be killed; the pipe says when it holds it.
    pid_t holdInChild(const std::string& display) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto lock = InstanceLock::acquire(display, folder);
            const char answer = lock ? '1' : '0';
            (void)::write(ready[1], &answer, 1);
            // Never leaving this loop keeps lock in scope, so it is held until the process dies.
            for (;;) ::pause();
        }
        char answer = 0;
        // Blocks until the child has answered, so the caller cannot try the lock before the child
        // has it.
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, '1');
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }

    fs::path folder;
};

TEST_F(InstanceLockTest, ASecondInstanceOnTheSameDisplayIsRefusedUntilTheFirstEnds) {
    const pid_t first = holdInChild(":7");
    for (const char* sameDisplay : {":7", ":7.0", ":7.1"}) {
        const auto second = InstanceLock::acquire(sameDisplay, folder);
        ASSERT_FALSE(second) << sameDisplay;
        EXPECT_EQ(second.error(), InstanceLock::Error::heldByAnotherProcess);
    }
    EXPECT_TRUE(InstanceLock::acquire(":8", folder)) << "another display has its own instance";

    // However the first ends (here: killed), its lock goes with it.
    ::kill(first, SIGKILL);
    int status = 0;
    // kill only sends the signal; reaping the child ensures it is gone before the lock is tried
    // again.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(InstanceLock::acquire(":7", folder));
}

TEST_F(InstanceLockTest, FileNamesKeepOnlyPlainCharacters) {
    EXPECT_EQ(InstanceLock::fileName(":0"), "tarnix-_0.lock");
    EXPECT_EQ(InstanceLock::fileName(":0.0"), "tarnix-_0.lock");
    EXPECT_EQ(InstanceLock::fileName("localhost:10.2"), "tarnix-localhost_10.lock");
    // Slashes and the colon become underscores while dots stay, so the result is a single path
    // component that cannot climb out of the folder.
    EXPECT_EQ(InstanceLock::fileName("../../x:1"), "tarnix-.._.._x_1.lock");
}

TEST_F(InstanceLockTest, AFolderThatCannotHoldTheLockIsUnavailable) {
    const auto lock = InstanceLock::acquire(":0", folder / "missing");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), InstanceLock::Error::unavailable);
}

}  // namespace
}  // namespace tarnix::platform
