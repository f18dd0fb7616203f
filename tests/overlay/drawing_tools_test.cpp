// The drawing tools driven through press, drag and release against a small fake of the tool
// context: the annotation a release hands to the document, the Shift constraints, the presses
// that edit an existing annotation instead of drawing, and the drafts that are dropped.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fake_tool_host.h"
#include "overlay/tools/drawing_tool.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using K = CaptureAnnotationKind;
using Mode = OverlayInteractionMode;

// The context a drawing tool works through: the shared fake host, with a locked selection at
// (50, 50), answering the hit tests a test sets.
using FakeToolContext = testing::FakeToolHost;

std::unique_ptr<DrawingTool> makeTool(FakeToolContext& context, K kind) {
    switch (kind) {
        case K::arrowLine:
            return std::make_unique<ArrowLineTool>(context, kind);
        case K::brush:
        case K::marker:
            return std::make_unique<PenTool>(context, kind);
        case K::mosaicStroke:
        case K::mosaicRectangle:
            return std::make_unique<MosaicTool>(context, kind);
        default:
            return std::make_unique<ShapeTool>(context, kind);
    }
}

// Press, drag and release with the same modifiers.
void draw(DrawingTool& tool, Point from, Point to, uint64_t modifiers = 0) {
    ASSERT_TRUE(tool.mouseDown(from, 1, modifiers));
    ASSERT_TRUE(tool.mouseDragged(to, modifiers));
    ASSERT_TRUE(tool.mouseUp(to, modifiers));
}

