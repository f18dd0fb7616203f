/*
 * Pins the numeric results of the arrow and stroke geometry: dash lists, sampled curves, dart
 * bodies, arrow heads and the room a head takes. Each test feeds literal coordinates to free
 * functions and shares no state with the others, so they can run in any order. Most inputs are
 * straight horizontal curves, which lets lengths and extents be checked by hand. Functions that
 * can have nothing to draw return an empty optional, so a test asserts that a result exists before
 * reading it.
 */
#include "annotation/capture_arrow_vector_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnix {
namespace {

using namespace CaptureArrowVectorGeometry;
using CaptureAnnotationRenderer::arrowHeadReach;
using CaptureAnnotationRenderer::dashPattern;
using platform::Point;

TEST(StrokePatterns, DashLengthsPerPatternAndWidth) {
    using P = CaptureStrokePattern;
    struct Case {
        P pattern;
        double width;
        std::vector<double> dashes;
    };
    // An undashed pattern is an empty list, for the sketched solid as well as the plain one. A NaN
    // width must give the same lengths as width 1, not NaN dashes.
    const Case cases[] = {
        {P::dashLong, 1, {8, 4}},
        {P::dashLong, 10, {30, 16}},
        {P::dashNarrow, 10, {0.1, 22}},
        {P::dashLongShort, 2, {8, 4, 0.1, 4}},
        {P::solid, 50, {}},
        {P::sketchSolid, 5, {}},
        {P::sketchDashed, 1, {8, 4}},
        {P::dashLong, NAN, {8, 4}},
    };
    for (const auto& c : cases) {
        auto got = dashPattern(c.pattern, c.width);
        // Stops at a size mismatch, because the loop below indexes both lists with the one count.
        ASSERT_EQ(got.size(), c.dashes.size()) << int(c.pattern) << " " << c.width;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.dashes[i], 1e-9);
    }
}

TEST(CurveSampling, FrameCountsDistancesAndDegenerateCurves) {
    // The control point is the midpoint, so distance grows evenly along the line. A length of 300
    // gives 101 frames, or 100 steps of 3, while a length of 30 still gets 33 frames, or 32 steps
    // of 0.9375.
    auto straight30 = sampleCurve({0, 0}, {15, 0}, {30, 0});
    EXPECT_EQ(straight30.size(), 33u);
    EXPECT_NEAR(straight30.back().distance, 30, 1e-9);
    EXPECT_EQ(sampleCurve({0, 0}, {150, 0}, {300, 0}).size(), 101u);
    // With all three points equal there is no direction to normalise, so the frames fall back to
    // the tangent (1, 0) and keep the usual count of 33.
    auto point = sampleCurve({4, 4}, {4, 4}, {4, 4});
    ASSERT_EQ(point.size(), 33u);
    for (const auto& f : point) {
        EXPECT_EQ(f.point, (Point{4, 4}));
        EXPECT_EQ(f.tangent, (Point{1, 0}));
        EXPECT_EQ(f.distance, 0);
    }
    EXPECT_FALSE(solidArrowPath({4, 4}, {4, 4}, {4, 4}, 3));
    EXPECT_FALSE(hollowArrowPath({4, 4}, {4, 4}, {4, 4}, 3));

    // Distances outside the curve clamp to the end frames. A distance of 10 lies between samples
    // at 9.375 and 10.3125, so it has to be interpolated, and an empty frame list still yields a
    // usable tangent.
    EXPECT_EQ(frame(1e9, straight30), straight30.back());
    EXPECT_EQ(frame(-5, straight30), straight30.front());
    CurveFrame mid = frame(10, straight30);
    EXPECT_NEAR(mid.point.x, 10, 1e-9);
    EXPECT_EQ(mid.distance, 10);
    EXPECT_EQ(frame(3, {}).tangent, (Point{1, 0}));
}

TEST(ArrowGeometry, DartScale) {
    // At width 3 a length of 200 gives 1.5, half the width, but a length of 8 pulls the scale down
    // to 0.5. A very short, wide arrow still gets 0.2, so the dart never shrinks to nothing here.
    EXPECT_NEAR(dartScale(8, 3), 0.5, 1e-12);
    EXPECT_NEAR(dartScale(200, 3), 1.5, 1e-12);
    EXPECT_NEAR(dartScale(2, 30), 0.2, 1e-12);
}

TEST(ArrowGeometry, SolidDartEndsAtItsTipAndStartsAtItsTail) {
    auto path = solidArrowPath({0, 0}, {50, 0}, {100, 0}, 4);
    ASSERT_TRUE(path);
    platform::Rect box = path->boundingBox();
    EXPECT_NEAR(box.minX(), 0, 1e-9);
    EXPECT_NEAR(box.maxX(), 100, 1e-9);
    // Barbs at 4.03 x scale 2 below and 3.97 x 2 above the axis.
    EXPECT_NEAR(box.minY(), -8.062, 1e-3);
    EXPECT_NEAR(box.maxY(), 7.938, 1e-3);
    auto hollow = hollowArrowPath({0, 0}, {50, 0}, {100, 0}, 4);
    ASSERT_TRUE(hollow);
    EXPECT_FALSE(hollow->contains({50, 0}));  // the body is a ring, open inside
    EXPECT_TRUE(hollow->contains({99, 0}));   // the tip region is covered
    // A long dart's tail is sharper than the miter limit allows: a bevel, not a spike.
    auto longHollow = hollowArrowPath({0, 0}, {150, 0}, {300, 0}, 6);
    ASSERT_TRUE(longHollow);
    EXPECT_GE(longHollow->boundingBox().minX(), -2);
    EXPECT_LE(longHollow->boundingBox().maxX(), 304);
}

