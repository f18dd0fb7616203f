// The watermark tool of the overlay and its panel: live previews gathered into one history
// step, cancel, every other way of closing, removal, freeing the watermark from the eraser,
// the remembered settings per editing context, and the panel's own rules.

#include "overlay/tools/watermark_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/windows/watermark_panel.h"
#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Rect;
using testing::drag;
using testing::OverlayFixture;

// The open panel of the watermark tool, if the tool is on and has one.
WatermarkPanel* openWatermarkPanel(const SelectionOverlayView& view) {
    // The lookup is made afresh on each call, so a test gets null as soon as the tool has been
    // closed. Don't keep the returned pointer across a close, since the panel goes with the tool.
    const WatermarkTool* tool = testing::activeToolAs<WatermarkTool>(view);
    return tool ? tool->watermarkPanel() : nullptr;
}

// An overlay view with a finished selection, a private settings store and a counter of history
// reports. The tests drive the view through it and reach the tool and panel only by lookup,
// because both come and go during a test.
struct WatermarkFixture {
    // The drag from (100, 100) to (500, 400) leaves a selection of 400 by 300, which the expected
    // watermark rectangle and the press positions in the tests depend on. The settings store is
    // attached before any test can open the tool.
    explicit WatermarkFixture(
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard())
        : f(reporting(std::move(configuration), historyReports)), defaults(directory()) {
        f.view->setWatermarkUserDefaults(&defaults);
        drag(*f.view, {100, 100}, {500, 400});
    }
    // Replaces whatever annotationHistoryChanged the caller had set, and leaves the other handlers
    // of the configuration alone. The callback holds a share of the counter, so it can still be
    // called while the view is being torn down.
    static SelectionOverlayConfiguration reporting(SelectionOverlayConfiguration c,
                                                   std::shared_ptr<int> count) {
        c.annotationHistoryChanged = [count] { ++*count; };
        return c;
    }
    // Gives a new path on every call: the process id separates test runs side by side, and the
    // counter separates fixtures within one run. Anything left at that path by an earlier process
    // with the same id is removed, so a test starts without remembered settings.
    static std::filesystem::path directory() {
        static int counter = 0;
        auto dir = std::filesystem::temp_directory_path() /
                   ("tarnix-watermark-tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir);
        return dir;
    }
    SelectionOverlayView& view() { return *f.view; }
    // The watermark tool, turned on (its panel opened) when it is off.
    WatermarkTool& tool() {
        // Calling this has a side effect: it opens the tool when it is off. A test that wants to
        // know whether the tool is off must therefore ask activeToolAs directly, as asking here
        // would turn it on.
        if (!testing::activeToolAs<WatermarkTool>(*f.view)) f.view->openWatermarkTool();
        return *testing::activeToolAs<WatermarkTool>(*f.view);
    }
    // Needs the tool to be on with its panel open, because the pointer is dereferenced unchecked.
    // Tests that expect no panel use openWatermarkPanel and compare with null.
    WatermarkPanel& panel() { return *openWatermarkPanel(*f.view); }
    static WatermarkSpec spec(std::string text) {
        WatermarkSpec s;
        s.template_ = std::move(text);
        return s;
    }
    size_t watermarkCount() const {
        return size_t(
            std::count_if(f.view->annotations().begin(), f.view->annotations().end(),
                          [](const auto& a) { return a.kind == CaptureAnnotationKind::watermark; }));
    }
    // Must stay declared before the overlay fixture: members are initialised in declaration order,
    // and the initialiser of f already passes this pointer to reporting().
    std::shared_ptr<int> historyReports = std::make_shared<int>(0);
    OverlayFixture f;
    platform::UserDefaults defaults;
};

// One rectangle per position, the same each time it is asked for.
CaptureAnnotation rectangleAt(double x) {
    // Annotations are kept for the life of the process and handed out as copies. A second call
    // with the same x therefore carries the same id, which lets tests compare whole annotations
    // and name them in eraser masks.
    static std::map<double, CaptureAnnotation> made;
    // try_emplace builds a new annotation only for an x not seen before. The rectangle is filled
    // in just that once, and later calls return the stored one untouched.
    auto [it, inserted] = made.try_emplace(x);
    if (inserted) it->second.rect = Rect(x, 10, 40, 40);
    return it->second;
}

// Tries each limit one step over and then exactly on it: 257 characters and five lines are
// refused, 256 characters and four lines are taken.
TEST(WatermarkTool, TemplateLimitsAreTwoHundredFiftySixCharactersAndFourLines) {
    WatermarkFixture w;
    w.tool().applyWatermarkSpec(WatermarkFixture::spec(std::string(257, 'a')), false);
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("1\n2\n3\n4\n5"), false);
    EXPECT_EQ(w.watermarkCount(), 0u);
    // A refused template must not open a transaction either, or a later close would have a change
    // to commit that the user never saw.
    EXPECT_FALSE(w.tool().hasOpenWatermarkTransaction());
    w.tool().applyWatermarkSpec(WatermarkFixture::spec(std::string(256, 'a')), false);
    EXPECT_EQ(w.watermarkCount(), 1u);
    // The second accepted template changes the watermark already there instead of adding another,
    // so the result is still found at index 0.
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("1\n2\n3\n4"), false);
    EXPECT_EQ(w.view().annotations()[0].watermark->template_, "1\n2\n3\n4");
    // Annotation rectangles are relative to the selection, so the origin is (0, 0) and not (100,
    // 100), and the size is that of the dragged selection.
    EXPECT_EQ(w.view().annotations()[0].rect, Rect(0, 0, 400, 300)) << "covers the selection";
}

