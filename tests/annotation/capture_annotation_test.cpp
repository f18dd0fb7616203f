/*
 * Pins down the annotation value type: its raw enum numbers, defaults, equality, and the functions
 * that move, mirror and scale it. Those functions return a changed copy, which the tests compare
 * with the original. Equality is exact, so one comparison can cover the fields a function must not
 * touch. Scaling has the special cases: plain geometry is multiplied, but text boxes and number
 * marks depend on a text size, and the two must stay in step.
 */
#include "annotation/capture_annotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "annotation/number_mark.h"
#include "annotation/text_annotation.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// Fills the geometry of several kinds at once, more than one kind needs, so that a single call
// shows whether each field is handled. The coordinates differ, so a mix-up of fields or axes
// shows.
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
    // 6 is a valid arrow type but no stroke pattern, since the patterns end at 5. Stored settings
    // can hold other integers, so the conversion must answer with nothing instead of casting.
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
    // Copied before the inserts, so both masks share id and rectangle and differ just in the order
    // the IDs went in. That order must not count.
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
    // Geometry an annotation does not have must stay absent; moving must not create an empty arrow
    // or marker line.
    EXPECT_FALSE(plain.offsetBy(1, 1).arrowLine);
    EXPECT_FALSE(plain.offsetBy(1, 1).markerLine);
}

TEST(CaptureAnnotationModel, FlipMirrorsInTheGivenHeightAndUndoesItself) {
    CaptureAnnotation a = fullAnnotation();
    CaptureAnnotation f = a.flippedVertically(100);
    // A rectangle's origin is its smallest y, so its height counts too: y becomes 100 - 20 - 40 =
    // 40. A point has no height, so 30 simply becomes 70.
    EXPECT_EQ(f.rect, Rect(10, 40, 30, 40));
    EXPECT_EQ(f.brushPath->points[0], (Point{5, 70}));
    EXPECT_EQ(f.arrowLine->start, (Point{1, 98}));
    EXPECT_EQ(f.markerLine->start, (Point{7, 92}));
    EXPECT_EQ(f.mosaicStroke->points[0], (Point{11, 88}));
    // Mirroring twice gives back the exact annotation, identity and rotation included.
    EXPECT_EQ(f.flippedVertically(100), a);
}

TEST(CaptureAnnotationModel, ScalingMultipliesGeometryAndStrokeAndKeepsTheRest) {
    CaptureAnnotation a = fullAnnotation();
    a.style.strokeWidth = 3;
    a.style.cornerRadius = 12;
    a.style.textSize = 24;
    a.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 10};
    a.magnifierZoom = 2;
    a.numberSequenceIndex = 4;
    const CaptureAnnotation s = a.scaled(2.5);
    EXPECT_EQ(s.rect, Rect(25, 50, 75, 100));
    EXPECT_EQ(s.style.strokeWidth, 7.5);
    EXPECT_EQ(s.arrowLine->control, (Point{12.5, 15}));
    EXPECT_EQ(s.brushPath->points[1], (Point{15, 77.5}));
    EXPECT_EQ(s.markerLine->end, (Point{22.5, 25}));
    EXPECT_EQ(s.mosaicStroke->points[0], (Point{27.5, 30}));
    // Unchanged: identity, corner radius, text size of a non-text, rotation, strengths, numbers.
    CaptureAnnotation expected = s;
    // Puts the original's scaled fields back into the copy, so anything that still differs was
    // changed by mistake. A field that scaling newly covers must be restored here too.
    expected.rect = a.rect;
    expected.style.strokeWidth = a.style.strokeWidth;
    expected.arrowLine = a.arrowLine;
    expected.brushPath = a.brushPath;
    expected.markerLine = a.markerLine;
    expected.mosaicStroke = a.mosaicStroke;
    EXPECT_EQ(expected, a);
}

CaptureAnnotation textAnnotation(const std::string& text, bool outline, double outlineWidth) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::text;
    a.text = text;
    a.style.textSize = 20;
    a.style.textOutlineEnabled = outline;
    a.style.textOutlineWidth = outlineWidth;
    return a;
}