TEST(ArrowGeometry, HeadOutlinesCutAtTheClipAbscissa) {
    EXPECT_FALSE(headOutlines(CaptureArrowType::dot, 11.45, false));
    // The tip is at x = 20, so a cut at 25 leaves no outline.
    EXPECT_FALSE(headOutlines(CaptureArrowType::normal, 25, false));
    auto normal = headOutlines(CaptureArrowType::normal, 11.45, false);
    ASSERT_TRUE(normal);
    EXPECT_TRUE(normal->evenOdd);
    // The last four points are the shaft stub, 2 high around y = 12 and cut off at x = 11.45.
    // Points are compared by index, so the starting vertex and winding order matter too.
    const std::vector<Point> expectedB = {{12, 8},     {20, 12},    {12, 16},     {13.4784, 13},
                                          {11.45, 13}, {11.45, 11}, {13.4784, 11}};
    ASSERT_EQ(normal->polygons[0].size(), expectedB.size());
    for (size_t i = 0; i < expectedB.size(); ++i) {
        EXPECT_NEAR(normal->polygons[0][i].x, expectedB[i].x, 1e-6);
        EXPECT_NEAR(normal->polygons[0][i].y, expectedB[i].y, 1e-6);
    }
    auto dart = headOutlines(CaptureArrowType::solidArrow, 11.45, false);
    ASSERT_TRUE(dart);
    EXPECT_FALSE(dart->evenOdd);
    // The cut crosses sloping edges here, so the first and last y values are interpolated. They
    // lie 1.678 and 1.631 from y = 12, because the shape is not quite symmetric.
    const std::vector<Point> expectedA = {{11.45, 13.678165}, {12.979733, 14.013358}, {11.971242, 16.014714},
                                          {20, 12.045736},    {11.971242, 8.014714},  {12.979733, 10.025049},
                                          {11.45, 10.369281}};
    ASSERT_EQ(dart->polygons[0].size(), expectedA.size());
    for (size_t i = 0; i < expectedA.size(); ++i) {
        EXPECT_NEAR(dart->polygons[0][i].x, expectedA[i].x, 1e-5);
        EXPECT_NEAR(dart->polygons[0][i].y, expectedA[i].y, 1e-5);
    }
    EXPECT_EQ(headOutlines(CaptureArrowType::hollowArrow, 0, true)->polygons[0], shapeA());
}

TEST(ArrowGeometry, IconHeadPaths) {
    EXPECT_FALSE(headBezierPath(CaptureArrowType::normal, {0, 0}, {0, 0}, 2));
    EXPECT_FALSE(headBezierPath(CaptureArrowType::hollowArrow, {0, 0}, {0, 0}, 2));
    EXPECT_FALSE(headBezierPath(CaptureArrowType::bar, {0, 0}, {1, 0}, 2));
    // The direction (3, 0) is not a unit vector, yet the head is still 16 x 2 = 32 long, from 8 to
    // its tip at 40: only the direction's angle counts.
    auto normal = headBezierPath(CaptureArrowType::normal, {40, 0}, {3, 0}, 2);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->fillRule, platform::FillRule::evenOdd);
    EXPECT_NEAR(normal->path.boundingBox().maxX(), 40, 1e-9);
    EXPECT_NEAR(normal->path.boundingBox().minX(), 40 - 16 * 2, 1e-9);
    auto hollow = headBezierPath(CaptureArrowType::hollowArrow, {40, 0}, {1, 0}, 2);
    ASSERT_TRUE(hollow);
    EXPECT_EQ(hollow->fillRule, platform::FillRule::nonZero);
}

TEST(ArrowGeometry, HeadReachAndCurvePoints) {
    EXPECT_NEAR(arrowHeadReach(CaptureArrowType::none, 1), 0.75, 1e-12);
    EXPECT_NEAR(arrowHeadReach(CaptureArrowType::normal, 4), 26, 1e-12);
    EXPECT_NEAR(arrowHeadReach(CaptureArrowType::bar, 1), 0.75 + 5, 1e-12);
    EXPECT_NEAR(arrowHeadReach(CaptureArrowType::dot, 4), 5.8, 1e-12);
    EXPECT_NEAR(arrowHeadReach(CaptureArrowType::solidArrow, 2), 4 + 24, 1e-12);
    // The last argument is the spacing: 70 / 7 is 10 steps, hence 11 points. For a length of 10,
    // two steps of 5 give 3 points, so the spacing is not exceeded.
    EXPECT_EQ(curvePoints({0, 0}, {35, 0}, {70, 0}, 7).size(), 11u);
    EXPECT_EQ(curvePoints({0, 0}, {5, 0}, {10, 0}, 7).size(), 3u);
}

}  // namespace
}  // namespace tarnix
