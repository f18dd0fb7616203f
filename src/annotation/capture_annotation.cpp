/*
 * Turns stored integers into enum values and makes changed copies of an annotation: moved,
 * mirrored or scaled. Every copy starts in one helper that runs a point function over whichever
 * optional geometry the annotation holds; the calling method then adjusts the rect and, when
 * scaling, the style. The original is never modified. Scaling a text or number mark also leans on
 * the renderer's measuring functions, so box and font stay consistent with what is drawn.
 */
#include "annotation/capture_annotation.h"

#include <algorithm>
#include <cmath>

#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"

namespace tarnix {

// The bound must follow the enum: 5 gives sketchDashed, 6 gives nothing. Raise it when a pattern
// is added, or the new value is rejected here.
std::optional<CaptureStrokePattern> strokePatternFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<CaptureStrokePattern>(raw);
}

std::optional<CaptureArrowType> arrowTypeFromRaw(int raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<CaptureArrowType>(raw);
}

namespace {

// Takes its annotation by value, so the changes stay in the copy. The rect is left to the caller,
// because a flip moves it by its far edge and not by its origin.
template <typename Transform>
CaptureAnnotation transformedPoints(CaptureAnnotation a, Transform move) {
    if (a.arrowLine) {
        a.arrowLine->start = move(a.arrowLine->start);
        a.arrowLine->end = move(a.arrowLine->end);
        a.arrowLine->control = move(a.arrowLine->control);
    }
    if (a.brushPath)
        for (auto& p : a.brushPath->points) p = move(p);
    if (a.markerLine) {
        a.markerLine->start = move(a.markerLine->start);
        a.markerLine->end = move(a.markerLine->end);
    }
    if (a.mosaicStroke)
        for (auto& p : a.mosaicStroke->points) p = move(p);
    return a;
}

}  // namespace

CaptureAnnotation CaptureAnnotation::offsetBy(double dx, double dy) const {
    CaptureAnnotation a = transformedPoints(*this, [&](platform::Point p) {
        return platform::Point{p.x + dx, p.y + dy};
    });
    a.rect.origin.x += dx;
    a.rect.origin.y += dy;
    return a;
}

CaptureAnnotation CaptureAnnotation::flippedVertically(double height) const {
    CaptureAnnotation a = transformedPoints(*this, [&](platform::Point p) {
        return platform::Point{p.x, height - p.y};
    });
    // The old upper edge becomes the new origin: in a height of 100, a rect at y 10 and 20 high
    // lands at 100 - 30 = 70. Its size stays.
    a.rect.origin.y = height - (rect.origin.y + rect.size.height);
    return a;
}

namespace {

// The margin the renderer leaves round a text on each side (horizontal, vertical).
platform::Size textInset(const CaptureAnnotationStyle& style) {
    if (!style.textOutlineEnabled) return {8, 0};
    if (!std::isfinite(style.textOutlineWidth)) return {8, 3};
    // An outline width of 2 gives ceil(3) = 3, so {8, 3}; a width of 10 gives {11, 11}.
    const double o = std::ceil(std::max(style.textOutlineWidth, 0.0) + 1);
    return {std::max(8.0, o), o};
}

}  // namespace

CaptureAnnotation CaptureAnnotation::scaled(double factor) const {
    const double f = factor;
    CaptureAnnotation a = transformedPoints(*this, [f](platform::Point p) {
        return platform::Point{p.x * f, p.y * f};
    });
    a.rect = platform::Rect(rect.origin.x * f, rect.origin.y * f, rect.size.width * f, rect.size.height * f);
    a.style.strokeWidth = style.strokeWidth * f;
    if (kind == CaptureAnnotationKind::text) {
        a.style.textSize = style.textSize * f;
        a.style.textOutlineWidth = style.textOutlineWidth * f;
        const std::string content = text.value_or("");
        // Measured with the unscaled style, since only the old text can tell whether the old box
        // was fitted to it.
        const platform::Size before = CaptureAnnotationRenderer::measureText(content, style);
        platform::Size size;
        if (std::fabs(rect.size.width - before.width) <= 1 &&
            std::fabs(rect.size.height - before.height) <= 1) {
            // A box fitted to its text is fitted again.
            size = CaptureAnnotationRenderer::measureText(content, a.style);
        } else {
            // A box the user made larger keeps its room round the scaled text.
            const platform::Size oldInset = textInset(style), newInset = textInset(a.style);
            // Only the inside scales. Without an outline, a width of 116 at factor 2 becomes (116
            // - 16) * 2 + 16 = 216, not 232.
            size = {std::max(rect.size.width - 2 * oldInset.width, 0.0) * f + 2 * newInset.width,
                    std::max(rect.size.height - 2 * oldInset.height, 0.0) * f + 2 * newInset.height};
        }
        const platform::Point centre = a.rect.center();
        a.rect =
            platform::Rect(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
    }
    if (kind == CaptureAnnotationKind::numberSequence) {
        const double d = std::min(std::fabs(a.rect.size.width), std::fabs(a.rect.size.height));
        const double followed = style.textSize * f;
        // The plainly multiplied size is kept when it already yields the scaled diameter;
        // otherwise the size is derived back from the diameter, as for a mark resized apart from
        // its text.
        a.style.textSize = std::fabs(CaptureAnnotationRenderer::numberMarkDiameter(followed) - d) <= 0.001
                               ? followed
                               : CaptureAnnotationRenderer::textSizeForNumberMarkDiameter(d);
    }
    return a;
}

platform::Rect boundingRect(const std::vector<platform::Point>& points) {
    // The loop is seeded from the first point, so an empty list must leave before it is read.
    if (points.empty()) return platform::Rect::zero();
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const auto& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tarnix
