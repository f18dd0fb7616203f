#include "annotation/capture_annotation.h"

#include <algorithm>

namespace tarnix {

std::optional<CaptureStrokePattern> strokePatternFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<CaptureStrokePattern>(raw);
}

std::optional<CaptureArrowType> arrowTypeFromRaw(int raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<CaptureArrowType>(raw);
}

namespace {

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
    a.rect.origin.y = height - (rect.origin.y + rect.size.height);
    return a;
}

platform::Rect boundingRect(const std::vector<platform::Point>& points) {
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
