/*
 * Checks the rectangle arithmetic behind the selection overlay by calling functions with plain
 * numbers and comparing the results exactly. Resizing and edge snapping are table-driven: a row in
 * the value list becomes one named test, whose body passes the row's fields to the function. The
 * other functions are checked in single tests, and cropping loops over a local table. Coordinates
 * are y-up, so a rectangle's origin is its bottom-left corner; the crop's pixel rectangle alone
 * counts from the top.
 */
#include "overlay/core/selection_geometry.h"

#include <gtest/gtest.h>

#include <QImage>

#include "overlay/core/selection_crop.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using H = OverlayResizeHandle;

struct ResizeCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold letters,
    // digits and underscores only.
    const char* name;
    Rect start;
    H handle;
    Point pointer;
    bool locked;
    Rect expected;
};

class ResizedSelectionRect : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedSelectionRect, MovesTheHandlesEdges) {
    const auto& c = GetParam();
    EXPECT_EQ(resizedSelectionRect(c.start, c.handle, c.pointer, c.locked), c.expected);
}

// The locked rows show how the ratio is held. From 200 x 100 at the origin, pointer (300, 120)
// asks for 1.5 times the width and 1.2 times the height; 1.5 wins and gives 300 x 150. In the next
// row the fixed corner is (100, 100) and the pointer asks for 0.5 and 2, so the size is 400 x 200,
// laid out to the left because the pointer is there. A start width of 0 gives no ratio to keep, so
// the lock has no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizedSelectionRect,
    ::testing::Values(
        ResizeCase{"CornerMovesTwoEdges",
                   {100, 100, 100, 100},
                   H::topRight,
                   {250, 260},
                   false,
                   {100, 100, 150, 160}},
        ResizeCase{"EdgeMovesOneEdge", {100, 100, 100, 100}, H::top, {400, 150}, false, {100, 100, 100, 50}},
        ResizeCase{
            "LeftPastRightTurnsOver", {100, 100, 100, 100}, H::left, {260, 150}, false, {200, 100, 60, 100}},
        ResizeCase{"BottomLeftTurnsOverBothWays",
                   {100, 100, 100, 100},
                   H::bottomLeft,
                   {300, 250},
                   false,
                   {200, 200, 100, 50}},
        ResizeCase{"LockedCornerKeepsRatioByLargerDistance",
                   {0, 0, 200, 100},
                   H::topRight,
                   {300, 120},
                   true,
                   {0, 0, 300, 150}},
        ResizeCase{"LockedCornerOnThePointersSide",
                   {100, 100, 200, 100},
                   H::topRight,
                   {0, 300},
                   true,
                   {-300, 100, 400, 200}},
        ResizeCase{
            "LockedEdgeCentresTheOtherSide", {0, 0, 200, 100}, H::right, {400, 50}, true, {0, -50, 400, 200}},
        ResizeCase{
            "LockedWithoutAreaResizesFreely", {10, 10, 0, 50}, H::right, {40, 20}, true, {10, 10, 30, 50}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ClampedRect, MovesInsideWithoutResizing) {
    const Rect bounds(0, 0, 1000, 800);
    EXPECT_EQ(clampedRect({950, 10, 100, 100}, bounds), Rect(900, 10, 100, 100));
    // The axes are clamped separately: x rises from -20 to 0, while y falls from 750 to 800 - 100
    // = 700.
    EXPECT_EQ(clampedRect({-20, 750, 100, 100}, bounds), Rect(0, 700, 100, 100));
    // Larger than the bounds: sticks to the minimum edge.
    EXPECT_EQ(clampedRect({300, 0, 1200, 100}, bounds), Rect(0, 0, 1200, 100));
}

// The pointer reports the top-left corner of its pixel: on a screen's last column or row it
// stands for the screen's right or bottom edge, and nowhere else moves. Two screens in view
// space: 1000 x 800 and, right of it, 600 x 400 aligned at the top.
struct EdgeCase {
    const char* name;
    Point pointer;
    // Side of one pixel in points; it decides how far from the edge the last column and row begin.
    double pixel;
    Point expected;
};

class SelectionEdgePoint : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SelectionEdgePoint, LastPixelStandsForTheScreensEdge) {
    const std::vector<Rect> screens = {Rect(0, 0, 1000, 800), Rect(1000, 400, 600, 400)};
    EXPECT_EQ(selectionEdgePoint(GetParam().pointer, screens, GetParam().pixel), GetParam().expected);
}