// Plays typing as the panel reports it: two previews that keep the transaction open, then a commit
// that closes it. The one undo entry must hold the state from before the first preview, not from
// before the last one.
TEST(WatermarkTool, PreviewsThenCommitAreOneUndoStep) {
    WatermarkFixture w;
    w.view().setAnnotations({rectangleAt(10)});
    w.view().openWatermarkTool();
    ASSERT_TRUE(openWatermarkPanel(w.view()));
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("C"), false);
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Co"), false);
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Copy"), true);
    EXPECT_EQ(w.view().history().undoEntries.size(), 1u);
    EXPECT_FALSE(w.tool().hasOpenWatermarkTransaction());
    ASSERT_EQ(w.watermarkCount(), 1u);
    w.view().editCommands().undo();
    // Undo goes straight back to the rectangle alone. Had each preview been a step, the watermark
    // \"Co\" would still be here.
    EXPECT_EQ(w.view().annotations(), std::vector<CaptureAnnotation>{rectangleAt(10)});
    // The remembered settings are not part of the document, so undoing the watermark leaves them
    // stored.
    EXPECT_EQ(w.defaults.data("tarnix.watermark.v1.capture").has_value(), true);
}

TEST(WatermarkTool, CancelRestoresAnnotationsAndMasksWithoutHistory) {
    WatermarkFixture w;
    CaptureAnnotation mark = rectangleAt(10);
    EraserMask mask;
    mask.rect = Rect(0, 0, 20, 20);
    // The mask names only the rectangle, not the watermark. Neither the eraser reset nor the
    // cancel below may touch it, which the last check of the test confirms.
    mask.affectedAnnotationIDs = {mark.id};
    w.view().replaceDocument(std::nullopt, {mark}, {mask}, {}, Rect(100, 100, 400, 300));
    w.view().openWatermarkTool();
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Draft"), false);
    w.tool().resetWatermarkEraser();  // commits what was there
    // Since the reset has closed the first transaction, this preview opens a second one whose
    // starting state is \"Draft\". That is the state the cancel has to bring back, rather than the
    // document without a watermark.
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Draft 2"), false);
    // Counted while the second preview is still open, so an entry added by the cancel itself would
    // show as a difference.
    const size_t entries = w.view().history().undoEntries.size();
    w.panel().cancelInput();
    EXPECT_FALSE(openWatermarkPanel(w.view()));
    EXPECT_FALSE(w.view().isWatermarkToolActive());
    EXPECT_EQ(w.view().history().undoEntries.size(), entries);
    ASSERT_EQ(w.watermarkCount(), 1u);
    // Only the changes since the last commit are lost: \"Draft 2\" goes, and the committed
    // \"Draft\" stays.
    EXPECT_EQ(w.view().annotations().back().watermark->template_, "Draft");
    EXPECT_EQ(w.view().eraserMasks(), std::vector<EraserMask>{mask});
}

// Closing the panel any way but a cancel keeps its changes as one step at once, so a later
// commit never takes a snapshot from before unrelated edits as its "before".
TEST(WatermarkTool, EveryDismissalButCancelClosesTheTransaction) {
    WatermarkFixture w;
    w.view().openWatermarkTool();
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("First"), false);
    ASSERT_TRUE(w.tool().hasOpenWatermarkTransaction());
    // The argument says whether the panel was cancelled. With false the open preview is committed
    // as a step before the tool goes away.
    w.tool().watermarkPanelCloseHandler(false);
    EXPECT_FALSE(testing::activeToolAs<WatermarkTool>(w.view())) << "the open change goes with the tool";
    EXPECT_EQ(w.view().history().undoEntries.size(), 1u);

    auto annotations = w.view().annotations();
    annotations.push_back(rectangleAt(200));
    w.view().setAnnotations(annotations);
    // Makes the rectangle an edit of its own in the history, given by its index, which is the last
    // one after the push_back. It stands between the two watermark changes as the unrelated edit.
    w.view().recordAnnotationAdded(annotations.size() - 1);

    w.view().openWatermarkTool();
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Second"), true);
    // Undoes only the change from \"First\" to \"Second\". If that step had kept a snapshot from
    // before the rectangle was added, the undo would take the rectangle away too and leave one
    // annotation instead of two.
    w.view().editCommands().undo();
    ASSERT_EQ(w.view().annotations().size(), 2u);
    EXPECT_EQ(w.view().annotations()[1], rectangleAt(200)) << "undoing the watermark keeps the rectangle";
    EXPECT_EQ(w.view().annotations()[0].watermark->template_, "First");

    w.tool().closeWatermarkPanel();
    w.view().openWatermarkTool();
    // Left as a preview on purpose, so that the close below is the only thing that can commit it.
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Third"), false);
    w.tool().closeWatermarkPanel();
    EXPECT_FALSE(testing::activeToolAs<WatermarkTool>(w.view())) << "the toolbar's close commits too";
    EXPECT_EQ(w.view().annotations()[0].watermark->template_, "Third");
}

