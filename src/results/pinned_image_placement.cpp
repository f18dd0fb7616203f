/*
 * Pure geometry for placing, zooming and dragging a pin, with nothing stored between calls. A new
 * pin goes through initialImageFrame, which picks a screen with screenFramesContaining and sizes
 * an oversized capture with initialImageSize. Later changes go through zoomedImageFrame, which
 * works on the image frame, and constrainFrame, which limits a position and leaves the size alone.
 */
#include "results/pinned_image_placement.h"

#include <algorithm>
#include <cmath>

namespace tarnix::pinned {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
// The platform's mouse-in-rectangle test for unflipped coordinates: minimum x and maximum y
// edges inside, the others outside.
bool mouseInRect(Point p, const Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}
}  // namespace

std::optional<Rect> screenFramesContaining(const Rect& rect, const std::vector<platform::Screen>& screens) {
    // Full screen frames are tested, though the visible frame is returned. On a lone screen
    // starting at (0, 0), a rectangle at (0, 0) fails the origin pass, as y must exceed minY, and
    // its centre decides.
    const Rect r = rect.standardized();
    for (const auto& s : screens)
        if (mouseInRect(r.origin, s.frame)) return s.visibleFrame;
    for (const auto& s : screens)
        if (mouseInRect(r.center(), s.frame)) return s.visibleFrame;
    for (const auto& s : screens)
        if (s.frame.intersects(r)) return s.visibleFrame;
    return std::nullopt;
}

Size initialImageSize(Size image, const Rect& frame) {
    const double w = image.width, h = image.height;
    if (!(w > 0) || !(h > 0)) return {kMinimumLongerSide, kMinimumLongerSide};
    const double sx = std::max(0.8 * frame.width(), kMinimumLongerSide) / w;
    const double sy = std::max(0.8 * frame.height(), kMinimumLongerSide) / h;
    const double floorScale = kMinimumLongerSide / std::max(w, h);
    // In a 1000 by 800 frame, a 2000 by 1000 image gives sx 0.4 and sy 0.64 and becomes 800 by
    // 400; a 48 by 24 one is doubled by floorScale.
    const double scale =
        (sx >= 1 && sy >= 1) ? std::max(floorScale, 1.0) : std::max(std::min(sx, sy), floorScale);
    return {w * scale, h * scale};
}

Rect initialImageFrame(const Rect& captureRect, Size imageSize,
                       const std::vector<platform::Screen>& screens) {
    Rect r = captureRect.standardized();
    if (r.isEmpty()) r = Rect(0, 0, imageSize.width, imageSize.height);
    Rect visible(0, 0, 800, 600);
    if (auto found = screenFramesContaining(r, screens))
        visible = *found;
    else if (!screens.empty())
        visible = screens.front().visibleFrame;
    const Rect grown = r.insetBy(-kContentInset, -kContentInset);
    if (grown.width() <= visible.width() && grown.height() <= visible.height()) return r;
    // initialImageSize takes 80 % of this box, so an oversized image gets about 0.7 of the visible
    // frame at most.
    const Rect box(visible.minX(), visible.minY(), visible.width() * 0.875, visible.height() * 0.875);
    const Size size = initialImageSize(imageSize, box);
    return {visible.midX() - size.width / 2, visible.midY() - size.height / 2, size.width, size.height};
}

Rect constrainFrame(const Rect& proposed, const std::optional<Rect>& screenFrame) {
    if (!screenFrame) return proposed;
    const Rect& s = *screenFrame;
    const double w = proposed.size.width, h = proposed.size.height;
    const double keepW = std::min(w, 32.0), keepH = std::min(h, 32.0);
    // On a screen from 0 to 1000, a 200-point-wide window may have x from -168 to 968.
    const double x = std::min(s.maxX() - keepW, std::max(proposed.origin.x, s.minX() - w + keepW));
    const double y = std::min(s.maxY() - keepH, std::max(proposed.origin.y, s.minY() - h + keepH));
    return {x, y, w, h};
}

std::optional<Rect> zoomedImageFrame(const Rect& c, double f, Point a, const Rect& v, double aspect) {
    Size size = c.size;
    if (c.width() > 0 && c.height() > 0 && aspect > 0) {
        const double w = f * c.width(), h = w / aspect;
        const double maxW = std::max(4 * v.width(), kMinimumLongerSide),
                     maxH = std::max(4 * v.height(), kMinimumLongerSide);
        if (w <= maxW && h <= maxH && std::max(w, h) >= kMinimumLongerSide) {
            size = {w, h};
        } else {
            // Clamps instead of refusing: 100 by 50 at factor 0.92 gets k = 0.96, giving 96 by 48.
            // A further step out gives k = 1, hence no frame.
            const double k = std::min(std::min(maxW / c.width(), maxH / c.height()),
                                      std::max(f, kMinimumLongerSide / std::max(c.width(), c.height())));
            size = {c.width() * k, c.height() * k};
        }
    }
    if (!(size.width > 0) || !(size.height > 0) || size == c.size) return std::nullopt;
    // The anchor's fractions across the old frame are kept in the new one, so the image point
    // under it stays put.
    const double u = (a.x - c.minX()) / std::max(1.0, c.width()),
                 t = (a.y - c.minY()) / std::max(1.0, c.height());
    return Rect(a.x - u * size.width, a.y - t * size.height, size.width, size.height);
}

}  // namespace tarnix::pinned