// With y up, the last row of a screen reports its bottom plus one pixel, so 1 becomes 0 and, on
// the smaller screen, 401 becomes 400. At the seam 999 snaps to 1000, but 1000 already lies on the
// second screen's left edge and stays.
INSTANTIATE_TEST_SUITE_P(Pointer, SelectionEdgePoint,
                         ::testing::Values(EdgeCase{"Inside", {500, 300}, 1, {500, 300}},
                                           EdgeCase{"OneBeforeTheLastColumnAndRow", {998, 2}, 1, {998, 2}},
                                           EdgeCase{"LastColumnAndRow", {999, 1}, 1, {1000, 0}},
                                           EdgeCase{"TopLeftCornerIsAlreadyTheEdge", {0, 800}, 1, {0, 800}},
                                           EdgeCase{"SmallerScreensLastRow", {1300, 401}, 1, {1300, 400}},
                                           EdgeCase{"SmallerScreensCorner", {1599, 401}, 1, {1600, 400}},
                                           EdgeCase{"LastColumnBeforeTheSeam", {999, 500}, 1, {1000, 500}},
                                           EdgeCase{"FirstColumnAfterTheSeam", {1000, 500}, 1, {1000, 500}},
                                           EdgeCase{"HalfPointPixels", {999.5, 0.5}, 0.5, {1000, 0}},
                                           EdgeCase{"HalfPointPixelsOneBefore", {999, 1}, 0.5, {999, 1}},
                                           EdgeCase{"OnNoScreen", {1300, 100}, 1, {1300, 100}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RectScaledAbout, MovesEdgesFromTheAnchorInProportion) {
    // The left edge is 20 from the anchor and ends 20 * 1.6 = 32 from it, at 88; the bottom goes
    // from 50 to 80 away, at 70.
    EXPECT_EQ(rectScaledAbout({100, 100, 40, 100}, {120, 150}, 1.6), Rect(88, 70, 64, 160));
    EXPECT_EQ(rectScaledAbout({0, 0, 10, 10}, {0, 0}, 2), Rect(0, 0, 20, 20));
}

TEST(SelectionHandlePoints, RoundedSelectionHasFourEdgeHandles) {
    EXPECT_EQ(selectionHandlePoints({0, 0, 100, 50}, 10).size(), 4u);
    const auto square = selectionHandlePoints({0, 0, 100, 50}, 0);
    ASSERT_EQ(square.size(), 8u);
    EXPECT_EQ(square.front(), Point(0, 50));  // top-left: the view is y-up
    EXPECT_EQ(square.back(), Point(100, 0));
}

TEST(EffectiveCornerRadius, IsLimitedByHalfTheShorterSide) {
    // Half of the 12 pt width is 6, which is less than the requested 10.
    EXPECT_EQ(effectiveCornerRadius({0, 0, 12, 40}, 10), 6);
    EXPECT_EQ(effectiveCornerRadius({0, 0, 120, 40}, 10), 10);
    EXPECT_EQ(effectiveCornerRadius({0, 0, 120, 40}, 0), 0);
}

// A 100 x 50 point picture at scale 2: the selection, clipped to the picture, is scaled to
// pixels counted from the top and rounded outward.
TEST(SelectionCrop, ClipsScalesFlipsAndRoundsOutward) {
    const platform::Image picture(QImage(200, 100, QImage::Format_ARGB32_Premultiplied), {100, 50});
    struct Case {
        const char* name;
        Rect selection;
        std::optional<platform::PixelRect> pixels;
        Rect points;
    };
    // In the half-point row x runs from 20.5 to 30.5 pixels and is widened to 20..31, so 11
    // pixels. Counted from the top, y runs from 49.5 to 59.5 and becomes 49..60. The point
    // rectangle is clipped too, but never rounded.
    const Case cases[] = {
        {"inside", Rect(10, 20, 30, 10), platform::PixelRect{20, 40, 60, 20}, Rect(10, 20, 30, 10)},
        {"drawn the other way", Rect(40, 30, -30, -10), platform::PixelRect{20, 40, 60, 20},
         Rect(10, 20, 30, 10)},
        {"half points", Rect(10.25, 20.25, 5, 5), platform::PixelRect{20, 49, 11, 11},
         Rect(10.25, 20.25, 5, 5)},
        {"over the top right", Rect(90, 40, 30, 30), platform::PixelRect{180, 0, 20, 20},
         Rect(90, 40, 10, 10)},
        {"outside", Rect(120, 10, 10, 10), std::nullopt, Rect()},
        {"no height", Rect(10, 10, 20, 0), std::nullopt, Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SelectionCrop> crop = selectionCrop(picture, c.selection);
        // Ends the test on a mismatch, so that the expected pixels below are not read from an
        // empty optional.
        ASSERT_EQ(crop.has_value(), c.pixels.has_value());
        if (!crop) continue;
        EXPECT_EQ(crop->pixels, *c.pixels);
        EXPECT_EQ(crop->points, c.points);
    }
}

}  // namespace
}  // namespace tarnix
