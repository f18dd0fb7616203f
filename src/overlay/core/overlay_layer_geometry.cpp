/*
 * Stateless geometry and colour rules, mostly independent helpers for measuring, comparing and
 * outlining annotations. rotatedRectPath and resizeHandlePoints turn about the same centre with
 * the same cut-off angle, so handles stay on a rotated outline. For highlighters the steps form a
 * chain: markerContrast counts dark samples under the stroke, isDark judges the counts, and
 * markerPaint takes that verdict as its flag. relativeLuminance supplies the brightness scale for
 * all the colour thresholds here.
 */
#include "overlay/core/overlay_layer_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/drawing/text_layout.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// A positive angle turns counter-clockwise, since y points up.
Point rotated(Point p, Point centre, double angle) {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double c = std::cos(angle), s = std::sin(angle);
    return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

// Both sides must reach 8 points, so a long strip of 100 by 7 fails.
bool rectIsLargeEnough(const Rect& r) {
    return r.width() >= 8 && r.height() >= 8;
}

}  // namespace

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

bool hasArea(const Rect& r) {
    return !r.isNull() && r.width() > 0 && r.height() > 0;
}

Rect squareAround(Point centre, double side) {
    return {centre.x - side / 2, centre.y - side / 2, side, side};
}

// Lines are judged by length, because a horizontal one has a rectangle of almost no height. Where
// an arrow, marker or mosaic stroke lacks its own geometry the rectangle decides; a brush without
// a path is refused.
bool isAnnotationLargeEnough(const CaptureAnnotation& a) {
    switch (a.kind) {
        case CaptureAnnotationKind::arrowLine:
            return a.arrowLine ? distance(a.arrowLine->start, a.arrowLine->end) >= 8
                               : rectIsLargeEnough(a.rect);
        case CaptureAnnotationKind::brush:
            return a.brushPath && a.brushPath->points.size() >= 2;
        case CaptureAnnotationKind::marker: {
            if (!a.markerLine) return rectIsLargeEnough(a.rect);
            const double length = distance(a.markerLine->start, a.markerLine->end);
            // A length of exactly 0, a press without movement, is kept; a short slip between 0 and
            // 8 is not.
            return length == 0 || length >= 8;
        }
        case CaptureAnnotationKind::mosaicStroke: {
            if (!a.mosaicStroke) return rectIsLargeEnough(a.rect);
            const auto& points = a.mosaicStroke->points;
            // A single point counts as a dab and is kept; an empty list is refused.
            if (points.size() <= 1) return points.size() == 1;
            double length = 0;
            // Sums the path and not the gap between its ends, so 1.2 points out and 1.2 back make
            // 2.4 and pass.
            for (size_t i = 1; i < points.size(); ++i) length += distance(points[i - 1], points[i]);
            return length >= 2;
        }
        default:
            return rectIsLargeEnough(a.rect);
    }
}

platform::Path rotatedRectPath(const Rect& rect, double angle) {
    // Below this angle a corner 500 points from the centre would move less than half a point.
    if (std::fabs(angle) < 0.001) return platform::Path::rect(rect);
    const Point centre(rect.midX(), rect.midY());
    return platform::Path::polygon({rotated({rect.minX(), rect.minY()}, centre, angle),
                                    rotated({rect.maxX(), rect.minY()}, centre, angle),
                                    rotated({rect.maxX(), rect.maxY()}, centre, angle),
                                    rotated({rect.minX(), rect.maxY()}, centre, angle)});
}

// One pass in list order, where later entries lie above earlier ones. A redaction followed by an
// arrow gives false; an arrow followed by a redaction gives true at once.
bool annotationsNeedOrderedRedactionComposite(const std::vector<CaptureAnnotation>& annotations) {
    int redactions = 0;
    bool vectorSeen = false;
    for (const CaptureAnnotation& a : annotations) {
        if (isRedaction(a.kind)) {
            if (vectorSeen || ++redactions >= 2) return true;
        } else {
            vectorSeen = true;
        }
    }
    return false;
}

bool rectsNearlyEqual(const Rect& a, const Rect& b) {
    return std::fabs(a.minX() - b.minX()) <= 0.001 && std::fabs(a.minY() - b.minY()) <= 0.001 &&
           std::fabs(a.width() - b.width()) <= 0.001 && std::fabs(a.height() - b.height()) <= 0.001;
}

// Compares position by position, so the same points in reverse order differ; two empty lists are
// equal.
bool pointListsNearlyEqual(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].x - b[i].x) > 0.001 || std::fabs(a[i].y - b[i].y) > 0.001) return false;
    }
    return true;
}