// A template of blanks makes no watermark, so a commit has nothing to put in the history. The
// report is still sent once, and the settings are still stored.
TEST(WatermarkTool, CommitWithoutChangeAddsNoStepButReportsHistory) {
    WatermarkFixture w;
    // Read before the tool is first opened, so the single extra report expected below also shows
    // that opening the tool reports nothing.
    const int before = *w.historyReports;
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("  "), true);
    EXPECT_TRUE(w.view().history().undoEntries.empty());
    EXPECT_EQ(*w.historyReports, before + 1);
    // With value_or a missing entry becomes an empty string in which the search finds nothing, so
    // the check fails with its message instead of throwing.
    EXPECT_EQ(w.defaults.data("tarnix.watermark.v1.capture").value_or("").find("\"template\":\"  \"") !=
                  std::string::npos,
              true)
        << "the empty template is remembered too";
}

// One mask affects the watermark alone and the other affects the watermark and a rectangle.
// Resetting the eraser takes the watermark's id out of both; the first then affects nothing and is
// dropped, while the second stays for the rectangle.
TEST(WatermarkTool, RemovingAndResettingTheEraserAreOneStepEach) {
    WatermarkFixture w;
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Mark"), true);
    const platform::Uuid watermarkID = w.view().annotations()[0].id;
    CaptureAnnotation other = rectangleAt(10);
    EraserMask onlyWatermark, both;
    onlyWatermark.affectedAnnotationIDs = {watermarkID};
    both.affectedAnnotationIDs = {watermarkID, other.id};
    w.view().replaceDocument(std::nullopt, {w.view().annotations()[0], other}, {onlyWatermark, both}, {},
                             Rect(100, 100, 400, 300));
    // The baseline is taken after the document was replaced, so the checks don't depend on how
    // many entries the setup left behind.
    const size_t before = w.view().history().undoEntries.size();
    w.tool().resetWatermarkEraser();
    ASSERT_EQ(w.view().eraserMasks().size(), 1u);
    EXPECT_EQ(w.view().eraserMasks()[0].affectedAnnotationIDs, std::unordered_set<platform::Uuid>{other.id});
    EXPECT_EQ(w.view().history().undoEntries.size(), before + 1);
    w.view().editCommands().undo();
    // Undo restores the dropped mask as well as the id taken out of the shared one, so both
    // changes belong to the same step.
    EXPECT_EQ(w.view().eraserMasks().size(), 2u);
    w.tool().removeWatermark();
    EXPECT_EQ(w.watermarkCount(), 0u);
    // Again one above the baseline, not two: the undo took the entry of the reset off the stack,
    // and the removal added its own.
    EXPECT_EQ(w.view().history().undoEntries.size(), before + 1);
}

// The tool's object holds the panel and the open change: it exists only while the tool is on,
// Delete reaches it, and closing the panel ends it.
TEST(WatermarkTool, TheToolObjectLivesWhileItsPanelIsOpen) {
    WatermarkFixture w;
    EXPECT_FALSE(testing::activeToolAs<WatermarkTool>(w.view()));
    EXPECT_FALSE(openWatermarkPanel(w.view()));
    // The first call of tool() opens the tool, so the two checks above have to run before it.
    w.tool().applyWatermarkSpec(WatermarkFixture::spec("Mark"), true);
    ASSERT_TRUE(openWatermarkPanel(w.view()));
    EXPECT_EQ(openWatermarkPanel(w.view()), w.tool().watermarkPanel());
    // The key goes through the view, not the panel, and must be reported as handled. The undo that
    // follows shows that a deletion by key is an ordinary step in the history.
    EXPECT_TRUE(w.view().handleKeyDown(testing::key(platform::vk::Delete, "")));
    EXPECT_EQ(w.watermarkCount(), 0u);
    w.view().editCommands().undo();
    EXPECT_EQ(w.watermarkCount(), 1u);
    w.tool().closeWatermarkPanel();
    EXPECT_FALSE(testing::activeToolAs<WatermarkTool>(w.view()));
    EXPECT_FALSE(openWatermarkPanel(w.view()));
    EXPECT_FALSE(w.view().isWatermarkToolActive());
    // The return value is left unchecked here, as this part is only about the watermark surviving
    // the key.
    w.view().handleKeyDown(testing::key(platform::vk::Delete, ""));
    EXPECT_EQ(w.watermarkCount(), 1u) << "Delete leaves the watermark alone once the tool is off";
}

