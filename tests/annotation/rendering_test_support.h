#pragma once
// Helpers of the renderer's tests: a QGuiApplication for text drawing, test pictures, and
// pictures written for a person to look at.

#include <gtest/gtest.h>

#include "support/gui_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "annotation/capture_annotation.h"
#include "platform/image.h"

namespace tarnix::testing {


inline platform::Image solidImage(int w, int h, QColor color, platform::Size points = {}) {
    QImage q(w, h, QImage::Format_RGBA8888_Premultiplied);
    q.fill(color);
    return points.width > 0 ? platform::Image(q, points) : platform::Image(q);
}

// Opaque, detailed content: diagonal stripes and a colour ramp, so that redaction and copying
// faults show.
inline platform::Image patternImage(int w, int h, platform::Size points = {}) {
    QImage q(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool stripe = ((x + y) / 6) % 2;
            row[x * 4 + 0] = uint8_t(stripe ? 240 : (x * 255) / std::max(1, w - 1));
            row[x * 4 + 1] = uint8_t(stripe ? 235 : (y * 255) / std::max(1, h - 1));
            row[x * 4 + 2] = uint8_t(stripe ? 220 : 60);
            row[x * 4 + 3] = 255;
        }
    }
    return points.width > 0 ? platform::Image(q, points) : platform::Image(q);
}

// Number of pixels whose channels differ by more than tolerance.
inline int differingPixels(const platform::Image& a, const platform::Image& b, int tolerance = 0) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int count = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(a.constRow(y)[x * 4 + c] - b.constRow(y)[x * 4 + c]) > tolerance) {
                    ++count;
                    break;
                }
    return count;
}

inline CaptureAnnotation shape(CaptureAnnotationKind kind, platform::Rect rect, double width = 3) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    a.style.strokeWidth = width;
    return a;
}

inline CaptureAnnotation redaction(CaptureAnnotationKind kind, platform::Rect rect,
                                   CaptureMosaicRedactionType type, int value) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    a.mosaicRedaction = CaptureMosaicRedaction{type, value};
    return a;
}

inline CaptureAnnotation arrow(platform::Point start, platform::Point end, CaptureArrowType startType,
                               CaptureArrowType endType, double width = 3) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::arrowLine;
    a.arrowLine =
        CaptureArrowLine{start, end, {(start.x + end.x) / 2, (start.y + end.y) / 2}, startType, endType};
    a.rect = boundingRect({start, end});
    a.style.strokeWidth = width;
    return a;
}

}  // namespace tarnix::testing
