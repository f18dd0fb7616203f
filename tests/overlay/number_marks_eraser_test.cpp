// Number marks (placing, stepping, restarting, renumbering within groups, check and cross
// marks, editing digits in place) and the eraser (point and rectangle masks, the mask index,
// deleting with its effects on masks and numbers).

#include <gtest/gtest.h>

#include <QImage>

#include "overlay/core/annotation_geometry.h"
#include "overlay/document/eraser_mask_index.h"
#include "overlay/tools/eraser_tool.h"
#include "overlay/tools/number_mark_state.h"
#include "overlay/tools/number_mark_tool.h"
#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using Mode = SelectionOverlayView::InteractionMode;
namespace nm = number_marks;

const Rect kSelection(100, 50, 600, 500);

struct NumberFixture : testing::OverlayFixture {
    NumberFixture() {
        view->lockSelection(kSelection);
        view->toolSwitcher().activateNumberTool();
        view->setCurrentStyle(CaptureAnnotationStyle());  // text size 24: 82 pt badges
    }
    // A mark placed the way a click places it, the gesture ended.
    void place(Point p) {
        ASSERT_TRUE(testing::numberTool(*view)->handleNumberToolMouseDown(p, 1));
        view->setInteractionMode(Mode::annotating);
    }
    std::vector<std::optional<int>> numbers() const {
        std::vector<std::optional<int>> marks;
        for (const auto& a : view->annotations())
            if (a.kind == CaptureAnnotationKind::numberSequence) marks.push_back(a.numberSequenceIndex);
        return marks;
    }
    // The centre of a control of the mark at index, in view coordinates.
    Point controlCentre(size_t index, NumberMarkControl control) const {
        return AnnotationGeometry::numberMarkControlRect(
                   view->viewSpaceAnnotation(view->annotations()[index]), control)
            ->center();
    }
    void type(const std::string& characters, uint16_t code = 0) {
        testing::numberTool(*view)->handleNumberEditingKey(testing::key(code, characters));
    }
};

using Numbers = std::vector<std::optional<int>>;

TEST(NumberMarks, PlacedInOrderAndRenumberedAfterADeletionInAnAutomaticGroup) {
    NumberFixture f;
    for (double x : {200, 350, 500}) f.place({x, 300});
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 3}));
    const auto& first = f.view->annotations()[0];
    // Centred on the click, stored relative to the selection, diameter of text size 24.
    EXPECT_EQ(first.rect, Rect(200 - 41 - 100, 300 - 41 - 50, 82, 82));
    EXPECT_FALSE(f.view->numberMarkState().selectedNumberAnnotationCanFollowTypeDropdown());
    const uint64_t revision = f.view->editorDocumentRevision();
    ASSERT_TRUE(f.view->editCommands().deleteAnnotation(1));
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
    EXPECT_GT(f.view->editorDocumentRevision(), revision);
    EXPECT_FALSE(f.view->editCommands().deleteAnnotation(7));
}

TEST(NumberMarks, TypedNumberMakesTheGroupManual) {
    NumberFixture f;
    for (double x : {200, 350, 500}) f.place({x, 300});
    testing::numberTool(*f.view)->beginNumberEditing(0);
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "1");
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberCaretIndex(), 1u);
    f.type("", platform::vk::Delete);
    f.type("7");
    EXPECT_EQ(f.numbers(), (Numbers{7, 2, 3}));  // typing applies at once
    f.type("", platform::vk::Return);
    EXPECT_FALSE(f.view->editingNumberAnnotationIndex());
    EXPECT_TRUE(f.view->isNumberGroupManual(std::nullopt));
    ASSERT_TRUE(f.view->editCommands().deleteAnnotation(1));
    EXPECT_EQ(f.numbers(), (Numbers{7, 3}));  // manual: no renumbering
    f.place({600, 300});
    EXPECT_EQ(f.numbers(), (Numbers{7, 3, 8}));
}

