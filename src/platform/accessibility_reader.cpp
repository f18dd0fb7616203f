/*
 * Converts between root-window pixels and the scaled top-left coordinates Qt uses on the primary
 * screen, and supplies an accessibility reader that finds nothing. A mapping is a snapshot of the
 * primary screen's corner and pixel ratio, so take a new one with current() after the screen setup
 * changes.
 */
#include "platform/accessibility_reader.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarnix::platform {

RootPixelMapping RootPixelMapping::current() {
    QScreen* primary = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (primary == nullptr) return {};
    // Qt keeps a screen's top-left corner in device pixels and divides only its size.
    const QRect g = primary->geometry();
    const double scale = primary->devicePixelRatio();
    // A ratio of zero or less becomes 1, because the two inverse conversions divide by it.
    return {Point(g.x(), g.y()), scale > 0 ? scale : 1};
}

// Only the offset from the corner is scaled: with the corner at x 1920 and scale 2, x 100 gives
// 1920 + 200 = 2120.
Point RootPixelMapping::rootPixelsFromTopLeft(Point p) const {
    return {primaryTopLeftPixels.x + p.x * scale, primaryTopLeftPixels.y + p.y * scale};
}

Point RootPixelMapping::topLeftFromRootPixels(Point p) const {
    return {(p.x - primaryTopLeftPixels.x) / scale, (p.y - primaryTopLeftPixels.y) / scale};
}

// A size has no origin, so the corner plays no part.
Size RootPixelMapping::sizeFromPixels(Size pixels) const {
    return {pixels.width / scale, pixels.height / scale};
}

}  // namespace tarnix::platform

namespace tarnix::platform {

namespace {

class AccessibilityReaderNull final : public AccessibilityReader {
  public:
    std::optional<AccessibleElement> applicationElement(int32_t) override { return std::nullopt; }
    bool setMessagingTimeout(const AccessibleElement&, double) override { return false; }
    std::optional<AccessibleElement> elementAtPoint(const AccessibleElement&, Point) override {
        return std::nullopt;
    }
    std::optional<AccessibleElement> parent(const AccessibleElement&) override { return std::nullopt; }
    std::optional<AccessibleElement> verticalScrollBar(const AccessibleElement&) override {
        return std::nullopt;
    }
    std::optional<double> minimumValue(const AccessibleElement&) override { return std::nullopt; }
    std::optional<double> maximumValue(const AccessibleElement&) override { return std::nullopt; }
    std::optional<double> currentValue(const AccessibleElement&) override { return std::nullopt; }
    std::optional<bool> isEnabled(const AccessibleElement&) override { return std::nullopt; }
    std::optional<Point> position(const AccessibleElement&) override { return std::nullopt; }
    std::optional<Size> size(const AccessibleElement&) override { return std::nullopt; }
};

}  // namespace

// Callers get a non-null reader whose queries all come back empty, so they need a path for absent
// answers.
std::unique_ptr<AccessibilityReader> AccessibilityReader::create() {
    return std::make_unique<AccessibilityReaderNull>();
}

}  // namespace tarnix::platform
