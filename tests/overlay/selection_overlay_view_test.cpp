// The overlay view driven with input records: choosing a region or a window, locking,
// moving, resizing and zooming the selection, keys, cursors and finishing.

#include "overlay/selection/selection_overlay_view.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <algorithm>

#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"
#include "support/terminal_stderr.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using testing::drag;
using testing::key;
using testing::mouseAt;
using testing::OverlayFixture;
using Mode = SelectionOverlayView::InteractionMode;
using namespace platform::modifier_flag;

// Eight points is the smallest size that locks: the limit itself is accepted, as the 7.99 pt band
// in the next test is not.
TEST(SelectionOverlayView, RubberBandOfEightPointsLocks) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {108, 108});
    EXPECT_EQ(f.view->interactionMode(), Mode::annotating);
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 8, 8));
}

// A release that leaves no usable rectangle (a click where no window is offered, a band
// under 8 pt either way) is the user's cancel: the capture ends with no result.
TEST(SelectionOverlayView, TooSmallOrEmptyDragCancelsTheCapture) {
    // No movement at all, a height just under the limit, and a width of 3 with ample height: one
    // short side is enough to cancel.
    for (Point end : {Point(100, 100), Point(108, 107.99), Point(103, 140)}) {
        OverlayFixture f;
        drag(*f.view, {100, 100}, end);
        f.settle();
        // Cancelling still delivers once; it is the empty result that tells the receiver nothing
        // was chosen.
        EXPECT_EQ(f.deliveries, 1);
        EXPECT_FALSE(f.result);
        EXPECT_TRUE(f.window->didCompleteSelection());
        EXPECT_FALSE(f.view->lockedSelectionRect());
    }
}

// The pointer stands on the top-left corner of its pixel; a drag that ends on a screen's last
// column or row takes that pixel in, on the screen it lies on (a smaller one included), and a
// resize to it does the same. Screens: 1000 x 800 and, right of it, 600 x 400 at the bottom.
struct EdgeDragCase {
    const char* name;
    Point from, to;
    Rect expected;
};

// Runs whole drags through the view, so both the press and the release go through the edge rule
// that selectionEdgePoint gives for single points.
class DragToTheLastPixel : public ::testing::TestWithParam<EdgeDragCase> {};

TEST_P(DragToTheLastPixel, IncludesIt) {
    const Rect big(0, 0, 1000, 800), small(1000, 0, 600, 400);
    // The view spans both screens, but the screen list is passed separately: x = 999 is a last
    // column only because the big screen ends at 1000, not the view.
    OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(0, 0, 1600, 800),
                     {{big, big}, {small, small}});
    drag(*f.view, GetParam().from, GetParam().to);
    EXPECT_EQ(f.view->lockedSelectionRect(), GetParam().expected);
}

// In the second row the press itself is on the last pixel: (999, 1) counts as (1000, 0), which
// gives a width of 500 from x = 500. In the last row the pointer is one pixel short of the edge on
// both axes, so its coordinates are used as they are.
INSTANTIATE_TEST_SUITE_P(
    Drag, DragToTheLastPixel,
    ::testing::Values(EdgeDragCase{"WholeScreen", {0, 800}, {999, 1}, Rect(0, 0, 1000, 800)},
                      EdgeDragCase{"FromTheLastPixel", {999, 1}, {500, 400}, Rect(500, 0, 500, 400)},
                      EdgeDragCase{"SmallerScreensCorner", {1200, 300}, {1599, 1}, Rect(1200, 0, 400, 300)},
                      EdgeDragCase{"ElsewhereUnchanged", {100, 700}, {998, 2}, Rect(100, 2, 898, 698)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SelectionOverlayView, ResizeToTheLastPixelIncludesIt) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    // Corner handles exist only at radius 0; with a rounded selection the press below would find
    // no bottom-right handle.
    f.view->selection().setCornerRadius(0);
    // The top-left corner (100, 200) stays fixed while the dragged one lands on (1000, 0), hence
    // 900 x 200.
    drag(*f.view, {300, 100}, {999, 1});  // the bottom-right handle to the screen's corner
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 0, 900, 200));
}