TEST(NumberMarks, SteppingSwapsInAutomaticGroupsAndIsFreeInManualOnes) {
    NumberFixture f;
    for (double x : {200, 350, 500}) f.place({x, 300});
    // Mark 3 of an automatic 1, 2, 3 cannot go up: its increment control is disabled and a
    // click on it is swallowed rather than placing a mark.
    const Point increment = f.controlCentre(2, NumberMarkControl::increment);
    EXPECT_FALSE(f.view->canStepSelectedNumberMark(+1));
    EXPECT_TRUE(f.view->canStepSelectedNumberMark(-1));
    EXPECT_TRUE(testing::numberTool(*f.view)->isPointOnDisabledNumberStepControl(increment));
    EXPECT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown(increment, 1));
    EXPECT_EQ(f.view->annotations().size(), 3u);
    testing::numberTool(*f.view)->stepNumberMark(2, +1);
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 3}));
    testing::numberTool(*f.view)->stepNumberMark(0, +1);
    EXPECT_EQ(f.numbers(), (Numbers{2, 1, 3}));
    EXPECT_FALSE(f.view->isNumberGroupManual(std::nullopt));  // stepping never makes it manual

    // A click on mark 1's decrement control (now selected) steps it down by swapping.
    f.view->selectAnnotationAdoptingStyle(0);
    ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown(
        f.controlCentre(0, NumberMarkControl::decrement), 1));
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 3}));

    f.view->markNumberGroupManual(std::nullopt);
    testing::numberTool(*f.view)->stepNumberMark(2, +1);
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 4}));
    f.view->selectAnnotationAdoptingStyle(0);
    EXPECT_FALSE(f.view->canStepSelectedNumberMark(-1));  // at 1
    std::vector<CaptureAnnotation> list = f.view->annotations();
    list[0].numberSequenceIndex = 999;
    f.view->setAnnotations(list);
    f.view->selectAnnotationAdoptingStyle(0);
    EXPECT_FALSE(f.view->canStepSelectedNumberMark(+1));  // at 999
    EXPECT_TRUE(f.view->canStepSelectedNumberMark(-1));
}

TEST(NumberMarks, RestartStartsANewGroupFromTheMark) {
    NumberFixture f;
    for (double x : {200, 350, 500}) f.place({x, 300});
    EXPECT_FALSE(AnnotationGeometry::numberMarkControlRect(
        f.view->viewSpaceAnnotation(f.view->annotations()[0]), NumberMarkControl::restartNumbering));
    const Point restart = f.controlCentre(2, NumberMarkControl::restartNumbering);
    ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown(restart, 1));
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 1}));
    const auto group = f.view->annotations()[2].numberSequenceGroupID;
    ASSERT_TRUE(group);
    EXPECT_EQ(f.view->numberMarkState().currentNumberSequenceGroupID(), group);
    f.place({600, 300});
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 1, 2}));
    EXPECT_EQ(f.view->annotations()[3].numberSequenceGroupID, group);
    f.place({600, 450});
    EXPECT_EQ(f.numbers(), (Numbers{1, 2, 1, 2, 3}));
    // The old group is renumbered on its own when one of its marks goes.
    ASSERT_TRUE(f.view->editCommands().deleteAnnotation(0));
    EXPECT_EQ(f.numbers(), (Numbers{1, 1, 2, 3}));
}

TEST(NumberMarks, CheckAndCrossMarksCarryNoNumberAndOnlyTwoControls) {
    NumberFixture f;
    f.place({200, 300});
    f.view->setCurrentNumberMarkType(CaptureNumberMarkType::check);
    f.place({350, 300});
    f.view->setCurrentNumberMarkType(CaptureNumberMarkType::number);
    f.place({500, 300});
    EXPECT_EQ(f.numbers(), (Numbers{1, std::nullopt, 2}));
    const CaptureAnnotation check = f.view->annotations()[1];
    EXPECT_FALSE(check.numberSequenceGroupID);
    using C = NumberMarkControl;
    EXPECT_TRUE(AnnotationGeometry::numberMarkControlRect(f.view->viewSpaceAnnotation(check), C::remove));
    EXPECT_TRUE(AnnotationGeometry::numberMarkControlRect(f.view->viewSpaceAnnotation(check), C::resize));
    EXPECT_FALSE(AnnotationGeometry::numberMarkControlRect(f.view->viewSpaceAnnotation(check), C::increment));
    EXPECT_FALSE(AnnotationGeometry::numberMarkControlRect(f.view->viewSpaceAnnotation(check), C::decrement));
    EXPECT_FALSE(
        AnnotationGeometry::numberMarkControlRect(f.view->viewSpaceAnnotation(check), C::restartNumbering));
    // Renumbering takes a stray number off a check mark.
    std::vector<CaptureAnnotation> list = f.view->annotations();
    list[1].numberSequenceIndex = 5;
    list[1].numberSequenceIsManual = true;
    f.view->setAnnotations(list);
    f.view->renumberNumberGroup(std::nullopt);
    EXPECT_EQ(f.numbers(), (Numbers{1, std::nullopt, 2}));
    EXPECT_FALSE(f.view->annotations()[1].numberSequenceIsManual);
    // The delete control of the selected check mark deletes it.
    f.view->selectAnnotationAdoptingStyle(1);
    ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown(f.controlCentre(1, C::remove), 1));
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
}

