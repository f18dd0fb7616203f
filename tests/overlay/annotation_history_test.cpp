// The annotation document's history on its own, without a view: every kind of command
// applies and reverts itself to equal documents, tells the observer of each change, and a
// history step moves its entry only after the caller has settled.

#include "overlay/document/annotation_history.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnix {
namespace {

using K = CaptureAnnotationKind;
using Entry = AnnotationHistoryEntry;
using platform::Rect;

// Each callback appends one letter to calls, so a test can compare the number and the order of
// notifications with a short string such as "aaam", and clear the string between two steps.
struct Recorder : AnnotationDocumentObserver {
    virtual ~Recorder() = default;
    std::string calls;
    void annotationsDidChange() override { calls += 'a'; }
    void eraserMasksDidChange() override { calls += 'm'; }
    void erasedAnnotationDidChange() override { calls += 'e'; }
};

// The id is left as the new annotation has it. The tests below tell annotations apart by id, so
// they rely on two calls giving two different ids.
CaptureAnnotation annotationAt(double x, K kind = K::rectangle) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = Rect(x, 10, 30, 30);
    return a;
}

// Only the two lists are compared. The observer pointer and the document's other settings stay
// out, because an entry is asked to restore content and nothing else.
bool sameDocument(const AnnotationDocument& a, const AnnotationDocument& b) {
    return a.annotations == b.annotations && a.eraserMasks == b.eraserMasks;
}

