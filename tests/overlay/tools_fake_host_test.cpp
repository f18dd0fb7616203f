// The number, text and watermark tools driven against the fake tool host (a real document,
// history and edit commands, no view): what each press, key and panel report leaves in the
// document and its history, and what undo brings back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fake_tool_host.h"
#include "overlay/tools/in_place_text_editor.h"
#include "overlay/tools/number_mark_tool.h"
#include "overlay/tools/text_tool.h"
#include "overlay/tools/watermark_tool.h"
#include "overlay/windows/watermark_panel.h"
#include "platform/x11/key_codes.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using testing::FakeToolHost;
using K = CaptureAnnotationKind;
using Mode = OverlayInteractionMode;
using Numbers = std::vector<std::optional<int>>;

template <class Change>
size_t countEntries(const std::vector<AnnotationHistoryEntry>& entries) {
    return size_t(std::count_if(entries.begin(), entries.end(), [](const AnnotationHistoryEntry& e) {
        return std::holds_alternative<Change>(e.change);
    }));
}

platform::KeyEvent keyPress(uint16_t code, std::string characters = "") {
    platform::KeyEvent event;
    event.keyCode = code;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    return event;
}

// ---- the number tool ----------------------------------------------------------------------

struct NumberHost {
    NumberHost() {
        host.realHits = true;
        host.hitTool.numberMark = true;
        host.hitTool.selectableKinds = selectableKindBit(K::numberSequence);
    }
    // A press as the view passes it, then the release that ends what it began.
    bool press(Point p, int clicks = 1) {
        const bool taken = tool.mouseDown(p, clicks, 0);
        host.mode = Mode::annotating;
        return taken;
    }
    Numbers numbers() const {
        Numbers out;
        for (const CaptureAnnotation& a : host.annotations) out.push_back(a.numberSequenceIndex);
        return out;
    }
    // The centre of a control of the mark at index (view space).
    Point control(size_t index, NumberMarkControl which) const {
        const auto r = AnnotationGeometry::numberMarkControlRect(
            host.viewSpaceAnnotation(host.annotations[index]), which);
        EXPECT_TRUE(r);
        return r ? Point(r->midX(), r->midY()) : Point();
    }
    FakeToolHost host;
    NumberMarkTool tool{host, host.numberState};
};