TEST(NumberMarks, EditingCommitsAndClampsTypedDigits) {
    NumberFixture f;
    f.place({200, 300});
    f.place({350, 300});
    // A double click edits; a single click starts a move.
    ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown({350, 300}, 1));
    EXPECT_EQ(f.view->interactionMode(), Mode::movingShape);
    f.view->setInteractionMode(Mode::annotating);
    ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown({350, 300}, 2));
    EXPECT_EQ(f.view->editingNumberAnnotationIndex(), 1u);
    EXPECT_TRUE(testing::numberTool(*f.view)->isNumberCaretVisible());
    // An untouched commit changes no number but counts as an edit.
    uint64_t revision = f.view->editorDocumentRevision();
    f.view->commitNumberEditing();
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 1);
    EXPECT_FALSE(f.view->isNumberGroupManual(std::nullopt));
    // Emptying the draft with Delete and committing gives 1 and a manual group.
    testing::numberTool(*f.view)->beginNumberEditing(1);
    f.type("", platform::vk::Delete);
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "");
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));  // Delete alone changes no number
    f.view->commitNumberEditing();
    EXPECT_EQ(f.numbers(), (Numbers{1, 1}));
    EXPECT_TRUE(f.view->isNumberGroupManual(std::nullopt));
    // Caret moves, a fourth digit is refused, letters are swallowed.
    testing::numberTool(*f.view)->beginNumberEditing(0);
    f.type("2");
    f.type("5");
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "125");
    f.type("9");
    f.type("x");
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "125");
    f.type("", platform::vk::LeftArrow);
    f.type("", platform::vk::LeftArrow);
    f.type("", platform::vk::Delete);
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "25");
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberCaretIndex(), 0u);
    f.type("0");  // "025" is written back as 25, the caret going to the end
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "25");
    EXPECT_EQ(testing::numberTool(*f.view)->editingNumberCaretIndex(), 2u);
    EXPECT_EQ(f.numbers(), (Numbers{25, 1}));
    // Keys do nothing for the number once editing has ended.
    f.view->commitNumberEditing();
    EXPECT_FALSE(testing::numberTool(*f.view)->handleNumberEditingKey(testing::key(0, "4")));
}

TEST(NumberMarks, PointerLeavingTheControlsRegionCommitsTheEdit) {
    NumberFixture f;
    f.place({300, 300});
    testing::numberTool(*f.view)->beginNumberEditing(0);
    f.view->updateRevealedNumberControls({300 + 41 + 15, 300});  // within 20 pt of the mark
    EXPECT_TRUE(f.view->editingNumberAnnotationIndex());
    f.view->updateRevealedNumberControls({300 + 41 + 25, 300});
    EXPECT_FALSE(f.view->editingNumberAnnotationIndex());
    EXPECT_FALSE(testing::numberTool(*f.view)->isNumberCaretVisible());
}

// The edit is the number tool's: switching to another tool commits it the way leaving the mark
// does (an emptied draft gives 1), and the caret stops.
TEST(NumberMarks, SwitchingToAnotherToolCommitsTheEdit) {
    NumberFixture f;
    f.place({200, 300});
    f.place({350, 300});
    testing::numberTool(*f.view)->beginNumberEditing(1);
    f.type("", platform::vk::Delete);
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
    const uint64_t revision = f.view->editorDocumentRevision();
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    EXPECT_FALSE(testing::numberTool(*f.view));
    EXPECT_FALSE(f.view->editingNumberAnnotationIndex());
    EXPECT_EQ(f.numbers(), (Numbers{1, 1}));
    EXPECT_TRUE(f.view->isNumberGroupManual(std::nullopt));
    EXPECT_GT(f.view->editorDocumentRevision(), revision);
    // Keys no longer reach a mark: "3" is not typed into it.
    f.view->handleKeyDown(testing::key(platform::vk::Three, "3"));
    EXPECT_EQ(f.numbers(), (Numbers{1, 1}));
}

