// Grabs the screen with and without tarnix's own windows, as the capture service does, while
// this process shows two windows of its own: an ordinary one (magenta, 100,100 200x200) and
// one marked `tarnixExcludedFromCapture` (cyan, 400,100 200x200). Prints the colour at the
// centre of each window in three grabs: own windows included, own windows excluded, and the
// marked window's place in the including grab. Colours as "r,g,b", one per line.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

#include "platform/x11/screen_grabber.h"

namespace {

QWidget* showSquare(int x, int y, Qt::GlobalColor colour, bool excluded) {
    auto* widget = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    widget->setGeometry(x, y, 200, 200);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setProperty("tarnixExcludedFromCapture", excluded);
    widget->show();
    return widget;
}

void printPixel(const tarnix::platform::Image& image, int x, int y) {
    const auto p = image.pixel(x, y);
    std::printf("%d,%d,%d\n", p.r, p.g, p.b);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    showSquare(100, 100, Qt::magenta, false);
    showSquare(400, 100, Qt::cyan, true);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 700) app.processEvents(QEventLoop::AllEvents, 50);
    auto grabber = tarnix::platform::makeScreenGrabber();
    const tarnix::platform::PixelRect area{0, 0, 800, 400};
    auto included =
        grabber->grab(area, tarnix::platform::OwnWindows::include, tarnix::platform::Composition::screen);
    auto excluded =
        grabber->grab(area, tarnix::platform::OwnWindows::exclude, tarnix::platform::Composition::screen);
    if (!included || !excluded) {
        std::fprintf(stderr, "grab failed\n");
        return 1;
    }
    printPixel(*included, 200, 200);
    printPixel(*excluded, 200, 200);
    printPixel(*included, 500, 200);
    return 0;
}
