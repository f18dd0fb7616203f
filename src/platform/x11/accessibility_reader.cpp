/*
 * Captures the primary screen's corner and scale once; conversions use that copy, so a screen
 * change needs a new one.
 */
#include "platform/x11/accessibility_reader.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarnix::platform {

RootPixelMapping RootPixelMapping::current() {
    QScreen* primary = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (primary == nullptr) return {};
    // Qt keeps a screen's top-left corner in device pixels and divides only its size.
    const QRect g = primary->geometry();
    const double scale = primary->devicePixelRatio();
    // Two of the conversions divide by the scale, so it must stay positive.
    return {Point(g.x(), g.y()), scale > 0 ? scale : 1};
}

Point RootPixelMapping::rootPixelsFromTopLeft(Point p) const {
    // With corner x 1920 and scale 2, point 10 becomes pixel 1940.
    return {primaryTopLeftPixels.x + p.x * scale, primaryTopLeftPixels.y + p.y * scale};
}

Point RootPixelMapping::topLeftFromRootPixels(Point p) const {
    return {(p.x - primaryTopLeftPixels.x) / scale, (p.y - primaryTopLeftPixels.y) / scale};
}

Size RootPixelMapping::sizeFromPixels(Size pixels) const {
    // A size has no origin, so the corner is not subtracted.
    return {pixels.width / scale, pixels.height / scale};
}

}  // namespace tarnix::platform
