// In-place text editing in the overlay: the live editor over a text annotation (composed
// Chinese input, grapheme-wise caret and deletion), drafts and their history, measuring and
// the caret, and that a committed text stays exactly where the editor showed it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/drawing_tool.h"
#include "overlay/tools/text_editor_support.h"
#include "overlay/tools/text_tool.h"
#include "overlay_test_support.h"
#include "platform/drawing/graphics_context.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using testing::drag;
using testing::key;
using testing::OverlayFixture;

// An overlay shown on the offscreen screen with a locked selection and the text tool chosen.
struct TextFixture {
    TextFixture() {
        // The window is made key first, so that an editor opened later can hold the keyboard
        // focus.
        f.window->platformWindow().makeKeyAndOrderFront();
        // Locks a selection of 600 by 400 with its origin at (100, 100). Annotation rectangles
        // count from that origin, so tests add 100 to reach view coordinates.
        drag(*f.view, {100, 100}, {700, 500});
    }
    SelectionOverlayView& view() { return *f.view; }
    // The text tool's object, while the text tool is on.
    TextTool* textTool() const { return dynamic_cast<TextTool*>(f.view->activeOverlayTool()); }
    // Searches by object name on each call because the editor comes and goes with the edit. The
    // result is null while there is no editor, so sendKey() and compose() need an open one.
    QWidget* editorWidget() const {
        return f.view->findChild<QWidget*>(platform::TextEditorView::kObjectName);
    }
    // A press of the text tool where no text is: a new draft under edit.
    void startDraft(Point p) {
        // The tool must be on before the next line, since textTool() is null under any other tool.
        // The press then goes straight to the tool and skips the view's own pointer handlers.
        view().setActiveTool(ActiveTool::of(OverlayToolFamily::text));
        textTool()->handleTextToolMouseDown(p, *view().lockedSelectionRect());
    }
    // Sends only the press, directly to the editor widget, so the view's handleKeyDown() does not
    // see it first.
    void sendKey(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
        QApplication::sendEvent(editorWidget(), &press);
    }
    // Plays one step of an input method. Preedit text is shown but still open; a commit string
    // with an empty preedit ends the composition. The cursor attribute puts a visible cursor
    // behind the preedit text.
    void compose(const QString& preedit, const QString& commit = {}) {
        QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                                                       int(preedit.size()), 1, QVariant())});
        event.setCommitString(commit);
        QApplication::sendEvent(editorWidget(), &event);
    }
    // Reads the annotation and not the editor, so a match also shows that the editor's changes
    // reached the document. The marker text keeps "no edit is open" apart from an edit whose text
    // is empty.
    std::string editedText() const {
        const auto index = f.view->textEditing().editingTextAnnotationIndex();
        return index ? f.view->annotations()[*index].text.value_or("") : std::string("<no edit>");
    }
    OverlayFixture f;
};

TEST(TextEditing, ComposedChineseShowsInlineThenCommits) {
    TextFixture t;
    t.startDraft({200, 300});
    ASSERT_TRUE(t.view().textEditing().textEditor());
    ASSERT_TRUE(t.editorWidget());
    // Copied before anything is typed, as the measure for the box's growth further down.
    const Size empty = t.view().annotations()[0].rect.size;
    t.compose(QString::fromUtf8("zhong"));
    EXPECT_EQ(t.view().textEditing().textEditor()->text(), "zhong");
    // The marked range covers the five letters of "zhong", all still open to change.
    EXPECT_EQ(t.view().textEditing().textEditor()->markedRange(), (platform::TextRange{0, 5}));
    EXPECT_EQ(t.editedText(), "zhong") << "the composed text is part of the edit while it is shown";
    t.compose(QString(), QString::fromUtf8("中文"));
    EXPECT_EQ(t.view().textEditing().textEditor()->text(), "中文");
    EXPECT_FALSE(t.view().textEditing().textEditor()->markedRange());
    EXPECT_EQ(t.editedText(), "中文");
    // The caret stands behind two characters; the range does not count the six UTF-8 bytes of the
    // text.
    EXPECT_EQ(t.view().textEditing().textEditor()->selectedRange(), (platform::TextRange{2, 0}));
    EXPECT_GT(t.view().annotations()[0].rect.width(), empty.width) << "the box follows the text";
    t.view().commitTextEditing();
    ASSERT_EQ(t.view().annotations().size(), 1u);
    EXPECT_EQ(t.view().annotations()[0].text, "中文");
    EXPECT_FALSE(t.view().textEditing().textEditor());
    EXPECT_EQ(t.view().textEditing().editingTextAnnotationIndex(), std::nullopt);
}