TEST(NumberMarks, StyleTextSizeIsLimitedTo72) {
    NumberFixture f;
    CaptureAnnotationStyle style;
    style.textSize = 80;
    f.view->setCurrentStyle(style);
    f.place({300, 300});
    const CaptureAnnotation& mark = f.view->annotations()[0];
    EXPECT_EQ(mark.style.textSize, 72);
    EXPECT_EQ(mark.rect.width(), 221);
}

TEST(NumberMarkRules, DigitsAndCommittedDrafts) {
    const auto inserted = nm::insertDigits("", 0, "0");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->text, "1");
    EXPECT_EQ(inserted->value, 1);
    EXPECT_FALSE(nm::insertDigits("12", 2, "34"));
    EXPECT_FALSE(nm::insertDigits("12", 1, "-"));
    EXPECT_EQ(nm::insertDigits("12", 1, "5")->caret, 2u);
    EXPECT_EQ(nm::committedNumber(""), 1);
    EXPECT_EQ(nm::committedNumber("+5"), 5);
    EXPECT_EQ(nm::committedNumber("1234"), 999);
    EXPECT_FALSE(nm::committedNumber("-3"));
    EXPECT_FALSE(nm::committedNumber("0"));
    EXPECT_FALSE(nm::committedNumber("1a"));
}

// The next number of the current group (the number cursor, a new mark, the options bar).
CaptureAnnotation numberMark(std::optional<int> number, number_marks::GroupID group = std::nullopt,
                             CaptureNumberMarkType type = CaptureNumberMarkType::number) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::numberSequence;
    a.rect = Rect(0, 0, 82, 82);
    a.numberSequenceIndex = number;
    a.numberSequenceGroupID = group;
    a.numberMarkType = type;
    return a;
}

TEST(NumberMarks, NextNumberCountsOnlyTheCurrentGroupsNumberedMarks) {
    const platform::Uuid other = platform::Uuid::random();
    struct Case {
        const char* name;
        std::vector<CaptureAnnotation> marks;
        std::optional<size_t> excluded;
        int next;
    };
    const Case cases[] = {
        {"empty", {}, std::nullopt, 1},
        {"highest plus one", {numberMark(1), numberMark(2), numberMark(7)}, std::nullopt, 8},
        {"absent counts zero", {numberMark(std::nullopt)}, std::nullopt, 1},
        {"excluded mark left out", {numberMark(1), numberMark(2), numberMark(7)}, 2u, 3},
        {"other groups and check marks do not count",
         {numberMark(1), numberMark(5, other), numberMark(9, std::nullopt, CaptureNumberMarkType::check),
          numberMark(8, std::nullopt, CaptureNumberMarkType::cross)},
         std::nullopt,
         2},
        {"stays at 999", {numberMark(999)}, std::nullopt, 999},
    };
    for (const Case& c : cases) {
        NumberFixture f;
        f.view->setAnnotations(c.marks);
        EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), c.excluded, false),
                  c.next)
            << c.name;
        if (!c.excluded) {
            EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, true),
                      c.next)
                << c.name;
        }
    }
    // The cached number lasts until the next change.
    NumberFixture f;
    f.view->setAnnotations({numberMark(1), numberMark(2), numberMark(7)});
    EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, true), 8);
    f.view->setAnnotations({numberMark(1), numberMark(2), numberMark(7), numberMark(8)});
    EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, true), 9);
    // A restart starts a group of its own: the options bar's uncached count sees only it.
    testing::numberTool(*f.view)->restartNumbering(3);
    EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, false), 2);
    EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, true), 2);
    f.place({600, 400});
    EXPECT_EQ(f.view->annotations().back().numberSequenceIndex, 2);
    EXPECT_EQ(f.view->numberMarkState().nextSequenceNumber(f.view->annotations(), std::nullopt, false), 3);
}

