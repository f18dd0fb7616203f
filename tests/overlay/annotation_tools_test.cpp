// The editing tools driven through the overlay view: each tool's gesture (events in,
// annotations out), hit tests and handle drags on turned shapes, moves and resizes, the
// history's round trips, and an overlay ended from inside its own event handling.

// First: its QApplication must exist before the renderer helpers' QGuiApplication would.
// clang-format off
#include "overlay_test_support.h"
// clang-format on

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <functional>

#include "annotation/final_image_rendering.h"
#include "annotation/rendering_test_support.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/layers/eraser_composite.h"
#include "overlay/tools/drawing_tool.h"
#include "overlay/tools/number_mark_tool.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using testing::mouseAt;
using testing::OverlayFixture;
using K = CaptureAnnotationKind;
using Mode = SelectionOverlayView::InteractionMode;
constexpr uint64_t kShift = platform::modifier_flag::shift;

// A locked selection at (100, 100, 500, 400): selection-local = view - (100, 100).
struct ToolFixture : OverlayFixture {
    // The selection is made with a real drag, so the tests start from the state that a user's own
    // press, drag and release leave behind.
    ToolFixture() { testing::drag(*view, {100, 100}, {600, 500}); }

    // Presses at the first point, drags through the others and releases at the last. One point
    // gives a click without any drag event; an empty list is not allowed, since the first and last
    // points are read unchecked.
    void gesture(const std::vector<Point>& points, uint64_t flags = 0) {
        view->mouseDown(mouseAt(points.front().x, points.front().y, 1, flags));
        for (size_t i = 1; i < points.size(); ++i)
            view->mouseDragged(mouseAt(points[i].x, points[i].y, 1, flags));
        view->mouseUp(mouseAt(points.back().x, points.back().y, 1, flags));
    }
};

struct GestureCase {
    const char* name;
    std::optional<K> tool;  // none: the magnifier tool
    std::vector<Point> points;
    uint64_t flags;
    // False means that the gesture must leave neither an annotation nor an undo entry. The check
    // is not called then, so those cases leave it empty.
    bool kept;
    // Whether the new annotation is selected after the release. The pen and the mosaic brush leave
    // nothing selected, so that the next stroke can start over the last one.
    bool selected;
    std::function<void(const CaptureAnnotation&)> check;
};

class ToolGesture : public ::testing::TestWithParam<GestureCase> {};

// Points are given in view coordinates and results in selection-local ones, so expected values are
// 100 smaller in both directions.
TEST_P(ToolGesture, DrawsTheToolsAnnotation) {
    const GestureCase& c = GetParam();
    ToolFixture f;
    if (c.tool)
        f.view->toolSwitcher().activateShapeTool(*c.tool);
    else
        f.view->toolSwitcher().activateMagnifierTool();
    f.gesture(c.points, c.flags);
    // The release has to end the drawing mode even when the shape was dropped; otherwise the next
    // press would meet a gesture still under way.
    EXPECT_EQ(f.view->interactionMode(), Mode::annotating);
    if (!c.kept) {
        EXPECT_TRUE(f.view->annotations().empty());
        EXPECT_TRUE(f.view->history().undoEntries.empty());
        return;
    }
    ASSERT_EQ(f.view->annotations().size(), 1u);
    const CaptureAnnotation& a = f.view->annotations().front();
    // A case without a kind has used the magnifier tool, which is not reached through
    // activateShapeTool.
    EXPECT_EQ(a.kind, c.tool.value_or(K::magnifier));
    EXPECT_EQ(f.view->selectedAnnotationIndex().has_value(), c.selected);
    // The whole gesture is one undo step, however many drag events it had.
    EXPECT_EQ(f.view->history().undoEntries.size(), 1u);
    c.check(a);
}

// With Shift the larger travel gives both sides. From (200, 200) to (170, 210) it is 30 to the
// left, so the square spans x 170 to 200 and y 200 to 230, which is (70, 100, 30, 30) locally. The
// smallest side that is kept is 8: a width of 7.9 is dropped although the height is 60.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolGesture,
    ::testing::Values(
        GestureCase{"Rectangle",
                    K::rectangle,
                    {{200, 200}, {250, 230}, {300, 260}},
                    0,
                    true,
                    true,
                    [](const CaptureAnnotation& a) {
                        // The corners (200, 200) and (300, 260) less the selection's corner give
                        // the origin (100, 100) and the size 100 by 60; the point in between
                        // leaves no trace.
                        EXPECT_EQ(a.rect, Rect(100, 100, 100, 60));
                        // The shape tool's built-in style: palette red, width 4, radius 5.
                        EXPECT_EQ(a.style,
                                  SelectionToolbarState::defaultShapeStyle(
                                      CaptureAnnotationStyle(), SelectionToolbarState::standardPalette()));
                    }},
        GestureCase{"RectangleWithShiftIsASquareTowardsTheDrag",
                    K::rectangle,
                    {{200, 200}, {170, 210}},
                    kShift,
                    true,
                    true,
                    [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(70, 100, 30, 30)); }},
        GestureCase{"EllipseWithShift",
                    K::ellipse,
                    {{200, 200}, {230, 210}},
                    kShift,
                    true,
                    true,
                    [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(100, 100, 30, 30)); }},
        GestureCase{
            "NarrowRectangleIsDropped", K::rectangle, {{200, 200}, {207.9, 260}}, 0, false, false, {}},
        GestureCase{"EightPointRectangleStays",
                    K::rectangle,
                    {{200, 200}, {208, 208}},
                    0,
                    true,
                    true,
                    [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(100, 100, 8, 8)); }},
        GestureCase{"ArrowIsNotConstrainedByShift",
                    K::arrowLine,
                    {{200, 200}, {300, 230}},
                    kShift,
                    true,
                    true,
                    [](const CaptureAnnotation& a) {
                        // The geometry is optional, so its presence is asserted before it is read;
                        // a failed ASSERT leaves the check instead of reading an empty value.
                        ASSERT_TRUE(a.arrowLine);
                        EXPECT_EQ(a.arrowLine->start, Point(100, 100));
                        EXPECT_EQ(a.arrowLine->end, Point(200, 130));
                        // A new arrow is straight: its control point is halfway between the ends,
                        // (100 + 200) / 2 = 150 and (100 + 130) / 2 = 115.
                        EXPECT_EQ(a.arrowLine->control, Point(150, 115));
                        EXPECT_EQ(a.rect, Rect(100, 100, 100, 30));
                    }},
        GestureCase{"PenSkipsPointsCloserThanOneAndAHalf",
                    K::brush,
                    {{200, 200}, {201.4, 200}, {202.9, 200}, {204.4, 200}, {210, 205}},
                    0,
                    true,
                    false,
                    [](const CaptureAnnotation& a) {
                        ASSERT_TRUE(a.brushPath);
                        // The distance is measured from the last point kept, not from the last
                        // event. The point at 201.4 is 1.4 away from the start and is skipped;
                        // 202.9 is 2.9 away from the start and stays; 204.4 is 1.5 away from that
                        // one and stays too.
                        EXPECT_EQ(a.brushPath->points,
                                  (std::vector<Point>{{100, 100}, {102.9, 100}, {104.4, 100}, {110, 105}}));
                    }},
        GestureCase{"PenClickIsNotKept", K::brush, {{200, 200}}, 0, false, false, {}},
        GestureCase{"MarkerSnapsToFortyFiveDegreesWithShift",
                    K::marker,
                    {{200, 200}, {300, 210}},
                    kShift,
                    true,
                    true,
                    [](const CaptureAnnotation& a) {
                        ASSERT_TRUE(a.markerLine);
                        // The drag rises 10 over 100, nearly 6 degrees, and the nearest multiple
                        // of 45 is 0. The end therefore keeps the height of the start and lies 100
                        // to its right.
                        EXPECT_EQ(a.markerLine->end, Point(200, 100));
                    }},
        GestureCase{"MarkerClickKeepsADot",
                    K::marker,
                    {{200, 200}},
                    0,
                    true,
                    true,
                    [](const CaptureAnnotation& a) { EXPECT_EQ(a.markerLine->start, a.markerLine->end); }},
        GestureCase{"MosaicBrushClickKeepsOnePoint",
                    K::mosaicStroke,
                    {{200, 200}},
                    0,
                    true,
                    false,
                    [](const CaptureAnnotation& a) {
                        // A mosaic stroke needs both its points and its redaction settings, so
                        // both are asserted before the points are read.
                        ASSERT_TRUE(a.mosaicStroke && a.mosaicRedaction);
                        EXPECT_EQ(a.mosaicStroke->points, (std::vector<Point>{{100, 100}}));
                    }},
        GestureCase{"MosaicBrushWithShiftIsHorizontalOnATie",
                    K::mosaicStroke,
                    {{200, 200}, {220, 220}},
                    kShift,
                    true,
                    false,
                    [](const CaptureAnnotation& a) {
                        // Both travels are 20. The tie goes to the horizontal, so x follows the
                        // pointer to 120 while y stays at 100.
                        EXPECT_EQ(a.mosaicStroke->points, (std::vector<Point>{{100, 100}, {120, 100}}));
                    }},
        GestureCase{"MosaicRectangle",
                    K::mosaicRectangle,
                    {{200, 200}, {260, 240}},
                    0,
                    true,
                    true,
                    [](const CaptureAnnotation& a) {
                        EXPECT_EQ(a.rect, Rect(100, 100, 60, 40));
                        EXPECT_TRUE(a.mosaicRedaction);
                    }},
        GestureCase{"MagnifierIsBlueAndSquareWithShift",
                    std::nullopt,
                    {{200, 200}, {260, 220}},
                    kShift,
                    true,
                    true,
                    [](const CaptureAnnotation& a) {
                        // The travel is 60 by 20, and with Shift the larger one gives both sides.
                        EXPECT_EQ(a.rect, Rect(100, 100, 60, 60));
                        EXPECT_EQ(a.style.strokeWidth, 2);
                        EXPECT_FALSE(a.style.fillEnabled);
                        EXPECT_EQ(a.magnifierZoom, 2);
                    }}),
    [](const auto& row) { return std::string(row.param.name); });