// Caret moves and deletions take whole grapheme clusters, never half of a surrogate pair.
TEST(TextEditing, DeletionAndCaretWorkOnWholeGraphemes) {
    // Each text ends in one cluster that a single Backspace must remove whole. The last text is
    // nothing but that cluster, so nothing is left of it.
    struct Case {
        const char* text;
        const char* afterBackspace;
    };
    const Case cases[] = {
        {"a中", "a"},
        {"x\U0001F44D\U0001F3FD", "x"},                        // thumbs up with a skin tone
        {"y\U0001F1E8\U0001F1F3", "y"},                        // a flag: two regional indicators
        {"z\U0001F468\u200D\U0001F469\u200D\U0001F467", "z"},  // a family joined by ZWJ
        {"e\u0301", ""},                                       // e with a combining accent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh fixture for each row keeps the text and caret of one case out of the next.
        TextFixture t;
        t.startDraft({200, 300});
        t.view().textEditing().insertTextIntoEditedAnnotation(c.text);
        t.sendKey(Qt::Key_Backspace);
        EXPECT_EQ(t.editedText(), c.afterBackspace);
        // The text is added behind what Backspace left. For the first row that makes "a" and "a中"
        // into "aa中".
        t.view().textEditing().insertTextIntoEditedAnnotation(c.text);
        const std::string full = t.editedText();
        t.sendKey(Qt::Key_Left);
        // Read before the Delete, because a forward deletion must leave the caret where it is.
        const size_t afterLeft = t.view().textEditing().textEditor()->selectedRange().location;
        t.sendKey(Qt::Key_Delete);
        // The sizes are in bytes. In the first row "aa中" has 5, the inserted text 4 and its
        // remainder 1, so 5 - 4 + 1 = 2 bytes stay, which is "aa".
        EXPECT_EQ(t.editedText(), full.substr(0, full.size() - std::string(c.text).size() +
                                                     std::string(c.afterBackspace).size()))
            << "Forward Delete after one step left removes the last cluster";
        EXPECT_EQ(t.view().textEditing().textEditor()->selectedRange().location, afterLeft);
    }
}

TEST(TextEditing, ForwardDeleteDeletesForwardAndBackspaceAtStartChangesNothing) {
    TextFixture t;
    t.startDraft({200, 300});
    t.view().textEditing().insertTextIntoEditedAnnotation("abc");
    // Inserting left the caret at the end, so it has to be moved to the start for both halves of
    // the test.
    t.view().textEditing().textEditor()->setSelectedRange({0, 0});
    t.view().textEditing().deleteBackwardInTextEditing();
    EXPECT_EQ(t.editedText(), "abc");
    // The first forward deletion goes through the overlay's key handling and the next through the
    // editor widget; both must take the character after the caret.
    t.view().textEditing().handleTextEditingKeyDown(key(platform::vk::ForwardDelete, ""));
    EXPECT_EQ(t.editedText(), "bc");
    t.sendKey(Qt::Key_Delete);
    EXPECT_EQ(t.editedText(), "c");
}