// The caret of a mark whose digits are typed: between the digits, after the last, inside the
// badge's edges on a tiny badge.
// The numbering kept across tool switches, on a plain list: a restart's number wins until the
// group is continued, and the cached next number holds until the document changes.
TEST(NumberMarkState, RestartWinsAndTheCacheHoldsUntilAChange) {
    NumberMarkState state;
    std::vector<CaptureAnnotation> marks;
    const auto mark = [](int number, number_marks::GroupID group) {
        CaptureAnnotation a;
        a.kind = CaptureAnnotationKind::numberSequence;
        a.numberMarkType = CaptureNumberMarkType::number;
        a.numberSequenceIndex = number;
        a.numberSequenceGroupID = group;
        return a;
    };
    marks.push_back(mark(1, std::nullopt));
    marks.push_back(mark(2, std::nullopt));
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, true), 3);
    marks.push_back(mark(3, std::nullopt));
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, true), 3);  // cached
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, false), 4);
    EXPECT_EQ(state.nextSequenceNumber(marks, 2, false), 3);  // the excluded mark left out
    state.annotationsDidChange();
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, true), 4);

    const platform::Uuid group = platform::Uuid::random();
    state.restartGroup(group, 2);
    EXPECT_EQ(state.currentNumberSequenceGroupID(), group);
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, true), 2);
    state.continueGroup(std::nullopt);
    EXPECT_FALSE(state.nextNumberSequenceIndexAfterReset());
    EXPECT_EQ(state.nextSequenceNumber(marks, std::nullopt, true), 4);
}

TEST(NumberMarks, CaretOfTypedDigitsStaysInsideTheBadge) {
    const Rect badge(100, 100, 82, 82);
    const Rect before = *numberMarkCaretRect(badge, "12", 0);
    const Rect between = *numberMarkCaretRect(badge, "12", 1);
    const Rect after = *numberMarkCaretRect(badge, "12", 2);
    EXPECT_LT(before.minX(), between.minX());
    EXPECT_LT(between.minX(), after.minX());
    EXPECT_EQ(numberMarkCaretRect(badge, "12", 5)->minX(), after.minX());
    EXPECT_NEAR(between.midY(), badge.midY(), 1e-9);
    EXPECT_GE(between.width(), 1.2);
    const Rect tiny(0, 0, 10, 10);
    for (size_t caret : {0u, 1u, 3u}) {
        const Rect r = *numberMarkCaretRect(tiny, "999", caret);
        EXPECT_GE(r.minX(), tiny.minX() + 2 - 1e-9);
        EXPECT_LE(r.maxX(), tiny.maxX() - 2 + 1e-9);
        EXPECT_LE(r.height(), tiny.height() * 0.82 + 1e-9);
    }
}

// Eraser masks and their index.

CaptureAnnotation rectangleAt(Rect rect, double rotation = 0,
                              CaptureAnnotationKind kind = CaptureAnnotationKind::rectangle) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    a.rotationAngle = rotation;
    if (kind == CaptureAnnotationKind::text) a.text = "text";
    return a;
}

TEST(EraserMaskIndex, ListsEveryMaskUnderEachAnnotationInOrder) {
    EXPECT_TRUE(eraserMasksByAnnotationID({}).empty());
    const platform::Uuid x = platform::Uuid::random(), y = platform::Uuid::random();
    EraserMask a, b, none;
    a.affectedAnnotationIDs = {x, y};
    b.affectedAnnotationIDs = {y};
    const auto index = eraserMasksByAnnotationID({a, b, none});
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(x), std::vector<EraserMask>{a});
    EXPECT_EQ(index.at(y), (std::vector<EraserMask>{a, b}));

    CaptureAnnotation ungrouped, check, first, second;
    for (auto* m : {&ungrouped, &check, &first, &second}) m->kind = CaptureAnnotationKind::numberSequence;
    check.numberMarkType = CaptureNumberMarkType::check;
    check.numberSequenceGroupID = x;
    EXPECT_EQ(nm::numberSequenceGroupIDs({ungrouped, check}), nm::GroupIDSet{std::nullopt});
    first.numberSequenceGroupID = second.numberSequenceGroupID = y;
    EXPECT_EQ(nm::numberSequenceGroupIDs({first, second}).size(), 1u);
}

