#include "scroll/scroll_capture_preview_layout.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

using platform::Rect;
using platform::Size;
using Dir = ScrollCaptureDirection;
using Edge = ScrollCapturePreviewEdge;

constexpr Rect kGrowth{1272, 300, 300, 480};
constexpr Rect kSelection{660, 300, 600, 400};
constexpr Rect kVisible{0, 0, 1920, 1080};

ScrollCapturePreviewLayout makeLayout(Rect growth = kGrowth) {
    ScrollCapturePreviewLayout layout({300, 480}, kSelection.height());
    layout.updatePlacement({growth, kSelection, kVisible});
    return layout;
}

void expectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 0.01);
    EXPECT_NEAR(actual.minY(), expected.minY(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

struct PreviewCase {
    const char* name;
    Size image;
    Edge edge;
    ScrollCapturePreviewViewport viewport;
    Rect panel;  // screen
    Rect box;    // document, y down
};

class PreviewSizing : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewSizing, SizesThePanelAndPlacesTheBox) {
    const PreviewCase& c = GetParam();
    auto layout = makeLayout();
    layout.applyPreview(c.image, c.edge, c.viewport);
    expectRectNear(layout.panelFrame(), c.panel);
    expectRectNear(layout.boxFrame(), c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewSizing,
    ::testing::Values(
        // Smaller than the limit: its own size, never enlarged.
        PreviewCase{"SmallImageKeepsItsSize",
                    {200, 100},
                    Edge::bottom,
                    {100, 100},
                    {1272, 300, 200, 100},
                    {0, 0, 200, 100}},
        // Taller than the limit: scaled by the smaller ratio (0.2); a viewport of a fifth of the
        // output gives a box a fifth of the image high, at the bottom for edge bottom ...
        PreviewCase{"TallImageAtBottom",
                    {600, 2400},
                    Edge::bottom,
                    {800, 4000},
                    {1272, 300, 120, 480},
                    {0, 384, 120, 96}},
        // ... and at the top for edge top.
        PreviewCase{
            "TallImageAtTop", {600, 2400}, Edge::top, {800, 4000}, {1272, 300, 120, 480}, {0, 0, 120, 96}},
        // Wider than the limit: scaled to the width.
        PreviewCase{
            "WideImage", {1200, 400}, Edge::bottom, {400, 400}, {1272, 300, 300, 100}, {0, 0, 300, 100}},
        // A viewport as tall as the output: the box covers the image.
        PreviewCase{"WholeOutputViewport",
                    {600, 2400},
                    Edge::bottom,
                    {800, 800},
                    {1272, 300, 120, 480},
                    {0, 0, 120, 480}},
        // A tiny viewport: the box stays 4 points high.
        PreviewCase{
            "TinyViewport", {600, 2400}, Edge::bottom, {1, 100000}, {1272, 300, 120, 480}, {0, 476, 120, 4}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ScrollCase {
    const char* name;
    ScrollCaptureScrollActivity activity;
    bool changes;
    double boxY;  // document, after the scroll
};

class PreviewViewportScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PreviewViewportScroll, MovesTheBoxByTheScrolledDistance) {
    const ScrollCase& c = GetParam();
    auto layout = makeLayout();
    // 0.12 points per output pixel; the selection is 400 points for 800 pixels: 2 pixels a point.
    layout.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    EXPECT_EQ(layout.applyViewportScroll(c.activity), c.changes);
    EXPECT_NEAR(layout.boxFrame().minY(), c.boxY, 0.01);
    EXPECT_NEAR(layout.boxFrame().height(), 96, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewViewportScroll,
    ::testing::Values(ScrollCase{"NoDirection", {Dir::none, 100, Dir::down}, false, 384},
                      ScrollCase{"NoDistance", {Dir::down, 0, Dir::down}, false, 384},
                      // The first upward scroll anchors the box at the bottom: 3200 - 200 pixels.
                      ScrollCase{"FirstUpFromBottom", {Dir::up, 100, Dir::up}, true, 360},
                      // The first other scroll anchors it at the top: 0 + 200 pixels.
                      ScrollCase{"FirstDownFromTop", {Dir::down, 100, Dir::down}, true, 24},
                      // Beyond either end the box stops at the image's edge.
                      ScrollCase{"PastTheBottom", {Dir::down, 10000, Dir::down}, true, 384},
                      ScrollCase{"PastTheTop", {Dir::up, 10000, Dir::up}, true, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PreviewLayout, ScrollBeforeTheFirstPreviewChangesNothing) {
    auto layout = makeLayout();
    EXPECT_FALSE(layout.applyViewportScroll({Dir::down, 50, Dir::down}));
    EXPECT_EQ(layout.panelFrame(), kGrowth);
}

TEST(PreviewLayout, PreviewsAfterUserScrollsKeepTheBoxOverItsRows) {
    // Rows added at the top push the stored top down by as many rows.
    auto top = makeLayout();
    top.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    top.applyViewportScroll({Dir::down, 100, Dir::down});  // top pixel 200
    top.applyPreview({600, 2700}, Edge::top, {800, 4500});
    EXPECT_DOUBLE_EQ(*top.viewportTopPixel(), 700);
    EXPECT_NEAR(top.boxFrame().minY(), 700 * 480.0 / 4500, 0.01);

    // Rows added at the bottom after a downward scroll take the box to the bottom.
    auto bottom = makeLayout();
    bottom.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    bottom.applyViewportScroll({Dir::down, 100, Dir::down});
    bottom.applyPreview({600, 2700}, Edge::bottom, {800, 4500});
    EXPECT_NEAR(bottom.boxFrame().maxY(), 480, 0.01);

    // An output that did not grow leaves the box where the user put it.
    auto same = makeLayout();
    same.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    same.applyViewportScroll({Dir::down, 100, Dir::down});
    same.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    EXPECT_NEAR(same.boxFrame().minY(), 24, 0.01);
}

TEST(PreviewLayout, ZeroGrowthFrameGivesAnEmptyThenOnePointPanel) {
    auto layout = makeLayout(Rect{0, 0, 0, 0});
    EXPECT_EQ(layout.panelFrame(), (Rect{0, 0, 0, 0}));
    layout.applyPreview({600, 2400}, Edge::bottom, {800, 4000});
    EXPECT_EQ(layout.panelFrame(), (Rect{0, 0, 1, 1}));
}

TEST(PreviewLayout, PanelLeftOfTheSelectionHugsItsRightEdge) {
    auto layout = makeLayout(Rect{300, 300, 300, 480});
    layout.updatePlacement({{348, 300, 300, 480}, {660, 300, 600, 400}, kVisible});
    layout.applyPreview({200, 100}, Edge::bottom, {100, 100});
    EXPECT_EQ(layout.panelFrame(), (Rect{448, 300, 200, 100}));
}

}  // namespace
}  // namespace tarnix