TEST(SelectionOverlayView, RubberBandFromAnyDirectionIsStandardized) {
    OverlayFixture f;
    f.view->mouseDown(mouseAt(100, 100));
    f.view->mouseDragged(mouseAt(50, 150));
    // Read while the button is still down: the rectangle already has its origin at the smaller x
    // and y, though the drag went left and up.
    EXPECT_EQ(f.view->selection().currentRect(), Rect(50, 100, 50, 50));
}

using testing::windowEntry;

// Builds a 1000 x 800 view that knows of exactly one window, so that a test controls what can be
// hovered and clicked.
OverlayFixture windowFixture(Rect windowBounds) {
    return OverlayFixture(SelectionOverlayConfiguration::standard(), Rect(0, 0, 1000, 800), {},
                          {windowEntry(windowBounds)});
}

TEST(SelectionOverlayView, HoverHighlightsTheWindowUnderThePointer) {
    OverlayFixture f = windowFixture({200, 150, 400, 300});
    f.view->mouseMoved(mouseAt(300, 300));
    EXPECT_EQ(f.view->selection().hoveredWindowRect(), Rect(200, 150, 400, 300));
    // With nothing dragged or locked, the hovered window serves as the current rectangle.
    EXPECT_EQ(f.view->selection().currentRect(), Rect(200, 150, 400, 300));
    f.view->mouseMoved(mouseAt(900, 700));
    EXPECT_FALSE(f.view->selection().hoveredWindowRect());
    EXPECT_FALSE(f.view->selection().displayedWindowRect());  // removed at once, without animation
}

// A click and a rubber band begin with the same press; the release point alone separates the rows.
// An empty expected value means that nothing gets locked.
struct ClickCase {
    const char* name;
    Point release;
    std::optional<Rect> expected;
};

class WindowClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(WindowClick, LocksTheWindowWithinThreePoints) {
    OverlayFixture f = windowFixture({200, 150, 400, 300});
    // The window has to be hovered before the press, since a click locks the window that was on
    // offer.
    f.view->mouseMoved(mouseAt(300, 300));
    f.view->mouseDown(mouseAt(300, 300));
    f.view->mouseDragged(mouseAt(GetParam().release.x, GetParam().release.y));
    f.view->mouseUp(mouseAt(GetParam().release.x, GetParam().release.y));
    EXPECT_EQ(f.view->lockedSelectionRect(), GetParam().expected);
}

// The limit is inclusive: 3 pt away is still a click and locks the whole window. At 3.01 pt the
// gesture is a band of 3.01 x 0, too small to lock, and it does not fall back to the window.
INSTANTIATE_TEST_SUITE_P(
    Release, WindowClick,
    ::testing::Values(ClickCase{"ThreePointsIsAClick", {303, 300}, Rect{200, 150, 400, 300}},
                      ClickCase{"BeyondThreePointsIsARubberBand", {340, 330}, Rect{300, 300, 40, 30}},
                      ClickCase{"JustBeyondIsATooSmallBand", {303.01, 300}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// A window hanging off the screens is cut to them before it is locked, so the selection
// matches the desktop picture and annotations keep their place.
TEST(SelectionOverlayView, ClickedWindowPartlyOffTheScreensIsClipped) {
    // The window covers x 850..1250 and y -100..200; within the 1000 x 800 view that leaves 150 x
    // 200 starting at (850, 0).
    OverlayFixture f = windowFixture({850, -100, 400, 300});
    f.view->mouseMoved(mouseAt(900, 100));
    f.view->mouseDown(mouseAt(900, 100));
    f.view->mouseUp(mouseAt(900, 100));
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(850, 0, 150, 200));
}

TEST(SelectionOverlayView, NoWindowIsOfferedOnceARubberBandBegan) {
    OverlayFixture f = windowFixture({200, 150, 400, 300});
    // Pressed on empty ground, so no window is on offer; the pointer then crosses one while the
    // button is still down.
    f.view->mouseDown(mouseAt(50, 50));
    f.view->mouseMoved(mouseAt(300, 300));
    EXPECT_FALSE(f.view->selection().hoveredWindowRect());
}

TEST(SelectionOverlayView, MovingKeepsTheSizeAndStaysOnTheScreen) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    // A press inside the selection, away from its edges, moves it. The pointer travels (950, 10),
    // which would put x at 1050; it is held at 1000 - 200 = 800, while y follows freely to 110.
    drag(*f.view, {150, 150}, {1100, 160});
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(800, 110, 200, 100));
    EXPECT_EQ(f.view->interactionMode(), Mode::annotating);
}