TEST(NumberMarkToolOnFakeHost, PlacedMarksAreOneAddEntryEachAndUndoTakesTheNewestAway) {
    struct Row {
        CaptureNumberMarkType type;
        Numbers placed;
    };
    const Row rows[] = {{CaptureNumberMarkType::number, {1, 2, 3}},
                        {CaptureNumberMarkType::check, {std::nullopt, std::nullopt, std::nullopt}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        NumberHost f;
        f.host.locked = Rect(50, 50, 700, 500);
        f.host.markType = row.type;
        f.host.style.textSize = 200;  // clamped to 72 for the mark and the remembered style
        for (double x : {150.0, 350.0, 550.0}) ASSERT_TRUE(f.press({x, 150}));
        EXPECT_EQ(f.numbers(), row.placed);
        ASSERT_EQ(f.host.annotations.size(), 3u);
        const CaptureAnnotation& last = f.host.annotations[2];
        EXPECT_EQ(last.kind, K::numberSequence);
        EXPECT_EQ(last.numberMarkType, row.type);
        EXPECT_EQ(last.style.textSize, 72);
        // Centred on the press, stored relative to the selection's corner at (50, 50).
        EXPECT_DOUBLE_EQ(last.rect.midX(), 500);
        EXPECT_DOUBLE_EQ(last.rect.midY(), 100);
        EXPECT_EQ(f.host.selected, std::optional<size_t>(2));
        ASSERT_TRUE(f.host.numberStyle);
        EXPECT_EQ(f.host.numberStyle->textSize, 72);
        EXPECT_EQ(countEntries<AnnotationHistoryEntry::Add>(f.host.history.undoEntries), 3u);
        EXPECT_EQ(f.host.history.undoEntries.size(), 3u);

        ASSERT_TRUE(f.host.undo());
        EXPECT_EQ(f.numbers(), Numbers(row.placed.begin(), row.placed.begin() + 2));
        // The next mark takes the number the undone one had.
        ASSERT_TRUE(f.press({550, 400}));
        EXPECT_EQ(f.numbers(), row.placed);
    }
}

// The controls of the selected mark change marks in place: no history entry of their own, the
// redo list emptied; the delete control is the one that records (undo brings the mark back).
TEST(NumberMarkToolOnFakeHost, ControlsOfTheSelectedMark) {
    struct Row {
        const char* name;
        size_t selected;
        NumberMarkControl control;
        Numbers after;
        size_t undoEntries;  // after the three adds
    };
    const Row rows[] = {
        {"step up swaps with the next", 0, NumberMarkControl::increment, {2, 1, 3}, 3},
        {"step down swaps with the previous", 2, NumberMarkControl::decrement, {1, 3, 2}, 3},
        {"restart", 1, NumberMarkControl::restartNumbering, {1, 1, 3}, 3},
        {"delete", 1, NumberMarkControl::remove, {1, 3}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NumberHost f;
        for (double x : {120.0, 200.0, 280.0}) ASSERT_TRUE(f.press({x, 150}));
        // An entry on the redo list, to see it emptied.
        f.host.history.redoEntries.push_back(f.host.history.undoEntries.back());
        f.host.selected = row.selected;
        f.host.numberState.setRevealedNumberControlsIndex(row.selected);
        const CaptureAnnotation pressed = f.host.annotations[row.selected];
        ASSERT_TRUE(f.press(f.control(row.selected, row.control)));
        EXPECT_EQ(f.numbers(), row.after);
        EXPECT_EQ(f.host.history.undoEntries.size(), row.undoEntries);
        EXPECT_TRUE(f.host.history.redoEntries.empty());
        if (row.control == NumberMarkControl::remove) {
            ASSERT_TRUE(f.host.undo());
            ASSERT_EQ(f.host.annotations.size(), 3u);
            EXPECT_EQ(f.host.annotations[row.selected], pressed);
        }
    }
}

// A step control that cannot step swallows the press: no mark lands under it.
TEST(NumberMarkToolOnFakeHost, DisabledStepControlSwallowsThePress) {
    NumberHost f;
    for (double x : {120.0, 200.0}) ASSERT_TRUE(f.press({x, 150}));
    f.host.selected = 0;
    EXPECT_TRUE(f.press(f.control(0, NumberMarkControl::decrement)));
    EXPECT_EQ(f.numbers(), (Numbers{1, 2}));
    EXPECT_EQ(f.host.history.undoEntries.size(), 2u);
}

// A press on a mark picks it up: one click moves it, a double click edits a numbered mark's
// number (a check mark has none to edit). Nothing is added either way.
TEST(NumberMarkToolOnFakeHost, PressOnAMarkMovesOrEditsIt) {
    struct Row {
        CaptureNumberMarkType type;
        int clicks;
        bool moves, edits;
    };
    const Row rows[] = {{CaptureNumberMarkType::number, 1, true, false},
                        {CaptureNumberMarkType::number, 2, false, true},
                        {CaptureNumberMarkType::cross, 2, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clicks);
        NumberHost f;
        f.host.markType = row.type;
        for (double x : {120.0, 200.0}) ASSERT_TRUE(f.press({x, 150}));
        f.host.selected.reset();
        f.host.calls.clear();
        ASSERT_TRUE(f.tool.mouseDown({120, 150}, row.clicks, 0));
        EXPECT_EQ(f.host.selected, std::optional<size_t>(0));
        EXPECT_EQ(f.host.called("beginAnnotationMove"), row.moves);
        EXPECT_EQ(f.tool.editingNumberAnnotationIndex(), row.edits ? std::optional<size_t>(0) : std::nullopt);
        EXPECT_EQ(f.host.annotations.size(), 2u);
        EXPECT_EQ(f.host.history.undoEntries.size(), 2u);
    }
}

// A double click edits the number in place: digits are written at once and make the group
// manual, Return commits. No history entry: undo then takes the mark itself away.
TEST(NumberMarkToolOnFakeHost, EditingTheNumberInPlace) {
    struct Row {
        std::string typed;
        Numbers after;
    };
    // An emptied number commits as 1.
    const Row rows[] = {{"7", {1, 7}}, {"42", {1, 42}}, {"", {1, 1}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        NumberHost f;
        for (double x : {120.0, 200.0}) ASSERT_TRUE(f.press({x, 150}));
        ASSERT_TRUE(f.press({200, 150}, 2));
        ASSERT_EQ(f.tool.editingNumberAnnotationIndex(), std::optional<size_t>(1));
        EXPECT_TRUE(f.host.called("focusOverlay"));
        EXPECT_TRUE(f.tool.keyDown(keyPress(platform::vk::Delete)));
        for (char c : row.typed) EXPECT_TRUE(f.tool.keyDown(keyPress(platform::vk::One, std::string(1, c))));
        EXPECT_TRUE(f.tool.keyDown(keyPress(platform::vk::Return)));
        EXPECT_FALSE(f.tool.editingNumberAnnotationIndex());
        EXPECT_EQ(f.numbers(), row.after);
        for (const CaptureAnnotation& a : f.host.annotations) EXPECT_TRUE(a.numberSequenceIsManual);
        EXPECT_EQ(f.host.history.undoEntries.size(), 2u);
        ASSERT_TRUE(f.host.undo());
        EXPECT_EQ(f.host.annotations.size(), 1u);
    }
}

// ---- the text tool ------------------------------------------------------------------------

struct TextHost {
    TextHost() {
        host.realHits = true;
        host.hitTool.text = true;
        host.hitTool.selectableKinds = selectableKindBit(K::text);
        host.style.textSize = 20;
    }
    FakeToolHost host;
    InPlaceTextEditor editor{host};
    TextTool tool{host, editor};
};

// A press on empty canvas adds a draft under edit (one add entry); Escape ends the edit: a blank
// draft goes with its entry, typed text stays, selected, its entry holding what was typed.
TEST(TextToolOnFakeHost, PressOnEmptyCanvasStartsADraftAndEscapeEndsIt) {
    struct Row {
        std::string typed;
        size_t kept;
    };
    for (const Row& row : {Row{"", 0}, Row{"  \n ", 0}, Row{"hi", 1}}) {
        SCOPED_TRACE(row.typed);
        TextHost t;
        ASSERT_TRUE(t.tool.mouseDown({150, 150}, 1, 0));
        ASSERT_EQ(t.host.annotations.size(), 1u);
        EXPECT_EQ(t.host.annotations[0].kind, K::text);
        EXPECT_EQ(t.editor.editingTextAnnotationIndex(), std::optional<size_t>(0));
        EXPECT_TRUE(t.editor.textDraftCreatedDuringCurrentEdit());
        EXPECT_EQ(countEntries<AnnotationHistoryEntry::Add>(t.host.history.undoEntries), 1u);
        if (!row.typed.empty()) {
            ASSERT_TRUE(t.editor.insertTextIntoEditedAnnotation(row.typed));
        }
        EXPECT_TRUE(t.editor.handleTextEditingKeyDown(keyPress(platform::vk::Escape, "\x1b")));
        EXPECT_FALSE(t.editor.editingTextAnnotationIndex());
        EXPECT_FALSE(t.editor.textEditor());
        ASSERT_EQ(t.host.annotations.size(), row.kept);
        ASSERT_EQ(t.host.history.undoEntries.size(), row.kept);
        if (row.kept) {
            EXPECT_EQ(t.host.annotations[0].text, row.typed);
            EXPECT_EQ(t.host.selected, std::optional<size_t>(0));
            const auto& add = std::get<AnnotationHistoryEntry::Add>(t.host.history.undoEntries[0].change);
            EXPECT_EQ(add.annotation.text, row.typed) << "a redo brings back the text, not the draft";
        }
    }
}

// A press on a text selects it and waits: its release edits it, a drag moves it. Emptying the
// text in its edit deletes it with an entry that undo takes back.
TEST(TextToolOnFakeHost, PressOnATextSelectsThenEditsOrMovesIt) {
    TextHost t;
    ASSERT_TRUE(t.tool.mouseDown({150, 150}, 1, 0));
    ASSERT_TRUE(t.editor.insertTextIntoEditedAnnotation("hello"));
    t.editor.commitTextEditing();
    ASSERT_EQ(t.host.annotations.size(), 1u);
    const CaptureAnnotation placed = t.host.annotations[0];
    const Rect box = t.host.viewSpaceAnnotation(placed).rect;
    const Point centre(box.midX(), box.midY());
    t.host.selected.reset();
    t.host.calls.clear();

    // Dragged, it moves: no edit begins.
    ASSERT_TRUE(t.tool.mouseDown(centre, 1, 0));
    EXPECT_EQ(t.host.selected, std::optional<size_t>(0));
    EXPECT_TRUE(t.host.called("selectAnnotationAdoptingStyle"));
    EXPECT_EQ(t.tool.pendingTextEditAnnotationIndex(), std::optional<size_t>(0));
    ASSERT_TRUE(t.tool.mouseDragged({centre.x + 40, centre.y}, 0));
    EXPECT_TRUE(t.host.called("beginAnnotationMove"));
    EXPECT_TRUE(t.host.called("moveSelectedAnnotation"));
    EXPECT_FALSE(t.editor.editingTextAnnotationIndex());
    t.host.mode = Mode::annotating;

    // Clicked, it is edited in place: nothing is added.
    ASSERT_TRUE(t.tool.mouseDown(centre, 1, 0));
    ASSERT_TRUE(t.tool.mouseUp(centre, 0));
    ASSERT_EQ(t.editor.editingTextAnnotationIndex(), std::optional<size_t>(0));
    EXPECT_FALSE(t.editor.textDraftCreatedDuringCurrentEdit());
    EXPECT_EQ(t.host.annotations.size(), 1u);
    EXPECT_EQ(t.host.history.undoEntries.size(), 1u);

    // Emptied and ended, it goes as a deletion undo reverses.
    for (int i = 0; i < 5; ++i) {
        t.editor.deleteBackwardInTextEditing();
        t.editor.deleteForwardInTextEditing();
    }
    EXPECT_EQ(t.host.annotations[0].text, "");
    EXPECT_TRUE(t.editor.handleTextEditingKeyDown(keyPress(platform::vk::Escape, "\x1b")));
    EXPECT_TRUE(t.host.annotations.empty());
    EXPECT_EQ(countEntries<AnnotationHistoryEntry::Delete>(t.host.history.undoEntries), 1u);
    ASSERT_TRUE(t.host.undo());
    ASSERT_EQ(t.host.annotations.size(), 1u);
    EXPECT_EQ(t.host.annotations[0].text, "hello");
}

// ---- the watermark tool -------------------------------------------------------------------

struct WatermarkHost {
    WatermarkHost() : defaults(directory()) { memory.userDefaults = &defaults; }
    static std::filesystem::path directory() {
        static int counter = 0;
        auto dir =
            std::filesystem::temp_directory_path() /
            ("tarnix-watermark-fake-host-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir);
        return dir;
    }
    static WatermarkSpec spec(std::string text) {
        WatermarkSpec s;
        s.template_ = std::move(text);
        return s;
    }
    size_t watermarks() const {
        return size_t(std::count_if(host.annotations.begin(), host.annotations.end(),
                                    [](const CaptureAnnotation& a) { return a.kind == K::watermark; }));
    }
    FakeToolHost host;
    platform::UserDefaults defaults;
    WatermarkToolMemory memory;
    std::unique_ptr<WatermarkTool> tool = std::make_unique<WatermarkTool>(host, memory);
};

// Whatever the panel does while it is open is one history step when it is kept, and none when
// it is cancelled (the document restored as it was) or nothing changed.
TEST(WatermarkToolOnFakeHost, APanelSessionLeavesOneEntryOrNone) {
    struct Row {
        const char* name;
        std::function<void(WatermarkTool&)> session;
        size_t watermarks;
        size_t entries;
    };
    const Row rows[] = {
        {"previews then commit",
         [](WatermarkTool& t) {
             t.applyWatermarkSpec(WatermarkHost::spec("a"), false);
             t.applyWatermarkSpec(WatermarkHost::spec("ab"), false);
             t.applyWatermarkSpec(WatermarkHost::spec("abc"), true);
         },
         1, 1},
        {"previews then close",
         [](WatermarkTool& t) {
             t.applyWatermarkSpec(WatermarkHost::spec("a"), false);
             t.watermarkPanelCloseHandler(false);
         },
         1, 1},
        {"previews then cancel",
         [](WatermarkTool& t) {
             t.applyWatermarkSpec(WatermarkHost::spec("a"), false);
             t.watermarkPanelCloseHandler(true);
         },
         0, 0},
        {"a commit that changes nothing",
         [](WatermarkTool& t) { t.applyWatermarkSpec(WatermarkHost::spec(""), true); }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WatermarkHost w;
        w.host.addAnnotation(CaptureAnnotation{});
        const std::vector<CaptureAnnotation> before = w.host.annotations;
        ASSERT_TRUE(w.tool->showWatermarkPanel());
        row.session(*w.tool);
        EXPECT_EQ(w.watermarks(), row.watermarks);
        EXPECT_EQ(w.host.history.undoEntries.size(), 1 + row.entries);
        EXPECT_EQ(countEntries<AnnotationHistoryEntry::Watermark>(w.host.history.undoEntries), row.entries);
        if (row.watermarks) {
            const CaptureAnnotation& mark = w.host.annotations.back();
            EXPECT_EQ(mark.rect, w.host.watermarkCanvas.rect);
            ASSERT_TRUE(mark.watermark);
            EXPECT_EQ(mark.watermark->canvasPixelWidth, 600);
            ASSERT_TRUE(w.host.undo());
            EXPECT_EQ(w.host.annotations, before) << "undo takes the whole session back";
        } else {
            EXPECT_EQ(w.host.annotations, before);
        }
        EXPECT_GE(w.host.historyNotifications, 1) << "the host hears of the history either way";
    }
}

// Removing the watermark and freeing it from the eraser are one entry each.
TEST(WatermarkToolOnFakeHost, RemovalAndEraserResetAreOneEntryEach) {
    WatermarkHost w;
    ASSERT_TRUE(w.tool->showWatermarkPanel());
    w.tool->applyWatermarkSpec(WatermarkHost::spec("mark"), true);
    ASSERT_EQ(w.watermarks(), 1u);
    const platform::Uuid id = w.host.annotations[0].id;
    EraserMask mask;
    mask.rect = Rect(0, 0, 20, 20);
    mask.affectedAnnotationIDs = {id};
    w.host.addEraserMask(mask);
    ASSERT_EQ(w.host.history.undoEntries.size(), 2u);

    w.tool->resetWatermarkEraser();
    EXPECT_TRUE(w.host.masks.empty());
    EXPECT_EQ(w.host.history.undoEntries.size(), 3u);
    w.tool->removeWatermark();
    EXPECT_EQ(w.watermarks(), 0u);
    EXPECT_EQ(w.host.history.undoEntries.size(), 4u);
    ASSERT_TRUE(w.host.undo());
    EXPECT_EQ(w.watermarks(), 1u);
}

// The panel goes beside the selection and its toolbars where the host places it; a second
// turn-on only raises it, and closing it ends the tool through the host.
TEST(WatermarkToolOnFakeHost, ThePanelGoesWhereTheHostPlacesItAndItsCloseEndsTheTool) {
    WatermarkHost w;
    const Rect anchor(300, 300, 400, 250), area(0, 0, 1600, 1000);
    w.host.panelPlacement = WatermarkPanelPlacement{anchor, {}, {area}};
    ASSERT_TRUE(w.tool->showWatermarkPanel());
    ASSERT_TRUE(w.tool->watermarkPanel());
    const Rect frame = w.tool->watermarkPanel()->frame();
    EXPECT_FALSE(frame.intersects(anchor));
    EXPECT_TRUE(area.contains(frame));
    EXPECT_FALSE(w.tool->showWatermarkPanel()) << "a second turn-on only raises it";
    w.tool->closeWatermarkPanel();
    EXPECT_TRUE(w.host.called("watermarkToolDidEnd"));
    EXPECT_FALSE(w.tool->watermarkPanel());
    EXPECT_TRUE(w.host.history.undoEntries.empty());
}

}  // namespace
}  // namespace tarnix