// Each drawing kind is drawn by its family's tool object, which holds the draft the view
// shows; a tool button pressed in the middle of a drawing drops it with the outgoing tool.
TEST(AnnotationTools, EachDrawingKindHasItsFamilysToolAndDraft) {
    using F = OverlayToolFamily;
    // Several kinds share a family: the marker is drawn by the pen's tool and both mosaic kinds by
    // one tool, so the kind has to be checked apart from the family.
    const std::pair<K, F> kinds[] = {{K::rectangle, F::shape},
                                     {K::ellipse, F::shape},
                                     {K::arrowLine, F::arrowLine},
                                     {K::brush, F::pen},
                                     {K::marker, F::pen},
                                     {K::mosaicStroke, F::mosaic},
                                     {K::mosaicRectangle, F::mosaic}};
    for (const auto& [kind, family] : kinds) {
        SCOPED_TRACE(annotationKindName(kind));
        ToolFixture f;
        f.view->toolSwitcher().activateShapeTool(kind);
        // The view hands out its active tool by a general type. The cast gives null for a tool
        // that does not draw, which is also how the switch away from drawing is recognised further
        // down.
        auto* tool = dynamic_cast<DrawingTool*>(f.view->activeOverlayTool());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->family(), family);
        EXPECT_EQ(tool->kind(), kind);
        f.view->mouseDown(mouseAt(200, 200));
        f.view->mouseDragged(mouseAt(260, 240));
        // Read between the drag and the release, as the draft exists only while the drawing is
        // under way.
        const auto draft = f.view->draftAnnotation();
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->kind, kind);
        // The view and the tool must show the same draft. This is also the last use of the tool
        // pointer, because the shortcut below replaces the active tool.
        EXPECT_EQ(tool->draftAnnotation()->rect, draft->rect);
        // The number tool's shortcut mid-drag: the drawing goes, the release adds nothing.
        f.view->handleKeyDown(testing::key(platform::vk::N, "n"));
        EXPECT_EQ(dynamic_cast<DrawingTool*>(f.view->activeOverlayTool()), nullptr);
        EXPECT_FALSE(f.view->draftAnnotation());
        // This release belongs to a press made with the old tool. It must neither finish the
        // dropped drawing nor place a number mark for the new tool.
        f.view->mouseUp(mouseAt(260, 240));
        EXPECT_TRUE(f.view->annotations().empty());
    }
}

TEST(AnnotationTools, PressesPickBodiesHandlesAndRotationKnobs) {
    ToolFixture f;
    f.view->toolSwitcher().activateShapeTool(K::mosaicRectangle);
    f.gesture({{200, 200}, {300, 260}});  // selection-local (100, 100, 100, 60)
    ASSERT_EQ(f.view->annotations().size(), 1u);
    // The rotation knob sits 20 pt above the top centre (250, 280): turn by a quarter.
    f.view->mouseDown(mouseAt(250, 280));
    EXPECT_EQ(f.view->interactionMode(), Mode::rotatingMosaicRectangle);
    // The centre of the box is (250, 230). The pointer goes from straight above it to straight
    // left of it, which is a quarter turn, and the angle is counted positive in that direction.
    f.view->mouseDragged(mouseAt(150, 230));
    f.view->mouseUp(mouseAt(150, 230));
    EXPECT_NEAR(f.view->annotations()[0].rotationAngle, M_PI / 2, 1e-9);
    // Turned, the box covers x 220 ... 280, y 180 ... 280; a press inside it moves it.
    EXPECT_EQ(f.view->hitTesting().topmostToolAnnotationIndex({225, 270}), 0u);
    // This point lies inside the box as it was before the turn, x 200 to 300 and y 200 to 260, but
    // left of the turned one, so a hit test that ignored the angle would find it.
    EXPECT_FALSE(f.view->hitTesting().topmostToolAnnotationIndex({205, 205}));
    // Its right knob is now at the top on screen: dragging it up lengthens the box upwards.
    const CaptureAnnotation v = f.view->viewSpaceAnnotation(f.view->annotations()[0]);
    // Knob 4 is the right one, as the next expectation confirms. With the quarter turn it lies 50
    // above the centre, at (250, 280).
    const Point right = AnnotationGeometry::resizeKnobPoints(v.rect, v.rotationAngle)[4];
    EXPECT_EQ(f.view->hitTesting().selectedResizeHandle(right), OverlayResizeHandle::right);
    f.gesture({right, {right.x, right.y + 20}});
    const CaptureAnnotation resized = f.view->viewSpaceAnnotation(f.view->annotations()[0]);
    EXPECT_NEAR(resized.rect.width(), 120, 1.01);
    // The width now runs along y, so this is the lower end of the box. It has to stay at 180 while
    // the upper end is dragged: the centre rises from 230 to 240, and 240 less half of 120 is 180
    // again.
    EXPECT_NEAR(resized.rect.midY() - resized.rect.width() / 2, 180, 1e-6);
    // A press on the body moves it; the annotation follows the pointer beyond the selection.
    f.gesture({{225, 270}, {1225 - 1000 + 400, 270}});
    // The pointer travels from x 225 to 625, so the centre goes from 250 to 650, past the right
    // edge of the selection at 600. Moves are not held inside the selection.
    EXPECT_NEAR(f.view->viewSpaceAnnotation(f.view->annotations()[0]).rect.midX(), 250 + 400, 1e-6);
    EXPECT_TRUE(f.view->history().redoEntries.empty());
}