// The trace of a move's beginning names the press point, the selection, the pointer's offset
// in it, the annotation selected before the move and whether the text tool is on.
TEST(SelectionOverlayView, MoveBeginLogLineNamesTheSelectedAnnotationAndTheTextTool) {
    struct Case {
        std::optional<size_t> selected;
        std::string expected;
    };
    // The pointer's offset is 250 - 100.5 = 149.5 across and 180 - 100 = 80 up; the line shows the
    // first as 150, yet prints the rectangle's own 100.5 in full.
    const Case cases[] = {
        {1,
         "tarnix selection move begin point=(250, 180) rect={{100.5, 100}, {200, 100}} offset=(150, 80) "
         "selected=1 textTool=no\n"},
        {std::nullopt,
         "tarnix selection move begin point=(250, 180) rect={{100.5, 100}, {200, 100}} offset=(150, 80) "
         "selected=none textTool=no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        OverlayFixture f;
        // Locks the rectangle directly instead of dragging, which gives the half-point origin the
        // expected text needs.
        f.view->lockSelection(Rect(100.5, 100, 200, 100));
        CaptureAnnotation box;
        box.rect = Rect(5, 5, 20, 20);
        // Two annotations are needed for index 1 to be valid; their content plays no part in the
        // line.
        f.view->setAnnotations({box, box});
        f.view->setSelectedAnnotationIndex(c.selected);
        // Created after the setup, so that what is read back starts just before the press.
        testing::TerminalStderr log;
        if (!log.ready()) GTEST_SKIP() << "no pseudo-terminal available";
        f.view->mouseDown(mouseAt(250, 180));
        // Confirms that the press began a move; without one the line would be missing for a
        // different reason.
        ASSERT_EQ(f.view->interactionMode(), Mode::movingSelection);
        const std::string lines = log.read();
        EXPECT_NE(lines.find(c.expected), std::string::npos) << lines;
        EXPECT_FALSE(f.view->selectedAnnotationIndex()) << "the move deselects, after the line";
    }
}

TEST(SelectionOverlayView, MovingKeepsAnnotationsOnTheDesktop) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    CaptureAnnotation arrow;
    arrow.kind = CaptureAnnotationKind::arrowLine;
    // An arrow holds its points beside its bounding rectangle, and a move has to shift both by the
    // same amount or they drift apart.
    arrow.arrowLine = CaptureArrowLine{{10, 10}, {50, 30}, {30, 20}};
    arrow.rect = Rect(10, 10, 40, 20);
    CaptureAnnotation box;
    box.rect = Rect(5, 5, 20, 20);
    f.view->setAnnotations({arrow, box});
    // Annotations are stored relative to the selection's origin. To stay put on the desktop they
    // shift the opposite way, by (-20, 10): the arrow's start goes from (10, 10) to (-10, 20) and
    // the box's origin from (5, 5) to (-15, 15).
    drag(*f.view, {150, 150}, {170, 140});  // the selection moves by (20, -10)
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(120, 90, 200, 100));
    EXPECT_EQ(f.view->annotations()[0].arrowLine->start, Point(-10, 20));
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(-10, 20, 40, 20));
    EXPECT_EQ(f.view->annotations()[1].rect, Rect(-15, 15, 20, 20));
}

TEST(SelectionOverlayView, AnErasedAnnotationHoldsTheSelectionInPlace) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    CaptureAnnotation box;
    box.rect = Rect(5, 5, 20, 20);
    EraserMask mask;
    mask.rect = Rect(0, 0, 10, 10);
    // The link by ID is what ties the mask to the box; the mask covers only a part of it.
    mask.affectedAnnotationIDs = {box.id};
    // Passes the rectangle the selection already has, so that anything that differs at the end
    // comes from the three attempts below.
    f.view->replaceDocument(std::nullopt, {box}, {mask}, {}, Rect(100, 100, 200, 100));
    drag(*f.view, {150, 150}, {400, 400});                  // no move
    drag(*f.view, {300, 150}, {500, 150});                  // no resize
    EXPECT_FALSE(f.view->selection().zoom(5, {150, 150}));  // no zoom
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 200, 100));
}