// The watermark tool counts as a tool: a press inside a pinned image's selection drags the
// window only with no tool on. Escape keeps the tool and its panel and travels on.
TEST(WatermarkTool, APressInsideAPinnedImageWithTheToolOnDoesNotDragTheWindow) {
    for (const bool toolOn : {false, true}) {
        SCOPED_TRACE(toolOn ? "watermark tool on" : "no tool");
        // A new counter for each pass, shared with the callback, so a drag counted with no tool
        // can't leak into the other case.
        auto drags = std::make_shared<int>(0);
        SelectionOverlayConfiguration pinned = SelectionOverlayConfiguration::standard();
        // Set before the configuration goes to the fixture, which replaces only the history
        // callback and so keeps this one.
        pinned.pinnedImageDragBegan = [drags](platform::Point) { ++*drags; };
        WatermarkFixture w(pinned);
        if (toolOn) w.tool();
        EXPECT_EQ(w.view().isAnyToolActive(), toolOn);
        // (300, 250) is the centre of the selection from (100, 100) to (500, 400), well away from
        // its edges, so the press can't be taken for a resize.
        w.view().mouseDown(testing::mouseAt(300, 250));
        w.view().mouseUp(testing::mouseAt(300, 250));
        EXPECT_EQ(*drags, toolOn ? 0 : 1);
        if (!toolOn) continue;
        // False means the key was not consumed and can go on to whoever handles it next, while the
        // tool stays on.
        EXPECT_FALSE(w.view().handleKeyDown(testing::key(platform::vk::Escape, "\x1b")));
        EXPECT_TRUE(w.view().isWatermarkToolActive());
    }
}

// The context follows from the configuration: with both options below set the settings are stored
// under the pinned image key, and with the standard configuration under the capture key. The rest
// of the test follows one saved spec through close, undo, reopening and redo.
TEST(WatermarkTool, SettingsAreRememberedPerContext) {
    SelectionOverlayConfiguration pinned = SelectionOverlayConfiguration::standard();
    pinned.showsFinishEditingButton = true;
    pinned.usesMoveCursorInsideSelectionWhenIdle = true;
    WatermarkFixture p(pinned);
    EXPECT_EQ(p.view().watermarkDefaultsKey(), "tarnix.watermark.v1.pinnedImage");
    WatermarkFixture w;
    EXPECT_EQ(w.view().watermarkDefaultsKey(), "tarnix.watermark.v1.capture");

    WatermarkSpec saved = WatermarkFixture::spec("Saved");
    saved.fontSizePx = 48;
    // Saved as switched on, so that finding it off after reopening shows the panel resets the
    // switch and doesn't just repeat what was stored.
    saved.enabled = true;
    w.tool().applyWatermarkSpec(saved, true);
    w.tool().closeWatermarkPanel();
    w.view().editCommands().undo();  // the document has no watermark again; the settings stay
    w.view().openWatermarkTool();
    EXPECT_EQ(w.panel().spec().template_, "Saved");
    EXPECT_EQ(w.panel().spec().fontSizePx, 48);
    EXPECT_FALSE(w.panel().spec().enabled) << "opened from saved settings: off until typed";
    w.tool().closeWatermarkPanel();
    // Brings the watermark back into the document. On the next opening the panel takes its spec
    // from that watermark instead of the stored settings, so the switch is on again.
    w.view().editCommands().redo();
    w.view().openWatermarkTool();
    EXPECT_TRUE(w.panel().spec().enabled) << "an existing watermark keeps its own switch";
}

// Blank text does not count as content and leaves the switch off. The first visible character
// turns it on, once; after that the switch belongs to the user.
TEST(WatermarkPanel, TypingTheFirstTextSwitchesANewWatermarkOn) {
    WatermarkSpec off;
    off.enabled = false;
    WatermarkPanel panel(off, false, {"DejaVu Sans"});
    std::vector<std::pair<WatermarkSpec, bool>> reports;
    panel.changed = [&](const WatermarkSpec& s, bool committed) { reports.emplace_back(s, committed); };
    panel.setEditorText("   ");
    EXPECT_FALSE(panel.spec().enabled);
    panel.setEditorText("a");
    EXPECT_TRUE(panel.spec().enabled);
    EXPECT_TRUE(panel.hasCreatedContent());
    // Both edits are reported, the blank one too, although it did not switch the watermark on.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports.back().second) << "a preview";
    EXPECT_TRUE(panel.needsCommit());
    // Switched off by hand after content exists, so the next edit would reveal any typing that
    // still turns it on.
    panel.changeEnabled(false);
    panel.setEditorText("ab");
    EXPECT_FALSE(panel.spec().enabled) << "once content exists typing leaves the switch alone";
    panel.commitIfNeeded();
    EXPECT_TRUE(reports.back().second);
    EXPECT_FALSE(panel.needsCommit());
}

// Text over a limit stays in the editor with a warning but is never reported, and done() returns
// false without dismissing the panel. Once the text fits, the same call goes through.
TEST(WatermarkPanel, OverLongTextIsRefusedAndDoneBeeps) {
    WatermarkPanel panel(WatermarkSpec(), false, {});
    int reports = 0, dismissals = 0;
    panel.changed = [&](const WatermarkSpec&, bool) { ++reports; };
    panel.dismissed = [&](bool) { ++dismissals; };
    panel.setEditorText(std::string(300, 'x'));
    EXPECT_EQ(panel.warning(), "水印最多 256 个字符、4 行，请缩短后再确认");
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(panel.done());
    EXPECT_EQ(dismissals, 0);
    // Five lines but only nine characters, so it is the line limit alone that refuses this text.
    panel.setEditorText("a\nb\nc\nd\ne");
    EXPECT_EQ(reports, 0);
    panel.setEditorText(std::string(256, 'x'));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(panel.done());
    EXPECT_EQ(dismissals, 1);
}