TEST(AnnotationTools, RectanglesMoveAndResizeByKnobsAndRedrawOnlyTheirDamage) {
    ToolFixture f;
    f.view->toolSwitcher().activateShapeTool(K::rectangle);
    f.gesture({{200, 200}, {300, 260}});
    // Taken after the drawing, so that the difference below counts the move alone.
    const uint64_t revision = f.view->editorDocumentRevision();
    // The outline (away from the knobs) moves the rectangle, the pointer's travel exactly.
    f.gesture({{225, 201}, {275, 221}});
    // The pointer travels by (50, 20), and the origin goes from (100, 100) to (150, 120) with the
    // size unchanged.
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(150, 120, 100, 60));
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 1);
    // The top-left knob dragged past the bottom-right corner: between that corner and the pointer.
    f.gesture({{250, 279}, {370, 200}});
    // In the view the fixed corner is (350, 220) and the pointer ends at (370, 200). The rectangle
    // between them has the local origin (250, 100) and sides of 20: it flips over the corner
    // instead of getting a negative size.
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(250, 100, 20, 20));
    // A width of 7.5 keeps the previous step.
    f.gesture({{369, 210}, {357.5, 210}});
    // The left edge is at 350 in the view, so a pointer at 357.5 would leave a width of 7.5, below
    // the smallest side of 8. The resize ignores that step and the width stays 20.
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(250, 100, 20, 20));
    // The press took hold of a knob, so it must not have started a new rectangle as well.
    EXPECT_EQ(f.view->annotations().size(), 1u);
    // The damage of a change covers the old and new extent, integral and inside the view.
    const CaptureAnnotation before = f.view->annotations()[0];
    CaptureAnnotation after = before;
    after.rect = after.rect.offsetBy(100, 0);
    const Rect damage = f.view->annotationChangeDirtyRect(before, after, 0);
    // The old rectangle starts at x 350 in the view and the new one ends at 470, so the area to
    // redraw is at least 120 wide and 20 high.
    EXPECT_TRUE(damage.contains(Rect(350, 200, 120, 20)));
    EXPECT_EQ(damage, damage.integral());
    // The upper bound leaves less than 20 for margins. A repaint of the whole view would also
    // cover both places, and this is what rules it out.
    EXPECT_LT(damage.width(), 140);
    CaptureAnnotation outside = before;
    outside.rect = Rect(5000, 5000, 20, 20);
    // Both versions lie far outside the view, so clipping leaves nothing to redraw and the result
    // is the null rectangle.
    EXPECT_TRUE(f.view->annotationChangeDirtyRect(outside, outside, 0).isNull());
    // With a shape tool, a press inside the selection away from annotations draws, never
    // moves the selection.
    f.gesture({{450, 400}, {480, 430}});
    // The press found no annotation under it and drew a second rectangle; had it been taken as a
    // move, the selection checked below would have shifted.
    EXPECT_EQ(f.view->annotations().size(), 2u);
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 500, 400));
}

TEST(AnnotationTools, ArrowEndsBendTheControlAndTheBodyMovesTheArrow) {
    ToolFixture f;
    f.view->toolSwitcher().activateShapeTool(K::arrowLine);
    f.gesture({{200, 200}, {300, 200}});
    // This press is on the arrow's start, so it drags that end alone and leaves the other one at
    // (200, 100).
    f.gesture({{200, 200}, {210, 200}});
    EXPECT_EQ(f.view->annotations()[0].arrowLine->start, Point(110, 100));
    // The ends are now at x 110 and 200, so the control point of the straight arrow goes from 150
    // to 155, their new middle.
    EXPECT_EQ(f.view->annotations()[0].arrowLine->control, Point(155, 100));
    f.gesture({{230, 201}, {230, 241}});  // the body: the whole arrow moves
    EXPECT_EQ(f.view->annotations()[0].arrowLine->start, Point(110, 140));
    // A horizontal arrow has a bounding rectangle of height 0. That is a valid state, so code that
    // handles annotations cannot take an area of zero as a sign of an empty one.
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(110, 140, 90, 0));
}

// Document snapshots compared by value.
struct Document {
    // The lists are held by value, so a snapshot does not follow later changes of the view.
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> masks;
    friend bool operator==(const Document&, const Document&) = default;
};
Document document(const SelectionOverlayView& view) {
    return {view.annotations(), view.eraserMasks()};
}

CaptureAnnotation rectangleAt(double x) {
    CaptureAnnotation a;
    a.kind = K::rectangle;
    a.rect = Rect(x, 10, 30, 30);
    return a;
}

// The entries are handed straight to applyRedo and applyUndo without being recorded first, so each
// kind is tested in the view without the gesture that would normally create it.
TEST(AnnotationHistory, EveryKindOfEntryRoundTripsToEqualRecords) {
    using Entry = AnnotationHistoryEntry;
    SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
    const CaptureAnnotation a = rectangleAt(10), b = rectangleAt(60), c = rectangleAt(110);
    EraserMask shared;
    shared.rect = Rect(0, 0, 200, 50);
    shared.affectedAnnotationIDs = {a.id, b.id};
    // The configuration is filled before the fixture is built, because the view gets its first
    // annotations and masks from it.
    configuration.initialAnnotations = {a, b, c};
    configuration.initialEraserMasks = {shared};
    OverlayFixture f(configuration);
    testing::drag(*f.view, {100, 100}, {600, 500});
    // Read after the selection has been locked, so that anything locking does to the document
    // belongs to the start and is not mistaken for the work of an entry.
    const Document start = document(*f.view);

    EraserMask reducedShared = shared;
    reducedShared.affectedAnnotationIDs = {b.id};
    EraserMask extra;
    extra.affectedAnnotationIDs = {c.id};
    CaptureAnnotation watermark;
    watermark.kind = K::watermark;
    // The copy keeps b's id, which ties the two sides of the edit together.
    CaptureAnnotation movedB = b;
    movedB.rect = movedB.rect.offsetBy(200, 40);
    // Each entry is written for the start document: its indices, such as 0 for a and 2 for c, hold
    // only there.
    const std::vector<std::pair<const char*, Entry>> entries = {
        {"add", {Entry::Add{rectangleAt(200), 1}}},
        {"delete", {Entry::Delete{a, 0, {shared}}}},
        {"deleteMany", {Entry::DeleteMany{{{a, 0}, {c, 2}}, {shared}}}},
        {"addEraserMask", {Entry::AddEraserMask{extra}}},
        {"watermark", {Entry::Watermark{{a, b, c}, {a, b, c, watermark}, {shared}, {}}}},
        {"edit", {Entry::Edit{b, movedB}}},
    };
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        f.view->editCommands().applyRedo(entry);
        const Document changed = document(*f.view);
        // An entry that did nothing would pass the comparisons after it, so a real change is
        // required first.
        EXPECT_NE(changed, start);
        f.view->editCommands().applyUndo(entry);
        EXPECT_EQ(document(*f.view), start);
        f.view->editCommands().applyRedo(entry);
        EXPECT_EQ(document(*f.view), changed);
        // Puts the start document back for the next entry, which would otherwise be applied to a
        // list it was not written for.
        f.view->editCommands().applyUndo(entry);
    }
    // Deleting a: the shared mask keeps b only; undoing restores the mask for both.
    f.view->editCommands().applyRedo({Entry::Delete{a, 0, {shared}}});
    EXPECT_EQ(f.view->eraserMasks(), (std::vector<EraserMask>{reducedShared}));
    f.view->editCommands().applyUndo({Entry::Delete{a, 0, {shared}}});
    EXPECT_EQ(f.view->eraserMasks(), (std::vector<EraserMask>{shared}));
}

