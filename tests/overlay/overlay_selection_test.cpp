// The selection's own gestures against a small fake of the view: the rubber band and its lock,
// moves and resizes with what they tell the view, the zoom's refusals, the scrolling-capture
// search state.

#include "overlay/selection/overlay_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using Mode = OverlayInteractionMode;

// A view of 1000 x 800 points outside any window: the layout areas are its bounds.
struct FakeSelectionHost final : OverlaySelectionHost {
    // Changes only when a test sets it or a gesture begins. Locking a selection leaves it as it
    // is, which is why the zoom tests set it by hand.
    Mode mode = Mode::selecting;
    bool erased = false;
    // Covers 0 to 50 on both axes, so a point at {10, 10} falls in the toolbar and one at {150,
    // 150} does not.
    Rect toolbar = Rect(0, 0, 50, 50);
    // One entry for each reported move, the rectangle before and the one after, in the order they
    // came.
    std::vector<std::pair<std::optional<Rect>, Rect>> moves;
    std::vector<Mode> gestures;
    int resizeEnds = 0;

    Rect viewBounds() const override { return {0, 0, 1000, 800}; }
    std::optional<Rect> windowFrame() const override { return std::nullopt; }
    // View and screen coordinates coincide here, so the tests can use the same numbers for pointer
    // positions and for the selection's rectangle.
    Point convertPointToScreen(Point point) const override { return point; }
    Point convertPointFromScreen(Point point) const override { return point; }
    double backingScale() const override { return 1; }
    bool hasErasedAnnotation() const override { return erased; }
    bool isPointInToolbarArea(Point point) const override { return toolbar.contains(point); }
    OverlayInteractionMode interactionMode() const override { return mode; }
    std::optional<size_t> selectedAnnotationIndex() const override { return std::nullopt; }
    bool isTextToolActive() const override { return false; }
    void selectionDidMove(const std::optional<Rect>& from, const Rect& to) override {
        moves.emplace_back(from, to);
    }
    // Taking over the mode as well as recording it means that a later interactionMode() call
    // answers with the gesture under way.
    void selectionGestureDidBegin(OverlayInteractionMode began) override {
        gestures.push_back(began);
        mode = began;
    }
    void selectionResizeDidEnd() override { ++resizeEnds; }
    void setCursor(const platform::Cursor&) override {}
    void updateCursorAt(Point) override {}
    void redisplay() override {}
    // The change has to be run here, since the caller hands over its work as a function and it
    // would otherwise be lost.
    void changeRedisplayingSelection(const std::function<void()>& change) override { change(); }
};

struct SelectionFixture {
    SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
    FakeSelectionHost host;
    // Declared last because members are initialised in declaration order, and this one is built
    // from the host and the configuration.
    OverlaySelection selection{host, configuration, nullptr, nullptr, 1};
};

TEST(OverlaySelection, ABandLocksOnReleaseWithoutMovingTheDocument) {
    SelectionFixture f;
    f.selection.pressWhileSelecting({300, 200});
    f.selection.dragRubberBand({100, 100});
    // The band was dragged down and left from its press point, yet the rectangle has its origin at
    // the smaller coordinates and a positive size: 300 - 100 = 200 wide, 200 - 100 = 100 high.
    EXPECT_EQ(f.selection.currentRect(), Rect(100, 100, 200, 100));
    EXPECT_NE(f.selection.lockOnRelease({100, 100}), nullptr);
    EXPECT_EQ(f.selection.lockedRect(), Rect(100, 100, 200, 100));
    // A first lock has no earlier place to move from, so the host hears of no move.
    EXPECT_TRUE(f.host.moves.empty());
}

TEST(OverlaySelection, AReleaseWithoutAUsableBandLocksNothing) {
    // The bands are empty, 8 x 7.99 and 3 x 40. One side that is too short is enough to refuse the
    // lock, however long the other is.
    for (Point end : {Point(100, 100), Point(108, 107.99), Point(103, 140)}) {
        SelectionFixture f;
        f.selection.pressWhileSelecting({100, 100});
        f.selection.dragRubberBand(end);
        EXPECT_EQ(f.selection.lockOnRelease(end), nullptr) << end.x << ", " << end.y;
        EXPECT_FALSE(f.selection.lockedRect());
    }
}

TEST(OverlaySelection, AMoveStaysInsideTheLayoutBoundsAndReplacesTheDocumentAtEveryStep) {
    SelectionFixture f;
    f.selection.lock({100, 100, 200, 100});
    f.selection.beginMove({150, 150});
    EXPECT_EQ(f.host.gestures, std::vector<Mode>{Mode::movingSelection});
    // The pointer went 50 right and 20 up from the press at {150, 150}, which takes the origin
    // from {100, 100} to {150, 120}.
    f.selection.dragMove({200, 170});
    // Far outside the view: the origin stops at 1000 - 200 = 800 and 800 - 100 = 700, and the size
    // is kept.
    f.selection.dragMove({2000, 2000});
    f.selection.endMove();
    EXPECT_EQ(f.selection.lockedRect(), Rect(800, 700, 200, 100));
    // One report for each drag step and none for the end of the move. The assertion stops the test
    // here because the lines below index the list.
    ASSERT_EQ(f.host.moves.size(), 2u);
    EXPECT_EQ(f.host.moves[0].first, Rect(100, 100, 200, 100));
    EXPECT_EQ(f.host.moves[0].second, Rect(150, 120, 200, 100));
    // Each report starts from the previous step's rectangle, not from where the gesture began, so
    // the steps can be applied one after another.
    EXPECT_EQ(f.host.moves[1].first, Rect(150, 120, 200, 100));
}

