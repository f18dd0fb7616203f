// The cursor the overlay view shows with each tool on: the view asks the active tool first and
// picks the idle cursors itself. A locked selection from (100, 100) to (700, 500) holds one
// annotation at (50, 50) in the selection (view (150, 150)).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlay/core/annotation_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "overlay_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using S = OverlayCursorStyle;
using K = CaptureAnnotationKind;
using testing::drag;
using testing::OverlayFixture;

// Sets up an overlay view with a dragged selection and an active tool, then reads the cursor for
// given points. The table test also places the annotation built here and compares cursorStyle with
// an enum value. The mosaic test sends mouse moves and inspects the resulting cursor object
// instead, because the dot it expects depends on the stroke width. Points given to the view are in
// view space, while an annotation's rect is relative to the selection's corner, so the two differ
// by (100, 100).
CaptureAnnotation annotationOf(K kind) {
    CaptureAnnotation a;
    a.kind = kind;
    // In view space this square runs from (150, 150) to (210, 210). The table's fixed points rely
    // on that: (180, 180) is its centre and (150, 180) the middle of its left edge.
    a.rect = Rect(50, 50, 60, 60);
    switch (kind) {
        case K::text:
            // In view space this runs from (150, 150) to (310, 190), so the table's point (180,
            // 150) lies on its border, 30 away from the nearest corner.
            a.rect = Rect(50, 50, 160, 40);
            a.style = OverlayToolSettings::defaultTextStyle();
            a.text = "keep";
            break;
        case K::numberSequence:
            a.numberMarkType = CaptureNumberMarkType::number;
            a.numberSequenceIndex = 1;
            break;
        default:
            break;
    }
    return a;
}

TEST(ToolCursor, EachToolPicksItsCursorThroughTheView) {
    using Activate = std::function<void(SelectionOverlayView&)>;
    const Activate numberTool = [](SelectionOverlayView& v) { v.toolSwitcher().activateNumberTool(); };
    const Activate textTool = [](SelectionOverlayView& v) { v.toolSwitcher().activateTextTool(); };
    const auto drawing = [](K kind) -> Activate {
        return [kind](SelectionOverlayView& v) { v.toolSwitcher().activateShapeTool(kind); };
    };
    const Activate noTool = [](SelectionOverlayView&) {};
    struct Case {
        std::string name;
        Activate activate;
        std::optional<K> annotation;
        // Needs an annotation in the same row, since the loop selects index 0.
        bool selected;
        // A function rather than a fixed point, because control, knob and badge positions are
        // computed from the annotation once it is in the view.
        std::function<Point(SelectionOverlayView&)> point;
        S expected;
    };
    const auto at = [](Point p) { return [p](SelectionOverlayView&) { return p; }; };
    const auto control = [](NumberMarkControl c) {
        // The optional rect is dereferenced unchecked, so a row may name only a control that its
        // mark really has.
        return [c](SelectionOverlayView& v) {
            return AnnotationGeometry::numberMarkControlRect(v.viewSpaceAnnotation(v.annotations()[0]), c)
                ->center();
        };
    };
    // Rows at (700, 300) hit the middle of the selection's right edge: x is 700 and y is (100 +
    // 500) / 2 = 300. The two mosaic rows press the same centre point and differ just in the
    // annotation's kind, which shows that the tool claims its own kind and ignores the plain
    // rectangle.
    const std::vector<Case> cases = {
        {"number tool: empty canvas", numberTool, std::nullopt, false, at({400, 300}), S::numberMark},
        {"number tool: over a mark", numberTool, K::numberSequence, false, at({180, 180}), S::move},
        {"number tool: the selected mark's resize control", numberTool, K::numberSequence, true,
         control(NumberMarkControl::resize), S::resizeBottomRight},
        {"number tool: the selected mark's delete control", numberTool, K::numberSequence, true,
         control(NumberMarkControl::remove), S::arrow},
        {"text tool: empty canvas", textTool, std::nullopt, false, at({400, 300}), S::textInput},
        {"text tool: the selected text's border", textTool, K::text, true, at({180, 150}), S::move},
        {"text tool: the selected text's rotation knob", textTool, K::text, true,
         [](SelectionOverlayView& v) {
             return *AnnotationGeometry::rotationKnobPosition(v.viewSpaceAnnotation(v.annotations()[0]));
         },
         S::rotationHandle},
        {"text tool: the selected text's delete badge", textTool, K::text, true,
         [](SelectionOverlayView& v) {
             return AnnotationGeometry::textDeleteBadgeRect(v.viewSpaceAnnotation(v.annotations()[0]))
                 ->center();
         },
         S::arrow},
        {"text tool: the selection's knob away from the text", textTool, K::text, false, at({700, 300}),
         resizeCursorStyle(OverlayResizeHandle::right)},
        {"rectangle tool: empty canvas", drawing(K::rectangle), std::nullopt, false, at({400, 300}),
         S::crosshair},
        {"rectangle tool: a rectangle's outline", drawing(K::rectangle), K::rectangle, false, at({150, 180}),
         S::move},
        {"rectangle tool: the selection's knob", drawing(K::rectangle), std::nullopt, false, at({700, 300}),
         resizeCursorStyle(OverlayResizeHandle::right)},
        {"pen tool: empty canvas", drawing(K::brush), std::nullopt, false, at({400, 300}), S::brush},
        {"marker tool: empty canvas", drawing(K::marker), std::nullopt, false, at({400, 300}), S::marker},
        {"mosaic tool: over a rectangle it does not edit", drawing(K::mosaicRectangle), K::rectangle, false,
         at({180, 180}), S::crosshair},
        {"mosaic tool: a mosaic's body", drawing(K::mosaicRectangle), K::mosaicRectangle, false,
         at({180, 180}), S::move},
        {"no tool: inside the selection", noTool, std::nullopt, false, at({400, 300}), S::crosshair},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row keeps the tool, annotation and selected index of one row from
        // leaking into the next.
        OverlayFixture f;
        drag(*f.view, {100, 100}, {700, 500});
        c.activate(*f.view);
        if (c.annotation) f.view->setAnnotations({annotationOf(*c.annotation)});
        if (c.selected) f.view->setSelectedAnnotationIndex(0);
        // The point is worked out here, after the annotation and its selected state are set,
        // because the lambdas read annotations()[0].
        EXPECT_EQ(f.view->cursorStyle(c.point(*f.view)), c.expected);
    }
}

