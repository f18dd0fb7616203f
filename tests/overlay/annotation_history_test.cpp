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

struct Recorder : AnnotationDocumentObserver {
    virtual ~Recorder() = default;
    std::string calls;
    void annotationsDidChange() override { calls += 'a'; }
    void eraserMasksDidChange() override { calls += 'm'; }
    void erasedAnnotationDidChange() override { calls += 'e'; }
};

CaptureAnnotation annotationAt(double x, K kind = K::rectangle) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = Rect(x, 10, 30, 30);
    return a;
}

bool sameDocument(const AnnotationDocument& a, const AnnotationDocument& b) {
    return a.annotations == b.annotations && a.eraserMasks == b.eraserMasks;
}

TEST(AnnotationHistoryCommands, EveryKindAppliesAndRevertsToEqualDocuments) {
    const CaptureAnnotation a = annotationAt(10), b = annotationAt(60, K::mosaicRectangle),
                            c = annotationAt(110);
    EraserMask shared;
    shared.rect = Rect(0, 0, 200, 50);
    shared.affectedAnnotationIDs = {a.id, b.id};
    EraserMask onC;
    onC.affectedAnnotationIDs = {c.id};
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
        std::vector<CaptureAnnotation> applied;
        std::vector<EraserMask> appliedMasks;
        HistoryStepResult result;  // what apply answers
        std::string applyCalls, revertCalls;
    };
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
        const AnnotationDocument start = document;

        const HistoryStepResult applied = t.entry.apply(document);
        EXPECT_EQ(document.annotations, t.applied);
        EXPECT_EQ(document.eraserMasks, t.appliedMasks);
        EXPECT_EQ(applied.kinds, t.result.kinds);
        EXPECT_EQ(applied.selecting, t.result.selecting);
        EXPECT_EQ(recorder.calls, t.applyCalls);
        const AnnotationDocument afterApply = document;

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
    const HistoryStepResult edit = Entry{Entry::Edit{b, annotationAt(90)}}.apply(document);
    EXPECT_EQ(document.annotations, std::vector<CaptureAnnotation>{a});
    EXPECT_FALSE(edit.selecting);
    EXPECT_EQ(recorder.calls, "");

    const HistoryStepResult add = Entry{Entry::Add{b, 5}}.revert(document);
    EXPECT_TRUE(document.annotations.empty());
    EXPECT_FALSE(add.selecting);
    Entry{Entry::Add{b, 5}}.revert(document);  // nothing left to remove
    EXPECT_TRUE(document.annotations.empty());
    EXPECT_EQ(recorder.calls, "a");
}

// Undo and redo are one step in opposite directions; what the caller records while settling
// lands before the stepped entry, and a new record drops the redo entries.
TEST(AnnotationHistoryCommands, StepsMoveEntriesBetweenTheLists) {
    AnnotationDocument document;
    AnnotationHistory history;
    const CaptureAnnotation a = annotationAt(10), b = annotationAt(60);
    document.annotations = {a};
    history.record({Entry::Add{a, 0}});

    int settled = 0;
    auto settle = [&](const HistoryStepResult&) { ++settled; };
    EXPECT_TRUE(history.step(AnnotationHistory::Direction::undo, document, settle));
    EXPECT_TRUE(document.annotations.empty());
    EXPECT_EQ(history.redoEntries.size(), 1u);
    EXPECT_TRUE(history.undoEntries.empty());
    EXPECT_FALSE(history.step(AnnotationHistory::Direction::undo, document, settle));
    EXPECT_EQ(settled, 1);

    EXPECT_TRUE(history.step(AnnotationHistory::Direction::redo, document, [&](const HistoryStepResult&) {
        EXPECT_TRUE(history.redoEntries.empty());
        history.undoEntries.push_back({Entry::Add{b, 1}});
    }));
    EXPECT_EQ(document.annotations, std::vector<CaptureAnnotation>{a});
    ASSERT_EQ(history.undoEntries.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Entry::Add>(history.undoEntries[1].change));
    EXPECT_EQ(std::get<Entry::Add>(history.undoEntries[1].change).annotation, a);

    history.step(AnnotationHistory::Direction::undo, document, settle);
    EXPECT_EQ(history.redoEntries.size(), 1u);
    history.record({Entry::Add{b, 0}});
    EXPECT_TRUE(history.redoEntries.empty());
}

}  // namespace
}  // namespace tarnix
