// tarnix: the resident screenshot and annotation utility.
#include <QApplication>

#include "platform/lifecycle.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tarnix::platform::installTerminationSignalHandler([] { QCoreApplication::quit(); });
    return QApplication::exec();
}