TEST(TextEditing, TypedLettersReachTheEditorNotTheToolShortcuts) {
    TextFixture t;
    t.startDraft({200, 300});
    // Without the focus the checks below would say nothing about typing, so the test stops here if
    // it is missing.
    ASSERT_TRUE(t.view().textEditing().textEditor()->isFirstResponder());
    using namespace platform::modifier_flag;
    // Plain and shifted letters belong to the editor, while Command combinations and Escape stay
    // with the overlay even during an edit.
    EXPECT_TRUE(t.view().textEditing().shouldPassKeyToTextEditor(key(platform::vk::S, "s")));
    EXPECT_TRUE(t.view().textEditing().shouldPassKeyToTextEditor(key(platform::vk::T, "T", shift)));
    EXPECT_FALSE(t.view().textEditing().shouldPassKeyToTextEditor(key(platform::vk::Z, "z", command)));
    EXPECT_FALSE(t.view().textEditing().shouldPassKeyToTextEditor(key(platform::vk::Escape, "\x1b")));
    // The dispatcher lets them through: no tool shortcut fires.
    EXPECT_FALSE(t.view().handleKeyDown(key(platform::vk::S, "s")));
    EXPECT_FALSE(t.view().handleKeyDown(key(platform::vk::Delete, "")));
    EXPECT_FALSE(t.view().activeShapeKind());
    // Index 0 is the draft, so neither key ended the edit or removed its annotation.
    EXPECT_EQ(t.view().textEditing().editingTextAnnotationIndex(), 0u);
    t.sendKey(Qt::Key_S, "s");
    // Return arrives as a carriage return but must be stored as a line feed, as the expected text
    // shows.
    t.sendKey(Qt::Key_Return, "\r");
    t.sendKey(Qt::Key_T, "t");
    EXPECT_EQ(t.editedText(), "s\nt");
    t.view().commitTextEditing();
    // The claim on letters ends with the edit: the same S that passed above is refused once the
    // text is committed.
    EXPECT_FALSE(t.view().textEditing().shouldPassKeyToTextEditor(key(platform::vk::S, "s")));
}

TEST(TextEditing, TextReachingTheOverlayIsFiltered) {
    EXPECT_EQ(filteredTextInput("a\tb"), "ab");
    // A lone carriage return, a CR LF pair and the Unicode line separator each become one line
    // feed, so the pair does not make two lines.
    EXPECT_EQ(filteredTextInput("a\rb\r\nc\u2028d"), "a\nb\nc\nd");
    TextFixture t;
    t.startDraft({200, 300});
    // Takes away only the editor and leaves the edit open. Insertion and deletion must then work
    // on the annotation itself, with the same filter: the tab goes and the carriage return becomes
    // a line feed.
    t.view().textEditing().removeTextEditor();
    EXPECT_TRUE(t.view().textEditing().insertTextIntoEditedAnnotation("x\ty\rz"));
    EXPECT_EQ(t.editedText(), "xy\nz");
    t.view().textEditing().deleteBackwardInTextEditing();
    EXPECT_EQ(t.editedText(), "xy\n");
}

// A second click on empty canvas commits the first draft: without text it goes, and with it
// its history entry, so the history still matches the document.
TEST(TextEditing, DiscardedEmptyDraftTakesItsHistoryEntryAlong) {
    TextFixture t;
    t.startDraft({200, 300});
    t.view().textEditing().insertTextIntoEditedAnnotation("one");
    // Starting here commits "one", so the two texts become two separate steps in the history.
    t.startDraft({200, 200});
    t.view().textEditing().insertTextIntoEditedAnnotation("two");
    t.view().commitTextEditing();
    ASSERT_EQ(t.view().annotations().size(), 2u);
    t.startDraft({400, 400});
    t.startDraft({450, 420});  // the first draft stays empty and is discarded
    // Two texts and one live draft make three; a fourth would mean that the first empty draft had
    // stayed.
    ASSERT_EQ(t.view().annotations().size(), 3u);
    t.view().commitTextEditing();  // and so is the second
    ASSERT_EQ(t.view().annotations().size(), 2u);
    // The first undo must take away "two". Had an entry of a discarded draft been left, this step
    // would be spent on it and both texts would remain.
    t.view().editCommands().undo();
    ASSERT_EQ(t.view().annotations().size(), 1u);
    EXPECT_EQ(t.view().annotations()[0].text, "one");
    t.view().editCommands().redo();
    ASSERT_EQ(t.view().annotations().size(), 2u);
    EXPECT_EQ(t.view().annotations()[1].text, "two") << "redo brings back the typed text";
    // Two steps back empty the document, so the history holds one entry for each text that was
    // kept.
    t.view().editCommands().undo();
    t.view().editCommands().undo();
    EXPECT_TRUE(t.view().annotations().empty());
}

