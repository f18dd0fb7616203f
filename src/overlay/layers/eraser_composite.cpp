/*
 * Works out the geometry for drawing annotations under eraser masks, in free functions that keep
 * no state between calls. A rectangle in an image's points is snapped outward to whole pixels and
 * mapped back to points, so that the crop and its place agree. An annotation's bounds become an
 * upright box around its turned corners, widened by a margin that depends on kind and stroke
 * width.
 */
#include "overlay/layers/eraser_composite.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

using platform::Point;
using platform::Rect;

std::optional<PixelAlignedCrop> pixelAlignedCrop(const platform::Image& image, const Rect& rect) {
    if (image.isNull()) return std::nullopt;
    const platform::Size S = image.pointSize();
    const Rect R = rect.standardized().intersection(Rect(0, 0, S.width, S.height));
    if (R.isEmpty()) return std::nullopt;
    const double sx = image.pixelWidth() / std::max(1.0, S.width);
    const double sy = image.pixelHeight() / std::max(1.0, S.height);
    const Rect pixel = Rect(R.minX() * sx, (S.height - R.maxY()) * sy, R.width() * sx, R.height() * sy)
                           .integral()
                           .intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    if (pixel.isEmpty()) return std::nullopt;
    auto crop =
        image.cropped({int(pixel.minX()), int(pixel.minY()), int(pixel.width()), int(pixel.height())});
    if (!crop) return std::nullopt;
    // Mapped back from the rounded pixels, not from R, so that drawing the crop here neither
    // shifts nor rescales it. For an image of 100 x 50 points at 2 pixels per point, rect (10.2,
    // 5, 10, 10) takes pixels x 20 to 41 and y 70 to 90, drawn at (10, 5, 10.5, 10).
    const Rect draw(pixel.minX() / sx, S.height - pixel.maxY() / sy, pixel.width() / sx, pixel.height() / sy);
    return PixelAlignedCrop{crop->withPointSize(draw.size), pixel, draw};
}

std::array<Point, 4> rotatedCorners(const Rect& rect, double angle) {
    const Rect r = rect.standardized();
    const double cx = r.midX(), cy = r.midY(), c = std::cos(angle), s = std::sin(angle);
    const Point corners[4] = {
        {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    std::array<Point, 4> out;
    for (int i = 0; i < 4; ++i) {
        const double dx = corners[i].x - cx, dy = corners[i].y - cy;
        out[size_t(i)] = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    return out;
}

Rect eraserCompositeClipRect(const CaptureAnnotation& a, const Rect& erasableBounds) {
    Rect bounds = erasableBounds.standardized();
    const bool turns =
        a.kind == CaptureAnnotationKind::mosaicRectangle || a.kind == CaptureAnnotationKind::text;
    // The other kinds keep their bounds as given, whatever rotationAngle says.
    if (turns && std::fabs(a.rotationAngle) >= 0.001) {
        const auto corners = rotatedCorners(bounds, a.rotationAngle);
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const Point& p : corners) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        bounds = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    double minimum = 6, factor = 2;
    if (a.kind == CaptureAnnotationKind::arrowLine) minimum = 28, factor = 6;
    if (a.kind == CaptureAnnotationKind::text) minimum = 8, factor = 2;
    // A non-finite width counts as 0, which leaves the minimum. An arrow of width 4 gets 28, since
    // 6 x 4 is only 24; one of width 10 gets 60.
    const double width = std::isfinite(a.style.strokeWidth) ? a.style.strokeWidth : 0;
    const double outset = std::max(minimum, factor * width);
    return bounds.insetBy(-outset, -outset);
}

bool containsMosaicAnnotation(const std::vector<CaptureAnnotation>& annotations) {
    return std::any_of(annotations.begin(), annotations.end(),
                       [](const CaptureAnnotation& a) { return isRedaction(a); });
}

}  // namespace tarnix
