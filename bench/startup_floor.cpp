// The floor of a start-up measurement: a Qt program that shows a tray icon and does nothing
// else. It writes "tarnix-latency tray_icon_shown <ms>" (CLOCK_MONOTONIC) to stderr once the
// icon is asked for, the point where tarnix has registered its hot keys and builds its own.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "tarnix-latency tray_icon_shown %.2f\n",
                 double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
    std::fflush(stderr);
    return QApplication::exec();
}