// A box fitted to its text (within a point) is measured again; a larger one keeps its margins
// (8 across; down, none without outline, else the outline's ceil(width + 1), 3 for a width that
// is not a number) round the scaled inside. Either way about the scaled box's centre.
TEST(CaptureAnnotationModel, ScalingATextMeasuresAFittedBoxAgainAndKeepsTheMarginsOfAnother) {
    struct Case {
        const char* name;
        bool outline;
        double outlineWidth;
        Size extra;  // added to the measured size: (0, 0) and within 1 point is fitted
        double factor;
        // Across, the margin is the larger of 8 and the outline's. An outline of 9 needs ceil(9 +
        // 1) = 10, which beats 8; doubled to 18 it needs 19. An outline of 2 scaled by 3 goes from
        // 3 to ceil(6 + 1) = 7 down, and stays at 8 across.
        Size oldInset, newInset;  // the margins before and after, for a box that is not fitted
    };
    const Case cases[] = {
        {"fitted", false, 2, {0, 0}, 2, {}, {}},
        {"fitted within a point", true, 2, {0.9, -0.9}, 0.5, {}, {}},
        {"enlarged", false, 2, {40, 30}, 2, {8, 0}, {8, 0}},
        {"enlarged with outline", true, 2, {40, 30}, 3, {8, 3}, {8, 7}},
        {"enlarged with a wide outline", true, 9, {40, 30}, 2, {10, 10}, {19, 19}},
        {"enlarged with an outline of no width", true, NAN, {40, 30}, 2, {8, 3}, {8, 3}},
    };
    for (const Case& c : cases) {
        CaptureAnnotation a = textAnnotation("Hello World", c.outline, c.outlineWidth);
        const Size measured = CaptureAnnotationRenderer::measureText(*a.text, a.style);
        a.rect = Rect(30, 40, measured.width + c.extra.width, measured.height + c.extra.height);
        const CaptureAnnotation s = a.scaled(c.factor);
        EXPECT_EQ(s.style.textSize, 20 * c.factor) << c.name;
        // NaN equals nothing, so an equality check on it would fail even if the width were kept.
        if (std::isfinite(c.outlineWidth)) {
            EXPECT_EQ(s.style.textOutlineWidth, c.outlineWidth * c.factor) << c.name;
        }
        Size size;
        if (std::fabs(c.extra.width) <= 1 && std::fabs(c.extra.height) <= 1) {
            size = CaptureAnnotationRenderer::measureText(*a.text, s.style);
        } else {
            // Margins are not multiplied by the factor. Without an outline, a box w + 40 wide
            // scaled by 2 becomes (w + 40 - 16) * 2 + 16 = 2w + 64, not 2w + 80.
            size = {(a.rect.width() - 2 * c.oldInset.width) * c.factor + 2 * c.newInset.width,
                    (a.rect.height() - 2 * c.oldInset.height) * c.factor + 2 * c.newInset.height};
        }
        EXPECT_NEAR(s.rect.width(), size.width, 1e-9) << c.name;
        EXPECT_NEAR(s.rect.height(), size.height, 1e-9) << c.name;
        // The new size need not be the old one times the factor, so the corner cannot simply be
        // multiplied; the centre is what lands at its scaled place.
        EXPECT_NEAR(s.rect.midX(), a.rect.midX() * c.factor, 1e-9) << c.name;
        EXPECT_NEAR(s.rect.midY(), a.rect.midY() * c.factor, 1e-9) << c.name;
    }
    // A fitted box scaled by f and back by 1 / f has its measured size again.
    CaptureAnnotation a = textAnnotation("Hello World", true, 2);
    const Size measured = CaptureAnnotationRenderer::measureText(*a.text, a.style);
    a.rect = Rect(30, 40, measured.width, measured.height);
    // Text need not measure in exact proportion to its size. Measuring again on the way back keeps
    // any difference at the small size from staying in the box.
    const CaptureAnnotation back = a.scaled(0.37).scaled(1 / 0.37);
    EXPECT_NEAR(back.rect.width(), measured.width, 1e-9);
    EXPECT_NEAR(back.rect.height(), measured.height, 1e-9);
}

// A mark whose diameter follows its text size keeps following it; one the user resized gets
// the text size of its new diameter.
TEST(CaptureAnnotationModel, ScalingANumberMarkKeepsItsTextSizeAndDiameterTogether) {
    using CaptureAnnotationRenderer::numberMarkDiameter;
    using CaptureAnnotationRenderer::textSizeForNumberMarkDiameter;
    struct Case {
        double diameter;  // of the scaled mark
        double factor;
        double textSize;  // expected after scaling, from 24
    };
    // The first two marks follow the text size: 24 becomes 48 or 12, and being 0.0009 off still
    // counts as following. The last two do not, one by 20 and one by just 0.01, so their text size
    // is worked out from the diameter.
    const Case cases[] = {
        {numberMarkDiameter(48), 2, 48},
        {numberMarkDiameter(12) + 0.0009, 0.5, 12},
        {numberMarkDiameter(48) + 20, 2, textSizeForNumberMarkDiameter(numberMarkDiameter(48) + 20)},
        {numberMarkDiameter(12) - 0.01, 0.5, textSizeForNumberMarkDiameter(numberMarkDiameter(12) - 0.01)},
    };
    for (const Case& c : cases) {
        CaptureAnnotation a;
        a.kind = CaptureAnnotationKind::numberSequence;
        a.style.textSize = 24;
        // Dividing by the factor makes the mark reach c.diameter after scaling. The height is 5
        // larger to show that it has no say.
        a.rect = Rect(10, 10, c.diameter / c.factor, c.diameter / c.factor + 5);  // the width is the diameter
        EXPECT_NEAR(a.scaled(c.factor).style.textSize, c.textSize, 1e-9) << c.diameter << " x" << c.factor;
    }
}

TEST(CaptureAnnotationModel, BoundingRectOfPoints) {
    EXPECT_EQ(boundingRect({}), Rect(0, 0, 0, 0));
    EXPECT_EQ(boundingRect({{3, 4}}), Rect(3, 4, 0, 0));
    // The edges come from different points: x runs from 1 to 5 and y from 2 to 9, so the size is 4
    // by 7.
    EXPECT_EQ(boundingRect({{5, 7}, {1, 9}, {3, 2}}), Rect(1, 2, 4, 7));
}

}  // namespace
}  // namespace tarnix
