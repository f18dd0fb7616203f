/*
 * Makes inputs for renderer tests and compares the pictures that come out. The picture helpers
 * fill a premultiplied RGBA8888 QImage and wrap it in a platform::Image. The annotation helpers
 * each fill one CaptureAnnotation and leave unnamed fields at their defaults; everyKind combines
 * them with hand-filled ones into a single list, and flipped mirrors such a list for a given
 * height. Nothing here keeps state between calls, so each test owns what it gets.
 */
#pragma once
// Helpers of the renderer's tests: a QGuiApplication for text drawing, test pictures, and
// pictures written for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "annotation/capture_annotation.h"
#include "platform/drawing/image.h"
#include "support/gui_test_support.h"

namespace tarnix::testing {

// The point size is passed on only if its width is above zero; the height is not looked at.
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
        // The bytes are written straight into the scan line, four per pixel in the order red,
        // green, blue, alpha.
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Diagonal bands six pixels wide: x + y from 0 to 5 shows the ramp, 6 to 11 the light
            // stripe, 12 to 17 the ramp again.
            const bool stripe = ((x + y) / 6) % 2;
            // The ramp reaches 255 at the last column: with w = 101, x = 50 gives 50 * 255 / 100 =
            // 127. The max keeps a picture one pixel wide from dividing by zero.
            row[x * 4 + 0] = uint8_t(stripe ? 240 : (x * 255) / std::max(1, w - 1));
            row[x * 4 + 1] = uint8_t(stripe ? 235 : (y * 255) / std::max(1, h - 1));
            row[x * 4 + 2] = uint8_t(stripe ? 220 : 60);
            // With full alpha, premultiplied and plain colour values are the same, so the channels
            // above need no scaling.
            row[x * 4 + 3] = 255;
        }
    }
    return points.width > 0 ? platform::Image(q, points) : platform::Image(q);
}

// Number of pixels whose channels differ by more than tolerance.
inline int differingPixels(const platform::Image& a, const platform::Image& b, int tolerance = 0) {
    // A size mismatch gives -1, which a comparison with 0 cannot take for equal pictures.
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return -1;
    int count = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(a.constRow(y)[x * 4 + c] - b.constRow(y)[x * 4 + c]) > tolerance) {
                    ++count;
                    // One channel beyond the tolerance is enough; leaving the channel loop counts
                    // the pixel once.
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

// The control point starts at the midpoint, so {10, 80} to {140, 250} gets {75, 165}; a caller
// that wants a bend overwrites it. The rect bounds the two ends only and does not follow a later
// change of the control point.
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

// One of every kind, in top-left (y-down) points of a 150 x 550-point image (300 x 1100
// pixels): the fixture of the tests that compare strip and tile renders with the one-pass render.
inline std::vector<CaptureAnnotation> everyKind() {
    std::vector<CaptureAnnotation> list;
    auto box = shape(CaptureAnnotationKind::rectangle, platform::Rect(10, 10, 60, 40), 3);
    box.style.cornerRadius = 6;
    list.push_back(box);
    auto ellipse = shape(CaptureAnnotationKind::ellipse, platform::Rect(80, 20, 60, 40), 2);
    ellipse.style.strokePattern = CaptureStrokePattern::dashLong;
    list.push_back(ellipse);
    list.push_back(arrow({10, 80}, {140, 250}, CaptureArrowType::dot, CaptureArrowType::normal, 3));
    auto dart = arrow({140, 90}, {20, 240}, CaptureArrowType::none, CaptureArrowType::hollowArrow, 4);
    // Moves the control point away from the midpoint {80, 165}, so the list has a bent arrow
    // beside the straight one. It still lies inside the rect computed from the ends.
    dart.arrowLine->control = {120, 200};
    list.push_back(dart);
    // The brush, the marker and the mosaic stroke carry their geometry in their own points, so
    // their rect stays at its default.
    CaptureAnnotation brush;
    brush.kind = CaptureAnnotationKind::brush;
    brush.brushPath = CaptureBrushPath{{{20, 270}, {40, 240}, {60, 265}, {80, 250}, {100, 275}}};
    brush.style.strokePattern = CaptureStrokePattern::dashLongShort;
    list.push_back(brush);
    CaptureAnnotation marker;
    marker.kind = CaptureAnnotationKind::marker;
    marker.markerLine = CaptureMarkerLine{{15, 290}, {135, 300}};
    marker.style.strokeColor = {1, 0.9, 0, 1};
    marker.style.strokeWidth = 12;
    list.push_back(marker);
    auto text = shape(CaptureAnnotationKind::text, platform::Rect(15, 310, 120, 40), 3);
    text.text = "Strip seam";
    text.style.textSize = 18;
    list.push_back(text);
    auto number = shape(CaptureAnnotationKind::numberSequence, platform::Rect(110, 360, 28, 28), 3);
    number.numberMarkType = CaptureNumberMarkType::number;
    number.numberSequenceIndex = 7;
    list.push_back(number);
    // Covers y 230 to 280 and overlaps both the brush path and the dart's end at {20, 240}.
    list.push_back(redaction(CaptureAnnotationKind::mosaicRectangle, platform::Rect(10, 230, 70, 50),
                             CaptureMosaicRedactionType::pixelMosaic, 6));  // spans the seam at 256 points
    list.push_back(redaction(CaptureAnnotationKind::mosaicRectangle, platform::Rect(75, 380, 60, 60),
                             CaptureMosaicRedactionType::gaussianBlur, 5));
    CaptureAnnotation stroke;
    stroke.kind = CaptureAnnotationKind::mosaicStroke;
    stroke.mosaicStroke = CaptureMosaicStroke{{{20, 460}, {60, 500}, {130, 470}}};
    stroke.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 4};
    stroke.style.strokeWidth = 14;
    list.push_back(stroke);
    auto magnifier = shape(CaptureAnnotationKind::magnifier, platform::Rect(20, 370, 50, 50), 2);
    magnifier.magnifierShape = CaptureMagnifierShape::circle;
    magnifier.magnifierZoom = 2;
    list.push_back(magnifier);
    CaptureAnnotation watermark;
    watermark.kind = CaptureAnnotationKind::watermark;
    // The rect is in points and the canvas below in pixels: 150 x 550 goes with 300 x 1100, a
    // factor of two.
    watermark.rect = platform::Rect(0, 0, 150, 550);
    WatermarkSpec spec;
    spec.template_ = "tarnix";
    spec.canvasPixelWidth = 300;
    spec.canvasPixelHeight = 1100;
    watermark.watermark = spec;
    list.push_back(watermark);
    return list;
}

// Keeps the order and leaves the input unchanged. The height must be in the unit of the
// annotations: 550 for everyKind, not 1100.
inline std::vector<CaptureAnnotation> flipped(const std::vector<CaptureAnnotation>& list, double height) {
    std::vector<CaptureAnnotation> out;
    for (const auto& a : list) out.push_back(a.flippedVertically(height));
    return out;
}

}  // namespace tarnix::testing
