// tarnix: the resident screenshot and annotation utility.
#include <QApplication>
#include <memory>

#include "app/app_delegate.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tarnix");
    QApplication::setDesktopFileName("tarnix");
    // The delegate lives for the whole run and goes before the application object, so that
    // its windows, tray icon and key grabs are released while the display connection exists.
    auto delegate = std::make_unique<tarnix::AppDelegate>();
    const int status = tarnix::platform::Application::run(*delegate);
    delegate.reset();
    return status;
}