// Index 0 is the font size and index 1 the opacity, both for sliders and for value fields. Moving
// a slider reports previews until the call marked as final, which reports a commit.
TEST(WatermarkPanel, SlidersFieldsAndPlacement) {
    WatermarkPanel panel(WatermarkSpec(), true, {});
    std::vector<bool> commits;
    panel.changed = [&](const WatermarkSpec&, bool committed) { commits.push_back(committed); };
    panel.changeSlider(0, 40.6, false);
    panel.changeSlider(0, 41.2, true);
    EXPECT_EQ(commits, (std::vector<bool>{false, true}));
    // The slider gives fractions but the spec keeps whole sizes: 41.2 becomes 41.
    EXPECT_EQ(panel.spec().fontSizePx, 41);
    // A value out of range is refused rather than moved to the nearest limit: 7 leaves the size at
    // 41, while 8.4 is accepted and rounded to 8.
    panel.applyValueField(0, "7");
    EXPECT_EQ(panel.warning(), "数值超出允许范围");
    EXPECT_EQ(panel.spec().fontSizePx, 41);
    panel.applyValueField(0, "8.4");
    EXPECT_EQ(panel.spec().fontSizePx, 8);
    // The field shows percent and the spec stores a fraction, so 50 becomes 0.5.
    panel.applyValueField(1, "50");
    EXPECT_DOUBLE_EQ(panel.spec().opacity, 0.5);
    panel.changePlacement(WatermarkPlacement::bottomRight);
    EXPECT_EQ(panel.warning(), "间距仅用于平铺；当前位置只显示一份水印。");
    // Returning to tiling replaces the note about the gap with the general one, so the warning
    // text follows the current state and doesn't stick.
    panel.changePlacement(WatermarkPlacement::tile);
    EXPECT_EQ(panel.warning(), "水印按创建顺序叠加；切换工具后仍然保留。");
    panel.changeFont(std::nullopt);
    EXPECT_EQ(panel.spec().fontFamily, std::nullopt);
    panel.setEditorText("$bad$");
    EXPECT_NE(panel.warning().find("未知时间变量"), std::string::npos);
}

// Deleting has its own callback. It also empties the editor and turns the switch off, and neither
// may come out as a change report, or the tool would get an edit on top of the deletion.
TEST(WatermarkPanel, DeleteAndCancel) {
    WatermarkSpec spec = WatermarkFixture::spec("Old");
    spec.enabled = true;
    WatermarkPanel panel(spec, true, {});
    int deletions = 0, reports = 0;
    std::optional<bool> dismissed;
    panel.changed = [&](const WatermarkSpec&, bool) { ++reports; };
    panel.deleted = [&] { ++deletions; };
    panel.dismissed = [&](bool cancelled) { dismissed = cancelled; };
    panel.deleteWatermark();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(panel.editorText(), "");
    EXPECT_FALSE(panel.spec().enabled);
    panel.cancelInput();
    EXPECT_EQ(dismissed, true);
}

// The panel's keys and focus: the arrow keys on a slider preview, the template editor losing
// the focus commits, and Escape cancels and reports nothing further.
TEST(WatermarkPanel, KeyStepsPreviewFocusLossCommitsEscapeCancels) {
    WatermarkPanel panel(WatermarkSpec(), true, {});
    std::vector<bool> reports;
    std::optional<bool> dismissed;
    panel.changed = [&](const WatermarkSpec&, bool committed) { reports.push_back(committed); };
    panel.dismissed = [&](bool cancelled) { dismissed = cancelled; };
    QSlider* size = nullptr;
    QPlainTextEdit* editor = nullptr;
    // The widgets are found among all those of the application. The slider is picked by its
    // accessible name, which is in Chinese because the panel is built without naming a language;
    // the editor is simply the last plain text editor found.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* s = qobject_cast<QSlider*>(w); s && s->accessibleName() == QString::fromUtf8("大小"))
            size = s;
        if (auto* e = qobject_cast<QPlainTextEdit*>(w)) editor = e;
    }
    ASSERT_TRUE(size && editor);
    const double before = panel.spec().fontSizePx;
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent delivers at once and directly to the widget, so the test needs neither the
    // keyboard focus nor a turn of the event loop.
    QApplication::sendEvent(size, &right);
    EXPECT_EQ(panel.spec().fontSizePx, before + 1);
    EXPECT_EQ(reports, (std::vector<bool>{false}));
    EXPECT_TRUE(panel.needsCommit());
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(editor, &focusOut);
    // The focus loss commits everything pending, here the slider's step, although the event came
    // from the editor.
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_FALSE(panel.needsCommit());
    panel.setEditorText("draft");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    EXPECT_EQ(dismissed, true);
    // A focus loss can follow when a panel closes. After Escape it must not commit: the third
    // report is the preview of \"draft\", and no fourth may come.
    QApplication::sendEvent(editor, &focusOut);
    EXPECT_EQ(reports, (std::vector<bool>{false, true, false})) << "nothing commits the cancelled draft";
}

