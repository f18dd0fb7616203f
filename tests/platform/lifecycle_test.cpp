#include "platform/core/lifecycle.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cstdlib>

namespace tarnix::platform {
namespace {

TEST(LifecycleTest, TerminationSignalsRunTheCallbackOnceOnTheMainThread) {
    int argc = 1;
    char name[] = "lifecycle_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    int calls = 0;
    QThread* callbackThread = nullptr;
    installTerminationSignalHandler([&] {
        ++calls;
        callbackThread = QThread::currentThread();
        // A second signal while (or after) the callback runs is ignored.
        ::raise(SIGINT);
        QTimer::singleShot(50, &app, [] { QCoreApplication::quit(); });
    });

    // Raise from a worker thread too: the callback must still land on the main thread.
    QTimer::singleShot(0, &app, [] {
        QThread* worker = QThread::create([] { ::raise(SIGTERM); });
        worker->start();
        worker->wait();
        delete worker;
    });
    // Guard against a hang if the signal never arrives.
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(2); });

    const int rc = QCoreApplication::exec();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(callbackThread, app.thread());
}

// Runs in a child process of its own: the handler is installed once per process.
[[noreturn]] void runUntilSignal(int signo) {
    int argc = 1;
    char name[] = "lifecycle_child";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    installTerminationSignalHandler([] { std::_Exit(7); });
    QTimer::singleShot(0, &app, [signo] { ::raise(signo); });
    QTimer::singleShot(5000, &app, [] { std::_Exit(2); });
    QCoreApplication::exec();
    std::_Exit(3);
}

// SIGINT from a terminal, SIGHUP when the terminal or the session goes away.
TEST(LifecycleDeathTest, SigintAndSighupAlsoReachTheCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signo : {SIGINT, SIGHUP})
        EXPECT_EXIT(runUntilSignal(signo), ::testing::ExitedWithCode(7), "") << signo;
}

}  // namespace
}  // namespace tarnix::platform