// The mosaic brush shows the grey dot of its stroke where a drag would paint: inside the locked
// selection, away from what a press there would edit.
TEST(ToolCursor, MosaicBrushShowsItsDotWhereADragPaints) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {700, 500});
    f.view->toolSwitcher().activateShapeTool(K::mosaicStroke);
    // Starts from a copy of the tool's current style so that the stroke width is the one value
    // changed.
    CaptureAnnotationStyle style = f.view->toolSettings().currentStyle;
    style.strokeWidth = 30;
    f.view->setCurrentStyle(style);
    // The dot is about half as wide as the stroke: 30 * 0.52 = 15.6.
    const platform::Cursor dot = dotCursor(30 * 0.52);
    struct Case {
        std::string name;
        Point point;
        bool showsDot;
    };
    const std::vector<Case> cases = {
        {"inside the selection", {400, 300}, true},
        {"outside the selection", {50, 300}, false},
        {"on the selection's knob", {700, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.view->mouseMoved(testing::mouseAt(c.point.x, c.point.y));
        const platform::Cursor& cursor = f.view->currentCursor();
        // isImage comes first, so the hot spot is read just for image cursors. The hot spot is
        // then matched against that of a dot built with the expected size.
        EXPECT_EQ(cursor.isImage() && cursor.hotSpot() == dot.hotSpot(), c.showsDot);
    }
    // A thin stroke still shows a 6 pt dot.
    style.strokeWidth = 2;
    // The same factor would give 2 * 0.52 = 1.04 here, so the lower limit of 6 applies.
    f.view->setCurrentStyle(style);
    // The last row left the pointer on the selection's knob, where no dot shows, so it has to move
    // back inside first.
    f.view->mouseMoved(testing::mouseAt(400, 300));
    EXPECT_EQ(f.view->currentCursor().hotSpot(), dotCursor(6).hotSpot());
}

}  // namespace
}  // namespace tarnix