// Keys arrive at the panel's window (it holds the keyboard grab), which hands them to the
// template editor. A key the editor leaves alone (the shortcut check of a plain letter, F5)
// goes back up to the window and ends there: it is not handed to the editor again and again.
TEST(WatermarkPanel, KeysTheEditorLeavesAloneEndAtTheWindow) {
    WatermarkPanel panel(WatermarkSpec(), false, {});
    panel.present(Rect(100, 100, 400, 300), Rect(0, 0, 1920, 1080));
    panel.makeKeyAndOrderFront();
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "tarnix-watermark-panel") window = w;
    ASSERT_TRUE(window);
    auto* editor = window->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(editor);
    // Must hold before any key is sent, because the checks below are about the way from the window
    // to this editor and back.
    ASSERT_EQ(window->focusWidget(), editor);
    for (auto [type, key, text] : {std::tuple{QEvent::ShortcutOverride, Qt::Key_C, "c"},
                                   std::tuple{QEvent::ShortcutOverride, Qt::Key_F5, ""},
                                   std::tuple{QEvent::KeyPress, Qt::Key_F5, ""}}) {
        QKeyEvent event(type, key, Qt::NoModifier, QString::fromLatin1(text));
        // A new QKeyEvent starts out accepted, and Qt passes an event up to the parent only while
        // it is ignored. Were the window to hand such a key down again each time it came back, the
        // calls would nest without end.
        event.ignore();  // as the toolkit sends them: unhandled until someone takes them
        QApplication::sendEvent(window, &event);
    }
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(window, &letter);
    // Exactly one \"c\": the shortcut check with the same letter earlier inserted nothing, and the
    // key press was delivered once.
    EXPECT_EQ(editor->toPlainText(), "c") << "typed keys still reach the editor";
    panel.orderOut();
}

// With no room above the selection the panel opens below it, under the main toolbar there,
// not over it.
TEST(WatermarkPanel, OpensClearOfTheToolbars) {
    OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(0, 0, 1600, 1000));
    platform::UserDefaults defaults(WatermarkFixture::directory());
    f.view->setWatermarkUserDefaults(&defaults);
    // The selection reaches up to y 900 on a screen 1000 high. The 100 points above it are too few
    // for the panel, while 450 are free below.
    drag(*f.view, {400, 450}, {900, 900});
    f.view->openWatermarkTool();
    ASSERT_TRUE(openWatermarkPanel(*f.view));
    const Rect panel = openWatermarkPanel(*f.view)->frame();
    EXPECT_LT(panel.maxY(), 450) << "below the selection";
    ASSERT_TRUE(f.view->mainToolbar().frame());
    // The window sits at the origin of the screen, so the toolbar's frame in the window and the
    // panel's frame on the screen can be compared directly.
    EXPECT_FALSE(panel.intersects(*f.view->mainToolbar().frame()));
    // The options toolbar may have no frame at all, and then there is nothing to stay clear of.
    if (const auto options = f.view->optionsToolbar().frame()) {
        EXPECT_FALSE(panel.intersects(*options));
    }
    openWatermarkPanel(*f.view)->orderOut();
}