TEST(SelectionOverlayView, AWatermarkFollowsTheSelectionInAPlainCapture) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    CaptureAnnotation watermark;
    watermark.kind = CaptureAnnotationKind::watermark;
    watermark.watermark = WatermarkSpec{};
    // 400 pixels for a 200 pt wide selection: two pixels to a point, a ratio the resize has to
    // keep.
    watermark.watermark->canvasPixelWidth = 400;
    watermark.watermark->canvasPixelHeight = 200;
    watermark.rect = Rect(0, 0, 200, 100);
    f.view->setAnnotations({watermark});
    // The selection grows from 200 to 400 pt in width. The watermark's rectangle grows with it,
    // and its canvas goes to 800 pixels, while the height stays at 100.
    drag(*f.view, {300, 150}, {500, 150});  // the right edge, 200 pt further
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(0, 0, 400, 100));
    EXPECT_EQ(f.view->annotations()[0].watermark->canvasPixelWidth, 800);
}

TEST(SelectionOverlayView, ResizeStopsAtEightPointsAndTurnsOverPastTheOppositeEdge) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {200, 200});
    f.view->selection().setCornerRadius(0);
    // Top-left handle dragged 95 pt right: steps under 8 pt wide are dropped.
    f.view->mouseDown(mouseAt(100, 200));
    // The right edge is fixed at 200, so this step leaves a width of 10 and is taken; the next
    // would leave 5 and is dropped. The release at 195 keeps the last accepted rectangle.
    f.view->mouseDragged(mouseAt(190, 200));
    f.view->mouseDragged(mouseAt(195, 200));
    f.view->mouseUp(mouseAt(195, 200));
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(190, 100, 10, 100));
    // Taken between the two gestures, to show that a whole resize, from press to release, counts
    // as one change of the document.
    const uint64_t revision = f.view->editorDocumentRevision();
    // Right handle past the left edge: the rectangle turns over. (On a selection this narrow
    // the left edge wins where both are within reach, so the press is just outside the right.)
    f.view->mouseDown(mouseAt(205, 150));
    // The fixed left edge at 190 becomes the right one: the result spans 100..190. The 5 pt
    // between the press and the edge are not carried along.
    f.view->mouseDragged(mouseAt(100, 150));
    f.view->mouseUp(mouseAt(100, 150));
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 90, 100));
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 1);
}

TEST(SelectionOverlayView, WheelGrowsASmallSelectionToSixtyFourPoints) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {140, 200});
    platform::ScrollWheelEvent wheel;
    // Zooming is about the pointer, here the centre of the 40 x 100 selection.
    wheel.locationInWindow = {120, 150};
    wheel.deltaY = -1;
    f.view->scrollWheel(wheel);
    // Takes the zoom straight to its end instead of waiting for the animation. The narrow side
    // goes from 40 to 64, a factor of 1.6, so the height becomes 160 and the origin (88, 70).
    f.view->selection().applyZoomAnimation(1);
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(88, 70, 64, 160));
}

TEST(SelectionOverlayView, FinishingHandsBackScreenAndViewRectangles) {
    // The view's origin lies at (-1280, -300) on the screen, so view and screen coordinates differ
    // and a mix-up would show.
    OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(-1280, -300, 3200, 1380));
    drag(*f.view, {1400, 400}, {1300, 500});
    f.view->finishSelection(CaptureCompletionAction::copy);
    f.settle();
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.result->snapshotRect, Rect(1300, 400, 100, 100));
    // The view rectangle shifted by the window's origin: -1280 + 1300 = 20 and -300 + 400 = 100.
    EXPECT_EQ(f.result->screenRect, Rect(20, 100, 100, 100));
    EXPECT_EQ(f.result->action, CaptureCompletionAction::copy);
}

struct KeyCase {
    const char* name;
    platform::KeyEvent event;
    std::optional<CaptureCompletionAction> action;  // none: cancelled
};

class FinishingKeys : public ::testing::TestWithParam<KeyCase> {};

