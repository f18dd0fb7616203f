#include "annotation/annotation_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "annotation/arrow_drawing.h"
#include "platform/drawing/bitmap_context.h"
#include "rendering_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;
using platform::Point;
using platform::Rect;
using testing::shape;

std::unique_ptr<platform::BitmapContext> canvas(const platform::Image& background) {
    auto ctx = platform::BitmapContext::create(background.pixelWidth(), background.pixelHeight());
    EXPECT_TRUE(ctx);
    (*ctx)->context().drawImage(background, Rect(0, 0, background.pixelWidth(), background.pixelHeight()));
    return std::move(*ctx);
}

platform::Image drawOne(const CaptureAnnotation& a, const platform::Image& background, double sx, double sy) {
    auto ctx = canvas(background);
    drawAnnotation(a, ctx->context(), background, sx, sy, 0, 0, background.pixelWidth(),
                   background.pixelHeight());
    return ctx->makeImage();
}

TEST(AnnotationDrawing, RectangleIsStrokedInsideItsFrameAtPixelScale) {
    // 100 x 50 points at (10, 10), width 4, scale 2: stroke centred on the pixel rect
    // (24, 24, 192, 92), 8 pixels wide.
    auto bg = testing::solidImage(300, 200, Qt::white);
    auto img = drawOne(shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 100, 50), 4), bg, 2, 2);
    const int midRow = 200 - 70;                // y-up 70 is halfway up the rectangle
    EXPECT_EQ(img.pixel(20, midRow).g, 34);     // outer edge of the left side (red)
    EXPECT_EQ(img.pixel(27, midRow).g, 34);     // inner edge
    EXPECT_EQ(img.pixel(29, midRow).g, 255);    // inside stays white
    EXPECT_EQ(img.pixel(18, midRow).g, 255);    // outside too
    EXPECT_EQ(img.pixel(120, 200 - 21).g, 34);  // bottom side covers y 20...28
    EXPECT_EQ(img.pixel(120, 200 - 27).g, 34);
    EXPECT_EQ(img.pixel(120, 200 - 30).g, 255);
    EXPECT_EQ(img.pixel(120, 200 - 18).g, 255);
}