TEST(AnnotationHistory, UndoRedoAndClearAllThroughTheView) {
    int historyChanges = 0;
    SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
    // The counter is held by reference. It is declared before the fixture, so it is still there
    // for a callback made while the view is being destroyed.
    configuration.annotationHistoryChanged = [&] { ++historyChanges; };
    const CaptureAnnotation initial = rectangleAt(10);
    configuration.initialAnnotations = {initial};
    OverlayFixture f(configuration);
    testing::drag(*f.view, {100, 100}, {600, 500});
    f.view->toolSwitcher().activateShapeTool(K::rectangle);
    f.view->mouseDown(mouseAt(300, 300));
    f.view->mouseDragged(mouseAt(340, 340));
    f.view->mouseUp(mouseAt(340, 340));
    ASSERT_EQ(f.view->annotations().size(), 2u);
    // The annotation from the configuration comes first in the list, so the drawn one is at index
    // 1.
    const CaptureAnnotation drawn = f.view->annotations()[1];
    // The revision is compared by difference, because the setup and the drawing have already
    // raised it.
    const uint64_t revision = f.view->editorDocumentRevision();

    f.view->editCommands().undo();
    EXPECT_EQ(f.view->annotations(), std::vector<CaptureAnnotation>{initial});
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 1);
    f.view->editCommands().redo();
    EXPECT_EQ(f.view->annotations(), (std::vector<CaptureAnnotation>{initial, drawn}));
    // Redoing an addition selects the annotation again, as drawing it did.
    EXPECT_EQ(f.view->selectedAnnotationIndex(), 1u);
    // With the stack used up, undo removes the annotation the document started with, and redo
    // brings it back at the end.
    f.view->editCommands().undo();
    f.view->editCommands().undo();
    EXPECT_TRUE(f.view->annotations().empty());
    // One entry is for the drawn rectangle and one for the annotation that came with the
    // configuration, although that one was never recorded as an addition.
    EXPECT_EQ(f.view->history().redoEntries.size(), 2u);
    const int changes = historyChanges;
    f.view->editCommands().undo();  // nothing left: no callback
    EXPECT_EQ(historyChanges, changes);
    f.view->editCommands().redo();
    f.view->editCommands().redo();
    // The annotation undone last is redone first. The list is empty at that moment, so adding it
    // at the end gives index 0, and the drawn one follows at 1.
    EXPECT_EQ(f.view->annotations(), (std::vector<CaptureAnnotation>{initial, drawn}));

    const uint64_t beforeClear = f.view->editorDocumentRevision();
    EXPECT_TRUE(f.view->editCommands().clearAll());
    EXPECT_TRUE(f.view->annotations().empty());
    // Two annotations are removed and the revision rises by two, so the view counts each removal
    // even though the clear is a single history entry.
    EXPECT_EQ(f.view->editorDocumentRevision(), beforeClear + 2);
    // Clearing an empty document reports false and must record nothing. Otherwise the undo on the
    // next line would take back that empty step and leave the list empty.
    EXPECT_FALSE(f.view->editCommands().clearAll());
    f.view->editCommands().undo();
    EXPECT_EQ(f.view->annotations(), (std::vector<CaptureAnnotation>{initial, drawn}));
    EXPECT_EQ(f.view->history().redoEntries.size(), 1u);
}

// A mosaic stroke, the tool off, the selection dragged 200 pt right, Ctrl+Z and Ctrl+Shift+Z:
// the stroke comes back on the spot of the desktop it covered, not 200 pt off it.
TEST(AnnotationHistory, RedoAfterASelectionMovePutsTheRedactionBackOnItsSpot) {
    using namespace platform::modifier_flag;
    ToolFixture f;
    // The keys go through the view's own dispatcher, so the shortcuts are part of what is tested
    // and not just the commands behind them.
    const auto press = [&](uint16_t code, const char* characters, uint64_t flags = 0) {
        f.view->handleKeyDown(testing::key(code, characters, flags));
    };
    // Stored positions are relative to the selection and change when it moves. The test is about
    // places on the desktop, so it compares view-space copies.
    const auto inView = [&] {
        std::vector<CaptureAnnotation> list;
        for (const CaptureAnnotation& a : f.view->annotations())
            list.push_back(f.view->viewSpaceAnnotation(a));
        return list;
    };
    press(platform::vk::M, "m");
    f.gesture({{150, 150}, {250, 150}, {350, 160}});
    // The second press turns the mosaic tool off. With it on, the next drag would draw another
    // stroke instead of moving the selection.
    press(platform::vk::M, "m");
    ASSERT_EQ(f.view->annotations().size(), 1u);
    const std::vector<CaptureAnnotation> drawn = inView();
    // Kept to show below that the stored position really changed, which the comparison in view
    // space cannot tell.
    const CaptureAnnotation local = f.view->annotations()[0];

    // The press is inside the selection and away from the stroke, and the pointer travels from x
    // 400 to 600, so the selection moves by 200.
    f.gesture({{400, 450}, {500, 450}, {600, 450}});
    ASSERT_EQ(f.view->annotations()[0].rect, local.rect.offsetBy(-200, 0)) << "the selection did not move";
    EXPECT_EQ(inView(), drawn);
    press(platform::vk::Z, "z", command);
    EXPECT_TRUE(f.view->annotations().empty());
    press(platform::vk::Z, "Z", command | shift);
    // The entry was recorded before the move. If its copy had kept the old local position, the
    // stroke would now appear 200 to the right of what it covered.
    EXPECT_EQ(inView(), drawn);
}

// Scripted edits with Ctrl+Z and Ctrl+Shift+Z between them: after every step the document is
// the state the script describes (the states of its edits, and a cursor undo and redo move),
// and the final image renders exactly that state -- a redaction never comes back clear.
struct HistoryScript {
    // The name becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::vector<std::string> steps;
};

class HistoryScripts : public ::testing::TestWithParam<HistoryScript> {};

// A failed rendering is reported and gives an empty image, so the script goes on and shows which
// of its later steps fail as well.
platform::Image finalRender(const platform::Image& crop, const Document& d) {
    auto out = CaptureAnnotationRenderer::render(crop, d.annotations, d.masks);
    EXPECT_TRUE(out);
    return out ? *out : platform::Image();
}