// Sends the key through the window rather than straight to the view, and twice: the second press
// arrives when the capture is already finished and must not deliver again.
TEST_P(FinishingKeys, FinishOnce) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    f.window->keyDown(GetParam().event);
    f.window->keyDown(GetParam().event);
    f.settle();
    EXPECT_EQ(f.deliveries, 1);
    // Escape counts as a delivery too, only with an empty result.
    EXPECT_EQ(f.result.has_value(), GetParam().action.has_value());
    if (f.result) {
        EXPECT_EQ(f.result->action, *GetParam().action);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FinishingKeys,
    ::testing::Values(KeyCase{"CommandC", key(platform::vk::C, "c", command), CaptureCompletionAction::copy},
                      KeyCase{"CommandS", key(platform::vk::S, "s", command), CaptureCompletionAction::save},
                      KeyCase{"CommandOnePins", key(platform::vk::One, "1", command),
                              CaptureCompletionAction::pin},
                      KeyCase{"Escape", key(platform::vk::Escape, "\x1b"), std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SelectionOverlayView, ToolKeysAreSwallowedWithoutFinishing) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    // A true return means that the key was consumed. Shift changes nothing about that, but with
    // command the same key is left unhandled.
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::R, "r")));
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::R, "R", shift)));
    EXPECT_FALSE(f.view->handleKeyDown(key(platform::vk::R, "r", command)));
    f.settle();
    EXPECT_EQ(f.deliveries, 0);
}

TEST(SelectionOverlayView, WithoutAPinShortcutCommandOneDoesNotPin) {
    auto configuration = SelectionOverlayConfiguration::standard();
    // The shortcut comes from the configuration; once it is cleared, the key that pins in the
    // standard setup is reported as unhandled.
    configuration.pinToolbarShortcut.reset();
    OverlayFixture f(configuration);
    drag(*f.view, {100, 100}, {300, 200});
    EXPECT_FALSE(f.view->handleKeyDown(key(platform::vk::One, "1", command)));
}

TEST(SelectionOverlayView, TextRecognitionHasNoToolbarShortcutsAndFinishesOnRelease) {
    OverlayFixture f(SelectionOverlayConfiguration::textRecognition());
    EXPECT_FALSE(f.view->handleKeyDown(key(platform::vk::C, "c", command)));
    // Releasing the drag is enough here: this configuration goes from selecting to finishing
    // without a finishing key, and copy is the action it reports.
    drag(*f.view, {100, 100}, {300, 200});
    ASSERT_TRUE(f.result);  // delivered before the window orders out
    EXPECT_EQ(f.result->action, CaptureCompletionAction::copy);
}

TEST(SelectionOverlayView, DuringAScrollingCaptureEveryKeyIsSwallowed) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {300, 200});
    int cancels = 0;
    // Escape does not end the capture itself; it asks through this callback, and only the first
    // press does so, as the count of 1 shows.
    f.window->onScrollCaptureCancelRequested = [&] { ++cancels; };
    f.window->setScrollCaptureCapturing();
    EXPECT_TRUE(f.window->ignoresMouseEvents());
    // Command-C would finish an ordinary capture; here it is consumed so that it reaches nothing
    // else.
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::C, "c", command)));
    f.view->handleKeyDown(key(platform::vk::Escape, "\x1b"));
    f.view->handleKeyDown(key(platform::vk::Escape, "\x1b"));
    EXPECT_EQ(cancels, 1);
    // Leaving the mode has to undo the mouse setting, or the overlay would stay deaf to clicks.
    f.window->leaveScrollCaptureMode();
    EXPECT_FALSE(f.window->ignoresMouseEvents());
}

TEST(SelectionOverlayView, PinnedImageCommandsGoToTheHost) {
    auto configuration = SelectionOverlayConfiguration::standard();
    std::optional<PinnedImageWindowCommand> received;
    // Set before the fixture is built, because the view gets its configuration at construction. No
    // selection is needed for these commands.
    configuration.pinnedImageWindowCommandHandler = [&](PinnedImageWindowCommand c) { received = c; };
    OverlayFixture f(configuration);
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::W, "w", command | shift)));
    EXPECT_EQ(received, PinnedImageWindowCommand::closeAll);
}

struct MosaicCase {
    const char* name;
    std::string typed;
    int expected;
};

class TypedMosaicValue : public ::testing::TestWithParam<MosaicCase> {};