// Each case runs apply, revert and apply again on one document. The second apply matters because a
// redo replays an entry that has been used before, and it must reach the same document as the
// first time.
TEST(AnnotationHistoryCommands, EveryKindAppliesAndRevertsToEqualDocuments) {
    const CaptureAnnotation a = annotationAt(10), b = annotationAt(60, K::mosaicRectangle),
                            c = annotationAt(110);
    // The mask covers a and b, so it shows both outcomes of a deletion: with a alone gone it
    // shrinks to b, and with a and b gone it has no annotation left and disappears.
    EraserMask shared;
    shared.rect = Rect(0, 0, 200, 50);
    shared.affectedAnnotationIDs = {a.id, b.id};
    EraserMask onC;
    onC.affectedAnnotationIDs = {c.id};
    // The changed copies keep the id of the annotation they were copied from, so an edit's before
    // and after describe one and the same annotation.
    CaptureAnnotation movedB = b;
    movedB.rect = movedB.rect.offsetBy(200, 40);
    CaptureAnnotation restyledC = c;
    restyledC.style.strokeWidth = 9;
    CaptureAnnotation watermark = annotationAt(0, K::watermark);
    EraserMask reducedShared = shared;
    reducedShared.affectedAnnotationIDs = {b.id};
    const CaptureAnnotation d = annotationAt(200);

    struct Case {
        const char* name;
        Entry entry;
        // The lists are compared in order, so an entry that restores the right annotations at the
        // wrong index fails as well.
        std::vector<CaptureAnnotation> applied;
        std::vector<EraserMask> appliedMasks;
        HistoryStepResult result;  // what apply answers
        // One letter per callback in calling order: an edit gives "ae", and a deletion of three
        // annotations with a mask gives "aaam", one call for each annotation and then one for the
        // masks.
        std::string applyCalls, revertCalls;
    };
    // Stored indices count in the list as it was before the change. In "remove some", a is at 0
    // and c at 2; putting them back in ascending order around b gives a, b, c again. Additions,
    // edits and the watermark differ in what they select: Add at 1 selects index 1, while
    // deletions and the watermark select nothing.
    const std::vector<Case> cases = {
        {"add", {Entry::Add{d, 1}}, {a, d, b, c}, {shared}, {{K::rectangle}, 1, {}}, "a", "a"},
        {"remove",
         {Entry::Delete{a, 0, {shared}}},
         {b, c},
         {reducedShared},
         {{K::rectangle}, {}, {}},
         "am",
         "am"},
        {"move",
         {Entry::Edit{b, movedB}},
         {a, movedB, c},
         {shared},
         {{K::mosaicRectangle, K::mosaicRectangle}, 1, {}},
         "ae",
         "ae"},
        {"change",
         {Entry::Edit{c, restyledC}},
         {a, b, restyledC},
         {shared},
         {{K::rectangle, K::rectangle}, 2, {}},
         "ae",
         "ae"},
        {"erase", {Entry::AddEraserMask{onC}}, {a, b, c}, {shared, onC}, {{K::rectangle}, {}, {}}, "m", "m"},
        {"clear",
         {Entry::DeleteMany{{{a, 0}, {b, 1}, {c, 2}}, {shared}}},
         {},
         {},
         {{K::rectangle, K::mosaicRectangle, K::rectangle}, {}, {}},
         "aaam",
         "aaam"},
        {"remove some",
         {Entry::DeleteMany{{{a, 0}, {c, 2}}, {shared}}},
         {b},
         {reducedShared},
         {{K::rectangle, K::rectangle}, {}, {}},
         "aam",
         "aam"},
        {"watermark",
         {Entry::Watermark{{a, b, c}, {a, b, c, watermark}, {shared}, {}}},
         {a, b, c, watermark},
         {},
         {{K::watermark}, {}, {}},
         "am",
         "am"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Recorder recorder;
        AnnotationDocument document{{a, b, c}, {shared}, 0, &recorder};
        // The copy carries the observer pointer too, but it is only read afterwards, so it adds
        // nothing to the recorded calls.
        const AnnotationDocument start = document;

        const HistoryStepResult applied = t.entry.apply(document);
        EXPECT_EQ(document.annotations, t.applied);
        EXPECT_EQ(document.eraserMasks, t.appliedMasks);
        EXPECT_EQ(applied.kinds, t.result.kinds);
        EXPECT_EQ(applied.selecting, t.result.selecting);
        EXPECT_EQ(recorder.calls, t.applyCalls);
        const AnnotationDocument afterApply = document;

        // Without this the letters of apply would stand in front of those of revert, and the
        // comparison below would fail.
        recorder.calls.clear();
        t.entry.revert(document);
        EXPECT_TRUE(sameDocument(document, start));
        EXPECT_EQ(recorder.calls, t.revertCalls);

        t.entry.apply(document);
        EXPECT_TRUE(sameDocument(document, afterApply));
    }
}

// An edit whose annotation has gone changes nothing and selects nothing; an add reverted from a
// list that got shorter removes the last annotation.
TEST(AnnotationHistoryCommands, StaleEntriesLeaveTheDocumentWhole) {
    const CaptureAnnotation a = annotationAt(10), b = annotationAt(60);
    Recorder recorder;
    AnnotationDocument document{{a}, {}, 0, &recorder};
    // The document holds only a, so the edit of b finds no target and must leave a alone instead
    // of changing whatever sits at some index.
    const HistoryStepResult edit = Entry{Entry::Edit{b, annotationAt(90)}}.apply(document);
    EXPECT_EQ(document.annotations, std::vector<CaptureAnnotation>{a});
    EXPECT_FALSE(edit.selecting);
    // An entry that changes nothing must not notify either, or the observer would redraw and count
    // a change that did not happen.
    EXPECT_EQ(recorder.calls, "");

    // Index 5 is past the end of a list of one, so the last annotation goes, here a, although the
    // entry names b.
    const HistoryStepResult add = Entry{Entry::Add{b, 5}}.revert(document);
    EXPECT_TRUE(document.annotations.empty());
    EXPECT_FALSE(add.selecting);
    Entry{Entry::Add{b, 5}}.revert(document);  // nothing left to remove
    EXPECT_TRUE(document.annotations.empty());
    // The single letter comes from the first revert; the second one met an empty list and stayed
    // silent.
    EXPECT_EQ(recorder.calls, "a");
}

// Undo and redo are one step in opposite directions; what the caller records while settling
// lands before the stepped entry, and a new record drops the redo entries.
TEST(AnnotationHistoryCommands, StepsMoveEntriesBetweenTheLists) {
    AnnotationDocument document;
    AnnotationHistory history;
    const CaptureAnnotation a = annotationAt(10), b = annotationAt(60);
    document.annotations = {a};
    // Recording only files the entry and does not apply it, so the document is given the
    // annotation first.
    history.record({Entry::Add{a, 0}});

    int settled = 0;
    auto settle = [&](const HistoryStepResult&) { ++settled; };
    EXPECT_TRUE(history.step(AnnotationHistory::Direction::undo, document, settle));
    EXPECT_TRUE(document.annotations.empty());
    EXPECT_EQ(history.redoEntries.size(), 1u);
    EXPECT_TRUE(history.undoEntries.empty());
    EXPECT_FALSE(history.step(AnnotationHistory::Direction::undo, document, settle));
    // The step on an empty list returned false without calling settle, so the count is still that
    // of the first undo.
    EXPECT_EQ(settled, 1);

    // While the callback runs, the stepped entry is in neither list: it has left the redo entries
    // and is not yet among the undo entries. What the callback pushes therefore ends up below it,
    // giving b's entry at 0 and a's at 1.
    EXPECT_TRUE(history.step(AnnotationHistory::Direction::redo, document, [&](const HistoryStepResult&) {
        EXPECT_TRUE(history.redoEntries.empty());
        history.undoEntries.push_back({Entry::Add{b, 1}});
    }));
    EXPECT_EQ(document.annotations, std::vector<CaptureAnnotation>{a});
    ASSERT_EQ(history.undoEntries.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Entry::Add>(history.undoEntries[1].change));
    EXPECT_EQ(std::get<Entry::Add>(history.undoEntries[1].change).annotation, a);

    // This takes the newest entry, the one for a, and puts it on the redo list, so the record that
    // follows has something to drop.
    history.step(AnnotationHistory::Direction::undo, document, settle);
    EXPECT_EQ(history.redoEntries.size(), 1u);
    history.record({Entry::Add{b, 0}});
    EXPECT_TRUE(history.redoEntries.empty());
}

// Scripted edits, undo and redo among moves and resizes of the selection. The document is
// selection-local; a move of the selection's corner (moveFrame) must leave every annotation and
// mask on its spot of the picture, and every undo and redo after it must give back the picture
// as it was at that point of the history, however far the selection travelled in between.
struct FrameScript {
    const char* name;
    // The words are matched by the test body. A misspelt word falls into the branch for edits,
    // changes nothing and fails there, so it cannot pass unnoticed.
    std::vector<std::string> steps;
};

class FrameScripts : public ::testing::TestWithParam<FrameScript> {};

// The document as it lies on the picture: everything moved by the selection's corner.
struct Picture {
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> masks;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Picture position is local position plus corner. A rectangle at (60, 10) with the corner at (100,
// 100) lies at (160, 110); after the corner has moved to (300, 70) it must be stored at (-140, 40)
// to give the same sum.
Picture pictureOf(const AnnotationDocument& document, platform::Point corner) {
    Picture p;
    for (const CaptureAnnotation& a : document.annotations)
        p.annotations.push_back(a.offsetBy(corner.x, corner.y));
    // Taken by value, because the mask's rectangle is moved here and the document must stay as it
    // is.
    for (EraserMask m : document.eraserMasks) {
        m.rect = m.rect.offsetBy(corner.x, corner.y);
        p.masks.push_back(m);
    }
    return p;
}

// The test keeps its own model of the history: states holds the picture after each edit, and at is
// where undo and redo have led. Moves and resizes add no state, since they must not change the
// picture.
TEST_P(FrameScripts, EveryStepGivesBackThePictureOfItsPlaceInTheHistory) {
    AnnotationDocument document;
    AnnotationHistory history;
    platform::Point corner(100, 100);  // the selection's minimum corner in the view
    std::vector<Picture> states{pictureOf(document, corner)};
    size_t at = 0;
    const auto settle = [](const HistoryStepResult&) {};
    // The document is shifted and the corner updated together. If just one of them changed,
    // pictureOf would add the wrong corner to the stored positions.
    const auto moveCorner = [&](double dx, double dy) {
        const platform::Point to(corner.x + dx, corner.y + dy);
        history.moveFrame(document, corner, to);
        corner = to;
    };
    CaptureAnnotation stroke;  // a mosaic stroke over the spot (150, 150)-(250, 160) of the view
    stroke.kind = K::mosaicStroke;
    stroke.mosaicStroke = CaptureMosaicStroke{{{50, 50}, {100, 55}, {150, 60}}};
    stroke.rect = boundingRect(stroke.mosaicStroke->points);
    for (const std::string& step : GetParam().steps) {
        SCOPED_TRACE(step + " at state " + std::to_string(at));
        if (step == "undo") {
            history.step(AnnotationHistory::Direction::undo, document, settle);
            // At the first state an undo has nothing to step, so the cursor stays at 0; redo is
            // held at the last state in the same way.
            at = at ? at - 1 : 0;
        } else if (step == "redo") {
            history.step(AnnotationHistory::Direction::redo, document, settle);
            at = std::min(at + 1, states.size() - 1);
        } else if (step == "move") {  // the selection dragged 200 right and 30 down
            moveCorner(200, -30);
        } else if (step == "resize") {  // the left edge dragged 40 left, the bottom 25 up
            // Only the minimum corner is modelled. An edge dragged on the maximum side would not
            // move it, so such a resize needs no step here.
            moveCorner(-40, 25);
        } else {
            if (step == "stroke" || step == "rect") {
                CaptureAnnotation a = step == "stroke" ? stroke : annotationAt(60, K::mosaicRectangle);
                // The stroke is copied from one template, so without a fresh id two strokes would
                // share one, and masks that name annotations by id could not tell them apart.
                a.id = platform::Uuid::random();
                a = a.offsetBy(100 - corner.x, 100 - corner.y);  // drawn on the same spot of the view
                document.insertAnnotation(document.annotations.size(), a);
                history.record({Entry::Add{a, document.annotations.size() - 1}});
            } else if (step == "drag") {  // the newest annotation dragged 15 right
                // Copied before the change, because the annotation is altered in place and the
                // entry needs both versions. Like erase and delete, this step needs an annotation
                // to be there already.
                const CaptureAnnotation before = document.annotations.back();
                document.changeAnnotation(document.annotations.size() - 1,
                                          [](CaptureAnnotation& a) { a = a.offsetBy(15, 0); });
                history.record({Entry::Edit{before, document.annotations.back()}});
            } else if (step == "erase") {
                EraserMask mask;
                mask.rect = Rect(20, 20, 60, 60);
                mask.affectedAnnotationIDs = {document.annotations.back().id};
                document.addEraserMask(mask);
                history.record({Entry::AddEraserMask{mask}});
            } else if (step == "delete") {
                const size_t index = document.annotations.size() - 1;
                const CaptureAnnotation removed = document.annotations[index];
                document.eraseAnnotation(index);
                // The masks taken away with the annotation go into the entry, since an undo has to
                // bring them back together with it.
                history.record({Entry::Delete{removed, index, document.removeEraserMasks({removed.id})}});
            } else if (step == "clear") {
                // Annotations, their indices and the masks are all copied before the lists are
                // emptied; afterwards there would be nothing left to record.
                std::vector<DeletedAnnotationEntry> entries;
                for (size_t i = 0; i < document.annotations.size(); ++i)
                    entries.push_back({document.annotations[i], i});
                const std::vector<EraserMask> masks = document.eraserMasks;
                document.setAnnotations({});
                document.setEraserMasks({});
                history.record({Entry::DeleteMany{entries, masks}});
            }
            // A new edit drops the undone states, just as recording drops the redo entries. With
            // three states and the cursor at 1, two are kept and the new one becomes state 2.
            states.resize(at + 1);
            states.push_back(pictureOf(document, corner));
            ++at;
            // Comparing with the previous state makes sure that the edit did something; otherwise
            // the undo and redo after it would pass without testing anything.
            ASSERT_NE(states[at], states[at - 1]) << "the step changed nothing";
        }
        EXPECT_EQ(pictureOf(document, corner), states[at]);
    }
}

// In the last script the clear follows an undo, so it replaces the state left by the delete. The
// later redo must then bring back the empty picture, not the one with a single stroke.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FrameScripts,
    ::testing::Values(FrameScript{"MosaicStrokeMovedThenUndoneAndRedone", {"stroke", "move", "undo", "redo"}},
                      FrameScript{"RectanglesAcrossMovesAndResizes",
                                  {"rect", "stroke", "move", "undo", "resize", "undo", "redo", "move", "redo",
                                   "undo"}},
                      FrameScript{"DraggedAnnotationAcrossMoves",
                                  {"rect", "drag", "move", "undo", "resize", "undo", "redo", "move", "redo"}},
                      FrameScript{"EraserMaskComesBackOnItsSpot",
                                  {"rect", "erase", "undo", "move", "redo", "undo", "redo"}},
                      FrameScript{"DeleteAndClearAllAcrossMoves",
                                  {"stroke", "rect", "delete", "move", "undo", "clear", "resize", "undo",
                                   "move", "redo", "undo"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A watermark that fills the selection stays at its origin when the corner moves (the view fits
// it to the selection); every other annotation keeps its spot, its points and rectangle alike.
TEST(AnnotationHistoryCommands, FrameMovesLeaveSelectionFillingWatermarks) {
    // The same document runs with the flag on and off, so the only thing that may differ is the
    // treatment of the watermark.
    for (const bool filling : {true, false}) {
        SCOPED_TRACE(filling ? "filling" : "free");
        CaptureAnnotation watermark = annotationAt(0, K::watermark);
        CaptureAnnotation line;
        line.kind = K::arrowLine;
        line.arrowLine = CaptureArrowLine{};
        line.arrowLine->start = {10, 10};
        line.arrowLine->end = {50, 30};
        line.arrowLine->control = {30, 20};
        line.rect = boundingRect({line.arrowLine->start, line.arrowLine->end, line.arrowLine->control});
        AnnotationDocument document{{watermark, line}, {}, 0, nullptr, filling};
        AnnotationHistory history;
        // This entry stores whole lists instead of single annotations, so a move of the frame has
        // to reach the copies inside it as well as the document.
        history.record({Entry::Watermark{{line}, {watermark, line}, {}, {}}});
        history.moveFrame(document, {100, 100}, {300, 80});
        // The corner goes from (100, 100) to (300, 80), so anything that keeps its spot shifts by
        // the opposite amount, (-200, 20), in local coordinates.
        const Rect movedWatermark = filling ? watermark.rect : watermark.rect.offsetBy(-200, 20);
        EXPECT_EQ(document.annotations[0].rect, movedWatermark);
        EXPECT_EQ(document.annotations[1], line.offsetBy(-200, 20));
        // The redo fills the document from the entry's stored lists. Equal positions afterwards
        // show that those copies were moved by the same rule as the live annotations.
        history.step(AnnotationHistory::Direction::undo, document, [](const HistoryStepResult&) {});
        history.step(AnnotationHistory::Direction::redo, document, [](const HistoryStepResult&) {});
        EXPECT_EQ(document.annotations[0].rect, movedWatermark);
        EXPECT_EQ(document.annotations[1], line.offsetBy(-200, 20));
    }
}

}  // namespace
}  // namespace tarnix