TEST_P(HistoryScripts, TheDocumentIsWhatTheScriptDescribes) {
    using namespace platform::modifier_flag;
    ToolFixture f;
    // A pattern is needed because a mosaic over a plain colour would look just like the colour,
    // and the pixel checks below could not tell whether a redaction is there.
    const platform::Image background = testing::patternImage(1000, 800, platform::Size(1000, 800));
    f.view->setBackgroundImage(background);
    // The crop uses the same rectangle as the fixture's selection, so the annotations' local
    // coordinates fit it without any shift.
    const platform::Image crop = pixelAlignedCrop(background, Rect(100, 100, 500, 400))->image;
    std::vector<Document> states{document(*f.view)};
    size_t at = 0;
    // Switches between 8 and 16, so that each restyle sets another value than the one before and
    // gives the document something to change.
    int mosaicValue = 8;
    // Reads the selected index without a check, so move, resize and rotate must follow a step that
    // leaves an annotation selected. A mosaic rectangle does so; a brush stroke does not.
    const auto selectedView = [&f] {
        return f.view->viewSpaceAnnotation(f.view->annotations()[*f.view->selectedAnnotationIndex()]);
    };
    for (const std::string& step : GetParam().steps) {
        SCOPED_TRACE(step + " at state " + std::to_string(at));
        if (step == "undo") {
            f.view->handleKeyDown(testing::key(platform::vk::Z, "z", command));
            // The model's cursor stops at both ends, where the shortcut has nothing to step and
            // must leave the document alone.
            at = at ? at - 1 : 0;
        } else if (step == "redo") {
            f.view->handleKeyDown(testing::key(platform::vk::Z, "Z", command | shift));
            at = std::min(at + 1, states.size() - 1);
        } else {
            if (step == "stroke") {
                f.view->toolSwitcher().activateShapeTool(K::mosaicStroke);
                f.gesture({{150, 150}, {250, 150}, {350, 160}});
            } else if (step == "rect") {
                f.view->toolSwitcher().activateShapeTool(K::mosaicRectangle);
                f.gesture({{300, 300}, {360, 340}, {420, 380}});
            } else if (step == "move") {
                const Point c = selectedView().rect.center();
                // The drag has two parts, 40 right and 20 up in all, but it has to count as one
                // edit, since the script adds only one state for it.
                f.gesture({c, {c.x + 20, c.y + 10}, {c.x + 40, c.y + 20}});
            } else if (step == "resize") {
                const CaptureAnnotation v = selectedView();
                // Knob 4 is the right one. It is computed from the angle as well, so the step also
                // finds it on a turned rectangle.
                const Point right = AnnotationGeometry::resizeKnobPoints(v.rect, v.rotationAngle)[4];
                f.gesture({right, {right.x + 30, right.y}});
            } else if (step == "rotate") {  // a quarter turn by the knob 20 pt above the top
                // The knob is looked for above the rectangle as it lies before any turn, so this
                // step fits an annotation that has not been rotated yet. The drag ends straight
                // left of the centre, which gives the quarter turn.
                const Rect r = selectedView().rect;
                f.gesture(
                    {{r.midX(), r.maxY() + 20}, {r.midX() - 50, r.midY() + 30}, {r.midX() - 80, r.midY()}});
            } else if (step == "restyle") {
                mosaicValue = mosaicValue == 8 ? 16 : 8;
                f.view->setMosaicRedactionValue(mosaicValue);
            } else if (step == "delete") {
                f.view->handleKeyDown(testing::key(platform::vk::Delete, ""));
            } else if (step == "clear") {
                // Cleared through the toolbar button, so the button's own route to the command is
                // covered too.
                f.view->mainToolbar().perform(MainToolbarButton::clearAll);
            }
            states.resize(at + 1);
            states.push_back(document(*f.view));
            ++at;
            // Without a change the view would have recorded nothing, and from then on the model's
            // cursor would be one step ahead of the history.
            ASSERT_NE(states[at], states[at - 1]) << "the step changed nothing";
        }
        EXPECT_EQ(document(*f.view), states[at]);
        const platform::Image rendered = finalRender(crop, document(*f.view));
        EXPECT_EQ(testing::differingPixels(rendered, finalRender(crop, states[at])), 0);
        // The image must differ from the bare picture exactly when the state has annotations. This
        // catches a redaction that is in the document but not drawn, and one that is still drawn
        // after its undo.
        EXPECT_EQ(testing::differingPixels(rendered, crop) > 0, !states[at].annotations.empty());
    }
}