TEST(TextEditing, EscapeKeepsNonBlankTextSelectedAndDropsBlankDraft) {
    TextFixture t;
    t.startDraft({200, 300});
    t.view().textEditing().insertTextIntoEditedAnnotation("  \n ");
    // This Escape goes through the editor widget and the later one through the overlay's handler,
    // so both routes are covered.
    t.sendKey(Qt::Key_Escape);
    EXPECT_TRUE(t.view().annotations().empty()) << "only white space: removed";
    t.startDraft({200, 300});
    t.view().textEditing().insertTextIntoEditedAnnotation(" hi ");
    t.view().textEditing().handleTextEditingKeyDown(key(platform::vk::Escape, "\x1b"));
    ASSERT_EQ(t.view().annotations().size(), 1u);
    EXPECT_EQ(t.view().annotations()[0].text, " hi ") << "surrounding spaces are kept";
    EXPECT_FALSE(t.view().textEditing().textEditor()) << "no editor is left holding the keys";
}

// The text tool through the view's pointer handlers: a click on a text edits it, a drag of
// more than 3 pt moves it; emptying it in the editor deletes it, and undo brings it back.
TEST(TextEditing, PressesOnATextEditOrMoveItAndEmptyingItIsUndoable) {
    using testing::mouseAt;
    TextFixture t;
    t.view().toolSwitcher().activateTextTool();
    t.view().mouseDown(mouseAt(200, 300));
    t.view().mouseUp(mouseAt(200, 300));
    ASSERT_TRUE(t.view().textEditing().textEditor());
    t.sendKey(Qt::Key_H, "h");
    t.sendKey(Qt::Key_I, "i");
    t.view().commitTextEditing();
    ASSERT_EQ(t.view().annotations().size(), 1u);
    const Rect placed = t.view().annotations()[0].rect;
    // The rectangle counts from the selection's origin, while the mouse events use view
    // coordinates; adding 100 on each axis converts between them.
    const Point centre(placed.midX() + 100, placed.midY() + 100);

    // Dragged 2 pt it stays put; 40 pt further it follows from its press point.
    t.view().mouseDown(mouseAt(centre.x, centre.y));
    t.view().mouseDragged(mouseAt(centre.x + 2, centre.y));
    // 2 pt is within the 3 pt threshold, so the press still counts as a click.
    EXPECT_EQ(t.view().annotations()[0].rect, placed);
    t.view().mouseDragged(mouseAt(centre.x + 40, centre.y));
    t.view().mouseUp(mouseAt(centre.x + 40, centre.y));
    // The full 40 pt are applied, not the 38 since the last event, so passing the threshold costs
    // no distance.
    EXPECT_EQ(t.view().annotations()[0].rect, placed.offsetBy(40, 0));
    // A press that became a drag must not also open the text for editing.
    EXPECT_FALSE(t.view().textEditing().editingTextAnnotationIndex());

    // A click edits it; the editor emptied and the edit ended, the text is gone, undoably.
    t.view().mouseDown(mouseAt(centre.x + 40, centre.y));
    t.view().mouseUp(mouseAt(centre.x + 40, centre.y));
    ASSERT_EQ(t.view().textEditing().editingTextAnnotationIndex(), 0u);
    ASSERT_TRUE(t.view().textEditing().textEditor());
    // Control+A selects the whole text in the editor, so a single Backspace empties it.
    t.sendKey(Qt::Key_A, "a", Qt::ControlModifier);
    t.sendKey(Qt::Key_Backspace);
    EXPECT_EQ(t.editedText(), "");
    EXPECT_TRUE(t.view().handleKeyDown(key(platform::vk::Escape, "\x1b")));
    EXPECT_TRUE(t.view().annotations().empty());
    // One undo must bring back both the text and its moved place: the deletion is a step of its
    // own, after the move.
    t.view().editCommands().undo();
    ASSERT_EQ(t.view().annotations().size(), 1u);
    EXPECT_EQ(t.view().annotations()[0].text, "hi");
    EXPECT_EQ(t.view().annotations()[0].rect, placed.offsetBy(40, 0));
}

