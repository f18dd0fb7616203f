/*
 * Checks that log lines reach stderr, each ended by a newline, when it is a terminal, and that a
 * pipe in its place receives nothing.
 */
#include "platform/core/system_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/terminal_stderr.h"

namespace tarnix::platform {
namespace {

using tarnix::testing::TerminalStderr;

TEST(SystemLog, MirrorsLinesToStderrWhenItIsATerminal) {
    TerminalStderr terminal;
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal available";
    systemLog("tarnix startCapture mode=region");
    // The doubled percent sign leaves a plain %s in the result, which must not be formatted again.
    systemLogf("tarnix %s count=%d %%s", "capture", 3);
    systemLog("100% literal %s %n", SystemLogLevel::error);  // never treated as a format
    // Long enough to show a line cut off by a small fixed buffer.
    const std::string long_(5000, 'a');
    systemLogf("%s", long_.c_str());
    EXPECT_EQ(
        terminal.read(),
        "tarnix startCapture mode=region\ntarnix capture count=3 %s\n100% literal %s %n\n" + long_ + "\n");
}

TEST(SystemLog, StaysQuietOnStderrWhenItIsNotATerminal) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeFds[1], STDERR_FILENO);
    systemLog("tarnix quiet line", SystemLogLevel::info);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipeFds[1]);
    char c;
    // Zero means end of file, which needs every write end closed first; otherwise this read would
    // block.
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 0);
    ::close(pipeFds[0]);
}

}  // namespace
}  // namespace tarnix::platform
