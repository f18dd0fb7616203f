#pragma once
// Makes stderr a pseudo-terminal for the lifetime of the object and collects what is written:
// the system log mirrors its lines to stderr only when it is a terminal, so tests read the
// lines a step logs through it.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tarnix::testing {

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
    TerminalStderr(const TerminalStderr&) = delete;
    TerminalStderr& operator=(const TerminalStderr&) = delete;

    bool ready() const { return savedStderr_ >= 0; }

    // What was written since the last read.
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

}  // namespace tarnix::testing
