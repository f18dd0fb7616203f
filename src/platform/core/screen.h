#pragma once
// Screens in the system's screen space: points, origin at the bottom-left corner of the
// primary screen, y growing upward. Qt places screens in a top-left, y-down space of
// logical pixels; this file is the one place that converts between the two:
//   x' = x - primary.left
//   y' = primary.top + primary.height - y          (a point)
//   y' = primary.top + primary.height - (y + h)    (a rectangle's bottom edge)
// where primary is the primary screen's geometry in Qt's space.

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"

class QScreen;

namespace tarnix::platform {

// Conversions given the primary screen's geometry in Qt's space.
Point pointFromQt(QPointF qtPoint, const QRectF& qtPrimary);
QPointF pointToQt(Point point, const QRectF& qtPrimary);
Rect rectFromQt(const QRectF& qtRect, const QRectF& qtPrimary);
QRectF rectToQt(const Rect& rect, const QRectF& qtPrimary);

// The same against the current primary screen (the identity space when there is none).
Point pointFromQt(QPointF qtPoint);
QPointF pointToQt(Point point);
Rect rectFromQt(const QRectF& qtRect);
QRectF rectToQt(const Rect& rect);

struct Screen {
    Rect frame;
    Rect visibleFrame;  // without panels and docks
    double backingScaleFactor = 1;
    // Stable for a given output name (derived from it), never 0.
    uint32_t displayNumber = 0;
    std::string name;
    QScreen* qtScreen = nullptr;  // for placing windows; may dangle once the screen is gone

    friend bool operator==(const Screen& a, const Screen& b) {
        return a.frame == b.frame && a.visibleFrame == b.visibleFrame &&
               a.backingScaleFactor == b.backingScaleFactor && a.displayNumber == b.displayNumber &&
               a.name == b.name;
    }

    // Every screen, the primary one first. Requires a QGuiApplication.
    static std::vector<Screen> screens();
    static std::optional<Screen> primary();
    // The screen under the pointer, else the primary screen.
    static std::optional<Screen> main();
    // The screen whose frame contains the point (minimum edges inclusive, maximum exclusive).
    static std::optional<Screen> containing(Point point);
    static std::optional<Screen> withDisplayNumber(uint32_t displayNumber);
    static Screen fromQt(QScreen* screen);
};

// The union of the frames of all screens; the zero rect without screens.
Rect screensFrameUnion();
// The union of the visible frames of all screens; screensFrameUnion() without screens.
Rect screensVisibleFrameUnion();
// The same over a given list (for tests and callers that already hold the list).
Rect framesUnion(const std::vector<Screen>& screens);
Rect visibleFramesUnion(const std::vector<Screen>& screens);

// The pointer's location in screen space.
Point pointerLocation();

// The display number of an output name (FNV-1a of the name, 0 mapped to 1).
uint32_t displayNumberForName(const std::string& name);

}  // namespace tarnix::platform
