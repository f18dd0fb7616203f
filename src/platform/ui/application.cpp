#include "platform/ui/application.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/core/dispatch.h"
#include "platform/core/lifecycle.h"

namespace tarnix::platform {

namespace {

// The delegate of the running event loop, and whether its willTerminate has run; main
// thread only.
ApplicationDelegate* gRunningDelegate = nullptr;
bool gTerminated = false;
// Read by background threads.
std::atomic<bool> gStopRequested{false};
std::atomic<int> gDetachedWork{0};

void terminateOnce() {
    gStopRequested.store(true);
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
    installTerminationSignalHandler([] {
        if (gRunningDelegate == nullptr) {
            terminate();
            return;
        }
        gRunningDelegate->applicationTerminationRequested([] { terminate(); });
    });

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
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    const int error = xcb_connection_has_error(connection);
    // Qt aborts on a screen number the server does not have (":0.7").
    const int screens = error == 0 ? xcb_setup_roots_length(xcb_get_setup(connection)) : 0;
    xcb_disconnect(connection);
    if (error != 0) return std::unexpected(std::string("cannot connect to the X server ") + display);
    if (screen < 0 || screen >= screens)
        return std::unexpected(std::string("the X server ") + display + " has no screen " +
                               std::to_string(screen));
    return std::string(display);
}

void Application::finishBeforeExit(int status, std::chrono::milliseconds grace) {
    gStopRequested.store(true);
    // Destroying an item may queue another (a window handing its native window back): a few
    // rounds empty the queue.
    for (int round = 0; round < 8; ++round) QCoreApplication::removePostedEvents(nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    bool finished = QThreadPool::globalInstance()->waitForDone(int(grace.count()));
    while (finished && gDetachedWork.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) finished = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (finished) return;
    // A background job that cannot be stopped at once (a recognition inside the engine's page
    // analysis) would keep the application's destructor waiting; nothing of it needs saving.
    std::fflush(nullptr);
    std::_Exit(status);
}

bool Application::stopRequested() {
    return gStopRequested.load(std::memory_order_relaxed);
}

Application::DetachedWork::DetachedWork() {
    gDetachedWork.fetch_add(1);
}

Application::DetachedWork::~DetachedWork() {
    gDetachedWork.fetch_sub(1);
}

void Application::activateIgnoringOtherApps() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace tarnix::platform