// The edit is the view's in-place editor's, not the tool's: beginning one with another tool on
// turns the text tool on, and a switch to another tool commits it before the text tool goes.
TEST(TextEditing, AnEditTurnsTheTextToolOnAndAToolSwitchKeepsItsText) {
    TextFixture t;
    CaptureAnnotation text;
    text.kind = CaptureAnnotationKind::text;
    text.rect = Rect(50, 50, 160, 40);
    text.style = OverlayToolSettings::defaultTextStyle();
    text.text = "keep";
    t.view().setAnnotations({text});
    // A shape tool is switched on first, so that the text tool found below can only come from
    // beginning the edit.
    t.view().toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    ASSERT_TRUE(dynamic_cast<DrawingTool*>(t.view().activeOverlayTool()));
    t.view().textEditing().beginTextEditing(0, false, std::nullopt);
    EXPECT_TRUE(t.view().activeTool().isText());
    EXPECT_TRUE(t.textTool());
    ASSERT_TRUE(t.view().textEditing().textEditor());
    // The caret starts behind the existing text, so the mark is appended and "keep" becomes
    // "keep!".
    t.view().textEditing().insertTextIntoEditedAnnotation("!");
    // Nothing commits the edit explicitly before this switch, so the switch itself has to save the
    // text.
    t.view().toolSwitcher().activateShapeTool(CaptureAnnotationKind::ellipse);
    EXPECT_FALSE(t.textTool());
    EXPECT_FALSE(t.view().textEditing().textEditor());
    EXPECT_EQ(t.view().textEditing().editingTextAnnotationIndex(), std::nullopt);
    ASSERT_EQ(t.view().annotations().size(), 1u);
    EXPECT_EQ(t.view().annotations()[0].text, "keep!");
}

TEST(TextEditing, DeleteInEmptyDraftEndsTheEdit) {
    TextFixture t;
    t.startDraft({200, 300});
    // With no character left to delete, the key ends the edit and the empty draft goes with it.
    t.view().textEditing().handleTextEditingKeyDown(key(platform::vk::Delete, ""));
    EXPECT_TRUE(t.view().annotations().empty());
    EXPECT_EQ(t.view().textEditing().editingTextAnnotationIndex(), std::nullopt);
}

// A click on the third character of a text turned by 90 degrees puts the caret there.
TEST(TextEditing, ClickOnRotatedTextPlacesTheCaret) {
    TextFixture t;
    t.startDraft({200, 300});
    t.view().textEditing().insertTextIntoEditedAnnotation("MMMM");
    t.view().commitTextEditing();
    // Works on a copy, so the turned annotation has to be handed back through setAnnotations()
    // before the edit begins.
    auto annotations = t.view().annotations();
    annotations[0].rotationAngle = std::numbers::pi / 2;
    t.view().setAnnotations(annotations);
    t.view().textEditing().beginTextEditing(0, false, std::nullopt);
    platform::TextEditorView& editor = *t.view().textEditing().textEditor();
    EXPECT_DOUBLE_EQ(editor.rotation(), std::numbers::pi / 2);
    // The point in the box's own frame between the second and third letter, turned into view
    // coordinates: x along the text runs upwards on screen.
    const Rect box = editor.box();
    // The 3 extra points keep the click clearly on one side of the boundary, yet nearer to it than
    // to the next one, so caret position 2 is the only right answer.
    const double along = editor.caretRect(2).minX() + 3;  // just right of the boundary
    const double down = editor.textOrigin().y + editor.lineHeight() / 2;
    // The editor measures from its top left corner downwards, while the turn needs an offset from
    // the centre with y upwards. In a box of 100 by 40, along 60 and down 20 give (10, 0).
    const Point local(along - box.width() / 2, box.height() / 2 - down);  // y-up, about the centre
    // A quarter turn takes (x, y) to (-y, x), so the offset (10, 0) becomes (0, 10): straight
    // above the centre.
    const Point click(box.midX() - local.y, box.midY() + local.x);
    t.view().textEditing().setTextCaret(click);
    EXPECT_EQ(editor.selectedRange().location, 2u);
}