// The panel opens whole, at its natural size, on the visible frame of the selection's screen
// and over none of the toolbars (nor the size label), in every layout: beside the selection
// where there is room, inside it when the selection fills the screen, over the editor's
// document in the long-image editor, and beside a pin rather than squeezed into the pin's
// overlay window. Rectangles in screen points, y up.
TEST(WatermarkPanel, OpensWholeOnTheScreenAndOffTheToolbarsInEveryLayout) {
    enum class Editor { capture, pin, longImage };
    // What is asked of the panel beyond the checks shared by every case. With onScreen nothing is
    // asked about the selection, so the panel may lie over it or beside it.
    enum class Expect { clearOfSelection, insideSelection, onScreen };
    // One layout. The screen and the window are given in screen points, but the selection is
    // relative to the window and must be shifted before it is compared with the panel.
    struct Case {
        const char* name;
        Editor editor;
        Rect screen;
        Rect window;
        Rect selection;  // in the window
        Expect expect;
    };
    const Rect qhd(0, 0, 2560, 1440);
    // The sizes are chosen around a panel of 430 by 388. In the case \"large\", for example, 60
    // points are free at the left, right and top and 110 at the bottom, so the panel fits on no
    // side and has to go inside the selection.
    const Case cases[] = {
        {"full screen", Editor::capture, qhd, qhd, qhd, Expect::insideSelection},
        {"large", Editor::capture, qhd, qhd, Rect(60, 110, 2440, 1270), Expect::insideSelection},
        {"small at the left edge", Editor::capture, qhd, qhd, Rect(0, 600, 300, 200),
         Expect::clearOfSelection},
        {"small at the right edge", Editor::capture, qhd, qhd, Rect(2260, 600, 300, 200),
         Expect::clearOfSelection},
        {"small at the top edge", Editor::capture, qhd, qhd, Rect(1100, 1240, 300, 200),
         Expect::clearOfSelection},
        {"small at the bottom edge", Editor::capture, qhd, qhd, Rect(1100, 0, 300, 200),
         Expect::clearOfSelection},
        {"scale 2: the screen is 1280 x 720 points", Editor::capture, Rect(0, 0, 1280, 720),
         Rect(0, 0, 1280, 720), Rect(100, 370, 400, 250), Expect::onScreen},
        {"scale 2, full screen", Editor::capture, Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 720),
         Rect(0, 0, 1280, 720), Expect::insideSelection},
        {"pin", Editor::pin, Rect(0, 0, 1600, 900), Rect(100, 268, 600, 456), Rect(200, 132, 400, 300),
         Expect::clearOfSelection},
        {"full-screen capture editor", Editor::longImage, qhd, Rect(100, 640, 1186, 668),
         Rect(0, 0, 1186, 668), Expect::insideSelection},
        {"small long-image editor", Editor::longImage, qhd, Rect(900, 500, 500, 400), Rect(0, 0, 500, 400),
         Expect::clearOfSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = c.window;
        // Sets the selection directly instead of by a drag, which also allows selections that fill
        // the whole window.
        configuration.initialLockedSelectionRect = c.selection;
        if (c.editor != Editor::capture) {
            configuration.showsFinishEditingButton = true;
            configuration.usesWindowBoundsForLayout = true;
            configuration.showsSelectionMeasurementControl = false;
            // Both editors show the finish button; this option is the one setting here that tells
            // a pin from the long-image editor.
            configuration.usesMoveCursorInsideSelectionWhenIdle = c.editor == Editor::pin;
            configuration.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                                      SelectionOverlayToolbarButton::cancel,
                                                      SelectionOverlayToolbarButton::pin};
        }
        OverlayFixture f(configuration, c.window, {{c.screen, c.screen}});
        platform::UserDefaults defaults(WatermarkFixture::directory());
        f.view->setWatermarkUserDefaults(&defaults);
        f.view->openWatermarkTool();
        WatermarkPanel* panel = openWatermarkPanel(*f.view);
        ASSERT_TRUE(panel);
        const Rect frame = panel->frame();
        // Moves a rectangle from window to screen coordinates by the window's origin. For the pin
        // the selection at (200, 132) in a window at (100, 268) lands at (300, 400).
        const auto onScreen = [&c](const Rect& r) { return r.offsetBy(c.window.minX(), c.window.minY()); };
        EXPECT_EQ(frame.size, platform::Size(430, 388)) << "whole";
        // The full size alone would not prove that the form is shown whole, so the scroll view is
        // ruled out separately.
        EXPECT_FALSE(panel->showsFormInScrollView());
        EXPECT_TRUE(c.screen.contains(frame)) << "on the screen";
        std::vector<Rect> toolbars;
        if (auto main = f.view->mainToolbar().frame()) toolbars.push_back(onScreen(*main));
        if (auto options = f.view->optionsToolbar().frame()) toolbars.push_back(onScreen(*options));
        // The size label counts as a toolbar where it is shown, which is in the capture cases. Its
        // position is computed from the selection in the window, so it is shifted like the others.
        if (configuration.showsSelectionMeasurementControl)
            toolbars.push_back(
                onScreen(f.view->mainToolbar().measurementControlLayout(c.selection).panelRect));
        // Without this, a layout that reported no toolbars would pass the loop below with nothing
        // checked.
        ASSERT_FALSE(toolbars.empty());
        for (const Rect& toolbar : toolbars) EXPECT_FALSE(frame.intersects(toolbar)) << "over a toolbar";
        const Rect selection = onScreen(c.selection);
        if (c.expect == Expect::clearOfSelection) {
            EXPECT_FALSE(frame.intersects(selection));
        } else if (c.expect == Expect::insideSelection) {
            EXPECT_TRUE(selection.contains(frame));
        }
        panel->orderOut();
    }
}

// Where nothing holds the panel clear of the toolbars it still opens whole, on the least of
// them; only an area smaller than the panel cuts it.
TEST(WatermarkPanel, PlacementFallsBackWholeBeforeItCuts) {
    // The toolbar covers y 200 to 300 over the full width, which leaves strips of 200 points above
    // and below. A panel 388 high can't avoid it, so the result must overlap it and yet keep its
    // size and stay on the screen.
    const platform::Size size(430, 388);
    const Rect screen(0, 0, 600, 500);
    const Rect selection(0, 0, 600, 500);
    const Rect toolbar(0, 200, 600, 100);  // across the middle: no place misses it
    const Rect frame =
        WatermarkPanel::placementFrame(size, WatermarkPanelPlacement{selection, {toolbar}, {screen}});
    EXPECT_EQ(frame.size, size);
    EXPECT_TRUE(screen.contains(frame));
    // Here the area is the limit: 640 is wide enough for 430, but 340 is less than 388, so the
    // height is cut to 340.
    EXPECT_EQ(
        WatermarkPanel::placementFrame(size, WatermarkPanelPlacement{selection, {}, {Rect(0, 0, 640, 340)}})
            .height(),
        340);
}

