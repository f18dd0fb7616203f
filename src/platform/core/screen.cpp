/*
 * Converts between Qt's desktop coordinates, where y grows downwards, and the platform's own,
 * which start at the primary screen's bottom left corner with y growing upwards, and describes the
 * screens in the latter. The overloads without a primary geometry read the current one at each
 * call. The lookups build a fresh list through screens(), so a Screen is a snapshot that does not
 * follow later changes of the layout.
 */
#include "platform/core/screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tarnix::platform {

namespace {

// The primary's bottom edge in Qt's coordinates, which is y = 0 in ours. With a primary of height
// 1080 at the top, Qt's y 100 becomes 980, and the same subtraction turns 980 back into 100.
double flipBase(const QRectF& qtPrimary) {
    return qtPrimary.top() + qtPrimary.height();
}

QRectF currentPrimaryGeometry() {
    // Without a GUI application or a primary screen the geometry is empty at 0,0: conversions then
    // keep x and only negate y.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? QRectF(primary->geometry()) : QRectF();
}

}  // namespace

Point pointFromQt(QPointF qtPoint, const QRectF& qtPrimary) {
    return {qtPoint.x() - qtPrimary.left(), flipBase(qtPrimary) - qtPoint.y()};
}

QPointF pointToQt(Point point, const QRectF& qtPrimary) {
    return {point.x + qtPrimary.left(), flipBase(qtPrimary) - point.y};
}

Rect rectFromQt(const QRectF& qtRect, const QRectF& qtPrimary) {
    QRectF r = qtRect.normalized();
    // Our origin is the lower edge, so the Qt bottom is what gets flipped: top 100 and height 200
    // under a base of 1080 give y = 780.
    return {r.left() - qtPrimary.left(), flipBase(qtPrimary) - (r.top() + r.height()), r.width(), r.height()};
}

QRectF rectToQt(const Rect& rect, const QRectF& qtPrimary) {
    Rect r = rect.standardized();
    return {r.origin.x + qtPrimary.left(), flipBase(qtPrimary) - (r.origin.y + r.size.height), r.size.width,
            r.size.height};
}

Point pointFromQt(QPointF qtPoint) {
    return pointFromQt(qtPoint, currentPrimaryGeometry());
}
QPointF pointToQt(Point point) {
    return pointToQt(point, currentPrimaryGeometry());
}
Rect rectFromQt(const QRectF& qtRect) {
    return rectFromQt(qtRect, currentPrimaryGeometry());
}
QRectF rectToQt(const Rect& rect) {
    return rectToQt(rect, currentPrimaryGeometry());
}

uint32_t displayNumberForName(const std::string& name) {
    // FNV-1a over the name's bytes, so that one name gives the same number in every run, which
    // std::hash does not promise. The result is never 0.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

// The screen must not be null. Both frames are converted with one reading of the primary geometry,
// so they agree with each other.
Screen Screen::fromQt(QScreen* screen) {
    const QRectF primary = currentPrimaryGeometry();
    Screen result;
    result.frame = rectFromQt(QRectF(screen->geometry()), primary);
    result.visibleFrame = rectFromQt(QRectF(screen->availableGeometry()), primary);
    result.backingScaleFactor = screen->devicePixelRatio();
    result.name = screen->name().toStdString();
    result.displayNumber = displayNumberForName(result.name);
    result.qtScreen = screen;
    return result;
}

std::vector<Screen> Screen::screens() {
    std::vector<Screen> result;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return result;
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary goes first: primary() relies on it, and containing() thereby prefers it where
    // screens overlap, as when mirrored.
    if (primary != nullptr) result.push_back(fromQt(primary));
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        Screen s = fromQt(screen);
        // Two outputs with one name would share a number; keep the numbers apart.
        for (const auto& other : result) {
            if (other.displayNumber == s.displayNumber)
                s.displayNumber = displayNumberForName(s.name + "#" + std::to_string(result.size()));
        }
        result.push_back(std::move(s));
    }
    return result;
}

std::optional<Screen> Screen::primary() {
    auto all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<Screen> Screen::containing(Point point) {
    for (auto& screen : screens()) {
        if (screen.frame.contains(point)) return screen;
    }
    return std::nullopt;
}

std::optional<Screen> Screen::withDisplayNumber(uint32_t displayNumber) {
    for (auto& screen : screens()) {
        if (screen.displayNumber == displayNumber) return screen;
    }
    return std::nullopt;
}

std::optional<Screen> Screen::main() {
    // The pointer may lie in no frame, for instance without any screen; then the primary is used,
    // if there is one.
    if (auto underPointer = containing(pointerLocation())) return underPointer;
    return primary();
}

Point pointerLocation() {
    return pointFromQt(QPointF(QCursor::pos()));
}

Rect framesUnion(const std::vector<Screen>& screens) {
    Rect result = Rect::null();
    for (const auto& screen : screens) result = result.unionWith(screen.frame);
    return result.isNull() ? Rect::zero() : result;
}

Rect visibleFramesUnion(const std::vector<Screen>& screens) {
    if (screens.empty()) return Rect::zero();
    Rect result = Rect::null();
    for (const auto& screen : screens) result = result.unionWith(screen.visibleFrame);
    // When the visible frames add up to nothing, the full frames are used instead.
    return result.isNull() ? framesUnion(screens) : result;
}

Rect screensFrameUnion() {
    return framesUnion(Screen::screens());
}

Rect screensVisibleFrameUnion() {
    return visibleFramesUnion(Screen::screens());
}

}  // namespace tarnix::platform
