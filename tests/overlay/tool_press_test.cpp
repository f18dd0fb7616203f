// The presses the text and magnifier tools take through the overlay view: what a press starts
// with each tool on, where a tool leaves the press to the view (the delete badge, a rotation
// knob, an annotation's body) and where it takes it (a new text or lens, a pending press on a
// text, a resize of the selection); and the magnifier's drag that picks a lens up.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlay/core/annotation_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "overlay/tools/text_tool.h"
#include "overlay_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using Mode = OverlayInteractionMode;
using testing::drag;
using testing::mouseAt;
using testing::OverlayFixture;

// A locked selection from (100, 100) to (700, 500) holding one annotation at (50, 50) in the
// selection (view (150, 150)), the tool on, the annotation selected.
struct PressFixture {
    PressFixture(const std::function<CaptureAnnotation(const SelectionOverlayView&)>& annotation,
                 const std::function<void(SelectionOverlayView&)>& activate) {
        f.window->platformWindow().makeKeyAndOrderFront();
        drag(*f.view, {100, 100}, {700, 500});
        f.view->setAnnotations({annotation(*f.view)});
        activate(*f.view);
        f.view->setSelectedAnnotationIndex(0);
    }
    SelectionOverlayView& view() { return *f.view; }
    void press(Point p) { view().mouseDown(mouseAt(p.x, p.y)); }
    OverlayFixture f;
};

CaptureAnnotation textAnnotation(const SelectionOverlayView&) {
    CaptureAnnotation text;
    text.kind = CaptureAnnotationKind::text;
    text.rect = Rect(50, 50, 160, 40);
    text.style = OverlayToolSettings::defaultTextStyle();
    text.text = "keep";
    return text;
}

CaptureAnnotation magnifierAnnotation(CaptureAnnotationKind kind) {
    CaptureAnnotation lens;
    lens.kind = kind;
    lens.rect = Rect(50, 50, 100, 100);
    lens.magnifierZoom = 2;
    return lens;
}

TEST(ToolPress, TextToolLeavesBadgeAndKnobToTheViewAndTakesTheRest) {
    struct Case {
        std::string name;
        std::function<Point(SelectionOverlayView&)> point;
        std::function<void(PressFixture&)> check;
    };
    const std::vector<Case> cases = {
        {"delete badge: the text goes",
         [](SelectionOverlayView& v) {
             return AnnotationGeometry::textDeleteBadgeRect(v.viewSpaceAnnotation(v.annotations()[0]))
                 ->center();
         },
         [](PressFixture& t) { EXPECT_TRUE(t.view().annotations().empty()); }},
        {"rotation knob: the text turns",
         [](SelectionOverlayView& v) {
             return *AnnotationGeometry::rotationKnobPosition(v.viewSpaceAnnotation(v.annotations()[0]));
         },
         [](PressFixture& t) { EXPECT_EQ(t.view().interactionMode(), Mode::rotatingMosaicRectangle); }},
        {"selection knob away from the text: the selection resizes",
         [](SelectionOverlayView&) { return Point(700, 100); },
         [](PressFixture& t) { EXPECT_EQ(t.view().interactionMode(), Mode::resizingSelection); }},
        {"empty canvas: a new draft under edit", [](SelectionOverlayView&) { return Point(500, 300); },
         [](PressFixture& t) {
             ASSERT_EQ(t.view().annotations().size(), 2u);
             EXPECT_EQ(t.view().textEditing().editingTextAnnotationIndex(), 1u);
         }},
        {"the text's body: a pending press on it", [](SelectionOverlayView&) { return Point(230, 170); },
         [](PressFixture& t) {
             const auto* tool = dynamic_cast<const TextTool*>(t.view().activeOverlayTool());
             ASSERT_TRUE(tool);
             EXPECT_EQ(tool->pendingTextEditAnnotationIndex(), 0u);
             EXPECT_EQ(t.view().interactionMode(), Mode::annotating);
             EXPECT_EQ(t.view().annotations().size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressFixture t(textAnnotation, [](SelectionOverlayView& v) { v.toolSwitcher().activateTextTool(); });
        t.press(c.point(t.view()));
        c.check(t);
    }
}

TEST(ToolPress, MagnifierToolStartsALensOnlyBesideEveryMagnifierAndKnob) {
    struct Case {
        std::string name;
        bool withMagnifier;
        Point point;
        Mode mode;
    };
    const std::vector<Case> cases = {
        {"empty canvas: a lens is drawn", false, {400, 300}, Mode::drawingShape},
        {"selection knob: the selection resizes", false, {700, 100}, Mode::resizingSelection},
        {"beside a visible magnifier: nothing", true, {500, 300}, Mode::annotating},
        {"on the magnifier: it moves", true, {200, 200}, Mode::movingShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a magnifier, a rectangle the magnifier tool does not edit lies there.
        const CaptureAnnotationKind kind =
            c.withMagnifier ? CaptureAnnotationKind::magnifier : CaptureAnnotationKind::rectangle;
        PressFixture t([kind](const SelectionOverlayView&) { return magnifierAnnotation(kind); },
                       [](SelectionOverlayView& v) { v.toolSwitcher().activateMagnifierTool(); });
        if (!c.withMagnifier) t.view().setSelectedAnnotationIndex(std::nullopt);
        t.press(c.point);
        EXPECT_EQ(t.view().interactionMode(), c.mode);
        EXPECT_EQ(t.view().annotations().size(), 1u);
    }
}

// A drag whose press started nothing picks a lens up from the drag, and its release adds it
// (selected, with its undo entry); beside a visible magnifier such a drag draws nothing.
TEST(ToolPress, MagnifierToolPicksALensUpFromADragOnlyBesideNoMagnifier) {
    for (const bool withMagnifier : {false, true}) {
        SCOPED_TRACE(withMagnifier ? "beside a visible magnifier" : "no magnifier");
        const CaptureAnnotationKind kind =
            withMagnifier ? CaptureAnnotationKind::magnifier : CaptureAnnotationKind::rectangle;
        PressFixture t([kind](const SelectionOverlayView&) { return magnifierAnnotation(kind); },
                       [](SelectionOverlayView& v) { v.toolSwitcher().activateMagnifierTool(); });
        t.view().setSelectedAnnotationIndex(std::nullopt);
        t.view().mouseDragged(mouseAt(300, 300));
        EXPECT_EQ(t.view().interactionMode(), withMagnifier ? Mode::annotating : Mode::drawingShape);
        t.view().mouseDragged(mouseAt(400, 380));
        t.view().mouseUp(mouseAt(400, 380));
        EXPECT_EQ(t.view().interactionMode(), Mode::annotating);
        if (withMagnifier) {
            EXPECT_EQ(t.view().annotations().size(), 1u);
            EXPECT_TRUE(t.view().history().undoEntries.empty());
            continue;
        }
        ASSERT_EQ(t.view().annotations().size(), 2u);
        const CaptureAnnotation& lens = t.view().annotations()[1];
        EXPECT_EQ(lens.kind, CaptureAnnotationKind::magnifier);
        EXPECT_EQ(lens.rect, Rect(200, 200, 100, 80));
        EXPECT_EQ(t.view().selectedAnnotationIndex(), 1u);
        EXPECT_EQ(t.view().history().undoEntries.size(), 1u);
        EXPECT_FALSE(t.view().draftAnnotation());
    }
}

}  // namespace
}  // namespace tarnix