// Every text of the panel has an English form for the English interface; the Chinese
// interface keeps the Chinese texts.
TEST(WatermarkPanel, TextsFollowTheInterfaceLanguage) {
    struct Pair {
        const char* english;
        const char* chinese;
    };
    const Pair shown[] = {
        {"Watermark", "水印"},
        {"Enable", "启用"},
        {"Insert Time", "插入时间"},
        {"Delete", "删除水印"},
        {"Watermark text, at most 256 characters and 4 lines", "水印内容，最多 256 个字符、4 行"},
        {"Tile", "平铺"},
        {"Bottom Right", "右下"},
        {"Center", "居中"},
        {"System Font", "系统字体"},
        {"Open the color panel to choose the watermark color", "打开调色板，选择水印颜色"},
        {"Size", "大小"},
        {"Opacity (%)", "不透明度 (%)"},
        {"Tile Gap (%)", "平铺间距 (%)"},
        {"Restore Erased", "恢复擦除"},
        {"Cancel", "取消"},
        {"Done", "完成"},
    };
    // The order matters: entry i is compared with the i-th warning gathered further down, so a new
    // pair needs its trigger at the same place there.
    const Pair warnings[] = {
        {"Watermarks stack in the order they were created and stay after you switch tools.",
         "水印按创建顺序叠加；切换工具后仍然保留。"},
        {"The gap applies only to tiling; this position shows a single watermark.",
         "间距仅用于平铺；当前位置只显示一份水印。"},
        {"Unknown time variable, shown as typed", "未知时间变量，已按原文显示"},
        {"A watermark can have at most 256 characters and 4 lines. Shorten it before confirming.",
         "水印最多 256 个字符、4 行，请缩短后再确认"},
        {"The value is out of range", "数值超出允许范围"},
    };
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        SCOPED_TRACE(std::string(toRaw(language)));
        const bool english = language == AppLanguage::english;
        // Widgets that exist already are left out below, so texts of another panel, perhaps in the
        // other language, can't make a check pass or fail.
        const QWidgetList before = QApplication::allWidgets();
        WatermarkPanel panel(WatermarkSpec(), false, {}, language);
        std::set<std::string> texts;
        for (QWidget* w : QApplication::allWidgets()) {
            if (before.contains(w)) continue;
            // Tooltips, accessible names, button and label texts and list entries go into one set.
            // The checks then ask only whether a text appears somewhere in the panel, not on which
            // widget.
            for (const QString& text : {w->toolTip(), w->accessibleName()}) texts.insert(text.toStdString());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) texts.insert(button->text().toStdString());
            if (auto* label = qobject_cast<QLabel*>(w)) texts.insert(label->text().toStdString());
            if (auto* box = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < box->count(); ++i) texts.insert(box->itemText(i).toStdString());
            }
        }
        for (const Pair& p : shown) {
            EXPECT_TRUE(texts.contains(english ? p.english : p.chinese)) << p.english;
            // The other language must be absent as well, which catches a text that was added
            // without its translation or that shows both forms.
            EXPECT_FALSE(texts.contains(english ? p.chinese : p.english)) << p.english;
        }
        // From here each step brings up the next warning in the order of the table, beginning with
        // the one the panel shows when it opens.
        std::vector<std::string> seen = {panel.warning()};
        panel.changePlacement(WatermarkPlacement::bottomRight);
        seen.push_back(panel.warning());
        // Not a variable the panel knows, so it serves to bring up the time variable warning.
        panel.setEditorText("$YYYY$");
        seen.push_back(panel.warning());
        panel.setEditorText(std::string(300, 'x'));
        seen.push_back(panel.warning());
        panel.applyValueField(0, "7");
        seen.push_back(panel.warning());
        // Stops the test before the loop if the two lists differ in length, as the loop indexes
        // both by the same i.
        ASSERT_EQ(seen.size(), std::size(warnings));
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], english ? warnings[i].english : warnings[i].chinese);
    }
}

// The panel is centred on the selection with a gap of 8. For the first selection the centre is 700
// + 200 = 900, so x is 900 - 215 = 685, and y is its top edge at 400 plus 8.
TEST(WatermarkPanel, PlacementBesideTheSelectionAndScrollingOnSmallScreens) {
    const platform::Size size(430, 388);
    const Rect screen(0, 0, 1920, 1080);
    EXPECT_EQ(WatermarkPanel::placementFrame(size, Rect(700, 100, 400, 300), screen),
              Rect(685, 408, 430, 388))
        << "above first";
    // The top edge is at 1070, and 1070 + 8 + 388 would pass the screen's 1080. Below, the panel
    // starts at 600 - 8 - 388 = 204.
    EXPECT_EQ(WatermarkPanel::placementFrame(size, Rect(700, 600, 400, 470), screen),
              Rect(685, 204, 430, 388))
        << "below when there is no room above";
    WatermarkPanel panel(WatermarkSpec(), false, {});
    // The area is only 340 high, less than the panel's 388, so the window is limited to the area
    // and the form has to scroll inside it.
    panel.present(Rect(0, 0, 300, 300), Rect(0, 0, 640, 340));
    EXPECT_TRUE(panel.showsFormInScrollView());
    EXPECT_LE(panel.frame().height(), 340);
}

}  // namespace
}  // namespace tarnix
