/*
 * Turns a pin's frame and its screen into an overlay layout, draws the picture shown under that
 * overlay, and converts drawings from one display size to another. The layout comes first, because
 * the background is sized from its overlay frame and places the pin by its selection rectangle.
 * The scaling functions run when the pin changes size during editing, and again at the end to
 * reach the image's own size. Nothing is kept between calls.
 */
#include "results/pinned_image_editing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tarnix::pinned {

using platform::Point;
using platform::Rect;
using platform::Size;

// A 200 x 100 image at (1000, 500) on a 1920 x 1080 screen at the origin gives an overlay of (600,
// 368, 600, 256) and a selection of (400, 132, 200, 100).
EditingLayout editingLayout(const Rect& f, const Rect& s) {
    double width = std::max(kEditingMinimumWidth, f.width());
    double height = f.height() + kEditingRoomBelow + kEditingRoomAbove;
    const double x0 = f.maxX() - width, y0 = f.minY() - kEditingRoomBelow;
    double x = 0, y = 0;
    // A screen narrower than the overlay sets its width; the clamp below would otherwise push the
    // left edge off the screen.
    if (s.width() < width) {
        width = s.width();
        x = s.minX();
    } else {
        x = std::min(s.maxX() - width, std::max(s.minX(), x0));
    }
    if (s.height() < height) {
        height = s.height();
        y = s.minY();
    } else {
        y = std::min(s.maxY() - height, std::max(s.minY(), y0));
    }
    // Measured from the clamped origin, so the selection stays on the pin. It can start below zero
    // or reach past the overlay when the pin hangs off the screen.
    return {Rect(x, y, width, height), Rect(f.minX() - x, f.minY() - y, f.width(), f.height())};
}

std::optional<platform::Image> editingBackground(const platform::Image& pinnedImage,
                                                 const EditingLayout& layout,
                                                 const EditingBackdrop* backdrop) {
    const double scale = std::max(pinnedImage.scaleX(), 1.0);
    const Size points = layout.overlayFrame.size;
    auto canvas = platform::Image::create(std::max(1, int(std::lround(points.width * scale))),
                                          std::max(1, int(std::lround(points.height * scale))), points);
    // On failure, beginEditing opens no overlay, and a relayout moves the window but leaves its
    // document as it was.
    if (!canvas) return std::nullopt;
    QImage& pixels = canvas->mutableQImage();
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The view is y-up; the bitmap's rows count from the top.
    if (backdrop && !backdrop->image.isNull()) {
        const Rect& overlay = layout.overlayFrame;
        const Rect& desktop = backdrop->frame;
        // With the overlay's top at 624 and the desktop's at 1080, scale 1, the picture starts at
        // row -456 and the painter clips the rest.
        painter.drawImage(
            QRectF((desktop.minX() - overlay.minX()) * scale, (overlay.maxY() - desktop.maxY()) * scale,
                   desktop.width() * scale, desktop.height() * scale),
            backdrop->image.qimage());
    }
    const Rect r = layout.selectionRect;
    const QRectF target(r.minX() * scale, (points.height - r.maxY()) * scale, r.width() * scale,
                        r.height() * scale);
    painter.drawImage(target, pinnedImage.qimage());
    painter.end();
    return *canvas;
}

namespace {

// The margin the renderer leaves round text on each side: (max(8, o), o) with o the outline's.
Size textMargin(const CaptureAnnotationStyle& style) {
    // An outline of 3 gives o = 4 and margins (8, 4); an outline of 10 gives (11, 11).
    double o = 0;
    if (style.textOutlineEnabled)
        o = std::isfinite(style.textOutlineWidth) ? std::ceil(std::max(style.textOutlineWidth, 0.0) + 1) : 3;
    return {std::max(8.0, o), o};
}

Point scaled(Point p, double sx, double sy) {
    return {p.x * sx, p.y * sy};
}

}  // namespace

std::vector<CaptureAnnotation> scaledAnnotations(const std::vector<CaptureAnnotation>& annotations, double sx,
                                                 double sy) {
    if (sx == 1 && sy == 1) return annotations;
    const double m = (sx + sy) / 2;
    std::vector<CaptureAnnotation> result = annotations;
    for (auto& a : result) {
        // Kept because the text branch needs the margin from before the style was scaled.
        const CaptureAnnotationStyle oldStyle = a.style;
        const Rect r = a.rect;
        a.rect = Rect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
        a.style.strokeWidth *= m;
        a.style.cornerRadius *= m;
        a.style.textSize *= m;
        a.style.textOutlineWidth *= m;
        if (a.kind == CaptureAnnotationKind::text) {
            const Size before = textMargin(oldStyle), after = textMargin(a.style);
            // Without an outline, a box 116 wide holds 100 of content; doubled, it becomes 216,
            // not 232, about the scaled centre.
            const double w = std::max(0.0, r.width() - 2 * before.width) * sx + 2 * after.width;
            const double h = std::max(0.0, r.height() - 2 * before.height) * sy + 2 * after.height;
            const Point centre = a.rect.center();
            a.rect = Rect(centre.x - w / 2, centre.y - h / 2, w, h);
        }
        // Points take the per-axis factors like the box, since the mean would pull them away from
        // it when sx and sy differ.
        if (a.arrowLine) {
            a.arrowLine->start = scaled(a.arrowLine->start, sx, sy);
            a.arrowLine->end = scaled(a.arrowLine->end, sx, sy);
            a.arrowLine->control = scaled(a.arrowLine->control, sx, sy);
        }
        if (a.brushPath)
            for (auto& p : a.brushPath->points) p = scaled(p, sx, sy);
        if (a.markerLine) {
            a.markerLine->start = scaled(a.markerLine->start, sx, sy);
            a.markerLine->end = scaled(a.markerLine->end, sx, sy);
        }
        if (a.mosaicStroke)
            for (auto& p : a.mosaicStroke->points) p = scaled(p, sx, sy);
        // A mosaic's cell and a blur's radius are lengths too: the redaction keeps the
        // strength the user saw.
        if (a.mosaicRedaction)
            a.mosaicRedaction->value = std::max(1, int(std::lround(a.mosaicRedaction->value * m)));
    }
    return result;
}

// Pass the same factors as for the annotations, or the masks no longer cover the same parts of the
// drawing.
std::vector<EraserMask> scaledEraserMasks(const std::vector<EraserMask>& masks, double sx, double sy) {
    if (sx == 1 && sy == 1) return masks;
    std::vector<EraserMask> result = masks;
    for (auto& mask : result) {
        const Rect r = mask.rect;
        mask.rect = Rect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
    }
    return result;
}

}  // namespace tarnix::pinned