TEST(AnnotationDrawing, SketchRectangleFillsExactlyButStrokesTheWobblyOutline) {
    auto bg = testing::solidImage(120, 120, Qt::white);
    auto a = shape(CaptureAnnotationKind::rectangle, Rect(20, 20, 80, 80), 2);
    a.style.strokePattern = CaptureStrokePattern::sketchSolid;
    a.style.fillEnabled = true;
    a.style.fillColor = {0, 0, 1, 1};
    a.style.strokeColor = {0, 0, 0, 1};
    auto img = drawOne(a, bg, 1, 1);
    EXPECT_EQ(img.pixel(60, 60), (platform::RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(img.pixel(10, 10), (platform::RGBA8{255, 255, 255, 255}));
    testing::savePicture(img, "drawing_sketch_rectangle");
}

TEST(AnnotationDrawing, BrushDotAndMarkerOverDarkAndLightBackgrounds) {
    auto bg = testing::solidImage(60, 40, Qt::white);
    CaptureAnnotation dot;
    dot.kind = CaptureAnnotationKind::brush;
    dot.brushPath = CaptureBrushPath{{{30, 20}}};
    dot.style.strokeWidth = 10;
    auto img = drawOne(dot, bg, 1, 1);
    EXPECT_EQ(img.pixel(30, 20).g, 34);
    EXPECT_EQ(img.pixel(32, 18).g, 34);  // a round dot of the stroke width
    EXPECT_EQ(img.pixel(36, 14).g, 255);

    CaptureAnnotation marker;
    marker.kind = CaptureAnnotationKind::marker;
    marker.markerLine = CaptureMarkerLine{{5, 20}, {55, 20}};
    marker.style.strokeWidth = 10;
    marker.style.strokeColor = {0.05, 0.05, 0.05, 1};
    auto black = testing::solidImage(60, 40, Qt::black);
    EXPECT_TRUE(markerBackgroundIsDark(black, {5, 20}, {55, 20}, 1, 1));
    EXPECT_FALSE(markerBackgroundIsDark(bg, {5, 20}, {55, 20}, 1, 1));
    auto onBlack = drawOne(marker, black, 1, 1);
    EXPECT_NEAR(onBlack.pixel(30, 20).r, 38, 2);  // white at alpha 0.15
    marker.style.strokeColor = {1, 1, 0, 1};
    auto onWhite = drawOne(marker, bg, 1, 1);
    EXPECT_EQ(onWhite.pixel(30, 20), (platform::RGBA8{255, 255, 0, 255}));  // multiplied at full alpha
    marker.markerLine = CaptureMarkerLine{{30, 20}, {30.2, 20}};            // under half a pixel: a dot
    EXPECT_EQ(drawOne(marker, bg, 1, 1).pixel(32, 20), (platform::RGBA8{255, 255, 0, 255}));
}

TEST(SketchOutlines, JitterSegmentsAndOutlines) {
    std::vector<Point> three = {{0, 0}, {0, 0}, {0, 0}};
    struct Case {
        double amplitude, maxX, maxY;
    };
    for (auto c : {Case{1, 0.385, 0.7}, Case{100, 1.21, 2.2}}) {
        auto j = sketchJitter(three, c.amplitude);
        for (auto p : j) {
            EXPECT_LE(std::fabs(p.x), c.maxX + 1e-12);
            EXPECT_LE(std::fabs(p.y), c.maxY + 1e-12);
        }
        EXPECT_EQ(j, sketchJitter(three, c.amplitude));
    }
    EXPECT_EQ(segmentPoints({0, 0}, {0, 0}, 7, false), (std::vector<Point>{{0, 0}}));
    EXPECT_EQ(segmentPoints({0, 0}, {0, 0}, 7, true).size(), 2u);
    auto seg = segmentPoints({0, 0}, {20, 0}, 7, true);
    ASSERT_EQ(seg.size(), 4u);
    EXPECT_NEAR(seg[1].x, 6.667, 1e-3);
    EXPECT_NEAR(seg[3].x, 20, 1e-12);
    EXPECT_EQ(ellipseOutline(Rect(0, 0, 10, 10)).size(), 40u);
    EXPECT_EQ(ellipseOutline(Rect(0, 0, 300, 300)).size(), 200u);
    EXPECT_EQ(roundedRectangleOutline(Rect(0, 0, 40, 20), 0), rectangleOutline(Rect(0, 0, 40, 20)));
    // Radius 50 on 40 x 20 is limited to 10: the first arc starts at (30, 20) and ends near (40, 10).
    auto rounded = roundedRectangleOutline(Rect(0, 0, 40, 20), 50);
    auto rect = rectangleOutline(Rect(0, 0, 14, 7));
    EXPECT_EQ(rect.front(), (Point{0, 7}));  // starts at the top-left corner, clockwise
    EXPECT_EQ(rect[2], (Point{14, 7}));
    EXPECT_EQ(rounded.front(), (Point{10, 20}));
}

TEST(VisualBounds, MarginsPerKind) {
    struct Case {
        const char* name;
        CaptureAnnotation annotation;
        double grow;
    };
    auto rect = [](double w) { return shape(CaptureAnnotationKind::rectangle, Rect(0, 0, 10, 10), w); };
    auto text = shape(CaptureAnnotationKind::text, Rect(0, 0, 10, 10), 3);
    auto mosaic = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(0, 0, 10, 10),
                                     CaptureMosaicRedactionType::pixelMosaic, 10);
    const Case cases[] = {{"width 3", rect(3), 6},
                          {"width 1", rect(1), 4},
                          {"infinite", rect(INFINITY), 128},
                          {"text", text, 72},
                          {"mosaic", mosaic, 43}};
    for (const auto& c : cases)
        EXPECT_EQ(visualBounds(c.annotation), Rect(-c.grow, -c.grow, 10 + 2 * c.grow, 10 + 2 * c.grow))
            << c.name;

    CaptureAnnotation watermark;
    watermark.kind = CaptureAnnotationKind::watermark;
    watermark.rect = Rect(10, 10, -5, -5);
    EXPECT_EQ(visualBounds(watermark), Rect(5, 5, 5, 5));

    auto turned = shape(CaptureAnnotationKind::rectangle, Rect(0, 0, 40, 10), 1);
    turned.rotationAngle = std::numbers::pi / 2;
    Rect b = visualBounds(turned);  // 10 x 40 about the same centre, plus 4
    EXPECT_NEAR(b.midX(), 20, 1e-9);
    EXPECT_NEAR(b.width(), 18, 1e-9);
    EXPECT_NEAR(b.height(), 48, 1e-9);

    auto a = testing::arrow({0, 0}, {100, 0}, CaptureArrowType::none, CaptureArrowType::normal, 4);
    EXPECT_NEAR(visualBounds(a).maxX(), 100 + 26 + 8, 1e-9);  // head reach 26, margin 8
}

TEST(DependencyRegion, GrowsAroundRedactionsAndMagnifiers) {
    auto blur = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(100, 100, 400, 400),
                                   CaptureMosaicRedactionType::gaussianBlur, 10);
    blur.style.strokeWidth = 3;
    auto other = shape(CaptureAnnotationKind::rectangle, Rect(700, 700, 10, 10));
    auto r = dependencyRegion(Rect(90, 290, 20, 20), {other, blur}, 1000, 1000);
    // The overlap (90...110 x 290...310 meets the blur's extent) grows by 3 * 10 + 3.
    EXPECT_EQ(r.rect, Rect(57, 257, 86, 86));
    EXPECT_EQ(r.annotationIDs, (std::unordered_set<platform::Uuid>{blur.id}));

    auto none = dependencyRegion(Rect(800.5, 10, 20, 20), {other, blur}, 1000, 1000);
    EXPECT_EQ(none.rect, Rect(800, 10, 21, 20));
    EXPECT_TRUE(none.annotationIDs.empty());
    auto outside = dependencyRegion(Rect(2000, 0, 5, 5), {blur}, 1000, 1000);
    EXPECT_TRUE(outside.rect.isNull());
    EXPECT_TRUE(outside.annotationIDs.empty());

    // A shape under the grown region takes part although the request does not touch it.
    auto under = shape(CaptureAnnotationKind::rectangle, Rect(50, 250, 10, 10), 1);
    auto withUnder = dependencyRegion(Rect(90, 290, 20, 20), {under, blur}, 1000, 1000);
    EXPECT_TRUE(withUnder.annotationIDs.contains(under.id));
}

