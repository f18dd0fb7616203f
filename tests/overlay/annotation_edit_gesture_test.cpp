// The edit gesture on its own, against a small target holding a real document and history:
// each gesture computes its steps from the press (in view space, stored selection-local),
// leaves exactly one history entry at the release, and undo puts the annotation back.

#include "overlay/tools/annotation_edit_gesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "overlay/core/annotation_geometry.h"
#include "overlay/document/annotation_history.h"

namespace tarnix {
namespace {

using K = CaptureAnnotationKind;
using platform::Point;
using platform::Rect;
using ArrowPart = AnnotationEditGesture::ArrowLineHitTarget;
using MarkerEnd = AnnotationEditGesture::BrushRotationHitTarget;

// The locked selection: stored geometry is relative to its minimum corner (100, 100).
const Rect kGestureSelection(100, 100, 400, 300);

// Gives the gesture only what the interface offers, backed by a real document and history, so that
// undo and redo can be run for real afterwards.
struct FakeEditTarget : AnnotationEditTarget {
    virtual ~FakeEditTarget() = default;
    AnnotationDocument document;
    AnnotationHistory history;
    std::optional<size_t> selected;
    std::optional<CaptureAnnotationStyle> adoptedStyle;
    // Counts requests for a change, including any that leave the annotation equal to what it was.
    int changes = 0;

    const std::vector<CaptureAnnotation>& editedAnnotations() const override { return document.annotations; }
    // Read afresh at each call, so a test can take the selection away in the middle of a gesture.
    std::optional<size_t> editableSelectedIndex() const override { return selected; }
    std::optional<Rect> editSelectionRect() const override { return kGestureSelection; }
    Rect editBounds() const override { return Rect(0, 0, 800, 600); }
    void changeEditedAnnotation(size_t index, const std::function<void(CaptureAnnotation&)>& change,
                                bool) override {
        ++changes;
        document.changeAnnotation(index, change);
    }
    void adoptResizedStyle(K, const CaptureAnnotationStyle& style) override { adoptedStyle = style; }
    // Redo entries go first, even when nothing turns out to have changed. The annotation is then
    // looked up by id, not by index, and an entry is recorded only if it still exists and differs
    // from its state at the press. A drag that returns to where it began therefore leaves no
    // history entry.
    void recordGestureEdit(const CaptureAnnotation& before) override {
        history.discardRedo();
        const auto now = document.indexOf(before.id);
        if (now && document.annotations[*now] != before)
            history.record({AnnotationHistoryEntry::Edit{before, document.annotations[*now]}});
    }
    void discardRedo() override { history.discardRedo(); }