TEST_P(TypedMosaicValue, IsClampedToTheValidRange) {
    OverlayFixture f;
    f.view->beginMosaicValueEditing();
    // The key code is the same for each digit and only the text differs, so the value has to come
    // from the text.
    for (char c : GetParam().typed) f.view->handleKeyDown(key(platform::vk::Zero, std::string(1, c)));
    // Return commits the value; the editing text is then gone, and the setting holds the clamped
    // number.
    f.view->handleKeyDown(key(platform::vk::Return, "\r"));
    EXPECT_FALSE(f.view->toolSettings().mosaicValueEditingText);
    EXPECT_EQ(f.view->toolSettings().mosaicRedactionValue(CaptureMosaicRedactionType::pixelMosaic),
              GetParam().expected);
}

// Values end up in 5..20. "123" tells the two-digit limit from clamping: if the third digit
// counted, the result would be 20 and not 12.
INSTANTIATE_TEST_SUITE_P(Values, TypedMosaicValue,
                         ::testing::Values(MosaicCase{"Zero", "0", 5}, MosaicCase{"One", "1", 5},
                                           MosaicCase{"Twelve", "12", 12}, MosaicCase{"NinetyNine", "99", 20},
                                           MosaicCase{"ThirdDigitIgnored", "123", 12}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SelectionOverlayView, CursorsFollowTheState) {
    OverlayFixture f;
    EXPECT_EQ(f.view->cursorStyle({10, 10}), OverlayCursorStyle::crosshair);
    drag(*f.view, {100, 100}, {300, 200});
    // With y up, (100, 200) is the top-left corner and (200, 100) the middle of the bottom edge.
    EXPECT_EQ(f.view->cursorStyle({100, 200}), OverlayCursorStyle::resizeTopLeft);
    EXPECT_EQ(f.view->cursorStyle({200, 100}), OverlayCursorStyle::resizeUpDown);
    EXPECT_EQ(f.view->cursorStyle({300, 150}), OverlayCursorStyle::resizeLeftRight);
    EXPECT_EQ(f.view->cursorStyle({500, 500}), OverlayCursorStyle::arrow);
}

TEST(SelectionOverlayView, ReplacingTheBackgroundKeepsAnnotationsAndMasksInPlace) {
    OverlayFixture f;
    f.view->replaceBackground(std::nullopt, Rect(300, 200, -100, -100));  // no selection yet: locked as given
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(200, 100, 100, 100));
    // Without a background picture, the view's own size is reported.
    EXPECT_EQ(f.view->backgroundSamplingImageSize(), platform::Size(1000, 800));
    CaptureAnnotation box;
    box.rect = Rect(10, 10, 20, 20);
    EraserMask mask;
    mask.rect = Rect(5, 5, 10, 10);
    f.view->replaceDocument(std::nullopt, {box}, {mask}, {}, Rect(200, 100, 100, 100));
    // The origin moves by (-50, -50), so annotations and masks shift by (50, 50) to keep their
    // place on the desktop: 10 becomes 60 and 5 becomes 55.
    f.view->replaceBackground(std::nullopt, Rect(150, 50, 300, 300));
    EXPECT_EQ(f.view->annotations()[0].rect, Rect(60, 60, 20, 20));
    EXPECT_EQ(f.view->eraserMasks()[0].rect, Rect(55, 55, 10, 10));
    EXPECT_EQ(f.view->commitDocument().annotations.size(), 1u);
}

TEST(OverlayCursors, HandleAreasShrinkWithTheSelection) {
    const auto areas = selectionHandleAreas(Rect(100, 100, 30, 200), Rect(0, 0, 1000, 800));
    ASSERT_EQ(areas.size(), 6u);  // four corners, no top or bottom edge, left and right edges
    // A corner area reaches 12 pt outside and, here, 15 pt inside, half of the narrow side. The
    // corners therefore meet in the middle of the 30 pt width and leave no room for a top or
    // bottom area.
    EXPECT_EQ(areas[0].rect, Rect(88, 285, 27, 27));
    // The left edge's area fills the gap between its corners, from y = 115 to 285, and reaches 12
    // pt to either side of the edge.
    EXPECT_EQ(areas[4].rect, Rect(88, 115, 24, 170));
    // At the view's left edge the areas are clipped, not dropped.
    EXPECT_EQ(selectionHandleAreas(Rect(0, 100, 100, 100), Rect(0, 0, 1000, 800))[0].rect,
              Rect(0, 176, 24, 36));
}