TEST(ArrowDrawing, NormalHeadShortensTheLine) {
    EXPECT_NEAR(normalHeadLength(1), 6.84, 1e-9);
    EXPECT_NEAR(normalHeadLength(3), 11.16, 1e-9);
    EXPECT_NEAR(normalHeadLength(10), 28.52, 1e-9);
}

TEST(ArrowDrawing, DecorationsAndDartsInPixels) {
    auto bg = testing::solidImage(200, 60, Qt::white);
    // Dart at the end, bar at the start: a filled dart and a bar 10 long (width 1.5).
    auto a = testing::arrow({20, 30}, {180, 30}, CaptureArrowType::bar, CaptureArrowType::solidArrow, 1);
    auto img = drawOne(a, bg, 1, 1);
    EXPECT_LT(img.pixel(20, 60 - 34).g, 128);  // bar reaches 5 above the line end
    EXPECT_EQ(img.pixel(20, 60 - 37).g, 255);
    EXPECT_LT(img.pixel(178, 30).g, 128);  // tip region of the dart
    testing::savePicture(img, "drawing_arrow_bar_dart");

    auto dot = testing::arrow({20, 30}, {180, 30}, CaptureArrowType::dot, CaptureArrowType::diamond, 2);
    img = drawOne(dot, bg, 1, 1);
    EXPECT_LT(img.pixel(20, 60 - 33).g, 128);  // dot radius 3.5
    EXPECT_EQ(img.pixel(20, 60 - 35).g, 255);
    EXPECT_LT(img.pixel(175, 60 - 33).g, 128);  // diamond 8 wide at its middle, 5 before the tip
    EXPECT_EQ(img.pixel(175, 60 - 36).g, 255);

    auto degenerate = testing::arrow({50, 30}, {50, 30}, CaptureArrowType::none, CaptureArrowType::bar, 2);
    img = drawOne(degenerate, bg, 1, 1);
    EXPECT_LT(img.pixel(50, 60 - 35).g, 128);  // bar across (1, 0): vertical
}

