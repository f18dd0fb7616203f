#include "scroll/scroll_capture_preview_placement.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

using platform::Rect;
using platform::Size;

constexpr Rect kVisible{0, 0, 1920, 1080};
constexpr Size kPreferred{300, 480};

struct PlacementCase {
    const char* name;
    Rect selection;
    std::vector<Rect> obstacles;
    Rect visible;
    Rect expected;
};

class PreviewPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PreviewPlacement, PlacesTheGrowthFrame) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(previewPlacementFrame(c.obstacles, c.selection, kPreferred, c.visible, 12), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewPlacement,
    ::testing::Values(
        // Equal room on both sides: right of the selection, 12 points away, bottom edges level.
        PlacementCase{"EqualRoomGoesRight", {660, 300, 600, 400}, {}, kVisible, {1272, 300, 300, 480}},
        // Both sides fit the full size: the larger free side wins.
        PlacementCase{"LargerSideWins", {900, 300, 600, 400}, {}, kVisible, {588, 300, 300, 480}},
        // A toolbar just below the selection's bottom on the right splits the right side; the
        // piece right of the toolbar is narrower but level with the selection's bottom, and beats
        // the full-size piece above the toolbar that had to move up.
        PlacementCase{"LevelBeatsFullSize",
                      {0, 300, 1260, 400},
                      {{1272, 250, 400, 40}},
                      kVisible,
                      {1684, 300, 236, 480}},
        // The selection covers the usable area: inside it at the bottom right, 12 points in.
        PlacementCase{"FullSelectionFallsBackInside", kVisible, {}, kVisible, {1608, 0, 300, 480}},
        // ... unless the toolbar is there: the free piece on the bottom edge with the largest
        // capped area.
        PlacementCase{
            "FullSelectionAvoidsToolbar", kVisible, {{1500, 20, 400, 40}}, kVisible, {0, 0, 300, 480}},
        // Nothing free: zero size at the usable area's bottom-left corner.
        PlacementCase{"NothingFree", {0, 0, 400, 300}, {{0, 0, 400, 300}}, {0, 0, 400, 300}, {0, 0, 0, 0}},
        // A selection reaching below the usable area counts as level with its bottom edge.
        PlacementCase{
            "SelectionBelowVisibleFrame", {660, 0, 600, 500}, {}, {0, 40, 1920, 1000}, {1272, 40, 300, 480}},
        // A second screen right of the first: its own usable area holds the preview.
        PlacementCase{
            "SecondScreen", {2000, 200, 800, 600}, {}, {1920, 0, 1280, 1024}, {2812, 200, 300, 480}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PreviewPlacementSides, NarrowOrLowPiecesGiveNoCandidate) {
    // No room on either side.
    EXPECT_FALSE(bestSideCandidate({10, 0, 1900, 1080}, kPreferred, {}, kVisible, 12));
    // The right side is cut by an obstacle into pieces lower than 120 points or without width.
    EXPECT_FALSE(bestSideCandidate({0, 0, 1500, 1080}, kPreferred, {{1512, 100, 408, 900}}, kVisible, 12));
}

TEST(PreviewPlacementSides, SubtractionKeepsTheClearanceInOrder) {
    const std::vector<Rect> expected{
        {0, 162, 400, 238}, {0, 0, 88, 400}, {162, 0, 238, 400}, {0, 0, 400, 88}};
    EXPECT_EQ(subtractingObstacle({100, 100, 50, 50}, {0, 0, 400, 400}, 12), expected);
    EXPECT_TRUE(subtractingObstacle({0, 0, 10, 10}, Rect::null(), 12).empty());
    // A piece clear of the grown obstacle stays whole.
    const std::vector<Rect> whole{{0, 0, 100, 100}};
    EXPECT_EQ(freeRegions({0, 0, 100, 100}, {{200, 200, 10, 10}}, 12), whole);
}

}  // namespace
}  // namespace tarnix