// From (100, 100) to (160, 140) in view space: (50, 50) to (110, 90) in the selection's space.
TEST(DrawingTools, ReleaseHandsTheFinishedAnnotationToTheDocument) {
    const Rect box(50, 50, 60, 40);
    const std::vector<Point> stroke{{50, 50}, {110, 90}};
    struct Row {
        K kind;
        bool selected;
        bool redaction;
    };
    const Row rows[] = {{K::rectangle, true, false},     {K::ellipse, true, false},
                        {K::arrowLine, true, false},     {K::marker, true, false},
                        {K::brush, false, false},        {K::mosaicStroke, false, true},
                        {K::mosaicRectangle, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(annotationKindName(row.kind));
        FakeToolContext context;
        auto tool = makeTool(context, row.kind);
        draw(*tool, {100, 100}, {160, 140});
        ASSERT_EQ(context.annotations.size(), 1u);
        const CaptureAnnotation& a = context.annotations[0];
        EXPECT_EQ(a.kind, row.kind);
        EXPECT_EQ(a.style, context.style);
        EXPECT_EQ(a.rect, box);
        switch (row.kind) {
            case K::arrowLine:
                EXPECT_EQ(
                    a.arrowLine,
                    (CaptureArrowLine{
                        {50, 50}, {110, 90}, {80, 70}, CaptureArrowType::normal, CaptureArrowType::none}));
                break;
            case K::marker:
                EXPECT_EQ(a.markerLine, (CaptureMarkerLine{{50, 50}, {110, 90}}));
                break;
            case K::brush:
                EXPECT_EQ(a.brushPath, CaptureBrushPath{stroke});
                break;
            case K::mosaicStroke:
                EXPECT_EQ(a.mosaicStroke, CaptureMosaicStroke{stroke});
                break;
            default:
                break;
        }
        EXPECT_EQ(a.mosaicRedaction, row.redaction ? std::optional(context.redaction) : std::nullopt);
        EXPECT_EQ(context.selected, row.selected ? std::optional<size_t>(0) : std::nullopt);
        // One document call records the annotation; the style follows it, the gesture ends.
        EXPECT_EQ(std::count(context.calls.begin(), context.calls.end(), "addAnnotation"), 1);
        EXPECT_TRUE(context.called("adoptDrawnStyle"));
        EXPECT_EQ(context.called("mosaicDraftDidChange"), row.redaction);
        EXPECT_EQ(context.calls.back(), "endDrawing");
        EXPECT_EQ(context.mode, Mode::annotating);
        EXPECT_FALSE(tool->draftAnnotation());
    }
}

TEST(DrawingTools, ShiftConstrainsTheFreeEnd) {
    const uint64_t shift = platform::modifier_flag::shift;
    struct Row {
        K kind;
        Point to;
        std::function<void(const CaptureAnnotation&)> check;
    };
    const Row rows[] = {
        // A square: the longer side wins.
        {K::rectangle,
         {160, 120},
         [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(50, 50, 60, 60)); }},
        {K::ellipse, {120, 160}, [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(50, 50, 60, 60)); }},
        // The marker snaps to 45 degrees.
        {K::marker,
         {160, 150},
         [](const CaptureAnnotation& a) {
             ASSERT_TRUE(a.markerLine);
             const Point d(a.markerLine->end.x - a.markerLine->start.x,
                           a.markerLine->end.y - a.markerLine->start.y);
             EXPECT_NEAR(std::fabs(d.x), std::fabs(d.y), 1e-6);
         }},
        // A pen stroke goes straight from the press.
        {K::brush,
         {160, 150},
         [](const CaptureAnnotation& a) {
             EXPECT_EQ(a.brushPath, (CaptureBrushPath{{{50, 50}, {110, 100}}}));
         }},
        // A mosaic stroke goes straight along the nearer axis.
        {K::mosaicStroke,
         {160, 120},
         [](const CaptureAnnotation& a) {
             EXPECT_EQ(a.mosaicStroke, (CaptureMosaicStroke{{{50, 50}, {110, 50}}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(annotationKindName(row.kind));
        FakeToolContext context;
        auto tool = makeTool(context, row.kind);
        ASSERT_TRUE(tool->mouseDown({100, 100}, 1, shift));
        // A first step elsewhere: the constraint holds for the whole drag, not the last step alone.
        ASSERT_TRUE(tool->mouseDragged({130, 170}, shift));
        ASSERT_TRUE(tool->mouseDragged(row.to, shift));
        ASSERT_TRUE(tool->mouseUp(row.to, shift));
        ASSERT_EQ(context.annotations.size(), 1u);
        row.check(context.annotations[0]);
    }
}

// A press on what exists edits it: no draft starts and nothing is added. A press on the
// selection's own handle is left to the view.
TEST(DrawingTools, PressOnAnExistingAnnotationEditsItInsteadOfDrawing) {
    using ArrowTarget = OverlayToolContext::ArrowLineHitTarget;
    using BandTarget = OverlayToolContext::BrushRotationHitTarget;
    struct Row {
        const char* name;
        K kind;
        std::function<void(FakeToolContext&)> set;
        const char* expected;  // the gesture begun; nullptr: the press is left to the view
    };
    const Row rows[] = {
        {"delete badge", K::rectangle, [](FakeToolContext& c) { c.badgeIndex = 0; },
         "deleteSelectedAnnotation"},
        {"rotation handle", K::mosaicRectangle, [](FakeToolContext& c) { c.rotationIndex = 0; },
         "beginAnnotationRotation"},
        {"knob", K::ellipse, [](FakeToolContext& c) { c.knob = OverlayResizeHandle::top; },
         "beginAnnotationResize"},
        {"body", K::rectangle, [](FakeToolContext& c) { c.bodyIndex = 0; }, "beginAnnotationBodyMove"},
        {"arrow end", K::arrowLine,
         [](FakeToolContext& c) { c.arrowHit = std::pair(size_t(0), ArrowTarget::end); },
         "beginLineHandleDrag"},
        {"marker end", K::marker,
         [](FakeToolContext& c) { c.markerHit = std::pair(size_t(0), BandTarget::start); },
         "beginLineHandleDrag"},
        {"selection handle", K::rectangle,
         [](FakeToolContext& c) { c.edgeHandle = OverlayResizeHandle::left; }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeToolContext context;
        row.set(context);
        auto tool = makeTool(context, row.kind);
        EXPECT_EQ(tool->mouseDown({100, 100}, 1, 0), row.expected != nullptr);
        if (row.expected) {
            EXPECT_EQ(context.calls, std::vector<std::string>{row.expected});
        }
        EXPECT_FALSE(tool->draftAnnotation());
        EXPECT_FALSE(context.called("beginDrawing"));
        EXPECT_NE(context.mode, Mode::drawingShape);
    }
}

// Redaction starts before editing: outside the selection, a press over a mosaic still draws.
// With no selection handles to edit, a press on a selection handle draws too.
TEST(DrawingTools, PressesThatDrawOverWhatLiesBeneath) {
    {
        FakeToolContext context;
        context.bodyIndex = 0;
        MosaicTool tool(context, K::mosaicRectangle);
        EXPECT_TRUE(tool.mouseDown({20, 20}, 1, 0));
        EXPECT_EQ(context.calls, std::vector<std::string>{"beginDrawing"});
        EXPECT_TRUE(tool.draftAnnotation());
    }
    {
        FakeToolContext context;
        context.edgeHandle = OverlayResizeHandle::left;
        context.selectionEditable = false;
        ShapeTool tool(context, K::rectangle);
        EXPECT_TRUE(tool.mouseDown({50, 100}, 1, 0));
        EXPECT_TRUE(context.called("beginDrawing"));
    }
}

TEST(DrawingTools, ClicksAndCancelledDraftsAddNothing) {
    for (const K kind : {K::rectangle, K::arrowLine, K::marker, K::mosaicRectangle}) {
        SCOPED_TRACE(annotationKindName(kind));
        {
            // A click too small to draw: the gesture still ends.
            FakeToolContext context;
            auto tool = makeTool(context, kind);
            ASSERT_TRUE(tool->mouseDown({100, 100}, 1, 0));
            ASSERT_TRUE(tool->mouseUp({102, 101}, 0));
            EXPECT_TRUE(context.annotations.empty());
            EXPECT_FALSE(context.called("adoptDrawnStyle"));
            EXPECT_TRUE(context.called("endDrawing"));
            EXPECT_FALSE(tool->draftAnnotation());
        }
        {
            // A cancel (a tool switch, Escape) drops the draft; the release adds nothing.
            FakeToolContext context;
            auto tool = makeTool(context, kind);
            ASSERT_TRUE(tool->mouseDown({100, 100}, 1, 0));
            ASSERT_TRUE(tool->mouseDragged({200, 180}, 0));
            ASSERT_TRUE(tool->draftAnnotation());
            tool->cancel();
            EXPECT_FALSE(tool->draftAnnotation());
            tool->mouseUp({200, 180}, 0);
            EXPECT_TRUE(context.annotations.empty());
        }
    }
}

// A drag whose press started nothing picks the drawing up from the drag; without a locked
// selection the tool leaves the drag to the view.
TEST(DrawingTools, DragWithoutADraftPicksTheDrawingUp) {
    FakeToolContext context;
    ShapeTool tool(context, K::rectangle);
    ASSERT_TRUE(tool.mouseDragged({100, 100}, 0));
    EXPECT_EQ(context.mode, Mode::drawingShape);
    ASSERT_TRUE(tool.mouseDragged({160, 140}, 0));
    ASSERT_TRUE(tool.mouseUp({160, 140}, 0));
    ASSERT_EQ(context.annotations.size(), 1u);
    EXPECT_EQ(context.annotations[0].rect, Rect(50, 50, 60, 40));

    FakeToolContext unlocked;
    unlocked.locked.reset();
    ShapeTool idle(unlocked, K::rectangle);
    EXPECT_FALSE(idle.mouseDragged({100, 100}, 0));
    EXPECT_FALSE(idle.mouseUp({100, 100}, 0));
    EXPECT_EQ(unlocked.mode, Mode::annotating);
}

// The cursor over a point tells what a press there would do: the edits of what exists first,
// the family's drawing cursor last.
TEST(DrawingTools, CursorShowsWhatAPressWouldDo) {
    using S = OverlayCursorStyle;
    using ArrowTarget = OverlayToolContext::ArrowLineHitTarget;
    using BandTarget = OverlayToolContext::BrushRotationHitTarget;
    const Point inside(100, 100), outside(20, 20);
    struct Row {
        const char* name;
        K kind;
        Point point;
        std::function<void(FakeToolContext&)> set;
        S expected;
    };
    const auto nothing = [](FakeToolContext&) {};
    const Row rows[] = {
        {"rectangle: empty canvas", K::rectangle, inside, nothing, S::crosshair},
        {"pen: empty canvas", K::brush, inside, nothing, S::brush},
        {"marker over a light desktop", K::marker, inside, nothing, S::marker},
        {"marker beside a dark selection", K::marker, inside,
         [](FakeToolContext& c) { c.lightCursor = true; }, S::markerLight},
        {"marker over a dark point of a light selection", K::marker, inside,
         [](FakeToolContext& c) { c.darkBackground = true; }, S::marker},
        {"delete badge before a knob", K::rectangle, inside,
         [](FakeToolContext& c) {
             c.badgeIndex = 0;
             c.knob = OverlayResizeHandle::left;
         },
         S::arrow},
        {"during a move", K::ellipse, inside, [](FakeToolContext& c) { c.mode = Mode::movingShape; },
         S::move},
        {"rotation knob", K::mosaicRectangle, inside, [](FakeToolContext& c) { c.rotationIndex = 0; },
         S::rotationHandle},
        {"arrow end", K::arrowLine, inside,
         [](FakeToolContext& c) { c.arrowHit = std::pair(size_t(0), ArrowTarget::end); }, S::resizeUpDown},
        {"arrow body", K::arrowLine, inside,
         [](FakeToolContext& c) { c.arrowHit = std::pair(size_t(0), ArrowTarget::body); }, S::move},
        {"marker band end", K::marker, inside,
         [](FakeToolContext& c) { c.markerHit = std::pair(size_t(0), BandTarget::end); }, S::resizeUpDown},
        {"during a marker end drag", K::marker, inside,
         [](FakeToolContext& c) { c.mode = Mode::resizingMarkerLine; }, S::resizeUpDown},
        {"during a rotation", K::mosaicRectangle, inside,
         [](FakeToolContext& c) { c.mode = Mode::rotatingMosaicRectangle; }, S::rotationHandle},
        {"selected annotation's knob", K::rectangle, inside,
         [](FakeToolContext& c) { c.knob = OverlayResizeHandle::left; },
         resizeCursorStyle(OverlayResizeHandle::left)},
        {"an annotation's body", K::rectangle, inside, [](FakeToolContext& c) { c.bodyIndex = 0; }, S::move},
        {"the selection's knob", K::rectangle, inside,
         [](FakeToolContext& c) { c.edgeHandle = OverlayResizeHandle::top; },
         resizeCursorStyle(OverlayResizeHandle::top)},
        {"the selection's knob of a fixed selection", K::rectangle, inside,
         [](FakeToolContext& c) {
             c.edgeHandle = OverlayResizeHandle::top;
             c.selectionEditable = false;
         },
         S::crosshair},
        {"a drawing's drag", K::rectangle, inside,
         [](FakeToolContext& c) {
             c.mode = Mode::drawingShape;
             c.bodyIndex = 0;
         },
         S::crosshair},
        // A redaction draws over what its press would not edit, and outside the selection.
        {"mosaic over another kind", K::mosaicRectangle, inside, nothing, S::crosshair},
        {"mosaic stroke inside the selection", K::mosaicStroke, inside, nothing, S::mosaicDot},
        {"mosaic stroke outside the selection", K::mosaicStroke, outside, nothing, S::crosshair},
        {"mosaic over a mosaic", K::mosaicStroke, inside, [](FakeToolContext& c) { c.bodyIndex = 0; },
         S::move},
        {"mosaic at the selection's knob", K::mosaicStroke, inside,
         [](FakeToolContext& c) { c.edgeHandle = OverlayResizeHandle::top; },
         resizeCursorStyle(OverlayResizeHandle::top)},
        {"mosaic outside the selection over a mosaic", K::mosaicRectangle, outside,
         [](FakeToolContext& c) { c.bodyIndex = 0; }, S::move},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeToolContext context;
        row.set(context);
        auto tool = makeTool(context, row.kind);
        EXPECT_EQ(tool->cursorStyle(row.point), row.expected);
    }
}

// The annotation a press addresses (the host hears of it before the press): an arrow only by
// its parts, a marker band by its ends first, any other family by the body it edits.
TEST(DrawingTools, PressAddressesTheAnnotationItWouldEdit) {
    using ArrowTarget = OverlayToolContext::ArrowLineHitTarget;
    using BandTarget = OverlayToolContext::BrushRotationHitTarget;
    struct Row {
        const char* name;
        K kind;
        std::function<void(FakeToolContext&)> set;
        std::optional<size_t> expected;
    };
    const Row rows[] = {
        {"rectangle body", K::rectangle, [](FakeToolContext& c) { c.bodyIndex = 2; }, 2},
        {"mosaic body", K::mosaicStroke, [](FakeToolContext& c) { c.bodyIndex = 1; }, 1},
        {"empty canvas", K::ellipse, [](FakeToolContext&) {}, std::nullopt},
        {"arrow part", K::arrowLine,
         [](FakeToolContext& c) {
             c.arrowHit = std::pair(size_t(3), ArrowTarget::start);
             c.bodyIndex = 1;
         },
         3},
        {"arrow tool over another body", K::arrowLine, [](FakeToolContext& c) { c.bodyIndex = 1; },
         std::nullopt},
        {"marker end over a body", K::marker,
         [](FakeToolContext& c) {
             c.markerHit = std::pair(size_t(4), BandTarget::start);
             c.bodyIndex = 1;
         },
         4},
        {"marker body", K::marker, [](FakeToolContext& c) { c.bodyIndex = 1; }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeToolContext context;
        row.set(context);
        auto tool = makeTool(context, row.kind);
        EXPECT_EQ(tool->addressedAnnotationIndex({100, 100}), row.expected);
    }
}

}  // namespace
}  // namespace tarnix