// In "AnEditAfterUndoDropsTheRedo" the restyle replaces the undone move as state 2. The redo after
// it has nothing to step and the cursor stays at 2; the two undos then lead through the plain
// rectangle to the empty document.
INSTANTIATE_TEST_SUITE_P(
    Scripts, HistoryScripts,
    ::testing::Values(
        HistoryScript{"MosaicBrushThenRectangleUndoRedoUndo", {"stroke", "rect", "undo", "redo", "undo"}},
        HistoryScript{"MoveIsUndoneAndRedone",
                      {"rect", "move", "undo", "redo", "undo", "undo", "redo", "redo"}},
        HistoryScript{
            "ResizeRotateRestyle",
            {"rect", "resize", "rotate", "restyle", "undo", "undo", "undo", "redo", "redo", "redo", "undo"}},
        HistoryScript{"AnEditAfterUndoDropsTheRedo",
                      {"rect", "move", "undo", "restyle", "redo", "undo", "undo"}},
        HistoryScript{"DeleteAndClearAll",
                      {"stroke", "rect", "delete", "undo", "clear", "undo", "redo", "undo", "undo", "redo"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Changes outside the history that must still empty the redo stack: stepping, restarting and
// committing a number mark, and ending a resize of the selection. Each case starts with an
// undone drawing waiting on the redo stack.
struct RedoDroppingCase {
    const char* name;
    int marks;  // number marks placed before the rectangle that is drawn and undone
    // Receives the fixture with the rectangle tool still active, so a case that works on number
    // marks has to switch tools first.
    std::function<void(ToolFixture&)> change;
};

class RedoDropping : public ::testing::TestWithParam<RedoDroppingCase> {};

TEST_P(RedoDropping, TheChangeEmptiesTheRedoStack) {
    ToolFixture f;
    f.view->toolSwitcher().activateNumberTool();
    // The marks are clicked at x 200, 260 and so on, so the first has index 0 and the second index
    // 1, as the cases below expect.
    for (int i = 0; i < GetParam().marks; ++i) f.gesture({{200.0 + 60 * i, 300}});
    f.view->toolSwitcher().activateShapeTool(K::rectangle);
    f.gesture({{300, 200}, {360, 240}});
    f.view->editCommands().undo();
    // Without an entry waiting here, the check for an empty redo stack at the end would prove
    // nothing.
    ASSERT_EQ(f.view->history().redoEntries.size(), 1u);
    const uint64_t revision = f.view->editorDocumentRevision();
    GetParam().change(f);
    EXPECT_TRUE(f.view->history().redoEntries.empty());
    // Only an increase is asked for, because the changes differ in how many times they raise the
    // revision.
    EXPECT_GT(f.view->editorDocumentRevision(), revision);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RedoDropping,
    ::testing::Values(RedoDroppingCase{"StepANumberMark", 2,
                                       [](ToolFixture& f) {
                                           f.view->toolSwitcher().activateNumberTool();
                                           // Changes mark 0 by one. The step goes through the
                                           // number tool and not through an undo or redo, yet it
                                           // makes the undone rectangle impossible to redo.
                                           testing::numberTool(*f.view)->stepNumberMark(0, 1);
                                       }},
                      RedoDroppingCase{"RestartNumbering", 2,
                                       [](ToolFixture& f) {
                                           f.view->toolSwitcher().activateNumberTool();
                                           testing::numberTool(*f.view)->restartNumbering(1);
                                       }},
                      RedoDroppingCase{"CommitANumberEdit", 1,
                                       [](ToolFixture& f) {
                                           f.view->toolSwitcher().activateNumberTool();
                                           testing::numberTool(*f.view)->beginNumberEditing(0);
                                           // Nothing is typed between the start and the commit, so
                                           // it is the commit itself that has to empty the stack,
                                           // even with the number as it was.
                                           f.view->commitNumberEditing();
                                       }},
                      RedoDroppingCase{"ResizeTheSelection", 0,
                                       [](ToolFixture& f) {
                                           f.view->selection().beginResize(OverlayResizeHandle::right);
                                           // The right edge goes from x 600 to 650. The
                                           // annotations are not edited by this, but the selection
                                           // they belong to is.
                                           f.view->selection().dragResize({650, 300});
                                           f.view->selection().endResize();
                                       }}),
    [](const auto& row) { return std::string(row.param.name); });

// Keys through the view's dispatcher (events in, state out): deletion of the selected
// annotation, the tool shortcuts, typing into a number mark and Escape's cascade.
struct KeyCase {
    // Each case sets the view up, sends one key and looks at the result, so a key that matters
    // only in the setup belongs in arrange.
    const char* name;
    std::function<void(ToolFixture&)> arrange;
    platform::KeyEvent key;
    // What handleKeyDown must return: true if the view has used the key, false if it leaves it to
    // the window.
    bool consumed;
    std::function<void(ToolFixture&)> check;
};

platform::KeyEvent keyOf(uint16_t code, std::string characters = "", uint64_t flags = 0) {
    return testing::key(code, std::move(characters), flags);
}

// The rectangle is still selected afterwards, which the deletion cases depend on.
void drawRectangle(ToolFixture& f) {
    f.view->toolSwitcher().activateShapeTool(K::rectangle);
    f.gesture({{200, 200}, {300, 260}});
}

// Leaves one mark open for editing. It carries the number 1, and typed digits are appended to
// that.
void editNumberMark(ToolFixture& f) {
    f.view->toolSwitcher().activateNumberTool();
    f.gesture({{300, 300}});
    testing::numberTool(*f.view)->beginNumberEditing(0);
}

class KeyDispatch : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDispatch, KeysReachTheirTool) {
    const KeyCase& c = GetParam();
    ToolFixture f;
    c.arrange(f);
    // The returned value is checked before the state, since a key may change nothing and still be
    // used up.
    EXPECT_EQ(f.view->handleKeyDown(c.key), c.consumed);
    c.check(f);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDispatch,
    ::testing::Values(
        KeyCase{"DeleteRemovesTheSelectedRectangleUndoably", drawRectangle, keyOf(platform::vk::Delete), true,
                [](ToolFixture& f) {
                    EXPECT_TRUE(f.view->annotations().empty());
                    // The deletion must have been recorded, so one undo brings the rectangle back.
                    f.view->editCommands().undo();
                    EXPECT_EQ(f.view->annotations().size(), 1u);
                }},
        KeyCase{"ForwardDeleteToo", drawRectangle, keyOf(platform::vk::ForwardDelete), true,
                [](ToolFixture& f) { EXPECT_TRUE(f.view->annotations().empty()); }},
        KeyCase{"DeleteSparesAnErasedRectangle",
                [](ToolFixture& f) {
                    drawRectangle(f);
                    f.view->toolSwitcher().activateEraserTool();
                    f.view->setEraserMode(OverlayEraserMode::rectangle);
                    f.gesture({{180, 180}, {220, 200}, {230, 230}});  // across the left edge
                    // If the eraser had missed the rectangle, the key would delete it in the
                    // normal way, so the mask has to be there before the case can mean anything.
                    ASSERT_EQ(f.view->eraserMasks().size(), 1u);
                    f.view->toolSwitcher().activateShapeTool(K::rectangle);
                    // Selected by hand after the switch of tools, so that the refusal comes from
                    // the mask and not from a missing selection.
                    f.view->setSelectedAnnotationIndex(0);
                },
                keyOf(platform::vk::Delete), false,
                [](ToolFixture& f) { EXPECT_EQ(f.view->annotations().size(), 1u); }},
        KeyCase{"DeleteWithoutSelectionGoesOn", [](ToolFixture&) {}, keyOf(platform::vk::Delete), false,
                [](ToolFixture&) {}},
        KeyCase{"LetterShortcutPicksTheShapeTool", [](ToolFixture&) {}, keyOf(1, "s"), true,
                [](ToolFixture& f) { EXPECT_EQ(f.view->activeShapeKind(), K::rectangle); }},
        KeyCase{"DigitsGoIntoTheEditedNumberMark", editNumberMark, keyOf(23, "5"), true,
                [](ToolFixture& f) {
                    // The digit is appended to the number already there, so 1 and 5 give 15. The
                    // annotation changes while the edit is still open, without waiting for the
                    // commit.
                    EXPECT_EQ(f.view->annotations()[0].numberSequenceIndex, 15);
                    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "15");
                    EXPECT_TRUE(f.view->history().redoEntries.empty());
                }},
        KeyCase{"LettersInAnEditedNumberMarkAreSwallowed", editNumberMark, keyOf(1, "s"), true,
                [](ToolFixture& f) {
                    // The same key picks the rectangle tool when no mark is being edited, so this
                    // shows that an open edit is asked before the shortcuts.
                    EXPECT_FALSE(f.view->activeShapeKind());
                    EXPECT_EQ(f.view->editingNumberAnnotationIndex(), 0u);
                    EXPECT_EQ(f.view->annotations()[0].numberSequenceIndex, 1);
                }},
        KeyCase{"EscapeCommitsTheEditedNumberMark",
                [](ToolFixture& f) {
                    editNumberMark(f);
                    // The draft is now "17" and still open when the Escape of this case arrives.
                    f.view->handleKeyDown(keyOf(26, "7"));
                },
                keyOf(platform::vk::Escape, "\x1b"), true,
                [](ToolFixture& f) {
                    // One Escape does two things here: it closes the edit with the typed number
                    // kept, and it leaves the number tool.
                    EXPECT_FALSE(f.view->editingNumberAnnotationIndex());
                    EXPECT_EQ(f.view->annotations()[0].numberSequenceIndex, 17);
                    EXPECT_FALSE(f.view->isAnyToolActive());
                }},
        KeyCase{"EscapeDuringADrawingLeavesNoStartPoint",
                [](ToolFixture& f) {
                    f.view->toolSwitcher().activateShapeTool(K::rectangle);
                    // No release follows, so the drawing is still under way when the key arrives.
                    f.view->mouseDown(mouseAt(200, 200));
                    f.view->mouseDragged(mouseAt(300, 300));
                },
                keyOf(platform::vk::Escape, "\x1b"), true,
                [](ToolFixture& f) {
                    EXPECT_EQ(f.view->interactionMode(), Mode::annotating);
                    EXPECT_FALSE(f.view->draftAnnotation());
                    // The button is let go after the drawing has been cancelled. This late release
                    // must not finish a rectangle.
                    f.view->mouseUp(mouseAt(300, 300));
                    EXPECT_TRUE(f.view->annotations().empty());
                    // The next drawing starts where its own press was.
                    f.view->toolSwitcher().activateShapeTool(K::rectangle);
                    f.gesture({{400, 400}, {450, 460}});
                    ASSERT_EQ(f.view->annotations().size(), 1u);
                    // (400, 400) to (450, 460) in the view is (300, 300, 50, 60) locally. A start
                    // point left over from the cancelled drawing would have put the origin at
                    // (100, 100).
                    EXPECT_EQ(f.view->annotations()[0].rect, Rect(300, 300, 50, 60));
                }},
        KeyCase{"EscapeEndsTheEyedropperAndItsLine",
                [](ToolFixture& f) {
                    f.view->toolSwitcher().toggleEyedropperTool();
                    // The click sets the first end of the measuring line, and the pointer move
                    // without a button stretches it; both are needed for a line to exist.
                    f.view->mouseDown(mouseAt(200, 200));
                    f.view->mouseUp(mouseAt(200, 200));
                    f.view->mouseMoved(mouseAt(300, 200));
                    ASSERT_TRUE(testing::measuringLine(*f.view));
                },
                keyOf(platform::vk::Escape, "\x1b"), true,
                [](ToolFixture& f) {
                    // The line, the measuring and the tool are checked one by one, because an
                    // Escape that ended only one of them would leave the others behind.
                    EXPECT_FALSE(testing::measuringLine(*f.view));
                    EXPECT_FALSE(testing::isMeasuring(*f.view));
                    EXPECT_FALSE(f.view->isAnyToolActive());
                    f.view->toolSwitcher().toggleEyedropperTool();  // back: no stale line
                    EXPECT_FALSE(testing::measuringLine(*f.view));
                }},
        KeyCase{"EscapeWithNothingOpenGoesToTheWindow", [](ToolFixture&) {},
                keyOf(platform::vk::Escape, "\x1b"), false,
                [](ToolFixture& f) { EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 500, 400)); }}),
    [](const auto& row) { return std::string(row.param.name); });

