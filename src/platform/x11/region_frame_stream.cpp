/*
 * Maps a region in screen points to the rectangle of root-window pixels that holds it. One
 * function pairs each connected screen with its device-pixel rectangle; the placement then picks a
 * display from the list it is given, clips the region to it, and scales and flips the result into
 * root coordinates. The placement asks neither Qt nor the X server for anything, so its result
 * depends on its arguments alone.
 */
#include "platform/x11/region_frame_stream.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tarnix::platform {

const char* describe(RegionFrameStreamError error) {
    switch (error) {
        case RegionFrameStreamError::emptySelection:
            return "the selection is empty";
        case RegionFrameStreamError::displayNotFound:
            return "no display shows the selection";
        case RegionFrameStreamError::selectionOutsideDisplay:
            return "the selection lies outside its display";
        case RegionFrameStreamError::streamUnavailable:
            return "the screen cannot be streamed on this display";
        case RegionFrameStreamError::startFailed:
            return "the frame stream could not be started";
    }
    return "unknown frame stream error";
}

std::vector<RegionFrameStreamDisplay> regionFrameStreamDisplays() {
    std::vector<RegionFrameStreamDisplay> displays;
    // Without a Qt application the list stays empty, and a valid region then fails with
    // displayNotFound.
    if (qGuiApp == nullptr) return displays;
    for (const Screen& screen : Screen::screens()) {
        if (screen.qtScreen == nullptr) continue;
        // Qt keeps each screen's top-left corner in device pixels and divides only its size.
        const QRect g = screen.qtScreen->geometry();
        const double dpr = screen.qtScreen->devicePixelRatio();
        // Rounding undoes the loss in Qt's whole-number size: 1093 wide at ratio 1.25 gives
        // 1366.25, so 1366 pixels.
        displays.push_back(
            {screen, {g.x(), g.y(), int(std::lround(g.width() * dpr)), int(std::lround(g.height() * dpr))}});
    }
    return displays;
}

namespace {

int framePixels(double points, double scale) {
    // A hair below an integer stays that integer: 1366 points at scale 1 is 1366 pixels.
    return std::max(1, int(std::ceil(points * scale - 1e-9)));
}

// The display with the largest intersection, the earlier one on ties; none when nothing meets.
const RegionFrameStreamDisplay* displayForRegion(const Rect& region,
                                                 const std::vector<RegionFrameStreamDisplay>& displays) {
    // Points into the caller's list, so it is valid only while that list is unchanged.
    const RegionFrameStreamDisplay* best = nullptr;
    double bestArea = 0;
    for (const auto& display : displays) {
        const Rect common = region.intersection(display.screen.frame);
        if (common.isNull()) continue;
        const double area = common.width() * common.height();
        // The first overlap is taken even if its area is 0, so the caller still has to test the
        // clipped region for emptiness.
        if (best == nullptr || area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace

std::expected<RegionFrameStreamPlacement, RegionFrameStreamError> placeRegionFrameStream(
    Rect regionInScreenPoints, const std::vector<RegionFrameStreamDisplay>& displays) {
    const Rect region = regionInScreenPoints.standardized();
    // Infinite and NaN values must stop here, because converting them to int further down would be
    // undefined.
    if (region.isEmpty() || !std::isfinite(region.minX()) || !std::isfinite(region.minY()) ||
        !std::isfinite(region.width()) || !std::isfinite(region.height()))
        return std::unexpected(RegionFrameStreamError::emptySelection);
    const RegionFrameStreamDisplay* display = displayForRegion(region, displays);
    if (display == nullptr) return std::unexpected(RegionFrameStreamError::displayNotFound);
    const Rect& frame = display->screen.frame;
    const Rect clipped = region.intersection(frame);
    if (clipped.isEmpty()) return std::unexpected(RegionFrameStreamError::selectionOutsideDisplay);

    const double scale = display->screen.backingScaleFactor > 0 ? display->screen.backingScaleFactor : 1;
    RegionFrameStreamPlacement placement;
    placement.screen = display->screen;
    placement.clippedRegion = clipped;
    placement.pointSize = clipped.size;
    placement.pixelWidth = framePixels(clipped.width(), scale);
    placement.pixelHeight = framePixels(clipped.height(), scale);
    // Display-local, y down from the display's top edge, then into the root window; the frame
    // stays inside the display's pixels.
    const PixelRect& root = display->rootPixels;
    // Screen y grows upwards and root y downwards, so the region's top edge is measured from the
    // frame's top. With a frame top of 1080, a region top of 300 and scale 2, y is 1560. The small
    // addition keeps a product just below an integer from losing a pixel to floor.
    const int x = int(std::floor((clipped.minX() - frame.minX()) * scale + 1e-9));
    const int y = int(std::floor((frame.maxY() - clipped.maxY()) * scale + 1e-9));
    // Rounding up can pass the display's edge: 1093 points at 1.25 become 1367 pixels, which are
    // cut to 1366 when the display has no more.
    placement.rootPixels = {root.x + x, root.y + y,
                            std::max(1, std::min(placement.pixelWidth, root.width - x)),
                            std::max(1, std::min(placement.pixelHeight, root.height - y))};
    // The sizes follow the trimmed rectangle, while pointSize keeps the unrounded clipped size.
    placement.pixelWidth = placement.rootPixels.width;
    placement.pixelHeight = placement.rootPixels.height;
    return placement;
}

}  // namespace tarnix::platform