    void undo() {
        history.step(AnnotationHistory::Direction::undo, document, [](const HistoryStepResult&) {});
    }
};

// Coordinates are selection-local. The box runs from 10 to 40 on both axes, which is 110 to 140 in
// view space with its centre at (125, 125). Marker and arrow lines are horizontal, so the rect
// that encloses them has zero height.
CaptureAnnotation gestureAnnotation(K kind) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = Rect(10, 10, 30, 30);
    if (kind == K::marker) {
        a.markerLine = CaptureMarkerLine{Point(10, 10), Point(60, 10)};
        a.rect = Rect(10, 10, 50, 0);
    }
    if (kind == K::arrowLine) {
        a.arrowLine = CaptureArrowLine{Point(10, 10), Point(110, 10), Point(60, 10)};
        a.rect = Rect(10, 10, 100, 0);
    }
    return a;
}

// The first drag point of each case is a decoy: if steps added up instead of starting from the
// press, it would leave a trace in the final result.
TEST(AnnotationEditGesture, EachGestureStepsFromThePressAndLeavesOneEntryThatUndoTakesBack) {
    struct Case {
        const char* name;
        K kind;
        // Receives the annotation already converted to view space, because the marker and arrow
        // drags start from a line in those coordinates.
        std::function<void(AnnotationEditGesture&, const CaptureAnnotation& viewSpace)> press;
        std::function<void(AnnotationEditGesture&, Point)> drag;
        // Two drag steps; the second is what stays.
        Point first, last;
        // Looks at the stored annotation, which is selection-local again, so the expected values
        // are 100 less than the pointer positions.
        std::function<void(const CaptureAnnotation&)> check;
    };
    // For the move, the press at (120, 120) is 10 inside the corner at (110, 110). Ending at (130,
    // 125) puts the corner at (120, 115), stored as (20, 15). For the rotation, the press defines
    // angle zero, and ending at (125, 175) is a quarter turn from it, hence pi / 2.
    const std::vector<Case> cases = {
        {"move", K::rectangle,
         [](AnnotationEditGesture& g, const CaptureAnnotation&) { g.beginMove(0, Point(120, 120)); },
         [](AnnotationEditGesture& g, Point p) { g.move(p); }, Point(150, 160), Point(130, 125),
         // The pointer's offset from the corner at the press holds at every step.
         [](const CaptureAnnotation& a) { EXPECT_EQ(a.rect, Rect(20, 15, 30, 30)); }},
        {"resize", K::rectangle,
         [](AnnotationEditGesture& g, const CaptureAnnotation&) {
             // A resize begins with just the handle; no press point is passed.
             g.beginResize(OverlayResizeHandle::topRight);
         },
         [](AnnotationEditGesture& g, Point p) { g.resize(p); }, Point(200, 200), Point(160, 170),
         [](const CaptureAnnotation& a) {
             // The expected box is worked out in view space and then shifted by -100 to become
             // selection-local. Both sides are standardized, so a box with crossed corners
             // compares equal to its upright form.
             EXPECT_EQ(a.rect.standardized(),
                       AnnotationGeometry::resizedBox(Rect(110, 110, 30, 30), OverlayResizeHandle::topRight,
                                                      Point(160, 170))
                           .offsetBy(-100, -100)
                           .standardized());
         }},
        {"rotation", K::mosaicRectangle,
         // The centre lies at (125, 125) in view space; the press is due right of it.
         [](AnnotationEditGesture& g, const CaptureAnnotation&) { g.beginRotation(0, Point(175, 125)); },
         [](AnnotationEditGesture& g, Point p) { g.rotate(p); }, Point(125, 75), Point(125, 175),
         [](const CaptureAnnotation& a) { EXPECT_NEAR(a.rotationAngle, std::numbers::pi / 2, 1e-9); }},
        {"marker end", K::marker,
         [](AnnotationEditGesture& g, const CaptureAnnotation& v) {
             g.beginMarkerEndDrag(MarkerEnd::end, v.markerLine);
         },
         [](AnnotationEditGesture& g, Point p) { g.dragMarkerEnd(p); }, Point(300, 300), Point(160, 160),
         [](const CaptureAnnotation& a) {
             ASSERT_TRUE(a.markerLine);
             // The pointer at (160, 160) is stored as (60, 60), while the start point stays put.
             EXPECT_EQ(*a.markerLine, (CaptureMarkerLine{Point(10, 10), Point(60, 60)}));
             // The rect has to follow the line: moving the end down by 50 turns its height from 0
             // into 50.
             EXPECT_EQ(a.rect, Rect(10, 10, 50, 50));
         }},
        {"arrow end", K::arrowLine,
         [](AnnotationEditGesture& g, const CaptureAnnotation& v) {
             g.beginArrowHandleDrag(ArrowPart::end, v.arrowLine);
         },
         [](AnnotationEditGesture& g, Point p) { g.dragArrowHandle(p); }, Point(300, 300), Point(210, 160),
         [](const CaptureAnnotation& a) {
             ASSERT_TRUE(a.arrowLine);
             // Only the two ends are checked. The line's third point, (60, 10) at the start, is
             // left open here.
             EXPECT_EQ(a.arrowLine->start, Point(10, 10));
             EXPECT_EQ(a.arrowLine->end, Point(110, 60));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own target, so the single history entry expected below can come only
        // from this gesture. It is declared before the gesture that uses it and so outlives it.
        FakeEditTarget target;
        const CaptureAnnotation original = gestureAnnotation(c.kind);
        target.document.load({original}, {});
        target.selected = 0;
        AnnotationEditGesture gesture(target);

        // Takes the annotation in its stored form, before any drag, since this is the state that
        // the release compares against and that undo restores.
        gesture.noteStart(original);
        c.press(gesture, AnnotationGeometry::toViewSpace(original, kGestureSelection));
        c.drag(gesture, c.first);
        c.drag(gesture, c.last);
        gesture.end();

        ASSERT_EQ(target.document.annotations.size(), 1u);
        c.check(target.document.annotations[0]);
        ASSERT_EQ(target.history.undoEntries.size(), 1u);
        // A copy, not a reference, because undo is about to overwrite the element and redo is
        // compared with this value.
        const CaptureAnnotation edited = target.document.annotations[0];
        target.undo();
        EXPECT_EQ(target.document.annotations[0], original);
        target.history.step(AnnotationHistory::Direction::redo, target.document,
                            [](const HistoryStepResult&) {});
        EXPECT_EQ(target.document.annotations[0], edited);
    }
}

TEST(AnnotationEditGesture, NothingHappensWithoutAPressOrAnEditableSelection) {
    FakeEditTarget target;
    target.document.load({gestureAnnotation(K::rectangle)}, {});
    AnnotationEditGesture gesture(target);

    // No press: no step changes anything.
    target.selected = 0;
    // No result is checked for this call or for dragArrowHandle below; the count of changes at the
    // end of the sequence covers both.
    gesture.resize(Point(200, 200));
    EXPECT_FALSE(gesture.canMove());
    EXPECT_FALSE(gesture.move(Point(200, 200)));
    EXPECT_FALSE(gesture.dragMarkerEnd(Point(200, 200)));
    EXPECT_FALSE(gesture.rotate(Point(200, 200)));
    gesture.dragArrowHandle(Point(200, 200));
    // A press, then the selection goes (an eraser mask lists the annotation, say).
    gesture.beginMove(0, Point(120, 120));
    // The press is still active at this point, so the refusal that follows comes from the missing
    // selection alone.
    target.selected.reset();
    EXPECT_FALSE(gesture.move(Point(200, 200)));
    EXPECT_EQ(target.changes, 0);

    // A release without a noted start records nothing and drops the redo entries.
    target.history.redoEntries.push_back({AnnotationHistoryEntry::Add{gestureAnnotation(K::ellipse), 1}});
    // Although beginMove ran, noteStart never did, so there is no earlier state to build an entry
    // from.
    gesture.end();
    EXPECT_TRUE(target.history.undoEntries.empty());
    EXPECT_TRUE(target.history.redoEntries.empty());
    // The press's state went with the release.
    target.selected = 0;
    // With the selection back in place, false can only mean that the release cleared the press.
    EXPECT_FALSE(gesture.canMove());
}

// A number mark's size lives in its style, so a resize changes textSize along with the box. The
// target must be told, and the style it receives has to carry the same size as the stored
// annotation.
TEST(AnnotationEditGesture, ResizingANumberMarkHandsTheNewTextSizeToTheTarget) {
    FakeEditTarget target;
    CaptureAnnotation a = gestureAnnotation(K::numberSequence);
    a.style.textSize = 16;
    target.document.load({a}, {});
    target.selected = 0;
    AnnotationEditGesture gesture(target);
    // There is no noteStart and no end() here: the style is handed over during the drag step
    // itself, not at the release.
    gesture.beginResize(OverlayResizeHandle::bottomRight);
    gesture.resize(Point(220, 60));
    ASSERT_TRUE(target.adoptedStyle);
    EXPECT_EQ(target.adoptedStyle->textSize, target.document.annotations[0].style.textSize);
    // Rules out a resize that passes on the original 16 unchanged, which the equality above would
    // accept.
    EXPECT_NE(target.document.annotations[0].style.textSize, 16);
}

}  // namespace
}  // namespace tarnix