// Shortcut feedback comes only with a shortcut that acts: a disabled button's shortcut is
// swallowed silently; a single-letter shortcut also fires with Shift, not with Ctrl or Alt.
TEST(AnnotationTools, ToolbarShortcutsGiveFeedbackOnlyWhenTheyAct) {
    SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
    int feedback = 0;
    // Counts the calls; the event itself does not matter here.
    configuration.shortcutFeedbackHandler = [&](const platform::KeyEvent&) { ++feedback; };
    OverlayFixture f(configuration);
    testing::drag(*f.view, {100, 100}, {600, 500});
    using namespace platform::modifier_flag;
    // True with no feedback: the key is used up, so nobody else acts on it, but the user gets no
    // sign of a command that did not run.
    EXPECT_TRUE(f.view->handleKeyDown(keyOf(platform::vk::Z, "z", command)));  // nothing to undo
    EXPECT_EQ(feedback, 0);
    EXPECT_TRUE(f.view->handleKeyDown(keyOf(platform::vk::S, "S", shift)));
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(f.view->activeShapeKind(), K::rectangle);
    // False shows that the key is passed on, unlike the shortcut of a disabled button, which is
    // used up.
    EXPECT_FALSE(f.view->handleKeyDown(keyOf(platform::vk::T, "t", option)));
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(f.view->activeShapeKind(), K::rectangle) << "Alt+T is not the text tool's shortcut";
}

// What every change of the annotations keeps: the magnifier's source composite survives a
// change that keeps the number of annotations and goes with one that changes it.
TEST(AnnotationDocument, MagnifierSourcesGoWhenTheNumberOfAnnotationsChanges) {
    QImage picture(800, 600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 160));
    const platform::Image background(picture, {800, 600});
    // Declared before the view, which is given the store, so that it is destroyed after it.
    testing::NullToolPreferencesStore store;
    SelectionOverlayView view(background, background, AppSettings{},
                              SelectionOverlayConfiguration::standard(), Rect(0, 0, 800, 600), store,
                              nullptr);
    view.lockSelection(Rect(100, 100, 500, 400));
    CaptureAnnotation below;
    below.kind = K::rectangle;
    below.rect = Rect(10, 10, 100, 80);
    // It overlaps the rectangle and comes after it in the list, so the rectangle belongs to what
    // the magnifier shows.
    CaptureAnnotation magnifier;
    magnifier.kind = K::magnifier;
    magnifier.rect = Rect(50, 50, 120, 120);
    view.setAnnotations({below, magnifier});
    // Asking for the composite puts one in place. Without this request the counts below would have
    // nothing to keep or drop.
    ASSERT_TRUE(view.annotationLayers().magnifierSourceComposite(magnifier));
    EXPECT_EQ(view.annotationLayers().magnifierSourceCompositeCount(), 1u);
    below.rect = Rect(20, 10, 100, 80);  // changed in place: the count stays
    view.setAnnotations({below, magnifier});
    EXPECT_EQ(view.annotationLayers().magnifierSourceCompositeCount(), 1u);
    // A copy would carry the id of the original, so it gets its own to count as a separate
    // annotation.
    CaptureAnnotation another = below;
    another.id = platform::Uuid::random();
    view.setAnnotations({below, another, magnifier});
    // The magnifier itself is unchanged, so only the number of annotations, now three instead of
    // two, can have dropped its composite.
    EXPECT_EQ(view.annotationLayers().magnifierSourceCompositeCount(), 0u);
}

// A watermark covers the whole selection of a plain capture, its canvas scaled along; a
// watermark without area, or one in an editor with its own canvas, is left as it is.
TEST(AnnotationDocument, WatermarksFitThePlainCapturesSelection) {
    struct Case {
        const char* name;
        // The watermark before the selection is locked; fitted and canvasWidth are what must be
        // found afterwards.
        Rect rect;
        bool editorCanvas;
        Rect fitted;
        double canvasWidth;
    };
    // In the first case the width goes from 400 to 800, twice as much, so the canvas width goes
    // from 1000 to 2000. The height stays 300 and the canvas height stays 750. With a width of 0
    // there is no such ratio, so rectangle and canvas are both left alone.
    const Case cases[] = {
        {"fitted", Rect(0, 0, 400, 300), false, Rect(0, 0, 800, 300), 2000},
        {"no area", Rect(0, 0, 0, 300), false, Rect(0, 0, 0, 300), 1000},
        {"editor canvas", Rect(0, 0, 400, 300), true, Rect(0, 0, 400, 300), 1000},
    };
    for (const Case& c : cases) {
        OverlayFixture f;
        if (c.editorCanvas)
            f.view->setWatermarkCanvasOverride(
                SelectionOverlayView::WatermarkCanvas{Rect(0, 0, 400, 300), {1000, 750}});
        CaptureAnnotation watermark;
        watermark.kind = K::watermark;
        watermark.rect = c.rect;
        watermark.watermark = WatermarkSpec{};
        watermark.watermark->canvasPixelWidth = 1000;
        watermark.watermark->canvasPixelHeight = 750;
        // The watermark is set before the selection is locked, so it is the locking that has to
        // fit it.
        f.view->setAnnotations({watermark});
        f.view->lockSelection(Rect(100, 100, 800, 300));
        const CaptureAnnotation& a = f.view->annotations()[0];
        EXPECT_EQ(a.rect, c.fitted) << c.name;
        EXPECT_DOUBLE_EQ(a.watermark->canvasPixelWidth, c.canvasWidth) << c.name;
        // The same in all cases: the height of the selection equals that of the watermark, so
        // nothing scales it vertically even where the width is fitted.
        EXPECT_DOUBLE_EQ(a.watermark->canvasPixelHeight, 750) << c.name;
    }
}

// The presentation pen's palette stays while it is used and goes back to its place after a
// press away from it.
TEST(AnnotationTools, PresentationPenPaletteGoesHomeAfterAPressAwayFromIt) {
    OverlayFixture f(SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1000, 800)));
    f.view->mainToolbar().setTeachingPenAnchor(Point(500, 400));
    // The frame is optional and depends on the anchor, so it is read after the anchor has been set
    // and asserted before its centre is used.
    const std::optional<Rect> palette = f.view->mainToolbar().frame();
    ASSERT_TRUE(palette);
    f.view->mouseDown(mouseAt(palette->midX(), palette->midY()));
    f.view->mouseUp(mouseAt(palette->midX(), palette->midY()));
    // A press on the palette counts as using it, so the anchor it was given stays.
    EXPECT_EQ(f.view->mainToolbar().teachingPenAnchor(), Point(500, 400));
    // Picks a point 200 to the right of the palette, or 200 to its left if that would leave the
    // 1000 wide view.
    const Point away(palette->maxX() + 200 < 1000 ? palette->maxX() + 200 : palette->minX() - 200, 100);
    f.view->mouseDown(mouseAt(away.x, away.y));
    f.view->mouseUp(mouseAt(away.x, away.y));
    // Without an anchor the palette is placed in its usual position again.
    EXPECT_FALSE(f.view->mainToolbar().teachingPenAnchor());
}