struct EraserFixture : testing::OverlayFixture {
    EraserFixture() {
        view->lockSelection(kSelection);
        view->toolSwitcher().activateEraserTool();
    }
    void dragRectangle(Point from, Point to) {
        view->setEraserMode(OverlayEraserMode::rectangle);
        ASSERT_TRUE(testing::eraserTool(*view)->handleEraserMouseDown(from));
        EXPECT_EQ(view->interactionMode(), Mode::drawingEraserRectangle);
        testing::eraserTool(*view)->dragEraserRectangle(to);
        testing::eraserTool(*view)->commitEraserRectangle();
        view->setInteractionMode(Mode::annotating);
    }
};

TEST(Eraser, RectangleMasksWhatItTouchesAndIgnoresSlips) {
    EraserFixture f;
    f.view->setAnnotations({rectangleAt(Rect(10, 10, 100, 100)), rectangleAt(Rect(60, 60, 100, 100)),
                            rectangleAt(Rect(400, 400, 50, 50))});
    const uint64_t revision = f.view->editorDocumentRevision();
    f.dragRectangle({200, 200}, {202, 260});  // 2 pt wide: a slip
    EXPECT_TRUE(f.view->eraserMasks().empty());
    EXPECT_EQ(f.view->editorDocumentRevision(), revision);
    f.dragRectangle({190, 150}, {240, 200});  // over the first two (view 110...260)
    ASSERT_EQ(f.view->eraserMasks().size(), 1u);
    const EraserMask mask = f.view->eraserMasks()[0];
    EXPECT_EQ(mask.rect, Rect(90, 100, 50, 50));  // selection-relative
    EXPECT_EQ(mask.affectedAnnotationIDs,
              (std::unordered_set{f.view->annotations()[0].id, f.view->annotations()[1].id}));
    EXPECT_GT(f.view->editorDocumentRevision(), revision);
    // Dragged beyond the view's edge, the rectangle stops at it.
    f.dragRectangle({990, 790}, {1200, -40});
    ASSERT_EQ(f.view->eraserMasks().size(), 1u);  // touched nothing
    f.view->setEraserMode(OverlayEraserMode::rectangle);
    testing::eraserTool(*f.view)->handleEraserMouseDown({990, 790});
    testing::eraserTool(*f.view)->dragEraserRectangle({1200, -40});
    EXPECT_EQ(testing::eraserTool(*f.view)->eraserRectangle(), Rect(990, 0, 10, 790));
}

// Through the view's pointer handlers: the dashed outline follows the drag, the release adds
// the mask and the outline goes.
TEST(Eraser, RectangleDragShowsItsOutlineAndTheReleaseErases) {
    using testing::mouseAt;
    EraserFixture f;
    f.view->setAnnotations({rectangleAt(Rect(10, 10, 100, 100))});
    f.view->setEraserMode(OverlayEraserMode::rectangle);
    // Some dash of the left edge x = 150 between y = 110 and 170 (view coordinates).
    const auto leftEdgeShown = [&] {
        const QImage frame = f.view->grab().toImage();
        const double scale = frame.devicePixelRatio(), height = f.view->bounds().height();
        for (int y = 110; y < 170; ++y) {
            const QColor c = frame.pixelColor(int(150 * scale), int((height - y) * scale));
            if (c.blue() > 200 && c.red() < 80) return true;
        }
        return false;
    };
    f.view->mouseDown(mouseAt(150, 100));
    f.view->mouseDragged(mouseAt(300, 180));
    EXPECT_EQ(f.view->interactionMode(), Mode::drawingEraserRectangle);
    EXPECT_EQ(testing::eraserTool(*f.view)->eraserRectangle(), Rect(150, 100, 150, 80));
    EXPECT_TRUE(leftEdgeShown());
    f.view->mouseUp(mouseAt(300, 180));
    EXPECT_EQ(f.view->interactionMode(), Mode::annotating);
    ASSERT_EQ(f.view->eraserMasks().size(), 1u);
    EXPECT_EQ(f.view->eraserMasks()[0].rect, Rect(50, 50, 150, 80));
    EXPECT_FALSE(testing::eraserTool(*f.view)->eraserRectangle());
    EXPECT_FALSE(leftEdgeShown());
}

