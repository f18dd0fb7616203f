#include "platform/core/lifecycle.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace tarnix::platform {

namespace {

// Both ends are non-blocking and close-on-exec; the write end is the only thing the
// asynchronous signal handler touches.
int gSignalPipe[2] = {-1, -1};

void onSignal(int signo) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe means a signal is already pending; dropping this one is fine.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void installTerminationSignalHandler(std::function<void()> onTerminate) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        std::fputs("tarnix: installTerminationSignalHandler needs a QCoreApplication\n", stderr);
        return;
    }
    if (gSignalPipe[0] != -1) {
        return;  // Installed once per process.
    }
    if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("tarnix: pipe2");
        gSignalPipe[0] = gSignalPipe[1] = -1;
        return;
    }

    // Called on the main thread: the notifier is a child of the application object, so its
    // activation (and thus the callback) runs there, from the event loop.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, app);
    auto fired = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [callback = std::move(onTerminate), fired] {
        unsigned char buffer[64];
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (*fired) {
            return;
        }
        *fired = true;
        if (callback) {
            callback();
        }
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace tarnix::platform
