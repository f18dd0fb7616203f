// The floor of a start-up measurement: a Qt program that shows a tray icon and does nothing
// else. It writes "tarnix-latency tray_icon_shown <ms>" (CLOCK_MONOTONIC) to stderr once the
// icon is asked for, the point where tarnix has registered its hot keys and builds its own, and
// "main_entered" when its libraries are loaded.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>
#include <ctime>

namespace {

void trace(const char* stage) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "tarnix-latency %s %.2f\n", stage,
                 double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    trace("main_entered");
    QApplication app(argc, argv);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    trace("tray_icon_shown");
    return QApplication::exec();
}
