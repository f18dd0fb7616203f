#include "platform/application.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "platform/dispatch.h"
#include "platform/lifecycle.h"

namespace tarnix::platform {

namespace {

// The delegate of the running event loop, and whether its willTerminate has run; main
// thread only.
ApplicationDelegate* gRunningDelegate = nullptr;
bool gTerminated = false;

void terminateOnce() {
    if (gRunningDelegate == nullptr || gTerminated) return;
    gTerminated = true;
    gRunningDelegate->applicationWillTerminate();
}

// Qt ends the process with exit() when its X connection breaks; the delegate still gets its
// willTerminate, so the last event reaches the log. Nothing else reaches this path while the
// event loop runs.
void terminateAtExit() {
    if (MainQueue::isMainThread()) terminateOnce();
}

}  // namespace

int Application::run(ApplicationDelegate& delegate) {
    QApplication::setQuitOnLastWindowClosed(false);
    auto* app = QCoreApplication::instance();
    installTerminationSignalHandler([] { terminate(); });

    gRunningDelegate = &delegate;
    gTerminated = false;
    static const bool exitHookInstalled = std::atexit(terminateAtExit) == 0;
    (void)exitHookInstalled;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { terminateOnce(); });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, app,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
                     });
    QTimer::singleShot(0, app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    QObject::disconnect(app, nullptr, app, nullptr);
    gRunningDelegate = nullptr;
    return status;
}

void Application::terminate(int exitStatus) {
    if (exitStatus == 0) {
        QCoreApplication::quit();
    } else {
        QCoreApplication::exit(exitStatus);
    }
}

std::expected<std::string, std::string> Application::checkX11Display() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return std::unexpected("DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0) return std::unexpected(std::string("cannot connect to the X server ") + display);
    return std::string(display);
}

void Application::activateIgnoringOtherApps() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace tarnix::platform