// The rows fit one pattern: the second value is the outline width plus 1, or 0 without an outline;
// the first is that value but at least 8; the third is twice the first plus 1. Width 4 gives 5, 8
// and 17, and width 9 is the first one here to pass the minimum, with 10, 10 and 21.
TEST(TextEditorSupport, InsetsFollowTheOutline) {
    CaptureAnnotationStyle plain;
    EXPECT_EQ(textEditorInsets(plain), (TextEditorInsets{8, 0, 17}));
    CaptureAnnotationStyle outlined;
    outlined.textOutlineEnabled = true;
    outlined.textOutlineWidth = 4;
    EXPECT_EQ(textEditorInsets(outlined), (TextEditorInsets{8, 5, 17}));
    outlined.textOutlineWidth = 9;
    EXPECT_EQ(textEditorInsets(outlined), (TextEditorInsets{10, 10, 21}));
    outlined.textOutlineWidth = 10;
    EXPECT_EQ(textEditorInsets(outlined), (TextEditorInsets{11, 11, 23}));
}

TEST(TextEditorSupport, ResizingKeepsTheRotatedTopLeftCorner) {
    const Rect r(100, 100, 80, 40);
    // Y runs upwards, so the top edge is at 100 + 40 = 140. A height of 60 below that edge puts
    // the origin at 80, while the left edge stays at 100.
    EXPECT_EQ(resizedRectKeepingRotatedTopLeft(r, {120, 60}, 0), Rect(100, 80, 120, 60));
    for (double angle : {std::numbers::pi / 2, 0.7, -2.0}) {
        // Finds where the top left corner lands once the box is turned about its own centre. A new
        // size moves that centre, so the corner stays put only if the origin makes up for it.
        auto corner = [angle](const Rect& b) {
            const double dx = b.minX() - b.midX(), dy = b.maxY() - b.midY();
            return Point(b.midX() + std::cos(angle) * dx - std::sin(angle) * dy,
                         b.midY() + std::sin(angle) * dx + std::cos(angle) * dy);
        };
        const Rect n = resizedRectKeepingRotatedTopLeft(r, {120, 60}, angle);
        EXPECT_EQ(n.size, Size(120, 60));
        // Sine and cosine bring rounding errors, so the corners are compared with a small
        // tolerance and not for equality.
        EXPECT_NEAR(corner(n).x, corner(r).x, 1e-9);
        EXPECT_NEAR(corner(n).y, corner(r).y, 1e-9);
    }
}

TEST(TextEditorSupport, MeasuringAndCaretRectangles) {
    TextFixture t;
    t.startDraft({200, 300});
    platform::TextEditorView& editor = *t.view().textEditing().textEditor();
    const CaptureAnnotationStyle style = t.view().annotations()[0].style;
    const Size empty = *measuredTextEditorSize(editor, style);
    // Editor and renderer must agree on the size, here and for the longer texts below, or the box
    // would change when the edit is committed.
    EXPECT_EQ(empty, CaptureAnnotationRenderer::measureText("", style));
    t.view().textEditing().insertTextIntoEditedAnnotation("ab");
    const Size oneLine = *measuredTextEditorSize(editor, style);
    EXPECT_EQ(oneLine, CaptureAnnotationRenderer::measureText("ab", style));
    const Rect endOfAb = *textEditorCaretRect(editor, 2);
    EXPECT_EQ(endOfAb.width(), 1);
    // The caret behind the last letter stands at the right end of the used text, counted from the
    // text origin.
    EXPECT_NEAR(endOfAb.minX(), editor.textOrigin().x + editor.usedRect().width(), 0.01);
    t.view().textEditing().insertTextIntoEditedAnnotation("\n");
    const Size twoLines = *measuredTextEditorSize(editor, style);
    EXPECT_GT(twoLines.height, oneLine.height) << "a final line break adds a line";
    EXPECT_EQ(twoLines, CaptureAnnotationRenderer::measureText("ab\n", style));
    // With true as the last argument the rectangle is that of the new line behind the final break,
    // although the index given is 0.
    const Rect afterBreak = *textEditorCaretRect(editor, 0, true);
    EXPECT_EQ(afterBreak.minX(), editor.textOrigin().x);
    // The editor's y runs downwards, so the second line starts one line height below the text
    // origin.
    EXPECT_NEAR(afterBreak.minY(), editor.textOrigin().y + editor.lineHeight(), 0.01);
}

