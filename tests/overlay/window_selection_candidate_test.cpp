/*
 * Tests how window candidates are built and how one is picked under a point. The first two tests
 * turn pairs of screen frame and visible area, plus a window list, into candidates in view
 * coordinates. The others pass hand-made candidates to the picking function with a point, the
 * caller's own process ID and the view. Y grows upwards, so the top strip has the larger y.
 */
#include "overlay/selection/window_selection_candidate.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowListEntry;

// A visible height of 788.1 leaves 11.9 points, just too few. In the second call the gaps are 800
// - 788 = 12 at the top, 30 below, 40 on the left and 0 on the right, hence three strips.
TEST(WindowSelectionCandidates, StripsNeedAGapOfTwelvePoints) {
    const Rect frame(0, 0, 1000, 800);
    const auto none = windowSelectionCandidates({{frame, Rect(0, 0, 1000, 788.1)}}, std::nullopt, frame);
    EXPECT_TRUE(none.empty());
    const auto strips = windowSelectionCandidates({{frame, Rect(40, 30, 960, 758)}}, std::nullopt, frame);
    ASSERT_EQ(strips.size(), 3u);  // top panel, bottom panel, left panel
    EXPECT_EQ(strips[0].name, "Top Panel");
    EXPECT_EQ(strips[0].bounds, Rect(0, 788, 1000, 12));
    // Unsigned subtraction wraps: with a 32-bit unsigned int this is 0xFFFE0000.
    EXPECT_EQ(strips[0].id, 0u - 0x20000u);
    EXPECT_EQ(strips[1].bounds, Rect(0, 0, 1000, 30));
    EXPECT_EQ(strips[2].bounds, Rect(0, 30, 40, 758));
}

// Screen-space window bounds become view bounds relative to the overlay's frame, also when
// the union of the screens begins below or left of the primary screen.
TEST(WindowSelectionCandidates, ConvertsWindowsWhenTheUnionDoesNotStartAtZero) {
    const Rect frame(-1280, -300, 3200, 1380);  // a screen left of and lower than the primary
    WindowListEntry entry;
    entry.number = 7;
    entry.ownerPID = 99;
    entry.bounds = Rect(100, 200, 640, 480);
    // No screens means no strips. The frame's origin is subtracted: 100 + 1280 = 1380 and 200 +
    // 300 = 500.
    const auto list = windowSelectionCandidates({}, std::vector{entry}, frame);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bounds, Rect(1380, 500, 640, 480));
    EXPECT_EQ(list[0].id, 7u);
}

WindowSelectionCandidate candidate(const char* name, int layer, Rect bounds, double alpha = 1,
                                   int32_t pid = 99) {
    WindowSelectionCandidate c;
    c.name = name ? std::optional<std::string>(name) : std::nullopt;
    c.layer = layer;
    c.bounds = bounds;
    c.alpha = alpha;
    c.ownerPID = pid;
    return c;
}

struct PickCase {
    const char* name;
    WindowSelectionCandidate candidate;
    bool picked;
};

class WindowSelectionCandidateAtPoint : public ::testing::TestWithParam<PickCase> {};

TEST_P(WindowSelectionCandidateAtPoint, FollowsTheRules) {
    const Rect view(0, 0, 1000, 800);
    // The point lies inside the bounds of each row, so a refusal comes from a rule and not from a
    // miss.
    const auto found = windowSelectionCandidate(Point(20, 20), {GetParam().candidate}, 4242, view);
    EXPECT_EQ(found.has_value(), GetParam().picked);
}

// The narrow row spans x from -253 to 47, so 47 points stay visible. Layer 20 is accepted as a
// strip 40 high but refused when it fills the view.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowSelectionCandidateAtPoint,
    ::testing::Values(
        PickCase{"NormalWindow", candidate("Editor", 0, {0, 0, 300, 200}), true},
        PickCase{"OwnWindowNeverCounts", candidate("Pinned", 0, {0, 0, 300, 200}, 1, 4242), false},
        PickCase{"AlphaFiveHundredthsSkipped", candidate("Ghost", 0, {0, 0, 300, 200}, 0.05), false},
        PickCase{"AlphaSixHundredthsConsidered", candidate("Faint", 0, {0, 0, 300, 200}, 0.06), true},
        PickCase{"VisiblePartNarrowerThan48Skipped", candidate(nullptr, 0, {-253, 0, 300, 200}), false},
        PickCase{"FloatingPanelSkipped", candidate("Panel", 3, {0, 0, 300, 200}), false},
        PickCase{"PanelStrip", candidate("Panel", 20, {0, 0, 1000, 40}), true},
        PickCase{"FullScreenPanelSkipped", candidate("Panel", 20, {0, 0, 1000, 800}), false}),
    [](const auto& row) { return std::string(row.param.name); });

// Both windows contain (20, 20), so list order decides there; (500, 500) lies in the second alone.
TEST(WindowSelectionCandidateAtPoint, FirstContainingCandidateWins) {
    const Rect view(0, 0, 1000, 800);
    const auto front = candidate("Front", 0, {0, 0, 300, 200});
    const auto back = candidate("Back", 0, {0, 0, 600, 600});
    EXPECT_EQ(windowSelectionCandidate({20, 20}, {front, back}, 1, view)->name, "Front");
    EXPECT_EQ(windowSelectionCandidate({500, 500}, {front, back}, 1, view)->name, "Back");
    EXPECT_FALSE(windowSelectionCandidate({900, 700}, {front, back}, 1, view));
}

}  // namespace
}  // namespace tarnix
