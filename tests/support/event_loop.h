#pragma once
// Drives the Qt event loop from a test until a condition holds, with a bound on the wait.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

namespace tarnix::testing {

template <typename Pred>
bool runUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace tarnix::testing