TEST(TextEditorSupport, CaretWidthAndColourFollowTextSizeAndBackground) {
    // The width grows with the text size but stops at 3: sizes 48 and 60 give the same caret.
    for (auto [size, width] :
         {std::pair(12.0, 1.5), std::pair(24.0, 2.0), std::pair(48.0, 3.0), std::pair(60.0, 3.0)}) {
        TextFixture t;
        CaptureAnnotation a;
        a.kind = CaptureAnnotationKind::text;
        a.text = "x";
        a.style.textSize = size;
        a.rect = Rect(10, 10, 200, 100);
        t.view().setAnnotations({a});
        t.view().textEditing().beginTextEditing(0, false, std::nullopt);
        EXPECT_EQ(t.view().textEditing().textEditor()->caretWidth(), width) << size;
    }
    // Without a picture the caret is black; over a dark picture it is white.
    TextFixture light;
    EXPECT_EQ(light.view().textCaretColor({300, 300}), platform::Color::black());
    auto dark = platform::Image::create(1000, 800);
    ASSERT_TRUE(dark);
    // The picture is filled before it is handed to the view, so the view gets it already dark.
    dark->mutableQImage().fill(Qt::black);
    light.view().setBackgroundImage(*dark);
    EXPECT_EQ(light.view().textCaretColor({300, 300}), platform::Color::white());
}

// The editor paints the text exactly where the final image draws it: a commit moves nothing.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 96) bounds = bounds.united(QRect(x, y, 1, 1));
        }
    }
    return bounds;
}

TEST(TextEditing, CommittedTextDoesNotMoveAgainstTheEditor) {
    for (bool outline : {false, true}) {
        SCOPED_TRACE(outline ? "outline" : "plain");
        TextFixture t;
        CaptureAnnotationStyle style;
        style.textOutlineEnabled = outline;
        style.textOutlineWidth = 10;
        style.strokeColor = platform::Color::black();
        CaptureAnnotation a;
        a.kind = CaptureAnnotationKind::text;
        a.style = style;
        a.text = "Hg中";
        a.rect = Rect(50, 60, 10, 10);
        t.view().setAnnotations({a});
        t.view().textEditing().beginTextEditing(0, false, std::nullopt);
        t.view().textEditing().insertTextIntoEditedAnnotation("x");  // refits the box to the text
        // A visible caret would count as ink and widen the bounds of the editor's picture.
        t.view().textEditing().textEditor()->setCaretColor(platform::Color::clear());
        QWidget* widget = t.editorWidget();
        QImage shown(t.view().width(), t.view().height(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        // Draws the widget at its own position in an image of the view's size, so both pictures
        // share one origin. With only DrawChildren set, the widget's window background is left out
        // and the image stays transparent around the text.
        widget->render(&shown, widget->pos(), QRegion(), QWidget::DrawChildren);

        // The edit is still open, but the annotation already holds the typed text and the refitted
        // box.
        const CaptureAnnotation committed = t.view().annotations()[0];
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The painter has a block of its own, so that it has finished before the pixels of the
            // image are read.
            QPainter painter(&drawn);
            platform::GraphicsContext context(painter, drawn.height());
            const Rect s = *t.view().lockedSelectionRect();
            // The annotation counts from the selection's origin and the image from the view's, so
            // it is shifted by that origin before it is drawn.
            CaptureAnnotationRenderer::drawTextAnnotation(committed.offsetBy(s.minX(), s.minY()), context, 1,
                                                          1);
        }
        const QRect a1 = inkBounds(shown), a2 = inkBounds(drawn);
        // Two blank pictures would agree on every side, so the test first makes sure that the
        // editor painted something.
        ASSERT_FALSE(a1.isEmpty());
        // Each side may differ by one pixel, which allows for rounding but not for a visible jump;
        // checking all four also catches a change of size.
        EXPECT_LE(std::abs(a1.left() - a2.left()), 1) << a1.left() << " " << a2.left();
        EXPECT_LE(std::abs(a1.top() - a2.top()), 1) << a1.top() << " " << a2.top();
        EXPECT_LE(std::abs(a1.right() - a2.right()), 1);
        EXPECT_LE(std::abs(a1.bottom() - a2.bottom()), 1);
    }
}

}  // namespace
}  // namespace tarnix
