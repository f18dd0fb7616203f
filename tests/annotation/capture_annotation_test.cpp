#include "annotation/capture_annotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;

CaptureAnnotation fullAnnotation() {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::arrowLine;
    a.rect = Rect(10, 20, 30, 40);
    a.arrowLine = CaptureArrowLine{{1, 2}, {3, 4}, {5, 6}, CaptureArrowType::bar, CaptureArrowType::dot};
    a.brushPath = CaptureBrushPath{{{5, 30}, {6, 31}}};
    a.markerLine = CaptureMarkerLine{{7, 8}, {9, 10}};
    a.mosaicStroke = CaptureMosaicStroke{{{11, 12}}};
    a.rotationAngle = 0.5;
    return a;
}

TEST(CaptureAnnotationModel, RawValuesRoundTripAndRejectOthers) {
    for (int raw = 0; raw <= 5; ++raw) EXPECT_EQ(toRaw(*strokePatternFromRaw(raw)), raw);
    for (int raw = 0; raw <= 6; ++raw) EXPECT_EQ(toRaw(*arrowTypeFromRaw(raw)), raw);
    for (int bad : {6, -1, 100}) EXPECT_FALSE(strokePatternFromRaw(bad));
    for (int bad : {7, -1}) EXPECT_FALSE(arrowTypeFromRaw(bad));
    EXPECT_EQ(allArrowTypes.front(), CaptureArrowType::none);
    EXPECT_EQ(allArrowTypes[1], CaptureArrowType::normal);
    EXPECT_EQ(allArrowTypes[4], CaptureArrowType::diamond);
    EXPECT_EQ(allArrowTypes[5], CaptureArrowType::bar);
    EXPECT_EQ(allArrowTypes.back(), CaptureArrowType::dot);
}

TEST(CaptureAnnotationModel, DefaultStyle) {
    CaptureAnnotationStyle s;
    EXPECT_NEAR(s.strokeColor.red, 245.0 / 255, 1e-12);
    EXPECT_NEAR(s.strokeColor.green, 34.0 / 255, 1e-12);
    EXPECT_EQ(s.fillColor, s.strokeColor);
    EXPECT_EQ(s.strokeWidth, 3);
    EXPECT_EQ(s.textSize, 24);
    EXPECT_EQ(s.textOutlineColor, platform::Color::white());
    EXPECT_EQ(s.textOutlineWidth, 2);
    EXPECT_FALSE(s.textFontFamily);
}

TEST(CaptureAnnotationModel, EqualityIsFieldByField) {
    CaptureAnnotation a = fullAnnotation();
    CaptureAnnotation b = a;
    EXPECT_EQ(a, b);
    b.rotationAngle += 1e-12;
    EXPECT_NE(a, b);
    b = a;
    b.style.strokeWidth = NAN;
    CaptureAnnotation c = b;
    EXPECT_NE(b, c);  // NaN equals nothing, not even itself
    b = a;
    b.id = platform::Uuid::random();
    EXPECT_NE(a, b);

    auto x = platform::Uuid::random(), y = platform::Uuid::random();
    EraserMask m1{platform::Uuid::random(), Rect(1, 2, 3, 4), {}};
    EraserMask m2 = m1;
    m1.affectedAnnotationIDs.insert(x);
    m1.affectedAnnotationIDs.insert(y);
    m2.affectedAnnotationIDs.insert(y);
    m2.affectedAnnotationIDs.insert(x);
    EXPECT_EQ(m1, m2);
}

TEST(CaptureAnnotationModel, OffsetMovesEveryGeometryField) {
    CaptureAnnotation a = fullAnnotation();
    EXPECT_EQ(a.offsetBy(0, 0), a);
    CaptureAnnotation m = a.offsetBy(2, -3);
    EXPECT_EQ(m.rect, Rect(12, 17, 30, 40));
    EXPECT_EQ(m.arrowLine->control, (Point{7, 3}));
    EXPECT_EQ(m.brushPath->points[1], (Point{8, 28}));
    EXPECT_EQ(m.markerLine->end, (Point{11, 7}));
    EXPECT_EQ(m.mosaicStroke->points[0], (Point{13, 9}));
    EXPECT_EQ(m.rotationAngle, a.rotationAngle);
    CaptureAnnotation plain;
    plain.rect = Rect(0, 0, 5, 5);
    EXPECT_FALSE(plain.offsetBy(1, 1).arrowLine);
    EXPECT_FALSE(plain.offsetBy(1, 1).markerLine);
}

TEST(CaptureAnnotationModel, FlipMirrorsInTheGivenHeightAndUndoesItself) {
    CaptureAnnotation a = fullAnnotation();
    CaptureAnnotation f = a.flippedVertically(100);
    EXPECT_EQ(f.rect, Rect(10, 40, 30, 40));
    EXPECT_EQ(f.brushPath->points[0], (Point{5, 70}));
    EXPECT_EQ(f.arrowLine->start, (Point{1, 98}));
    EXPECT_EQ(f.markerLine->start, (Point{7, 92}));
    EXPECT_EQ(f.mosaicStroke->points[0], (Point{11, 88}));
    EXPECT_EQ(f.flippedVertically(100), a);
}

TEST(CaptureAnnotationModel, BoundingRectOfPoints) {
    EXPECT_EQ(boundingRect({}), Rect(0, 0, 0, 0));
    EXPECT_EQ(boundingRect({{3, 4}}), Rect(3, 4, 0, 0));
    EXPECT_EQ(boundingRect({{5, 7}, {1, 9}, {3, 2}}), Rect(1, 2, 4, 7));
}

}  // namespace
}  // namespace tarnix