// A host that ends the overlay from inside the overlay's own event: the window (and with it
// the view) is destroyed by the completion handler, and the event's handling must not touch
// either afterwards (the sanitizer build shows any use after the free).
struct SelfEndingOverlay {
    explicit SelfEndingOverlay(SelectionOverlayConfiguration configuration) {
        // The configuration is taken by value, so the frame is set on this object's copy and the
        // caller's stays as it was.
        configuration.windowFrame = Rect(0, 0, 800, 600);
        // The handler stores the result and counts the delivery before it resets the window. The
        // reset destroys the window, and with it the view, while their own code is still on the
        // call stack.
        window = std::make_unique<SelectionOverlayWindow>(configuration,
                                                          [this](std::optional<CaptureSelectionResult> r) {
                                                              result = std::move(r);
                                                              ++deliveries;
                                                              window.reset();
                                                          });
        auto owned = std::make_unique<SelectionOverlayView>(
            std::nullopt, std::nullopt, AppSettings{}, configuration, Rect(0, 0, 800, 600), store, nullptr);
        view = owned.get();
        // One fixed screen and an empty window list replace the real desktop, so the selection
        // does not depend on the machine the test runs on.
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional(std::vector<platform::WindowListEntry>{}); });
        // The window owns the view from here on, so resetting the window destroys both.
        window->setContentView(std::move(owned));
    }
    // Declared before the window, so it is destroyed after it; the view is constructed with this
    // store.
    testing::NullToolPreferencesStore store;
    std::unique_ptr<SelectionOverlayWindow> window;
    // Does not own the view and dangles once the window is reset, so after an overlay has ended
    // the tests look only at window, deliveries and result.
    SelectionOverlayView* view = nullptr;
    std::optional<CaptureSelectionResult> result;
    int deliveries = 0;
};

TEST(AnnotationTools, AnOverlayEndedFromItsOwnEventIsNotTouchedAgain) {
    {  // A release that locks the selection pins it at once.
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
        configuration.automaticSelectionAction = CaptureCompletionAction::pin;
        bool ended = false;
        // The flag shows whether the view goes on with its normal end of a gesture after the
        // overlay is gone. It has to stay false.
        configuration.annotationInteractionEnded = [&] { ended = true; };
        SelfEndingOverlay o(configuration);
        // The overlay ends inside the release of this drag, so the view no longer exists when the
        // call returns.
        testing::drag(*o.view, {100, 100}, {300, 300});
        EXPECT_EQ(o.deliveries, 1);
        EXPECT_FALSE(o.window);
        EXPECT_FALSE(ended);
    }
    {  // The pin key.
        SelfEndingOverlay o(SelectionOverlayConfiguration::standard());
        testing::drag(*o.view, {100, 100}, {300, 300});
        // The selection must be locked first, because pinning needs an area to deliver.
        o.view->keyDown(testing::key(platform::vk::One, "1", platform::modifier_flag::command));
        EXPECT_EQ(o.deliveries, 1);
        EXPECT_FALSE(o.window);
    }
    {  // A press whose host callback ends the overlay (copy, completing before ordering out).
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
        configuration.completesBeforeOrderingOut = true;
        // Null while the selection is being made. The press of that drag may call the same
        // callback, and finishing there would end the overlay before the case has begun.
        SelectionOverlayView* target = nullptr;
        configuration.annotationInteractionBegan = [&] {
            if (target && target->lockedSelectionRect())
                target->finishSelection(CaptureCompletionAction::copy);
        };
        SelfEndingOverlay o(configuration);
        testing::drag(*o.view, {100, 100}, {300, 300});
        target = o.view;
        // The press lands inside the locked selection, so the callback finds one and finishes the
        // overlay while the press is still being handled.
        o.view->mouseDown(mouseAt(200, 200));
        EXPECT_EQ(o.deliveries, 1);
        EXPECT_FALSE(o.window);
    }
    {  // Host key handlers that destroy the overlay and go on using what they hold (the
       // sanitizer build sees a handler destroyed in the middle of its own call).
        SelfEndingOverlay* self = nullptr;
        // Shared and captured by value, so the number outlives each overlay while the pointer to
        // it lives inside the handler.
        const auto counter = std::make_shared<int>(0);
        // The counter is raised after the reset on purpose. If the handler were destroyed together
        // with the view, this line would read its captures from freed memory.
        const auto endOverlay = [&self, counter] {
            self->window.reset();
            ++*counter;
        };
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
        configuration.pinnedImageWindowCommandHandler = [endOverlay](PinnedImageWindowCommand) {
            endOverlay();
        };
        // All handlers end the overlay in the same way, so whichever of them a key reaches, the
        // view has to return from the call without its own members.
        configuration.shortcutFeedbackHandler = [endOverlay](const platform::KeyEvent&) { endOverlay(); };
        configuration.additionalKeyDownHandler = [endOverlay](const platform::KeyEvent&) {
            endOverlay();
            return true;
        };
        const platform::KeyEvent keys[] = {
            testing::key(platform::vk::W, "w", platform::modifier_flag::command),
            testing::key(platform::vk::S, "s"), testing::key(platform::vk::Q, "q")};
        for (const platform::KeyEvent& k : keys) {
            // Each key needs a new overlay, since the one before has been destroyed. The handlers
            // hold a reference to self, so pointing it at the new overlay is enough.
            SelfEndingOverlay o(configuration);
            self = &o;
            testing::drag(*o.view, {100, 100}, {300, 300});
            // The answer has to be returned correctly although the view that gives it no longer
            // exists.
            EXPECT_TRUE(o.view->handleKeyDown(k)) << k.characters;
            EXPECT_FALSE(o.window) << k.characters;
        }
        // Three keys and three calls: each key reached exactly one of the handlers, and each
        // handler ran to its end.
        EXPECT_EQ(*counter, 3);
    }
}

// The same through the platform's event delivery: the handler completes before the window is
// ordered out and destroys it while the toolkit is still delivering the event to the view.
TEST(AnnotationTools, AnOverlayEndedInsideTheToolkitsEventDeliveryIsDestroyedAfterIt) {
    SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
    configuration.completesBeforeOrderingOut = true;
    {  // Escape with nothing left to end cancels.
        SelfEndingOverlay o(configuration);
        // The monitor and the presented window are needed because the key is delivered by the
        // toolkit here and not by a direct call of the view's method.
        o.window->installEscapeKeyMonitor();
        o.window->present();
        testing::drag(*o.view, {100, 100}, {300, 300});
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString("\x1b"));
        // sendEvent delivers at once and returns when the handling is over, so the toolkit still
        // uses the view after the completion handler has run.
        QApplication::sendEvent(o.view, &escape);
        EXPECT_EQ(o.deliveries, 1);
        EXPECT_FALSE(o.window);
        // The condition is false each time, so the event loop runs for 30 milliseconds.
        // Destruction that was put off until after the event can then happen while the test is
        // still watching.
        testing::runUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    {  // A press whose host callback finishes the overlay.
        SelectionOverlayView* target = nullptr;
        configuration.annotationInteractionBegan = [&] {
            if (target && target->lockedSelectionRect())
                target->finishSelection(CaptureCompletionAction::copy);
        };
        SelfEndingOverlay o(configuration);
        o.window->present();
        testing::drag(*o.view, {100, 100}, {300, 300});
        // Set only after the drag, so that the callback ignores the press that makes the
        // selection.
        target = o.view;
        // Qt measures y from the top and the view from the bottom, so 200 in the view is the
        // height less 200, which is 400 in a view 600 high.
        const QPointF at(200, o.view->height() - 200.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, o.view->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The callback finishes the overlay during this call, so no line after it may use the
        // view.
        QApplication::sendEvent(o.view, &press);
        EXPECT_EQ(o.deliveries, 1);
        EXPECT_FALSE(o.window);
        testing::runUntil([] { return false; }, std::chrono::milliseconds(30));
    }
}

}  // namespace
}  // namespace tarnix