TEST(OverlayCursors, StrokeSizeDotSteps) {
    // The dot's size goes in steps, and a limit belongs to the larger step: 16 already gives 13,
    // and 20 gives 16.
    EXPECT_EQ(strokeSizeCursorDotDiameter(15.9), 10);
    EXPECT_EQ(strokeSizeCursorDotDiameter(16), 13);
    EXPECT_EQ(strokeSizeCursorDotDiameter(19.9), 13);
    EXPECT_EQ(strokeSizeCursorDotDiameter(20), 16);
    const platform::Cursor dot = dotCursor(31.2);
    EXPECT_TRUE(dot.isImage());
    EXPECT_EQ(dot.hotSpot(), Point(18, 18));
}

// Every tool cursor is drawn: none of them falls back to the arrow, the light variants differ
// from the dark ones, and the number cursor shows the next number.
TEST(OverlayCursors, ToolCursorsAreDrawn) {
    using S = OverlayCursorStyle;
    for (S style :
         {S::eyedropper, S::eyedropperLight, S::rotationHandle, S::eraser, S::eraserLight, S::brush,
          S::brushLight, S::marker, S::markerLight, S::numberMark, S::numberCheck, S::numberCross}) {
        SCOPED_TRACE(int(style));
        EXPECT_TRUE(cursorForStyle(style).isImage());
    }
    EXPECT_NE(cursorForStyle(S::eyedropper), cursorForStyle(S::eyedropperLight));
    EXPECT_NE(cursorForStyle(S::eraser), cursorForStyle(S::eraserLight));
    CursorStyleContext seven;
    seven.nextNumber = 7;
    // Without a context the cursor shows the default next number, so a different image proves that
    // the 7 was drawn.
    EXPECT_NE(cursorForStyle(S::numberMark), cursorForStyle(S::numberMark, seven));
    EXPECT_NE(cursorForStyle(S::numberCheck), cursorForStyle(S::numberCross));
}

// Over the canvas the highlighter's dot follows the tool's colour and width, and the mosaic
// brush shows its grey dot.
TEST(OverlayCursors, CanvasCursorsFollowTheToolStyle) {
    OverlayFixture f;
    drag(*f.view, {100, 100}, {600, 500});
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::marker);
    // Changes only colour and width in the current style, then returns the cursor shown at a point
    // well inside the selection, away from the resize handles.
    const auto markerCursor = [&f](platform::Color color, double width) {
        CaptureAnnotationStyle style = f.view->toolSettings().currentStyle;
        style.strokeColor = color;
        style.strokeWidth = width;
        f.view->setCurrentStyle(style);
        f.view->updateCursor({300, 300});
        return f.view->currentCursor();
    };
    // The cursor image is 48 x 48 pixels for 24 points: its centre, and a point 7 pt out.
    const auto pixel = [](const platform::Cursor& c, int x, int y) {
        return c.qcursor().pixmap().toImage().pixelColor(x, y);
    };
    const platform::Cursor thinRed = markerCursor({1, 0, 0, 1}, 10);
    EXPECT_GT(pixel(thinRed, 24, 24).red(), 200);
    EXPECT_LT(pixel(thinRed, 24, 24).blue(), 50);
    // x = 38 is 14 pixels, or 7 pt, from the centre: outside a dot of radius 5, but inside the
    // wider one of radius 8. The widths 10 and 24 fall into the lowest and highest of the dot's
    // size steps.
    EXPECT_EQ(pixel(thinRed, 38, 24).alpha(), 0) << "a 10 pt dot";
    const platform::Cursor wideBlue = markerCursor({0, 0, 1, 1}, 24);
    EXPECT_GT(pixel(wideBlue, 24, 24).blue(), 200);
    EXPECT_GT(pixel(wideBlue, 38, 24).alpha(), 200) << "a 16 pt dot";
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    f.view->updateCursor({300, 300});
    EXPECT_TRUE(f.view->currentCursor().isImage());
    // The mosaic dot's diameter is 0.52 of the stroke width, but at least 6; the hot spot is
    // compared with that of a dot built from the same formula.
    EXPECT_EQ(f.view->currentCursor().hotSpot(),
              dotCursor(std::max(f.view->toolSettings().currentStyle.strokeWidth * 0.52, 6.0)).hotSpot());
    f.view->updateCursor({50, 50});  // outside the selection: no dot
    EXPECT_FALSE(f.view->currentCursor().isImage());
}

}  // namespace
}  // namespace tarnix
