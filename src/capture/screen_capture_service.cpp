/*
 * Turns screen-space rectangles into images grabbed from the root window. A region request picks
 * the display it overlaps most and grabs one pixel rectangle there; a whole-desktop request
 * measures the union of the screens, then grabs the root once or pastes display by display. Both
 * paths read the shareable content first and pass it to displayTargets, which joins a screen's
 * points to its root pixels. A failure at any step comes back as a CaptureFailure in place of the
 * image. The cached content and its layout are the state that calls share, and no lock guards
 * them, so calls must not run concurrently.
 */
#include "capture/screen_capture_service.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <set>

namespace tarnix {

using platform::Rect;

// The switch has no default, so a compiler can warn when an enumerator is added without a text. A
// value outside the enum falls through to the empty string.
const char* errorDescription(ScreenCaptureServiceError error) {
    switch (error) {
        case ScreenCaptureServiceError::emptySelection:
            return "The selected region was empty.";
        case ScreenCaptureServiceError::displayNotFound:
            return "Unable to match the selected region to a display.";
        case ScreenCaptureServiceError::selectionOutsideDisplay:
            return "The selected region fell outside the target display.";
        case ScreenCaptureServiceError::streamStopped:
            return "The scrolling capture stream stopped.";
        case ScreenCaptureServiceError::frameTimedOut:
            return "The scrolling capture stream did not produce a frame in time.";
        case ScreenCaptureServiceError::frameRequestPending:
            return "Another request is already waiting for the next frame of the scrolling capture stream.";
        case ScreenCaptureServiceError::streamUnavailable:
            return "The scrolling capture stream could not be started.";
    }
    return "";
}

CaptureFailure CaptureFailure::from(ScreenCaptureServiceError error) {
    return {"ScreenCaptureServiceError", errorDescription(error)};
}

CaptureFailure CaptureFailure::from(platform::ScreenGrabError error) {
    return {"ScreenGrabError", platform::describe(error)};
}

namespace {

// An empty list gives back the null rectangle, which hasScreens and captureAllScreens test for.
Rect screensUnion(const std::vector<platform::Screen>& screens) {
    Rect result = Rect::null();
    for (const auto& screen : screens) result = result.unionWith(screen.frame);
    return result;
}

// Rounds a pixel length up and never returns less than 1, so a sliver of a selection still yields
// an image. The 1e-9 absorbs floating-point noise: 300.0000000001 stays 300 instead of growing to
// 301, while 300.2 becomes 301.
int ceilPixels(double value) {
    return std::max(1, int(std::ceil(value - 1e-9)));
}

}  // namespace

ScreenCaptureService::ScreenCaptureService(platform::ScreenGrabber& grabber, ScreenList screens)
    : grabber_(grabber), screens_(std::move(screens)) {}

std::expected<platform::ShareableContent, CaptureFailure> ScreenCaptureService::shareableContent() {
    // A display that only changed its mode or place keeps its number: the whole layout is
    // compared, so the root pixels of the cached content never describe an older layout.
    auto current = screens_();
    // An empty screen list is never answered from the cache, even when the stored list is empty
    // too.
    if (cachedShareableContent_ && !current.empty() && current == cachedScreens_)
        return *cachedShareableContent_;
    auto fresh = grabber_.shareableContent();
    // A failed read returns before the cache is touched, so the next call simply tries again.
    if (!fresh) return std::unexpected(CaptureFailure::from(fresh.error()));
    cachedShareableContent_ = *fresh;
    cachedScreens_ = std::move(current);
    return *fresh;
}

// Keeps the order of the screen list, which settles ties in target. Screens numbered 0 or without
// a matching capturable display are left out, so the result may be empty; a scale of zero or less
// is replaced by 1 because later code multiplies by it.
std::vector<ScreenCaptureService::DisplayTarget> ScreenCaptureService::displayTargets(
    const platform::ShareableContent& content) const {
    std::vector<DisplayTarget> targets;
    for (const auto& screen : screens_()) {
        if (screen.displayNumber == 0) continue;
        auto display = std::ranges::find(content.displays, screen.displayNumber,
                                         &platform::CapturableDisplay::displayID);
        if (display == content.displays.end()) continue;
        targets.push_back(
            {*display, screen.frame, screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1});
    }
    return targets;
}

std::optional<ScreenCaptureService::DisplayTarget> ScreenCaptureService::target(
    const std::vector<DisplayTarget>& targets, const Rect& rect) {
    std::optional<DisplayTarget> best;
    double bestArea = 0;
    for (const auto& candidate : targets) {
        const Rect common = candidate.screenFrame.intersection(rect);
        if (common.isEmpty()) continue;
        const double area = common.width() * common.height();
        // Strictly greater, so on equal overlap the earlier display wins. A 300 x 100 selection
        // with 200 points on the first display and 100 on the second compares 20000 with 10000 and
        // stays on the first.
        if (!best || area > bestArea) {
            best = candidate;
            bestArea = area;
        }
    }
    return best;
}

CaptureResult ScreenCaptureService::captureImage(const Rect& rect, bool excludingCurrentApplication,
                                                 platform::Composition composition) {
    // Standardized before the emptiness test, so that the test and all later edge arithmetic see
    // one normal form of the rectangle.
    const Rect r = rect.standardized();
    if (r.isEmpty()) return std::unexpected(CaptureFailure::from(ScreenCaptureServiceError::emptySelection));
    auto content = shareableContent();
    if (!content) return std::unexpected(content.error());
    auto chosen = target(displayTargets(*content), r);
    if (!chosen) return std::unexpected(CaptureFailure::from(ScreenCaptureServiceError::displayNotFound));
    // Only the chosen display's share is captured; whatever reaches onto a neighbour is cut off,
    // and the image is smaller than the request.
    const Rect clipped = r.intersection(chosen->screenFrame);
    if (clipped.isEmpty())
        return std::unexpected(CaptureFailure::from(ScreenCaptureServiceError::selectionOutsideDisplay));
    return grabDisplayPart(*chosen, clipped, excludingCurrentApplication, composition);
}

CaptureResult ScreenCaptureService::grabDisplayPart(const DisplayTarget& t, const Rect& clipped, bool exclude,
                                                    platform::Composition composition) {
    const Rect& frame = t.screenFrame;
    // Screen y grows upwards and pixel y downwards, so the top offset is measured between the two
    // upper edges. In a frame 800 points high at origin 0 and scale 2, a region from y 100 to 200
    // gives localY 600, pixel row 1200 and a height of 200 pixels.
    const double localX = clipped.minX() - frame.minX();
    const double localY = frame.maxY() - clipped.maxY();
    const auto& display = t.display.rootPixels;
    platform::PixelRect pixels{display.x + int(std::floor(localX * t.scale + 1e-9)),
                               display.y + int(std::floor(localY * t.scale + 1e-9)),
                               ceilPixels(clipped.width() * t.scale), ceilPixels(clipped.height() * t.scale)};
    // Rounding up can pass the display's last column or row when the scale is fractional: 1281
    // points at 1.5 give 1922 pixels where the root rectangle may have 1921. Trimming keeps a
    // neighbouring display's pixels out.
    pixels.width = std::min(pixels.width, display.x + display.width - pixels.x);
    pixels.height = std::min(pixels.height, display.y + display.height - pixels.y);
    auto image = grabber_.grab(
        pixels, exclude ? platform::OwnWindows::exclude : platform::OwnWindows::include, composition);
    if (!image) return std::unexpected(CaptureFailure::from(image.error()));
    // The image keeps its full pixels but carries the clipped size in points.
    return image->withPointSize(clipped.size);
}

bool ScreenCaptureService::hasScreens() const {
    const Rect unionFrame = screensUnion(screens_());
    return !unionFrame.isNull() && !unionFrame.isEmpty();
}

CaptureResult ScreenCaptureService::captureAllScreens(bool excludingCurrentApplication,
                                                      platform::Composition composition) {
    const Rect unionFrame = screensUnion(screens_());
    if (unionFrame.isNull() || unionFrame.isEmpty())
        return std::unexpected(CaptureFailure::from(ScreenCaptureServiceError::displayNotFound));
    auto content = shareableContent();
    if (!content) return std::unexpected(content.error());
    return composeUnion(displayTargets(*content), unionFrame, excludingCurrentApplication, composition);
}

// Every display lands at its place on the union, a single one included, so the picture
// always matches an overlay that covers the union. When the displays' root pixels are laid
// out exactly as their frames at one scale (the usual X11 case: the root window is the
// union), one grab of the root covers them all.
CaptureResult ScreenCaptureService::composeUnion(const std::vector<DisplayTarget>& targets, const Rect& u,
                                                 bool exclude, platform::Composition composition) {
    // Starts at 1, so the canvas never has less than one pixel per point.
    double scale = 1;
    for (const auto& t : targets) scale = std::max(scale, t.scale);
    const int width = ceilPixels(u.width() * scale), height = ceilPixels(u.height() * scale);
    const auto own = exclude ? platform::OwnWindows::exclude : platform::OwnWindows::include;
    // A display's rectangle on the canvas, with y flipped against the union's top. Beside a 1920 x
    // 1080 screen at the origin, a 1280 x 1024 one at (1920, 0) and scale 1 lands at (1920, 56),
    // since 1080 - 1024 = 56.
    auto placed = [&](const DisplayTarget& t) {
        return QRect(int(std::lround((t.screenFrame.minX() - u.minX()) * scale)),
                     int(std::lround((u.maxY() - t.screenFrame.maxY()) * scale)),
                     int(std::lround(t.screenFrame.width() * scale)),
                     int(std::lround(t.screenFrame.height() * scale)));
    };
    QRegion bounds;
    // False for an empty list, which keeps the untouched INT32_MAX origin below from ever reaching
    // the grabber.
    bool alignedWithRoot = !targets.empty();
    QPoint rootOrigin(INT32_MAX, INT32_MAX);
    for (const auto& t : targets) {
        const auto& p = t.display.rootPixels;
        rootOrigin = QPoint(std::min(rootOrigin.x(), p.x), std::min(rootOrigin.y(), p.y));
    }
    for (const auto& t : targets) {
        const auto& p = t.display.rootPixels;
        // One grab is possible only if no display needs scaling and the root pixels, taken
        // relative to their top-left corner, match the canvas positions exactly. A single mismatch
        // sends all displays to the pasting path.
        alignedWithRoot = alignedWithRoot && t.scale == scale &&
                          placed(t) == QRect(QPoint(p.x, p.y) - rootOrigin, QSize(p.width, p.height));
        bounds += placed(t);
    }
    if (alignedWithRoot) {
        auto grabbed = grabber_.grab({rootOrigin.x(), rootOrigin.y(), width, height}, own, composition);
        if (!grabbed) return std::unexpected(CaptureFailure::from(grabbed.error()));
        // The root grab also returns pixels that belong to no display, such as the 1280 x 56 strip
        // above the shorter screen in the example. They are cleared to transparent, as they would
        // be on a composed canvas.
        const QRegion uncovered = QRegion(0, 0, width, height) - bounds;
        if (!uncovered.isEmpty()) {
            QPainter painter(&grabbed->mutableQImage());
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect& r : uncovered) painter.fillRect(r, Qt::transparent);
        }
        return grabbed->withPointSize(u.size);
    }
    auto canvas = platform::Image::create(width, height, u.size);
    if (!canvas) return std::unexpected(CaptureFailure{"ImageError", platform::describe(canvas.error())});
    QPainter painter(&canvas->mutableQImage());
    // Source mode replaces the canvas pixels, alpha included, instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& t : targets) {
        auto shot = grabber_.grab(t.display.rootPixels, own, composition);
        // One failed display fails the whole capture; no partial desktop is returned.
        if (!shot) return std::unexpected(CaptureFailure::from(shot.error()));
        // A display below the largest scale is stretched to its place: 1920 x 1080 pixels at scale
        // 1 fill 3840 x 2160 when another display has scale 2.
        painter.drawImage(placed(t), shot->qimage());
    }
    // Painting must end before the image is copied out, because QPainter still holds the QImage
    // until then.
    painter.end();
    return *canvas;
}

// A failure is ignored here; nothing is cached in that case, and the next capture reads the
// content itself and reports the error.
void ScreenCaptureService::warmUp() {
    (void)shareableContent();
    grabber_.warmUp();
}

}  // namespace tarnix
