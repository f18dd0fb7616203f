#include "platform/application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/lifecycle.h"

namespace tarnix::platform {

int Application::run(ApplicationDelegate& delegate) {
    QApplication::setQuitOnLastWindowClosed(false);
    auto* app = QCoreApplication::instance();
    installTerminationSignalHandler([] { terminate(); });

    bool terminated = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [&delegate, &terminated] {
        if (terminated) return;
        terminated = true;
        delegate.applicationWillTerminate();
    });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, app,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
                     });
    QTimer::singleShot(0, app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    QObject::disconnect(app, nullptr, app, nullptr);
    return status;
}

void Application::terminate() {
    QCoreApplication::quit();
}

void Application::activateIgnoringOtherApps() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}

}  // namespace tarnix::platform
