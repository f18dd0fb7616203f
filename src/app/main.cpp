// tarnix: the resident screenshot and annotation utility.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/app_delegate.h"
#include "platform/core/latency_trace.h"
#include "platform/ui/application.h"
#include "platform/x11/instance_lock.h"

int main(int argc, char** argv) {
    // Both checks come before the QApplication: without a display Qt aborts, and a second
    // instance must not even add a tray icon.
    const auto display = tarnix::platform::Application::checkX11Display();
    if (!display) {
        std::fprintf(stderr, "tarnix needs an X11 display (%s)\n", display.error().c_str());
        return 1;
    }
    auto instanceLock = tarnix::platform::InstanceLock::acquire(*display);
    if (!instanceLock &&
        instanceLock.error() == tarnix::platform::InstanceLock::Error::heldByAnotherProcess) {
        std::fprintf(stderr, "tarnix is already running on display %s\n", display->c_str());
        return 0;
    }
    // A lock that cannot be taken at all (no writable runtime folder) does not stop the start.
    // The start-up's stages (bench/startup_time.sh): the libraries loaded and the instance
    // checked, then the toolkit up.
    tarnix::platform::traceLatency("instance_checked");

    QApplication app(argc, argv);
    QApplication::setApplicationName("tarnix");
    QApplication::setDesktopFileName("tarnix");
    tarnix::platform::traceLatency("toolkit_ready");
    // The delegate lives for the whole run and goes before the application object, so that
    // its windows, tray icon and key grabs are released while the display connection exists.
    auto delegate = std::make_unique<tarnix::AppDelegate>();
    const int status = tarnix::platform::Application::run(*delegate);
    delegate.reset();
    tarnix::platform::Application::finishBeforeExit(status, std::chrono::milliseconds(500));
    return status;
}