TEST(Eraser, RotatedTextIsTouchedOnlyByItsTurnedOutline) {
    EraserFixture f;
    // A 200 x 40 text box turned by 30 degrees about its centre (view 300, 270).
    f.view->setAnnotations({rectangleAt(Rect(100, 200, 200, 40), M_PI / 6, CaptureAnnotationKind::text)});
    f.dragRectangle({382, 252}, {398, 258});  // inside the unrotated box's corner, off the turned one
    EXPECT_TRUE(f.view->eraserMasks().empty());
    f.dragRectangle({290, 260}, {310, 280});
    EXPECT_EQ(f.view->eraserMasks().size(), 1u);
    // Below 0.001 radians the plain bounds count.
    f.view->setAnnotations({rectangleAt(Rect(100, 200, 200, 40), 0.0005, CaptureAnnotationKind::text)});
    f.dragRectangle({382, 252}, {398, 258});
    EXPECT_EQ(f.view->eraserMasks().size(), 2u);
}

TEST(Eraser, DeletingKeepsMasksForTheOtherAnnotationsAndDropsEmptyOnes) {
    EraserFixture f;
    f.view->setAnnotations({rectangleAt(Rect(10, 10, 100, 100)), rectangleAt(Rect(60, 60, 100, 100))});
    f.dragRectangle({190, 150}, {240, 200});
    const platform::Uuid second = f.view->annotations()[1].id;
    ASSERT_TRUE(f.view->editCommands().deleteAnnotation(0));
    ASSERT_EQ(f.view->eraserMasks().size(), 1u);
    EXPECT_EQ(f.view->eraserMasks()[0].affectedAnnotationIDs, std::unordered_set{second});
    ASSERT_TRUE(f.view->editCommands().deleteAnnotation(0));
    EXPECT_TRUE(f.view->eraserMasks().empty());
}

TEST(Eraser, PointModeDeletesTheTopmostAnnotationEvenWhenErased) {
    EraserFixture f;
    CaptureAnnotation mark = rectangleAt(Rect(100, 100, 40, 40), 0, CaptureAnnotationKind::numberSequence);
    f.view->setAnnotations({rectangleAt(Rect(10, 10, 200, 200)), mark});
    f.dragRectangle({215, 165}, {225, 175});  // erases both at (115...125, 115...125)
    ASSERT_EQ(f.view->eraserMasks().size(), 1u);
    f.view->setEraserMode(OverlayEraserMode::point);
    ASSERT_TRUE(testing::eraserTool(*f.view)->handleEraserMouseDown({220, 170}));
    EXPECT_EQ(f.view->interactionMode(), Mode::erasingAnnotation);
    ASSERT_EQ(f.view->annotations().size(), 1u);
    EXPECT_EQ(f.view->annotations()[0].kind, CaptureAnnotationKind::rectangle);
    f.view->setInteractionMode(Mode::annotating);
    EXPECT_TRUE(
        testing::eraserTool(*f.view)->handleEraserMouseDown({900, 700}));  // empty space: nothing deleted
    EXPECT_EQ(f.view->annotations().size(), 1u);
    // Not the eraser's press without the tool: its object goes with it.
    f.view->toolSwitcher().activateNumberTool();
    EXPECT_FALSE(testing::eraserTool(*f.view));
}

TEST(Eraser, MasksForTheEditingSceneAreInTopLeftViewSpace) {
    testing::OverlayFixture f;  // a view 800 pt high
    f.view->lockSelection(Rect(100, 50, 300, 300));
    EraserMask mask;
    mask.rect = Rect(10, 20, 30, 40);
    f.view->replaceDocument(std::nullopt, {rectangleAt(Rect(0, 0, 50, 50))}, {mask}, {},
                            Rect(100, 50, 300, 300));
    const auto masks = f.view->topOriginEraserMasks();
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].rect, Rect(110, 690, 30, 40));
    EXPECT_EQ(masks[0].id, mask.id);
}

TEST(Eraser, DeleteKeyRemovesTheSelectedMarkWithTheActiveTool) {
    NumberFixture f;
    for (double x : {200, 350, 500}) f.place({x, 300});
    f.view->selectAnnotationAdoptingStyle(1);
    EXPECT_TRUE(f.view->deleteSelectedAnnotation());
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
    f.view->toolSwitcher().activateEraserTool();  // the eraser selects nothing
    EXPECT_FALSE(f.view->deleteSelectedAnnotation());
}

}  // namespace
}  // namespace tarnix