// Works on the components as stored, without linearising them: mid grey 0.5 gives 0.5. The limits
// 0.68, 0.18 and 0.12 used in these functions are on this scale.
double relativeLuminance(const platform::Color& c) {
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

// Yellow at 0.93 and pure green at 0.72 get black, red at 0.21 gets white; exactly 0.68 still gets
// white.
platform::Color contrastingTextColor(const platform::Color& color) {
    return relativeLuminance(color) > 0.68 ? platform::Color::black().withAlpha(0.86)
                                           : platform::Color::white();
}

// Origin (10.4, 20.6) with size 99.2 by 50 gives "10:20:100:50". Rectangles that differ only
// within the same whole points share a key.
std::string rectCacheKey(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f:%.0f:%.0f:%.0f", std::floor(r.minX()), std::floor(r.minY()),
                  std::ceil(r.width()), std::ceil(r.height()));
    return text;
}

std::vector<Point> resizeHandlePoints(const Rect& rect, double rotation) {
    // Only the size shrinks, the origin stays: a width of 100 from 0 puts the handles at x = 0,
    // 49.5 and 99. The lower limit of 0 keeps tiny rectangles from turning inside out.
    const Rect s(rect.origin.x, rect.origin.y, std::max(rect.size.width - 1, 0.0),
                 std::max(rect.size.height - 1, 0.0));
    std::vector<Point> points = {{s.minX(), s.maxY()}, {s.midX(), s.maxY()}, {s.maxX(), s.maxY()},
                                 {s.minX(), s.midY()}, {s.maxX(), s.midY()}, {s.minX(), s.minY()},
                                 {s.midX(), s.minY()}, {s.maxX(), s.minY()}};
    if (std::fabs(rotation) < 0.001) return points;
    // The centre of the full rectangle, not of the shrunken one, to match rotatedRectPath.
    const Point centre(rect.midX(), rect.midY());
    for (Point& p : points) p = rotated(p, centre, rotation);
    return points;
}

void drawCenteredBoldText(platform::GraphicsContext& g, const std::string& text, const platform::Color& color,
                          const Rect& rect) {
    // Written as a negation so that a NaN height is refused along with zero; the height becomes
    // the font size.
    if (!(rect.height() > 0)) return;
    platform::TextAttributes attributes;
    attributes.font = platform::Font::system(rect.height(), platform::SystemFontWeight::bold);
    attributes.foreground = color;
    const platform::TextLayout layout(text, attributes);
    const Rect used = layout.usedRect();
    const Point topLeft(rect.midX() - used.width() / 2, rect.midY() + used.height() / 2);
    g.drawUpright(topLeft, [&](QPainter& painter) { layout.draw(painter, 0, 0); });
}

bool MarkerContrast::isDark() const {
    // The division rounds down: all 17 samples need 12 dark ones, and a single sample would need
    // 0, which the lower limit raises to 1.
    return samples >= 1 && darkSamples >= std::max(1, samples * 3 / 4);
}

MarkerContrast markerContrast(const platform::Image* bitmap, platform::Size samplingSize, Point start,
                              Point end) {
    MarkerContrast result;
    // No bitmap means no samples, so isDark answers false and the marker is multiplied as on a
    // light background.
    if (bitmap == nullptr || bitmap->isNull()) return result;
    const int wide = bitmap->pixelWidth(), high = bitmap->pixelHeight();
    // At least 1, as both are divisors below.
    const double w = std::max(1.0, samplingSize.width), h = std::max(1.0, samplingSize.height);
    // Both ends are included. A stroke of zero length reads the same pixel 17 times, which still
    // gives a clear verdict.
    for (int k = 0; k <= 16; ++k) {
        const Point p(start.x + (end.x - start.x) * k / 16.0, start.y + (end.y - start.y) * k / 16.0);
        // Scales points to pixels and flips y, because pixel rows count from the top: with a
        // height of 100 points and 200 pixels, y = 25 falls on row 150.
        const double fx = p.x * wide / w, fy = (samplingSize.height - p.y) * high / h;
        // Converting a non-finite value to int is undefined, so it becomes 0 first. Clamping makes
        // points beyond the image read its nearest edge pixel; y = 0 would otherwise land one row
        // past the last.
        const int x = std::clamp(std::isfinite(fx) ? int(fx) : 0, 0, wide - 1);
        const int y = std::clamp(std::isfinite(fy) ? int(fy) : 0, 0, high - 1);
        const std::optional<platform::Color> colour = SelectionToolbarState::bitmapColor(x, y, *bitmap);
        // An unreadable pixel counts neither as a sample nor as dark, so it does not shift the
        // ratio.
        if (!colour) continue;
        ++result.samples;
        if (relativeLuminance(*colour) < 0.12) ++result.darkSamples;
    }
    return result;
}

// Multiplying can only darken, so a stroke would vanish on a dark background; there a thin
// normal-blended wash is used. Pure blue, at 0.07, is swapped for white, while red, at 0.21, keeps
// its colour.
MarkerPaint markerPaint(const platform::Color& strokeColor, bool darkBackground) {
    if (!darkBackground) return {strokeColor.withAlpha(1), platform::BlendMode::multiply};
    const platform::Color base =
        relativeLuminance(strokeColor) < 0.18 ? platform::Color::white() : strokeColor;
    return {base.withAlpha(0.15), platform::BlendMode::normal};
}

}  // namespace tarnix
