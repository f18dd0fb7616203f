#include "platform/core/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tarnix::platform {
namespace {

// Makes stderr a pseudo-terminal for the lifetime of the object and collects what is written.
class TerminalStderr {
  public:
    TerminalStderr() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        termios settings{};
        ::tcgetattr(slave, &settings);
        ::cfmakeraw(&settings);  // no newline translation
        ::tcsetattr(slave, TCSANOW, &settings);
        savedStderr_ = ::dup(STDERR_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
    }
    ~TerminalStderr() {
        if (savedStderr_ >= 0) {
            ::dup2(savedStderr_, STDERR_FILENO);
            ::close(savedStderr_);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool ready() const { return savedStderr_ >= 0; }

    std::string read() {
        std::string text;
        pollfd p{master_, POLLIN, 0};
        char buffer[4096];
        while (::poll(&p, 1, 200) > 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        return text;
    }

  private:
    int master_ = -1;
    int savedStderr_ = -1;
};

TEST(SystemLog, MirrorsLinesToStderrWhenItIsATerminal) {
    TerminalStderr terminal;
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminal available";
    systemLog("tarnix startCapture mode=region");
    systemLogf("tarnix %s count=%d %%s", "capture", 3);
    systemLog("100% literal %s %n", SystemLogLevel::error);  // never treated as a format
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
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 0);
    ::close(pipeFds[0]);
}

}  // namespace
}  // namespace tarnix::platform