TEST(OverlaySelection, AResizeDropsStepsUnderEightPointsAndRecordsItsEnd) {
    SelectionFixture f;
    f.selection.lock({100, 100, 100, 100});
    f.selection.beginResize(OverlayResizeHandle::left);
    EXPECT_EQ(f.host.gestures, std::vector<Mode>{Mode::resizingSelection});
    // The left edge follows the pointer to 150 while the right edge stays at 200, leaving a width
    // of 50. The pointer's y plays no part with this handle.
    f.selection.dragResize({150, 150});
    f.selection.dragResize({195, 150});  // 5 pt wide: dropped
    f.selection.endResize();
    // The dropped step leaves the last accepted rectangle in place, so the end of the gesture
    // keeps the width of 50.
    EXPECT_EQ(f.selection.lockedRect(), Rect(150, 100, 50, 100));
    EXPECT_EQ(f.host.resizeEnds, 1);
}

TEST(OverlaySelection, AnErasedAnnotationRefusesAResize) {
    SelectionFixture f;
    f.selection.lock({100, 100, 100, 100});
    f.host.erased = true;
    f.selection.beginResize(OverlayResizeHandle::left);
    // No resize was begun, so this step has nothing to act on and the locked rectangle stays.
    f.selection.dragResize({150, 150});
    EXPECT_TRUE(f.host.gestures.empty());
    EXPECT_EQ(f.selection.lockedRect(), Rect(100, 100, 100, 100));
}

struct ZoomRefusal {
    // Becomes part of the test's name, so it must be unique among the rows and hold only
    // characters that googletest accepts there.
    const char* name;
    bool locked;
    bool erased;
    Mode mode;
    Point at;
};

class OverlaySelectionZoom : public ::testing::TestWithParam<ZoomRefusal> {};

TEST_P(OverlaySelectionZoom, IsRefused) {
    const ZoomRefusal& c = GetParam();
    SelectionFixture f;
    if (c.locked) f.selection.lock({100, 100, 200, 100});
    f.host.erased = c.erased;
    f.host.mode = c.mode;
    // A refusal has to leave no trace: false is returned, no animation starts and the host is told
    // of no move.
    EXPECT_FALSE(f.selection.zoom(5, c.at));
    EXPECT_FALSE(f.selection.isZoomAnimating());
    EXPECT_TRUE(f.host.moves.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlaySelectionZoom,
    ::testing::Values(ZoomRefusal{"Unlocked", false, false, Mode::annotating, {150, 150}},
                      ZoomRefusal{"Erased", true, true, Mode::annotating, {150, 150}},
                      ZoomRefusal{"WhileDrawing", true, false, Mode::drawingShape, {150, 150}},
                      ZoomRefusal{"OverTheToolbar", true, false, Mode::annotating, {10, 10}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OverlaySelection, AZoomGrowsAboutThePointerAndStopsWhereItIs) {
    SelectionFixture f;
    f.selection.lock({100, 100, 40, 100});
    f.host.mode = Mode::annotating;
    // The negative amount enlarges the selection. The pointer is at its centre: 100 + 40 / 2 = 120
    // and 100 + 100 / 2 = 150.
    EXPECT_TRUE(f.selection.zoom(-1, {120, 150}));
    EXPECT_TRUE(f.selection.isZoomAnimating());
    f.selection.applyZoomAnimation(1);
    // Both sides grew by 1.6, from 40 to 64 and from 100 to 160, and the centre is still {120,
    // 150}: 88 + 32 and 70 + 80.
    EXPECT_EQ(f.selection.lockedRect(), Rect(88, 70, 64, 160));
    // Stopping keeps the rectangle applied last and does not go back to the one the zoom started
    // from.
    f.selection.stopZoomAnimation();
    EXPECT_FALSE(f.selection.isZoomAnimating());
    f.selection.applyZoomAnimation(0);  // nothing left to apply
    EXPECT_EQ(f.selection.lockedRect(), Rect(88, 70, 64, 160));
}

TEST(OverlaySelection, TheScrollCaptureSearchRemembersTheSelectionUntilForgotten) {
    using Target = OverlaySelection::ScrollCaptureTargetVisualState;
    SelectionFixture f;
    f.selection.beginScrollCaptureTargetSearch({10, 20, 300, 200});
    EXPECT_EQ(f.selection.scrollCaptureTargetVisualState(), Target::resolving);
    EXPECT_EQ(f.selection.scrollCaptureOriginalSelectionRect(), Rect(10, 20, 300, 200));
    // The result tells whether the state changed: the search is already resolving, so setting that
    // again gives false, and the step to resolved gives true.
    EXPECT_FALSE(f.selection.setScrollCaptureTargetVisualState(Target::resolving));
    EXPECT_TRUE(f.selection.setScrollCaptureTargetVisualState(Target::resolved));
    // Clears the state and the remembered rectangle together, even after the target was resolved.
    f.selection.forgetScrollCaptureTarget();
    EXPECT_EQ(f.selection.scrollCaptureTargetVisualState(), Target::inactive);
    EXPECT_FALSE(f.selection.scrollCaptureOriginalSelectionRect());
}

}  // namespace
}  // namespace tarnix