TEST(ArrowDrawing, EveryTypeAndPatternDrawsItsShaftAndHeads) {
    // Rows of arrows, one per head type at both ends, each row in another stroke pattern, at
    // scale 2 (also written as a picture for a person to look at).
    auto bg = testing::solidImage(760, 600, Qt::white);
    auto ctx = canvas(bg);
    auto isInk = [&](int x, int y) { return ctx->pixel(x, y).g < 128; };
    int row = 0;
    for (auto type : allArrowTypes) {
        auto pattern = allStrokePatterns[size_t(row) % allStrokePatterns.size()];
        const double y = 280 - row * 38;
        auto straight = testing::arrow({20, y}, {170, y}, type, type, 3);
        straight.style.strokePattern = pattern;
        auto curved = testing::arrow({200, y - 10}, {360, y - 10}, CaptureArrowType::none, type, 2);
        curved.arrowLine->control = {280, y + 20};
        curved.style.strokePattern = pattern;
        for (const auto& a : {straight, curved}) drawAnnotation(a, ctx->context(), bg, 2, 2, 0, 0, 760, 600);

        // The straight shaft's centre line, in top-down pixels, away from the heads.
        const int line = int(600 - 2 * y);
        int inkOnLine = 0;
        for (int x = 100; x < 280; ++x) inkOnLine += isInk(x, line);
        const bool dashed = pattern == CaptureStrokePattern::dashLong ||
                            pattern == CaptureStrokePattern::dashNarrow ||
                            pattern == CaptureStrokePattern::dashLongShort;
        // Solid rows are ink all along, dashed rows have gaps, sketched rows wobble about the
        // line. Solid and hollow arrows draw a shaft of their own, whatever the pattern.
        const bool ownShaft = type == CaptureArrowType::solidArrow || type == CaptureArrowType::hollowArrow;
        const int expectedAtLeast = pattern == CaptureStrokePattern::solid ? 180 : dashed ? 30 : 1;
        const int expectedAtMost = dashed ? 170 : 180;
        if (!ownShaft) {
            EXPECT_GE(inkOnLine, expectedAtLeast) << "row " << row;
            EXPECT_LE(inkOnLine, expectedAtMost) << "row " << row;
        }

        // Every head but none reaches beyond the shaft's half width (3 pixels) near the end.
        int headInk = 0;
        for (int dy = 5; dy <= 9; ++dy)
            for (int x = 325; x <= 345; ++x) headInk += isInk(x, line - dy) + isInk(x, line + dy);
        EXPECT_EQ(headInk > 0, type != CaptureArrowType::none) << "row " << row << " ink " << headInk;

        // The curved arrow bows up towards its control point, above its ends.
        const int curveEnds = int(600 - 2 * (y - 10));
        int curveInk = 0;
        for (int x = 530; x < 590; ++x)
            for (int dy = -64; dy <= -20; ++dy) curveInk += isInk(x, curveEnds + dy);
        EXPECT_GT(curveInk, 0) << "row " << row;
        ++row;
    }
    testing::savePicture(ctx->makeImage(), "drawing_arrow_types");
}

}  // namespace
}  // namespace tarnix
