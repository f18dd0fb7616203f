// The main toolbar: its button lists and geometry (row and palette, at the screen edges, with
// hidden buttons), placement beside the selection, hit areas and the drag, tool switching with
// each tool's remembered style, tooltips in both languages, and buttons that end the overlay.

#include <gtest/gtest.h>

#include <map>

#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/tooltip_text.h"
#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using testing::drag;
using testing::key;
using testing::mouseAt;
using testing::OverlayFixture;
using B = MainToolbarButton;
using K = CaptureAnnotationKind;
namespace TS = SelectionToolbarState;

// A store that keeps what is saved, per context, and can be preloaded.
class RecordingStore : public AnnotationToolPreferencesStoring {
  public:
    // A context with no entry yields nullopt rather than a default record, so the view falls back
    // to its built-in styles. Tests that pass no stored map depend on this.
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext context) const override {
        auto it = saved.find(context);
        return it == saved.end() ? std::nullopt : std::optional(it->second);
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& p, AnnotationToolPreferencesContext c) override {
        // The whole record for the context is replaced, so a test reading it back sees every field
        // as last saved, including fields it did not set itself.
        saved[c] = p;
        ++saves;
        return {};
    }
    std::map<AnnotationToolPreferencesContext, AnnotationToolPreferences> saved;
    int saves = 0;
};

// An overlay over one 1000 x 800 screen whose view uses a given store.
struct ToolbarFixture {
    // The defaults give the standard configuration, default settings and no stored styles. The
    // constructor hands out callbacks that capture this, so a fixture must stay where it was built
    // and must not be moved.
    explicit ToolbarFixture(
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard(),
        AppSettings settings = {}, Rect frame = Rect(0, 0, 1000, 800),
        std::map<AnnotationToolPreferencesContext, AnnotationToolPreferences> stored = {}) {
        // Filled before the view is built, so the stored records are already there whenever the
        // view first loads them.
        store.saved = std::move(stored);
        configuration.windowFrame = frame;
        window = std::make_unique<SelectionOverlayWindow>(configuration,
                                                          [this](std::optional<CaptureSelectionResult> r) {
                                                              ++deliveries;
                                                              // The count goes up before the handler runs, because
                                                              // a handler may reset the window, which also
                                                              // destroys the closure running here. Nothing may
                                                              // follow this call for the same reason.
                                                              if (onResult) onResult(r);
                                                          });
        // The view's bounds start at (0, 0) whatever the origin of the window frame, so the points
        // the tests send are view coordinates.
        auto owned =
            std::make_unique<SelectionOverlayView>(std::nullopt, std::nullopt, settings, configuration,
                                                   Rect(0, 0, frame.width(), frame.height()), store, nullptr);
        // The raw pointer is taken while the fixture still owns the view; ownership then moves
        // into the window. It dangles once the window is reset, so tests that destroy the overlay
        // must not use it afterwards.
        view = owned.get();
        // One screen whose two frames are equal, so no part of it is taken by a desktop panel. The
        // lambda copies the frame because it outlives the constructor's arguments.
        view->selection().setScreensProvider([frame] { return std::vector<ScreenFrames>{{frame, frame}}; });
        // An engaged but empty list: the lookup succeeds and finds no window, so results do not
        // depend on what is open on the machine running the tests.
        view->selection().setWindowListProvider(
            [] { return std::optional(std::vector<platform::WindowListEntry>{}); });
        window->setContentView(std::move(owned));
    }
    // Drags from the rectangle's origin to its opposite corner, which locks that rectangle as the
    // selection and gives the main toolbar its frame.
    void select(Rect r) { drag(*view, r.origin, {r.maxX(), r.maxY()}); }
    void click(Point p) {
        view->mouseDown(mouseAt(p.x, p.y));
        view->mouseUp(mouseAt(p.x, p.y));
    }
    // Dereferences the toolbar frame, so a selection must be locked or the palette anchored first.
    // A missing button records a failure and returns an empty rectangle; the test goes on, so look
    // at the first failure reported.
    Rect buttonRect(B button) {
        for (const auto& [b, r] : view->mainToolbar().buttonRects(*view->mainToolbar().frame())) {
            if (b == button) return r;
        }
        ADD_FAILURE() << "no button " << MainToolbar::identifier(button);
        return {};
    }
    void settle() {
        // The condition stays false, so the event loop runs for the full 30 ms. That gives work
        // posted by a button's click time to arrive.
        testing::runUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    // Declared before the window so that it is destroyed after it: the view saves into this very
    // object, as the tests that read it back rely on.
    RecordingStore store;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
    int deliveries = 0;
    std::function<void(const std::optional<CaptureSelectionResult>&)> onResult;
};

// ---- placement ----------------------------------------------------------------------------

TEST(ToolbarPlacement, PanelBesideTheSelectionInOrderOfPreference) {
    // The y axis points up, so below means a smaller y. Distances are 8 pt, both from the
    // selection and from the area's edges. For the first case x = 700 - 400 = 300 and y = 300 - 8
    // - 28 = 264.
    const Rect area(0, 0, 1000, 800);
    const Size panel{400, 28};
    struct Case {
        const char* name;
        Rect selection;
        bool inside;
        Rect expected;
    };
    // The later cases show each fallback. With a bottom at 30, below would be 30 - 36 = -6, so the
    // panel goes above at 230 + 8 = 238. With a top at 770, above would end at 806, past 792, so
    // it goes right at 500 + 8 = 508 and 8 pt up from the selection's bottom. With nothing free,
    // the position below, (595, -31), is clamped to (592, 8).
    const Case cases[] = {
        {"below, right edges aligned", Rect(300, 300, 400, 200), false, Rect(300, 264, 400, 28)},
        {"above when the bottom is near", Rect(300, 30, 400, 200), false, Rect(300, 238, 400, 28)},
        {"right, bottom-aligned, when bottom and top are blocked", Rect(100, 30, 400, 740), false,
         Rect(508, 38, 400, 28)},
        {"clamped below, covering the selection, when nothing fits", Rect(5, 5, 990, 790), false,
         Rect(592, 8, 400, 28)},
        {"inside the bottom-right corner of a full-screen selection", Rect(0, 0, 1000, 800), true,
         Rect(592, 8, 400, 28)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TS::toolbarFrame(panel, c.selection, area, c.inside), c.expected) << c.name;
    }
    // A negative width or height is normalised before comparing: (10, 10, -5, -5) covers the same
    // area as (5, 5, 5, 5), so the two match even at tolerance 0.
    EXPECT_TRUE(TS::rectsAreApproximatelyEqual(Rect(10, 10, -5, -5), Rect(5, 5, 5, 5), 0));
    // The tolerance is inclusive: x and width each differ by exactly 1 here and still match, while
    // the 1.5 on the next line does not.
    EXPECT_TRUE(TS::rectsAreApproximatelyEqual(Rect(0, 0, 100, 100), Rect(1, 0, 99, 100), 1));
    EXPECT_FALSE(TS::rectsAreApproximatelyEqual(Rect(0, 0, 100, 100), Rect(1.5, 0, 100, 100), 1));
    const std::vector<Rect> screens = {Rect(-500, 0, 500, 400), Rect(0, 0, 800, 600)};
    // The point is in view coordinates and the last argument is the window's origin. View x 100 is
    // global -400, which lies on the left screen, and that screen's frame comes back shifted by
    // +500 into view coordinates.
    EXPECT_EQ(TS::screenFrame({100, 100}, screens, {-500, 0}), Rect(0, 0, 500, 400));
    EXPECT_EQ(TS::screenFrame({600, 100}, screens, {-500, 0}), Rect(500, 0, 800, 600));
    // View x 2000 is global 1500, beyond both screens, so there is no frame rather than the
    // nearest one.
    EXPECT_FALSE(TS::screenFrame({2000, 100}, screens, {-500, 0}));
}

// ---- the row and the palette --------------------------------------------------------------

TEST(MainToolbar, ButtonListsAndWidthFollowTheConfiguration) {
    ToolbarFixture standard;
    const std::vector<B> full = {B::rectangle, B::polyline, B::pen,       B::marker, B::eyedropper,
                                 B::mosaic,    B::text,     B::watermark, B::number, B::magnifier,
                                 B::eraser,    B::scroll,   B::undo,      B::redo,   B::cancel,
                                 B::pin,       B::save,     B::copy};
    EXPECT_EQ(standard.view->mainToolbar().buttons(), full);
    // 51 pt for the grips and padding, 28 pt for each of the 18 buttons (504) and three group gaps
    // of 8 (24): 51 + 504 + 24 = 579. Other tests reuse this number, so adding a button to the
    // standard row changes their expected frames too.
    EXPECT_DOUBLE_EQ(standard.view->mainToolbar().width(), 579);

    auto hiding = SelectionOverlayConfiguration::standard();
    hiding.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                       SelectionOverlayToolbarButton::pin};
    hiding.showsFinishEditingButton = true;
    ToolbarFixture hidden(hiding);
    // The first eleven buttons, rectangle to eraser, are unaffected by what is hidden here. After
    // them scroll and pin drop out, the rest keep their order, and the finish button comes last.
    std::vector<B> expected(full.begin(), full.begin() + 11);
    expected.insert(expected.end(), {B::undo, B::redo, B::cancel, B::save, B::copy, B::finishEditing});
    EXPECT_EQ(hidden.view->mainToolbar().buttons(), expected);

    auto bare = SelectionOverlayConfiguration::standard();
    bare.showsAnnotationToolbarButtons = false;
    bare.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::cancel,
                                     SelectionOverlayToolbarButton::pin, SelectionOverlayToolbarButton::save,
                                     SelectionOverlayToolbarButton::copy};
    ToolbarFixture empty(bare);
    EXPECT_TRUE(empty.view->mainToolbar().buttons().empty());
    // With no buttons left only the fixed 51 pt remain, which is a valid width and not zero.
    EXPECT_DOUBLE_EQ(empty.view->mainToolbar().width(), 51);

    // The teaching pen has its own order and its own last button, so its list is written out in
    // full instead of being derived from the standard one.
    ToolbarFixture pen(SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1000, 800)));
    EXPECT_EQ(
        pen.view->mainToolbar().buttons(),
        (std::vector<B>{B::pen, B::rectangle, B::polyline, B::marker, B::text, B::watermark, B::number,
                        B::mosaic, B::eyedropper, B::eraser, B::copy, B::save, B::magnifier, B::clearAll}));
    EXPECT_EQ(MainToolbar::identifier(B::clearAll), "eraserClearAll");
}

TEST(MainToolbar, RowSitsBelowTheSelectionWithGroupGapsAndGrips) {
    // The selection's right edge is 800 and its bottom 300, so the toolbar starts at x = 221 and y
    // = 264. The offsets below are taken from this frame.
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    const Rect frame = *f.view->mainToolbar().frame();
    EXPECT_EQ(frame, Rect(800 - 579, 300 - 8 - 28, 579, 28));
    // The first icon starts 27 pt in, which leaves room for the 20-pt grip at 3 to 23. Icons are
    // 20 pt in a 28-pt-high row, hence the 4 pt above and below.
    EXPECT_EQ(f.buttonRect(B::rectangle), Rect(frame.minX() + 27, frame.minY() + 4, 20, 20));
    // An 8-pt gap after eraser, scroll and redo.
    EXPECT_DOUBLE_EQ(f.buttonRect(B::scroll).minX() - f.buttonRect(B::eraser).minX(), 36);
    // Within a group the step is 28 pt, a 20-pt icon and an 8-pt space; where a group ends the
    // step is 28 + 8 = 36. Scroll forms a group of its own, so both of its steps are 36.
    EXPECT_DOUBLE_EQ(f.buttonRect(B::undo).minX() - f.buttonRect(B::scroll).minX(), 36);
    EXPECT_DOUBLE_EQ(f.buttonRect(B::redo).minX() - f.buttonRect(B::undo).minX(), 28);
    EXPECT_DOUBLE_EQ(f.buttonRect(B::cancel).minX() - f.buttonRect(B::redo).minX(), 36);
    const auto grips = f.view->mainToolbar().dragHandleRects();
    ASSERT_EQ(grips.size(), 2u);
    EXPECT_EQ(grips[0], Rect(frame.minX() + 3, frame.minY() + 4, 20, 20));
    // The last icon ends at 27 + 17 * 28 + 3 * 8 + 20 = 547 from the left edge and this grip
    // starts at 579 - 28 = 551, so the two do not overlap.
    EXPECT_DOUBLE_EQ(grips[1].minX(), frame.maxX() - 28);
    // Hit test: an icon, the gap between two icons, a grip.
    const Rect copy = f.buttonRect(B::copy);
    // An icon's minimum corner belongs to it, but its maximum x, tested on the next line, does
    // not. The hit area for a click is thus exactly the 20-pt icon without any margin.
    EXPECT_EQ(f.view->mainToolbar().button({copy.minX(), copy.minY()}), B::copy);
    EXPECT_FALSE(f.view->mainToolbar().button({copy.maxX(), copy.midY()}));
    EXPECT_FALSE(f.view->mainToolbar().button(grips[0].center()));
}

TEST(MainToolbar, StaysOnScreenAtTheEdges) {
    // In each case the place below the selection is ruled out. At the left edge a row aligned to x
    // = 100 would start at 100 - 579 = -479, so it stands to the right at 100 + 8 = 108 and 8 pt
    // up from the selection's bottom.
    struct Case {
        const char* name;
        Rect selection;
        Rect expected;
    };
    const Case cases[] = {
        {"at the bottom edge: above", Rect(300, 0, 500, 200), Rect(221, 208, 579, 28)},
        {"at the left edge: right of it, bottom-aligned", Rect(0, 300, 100, 100), Rect(108, 308, 579, 28)},
        {"whole screen: inside the bottom-right corner", Rect(0, 0, 1000, 800), Rect(413, 8, 579, 28)},
    };
    for (const Case& c : cases) {
        ToolbarFixture f;
        // Locks the rectangle directly instead of dragging it out, so the case does not depend on
        // how a drag that starts at a screen edge is handled.
        f.view->lockSelection(c.selection);
        EXPECT_EQ(f.view->mainToolbar().frame(), c.expected) << c.name;
        const Rect frame = *f.view->mainToolbar().frame();
        // The screen shrunk by 8 pt on each side. This checks the margin rule separately from the
        // exact positions.
        EXPECT_TRUE(Rect(8, 8, 984, 784).contains(frame)) << c.name;
    }
}

TEST(MainToolbar, DuringAScrollingCaptureOnlyFinishIsEnabledAndTheGapMoves) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    // Entering the capturing state inserts a finish button after scroll, at index 12, although the
    // configuration does not ask for one. The selection and the toolbar stay up.
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    const auto buttons = f.view->mainToolbar().buttons();
    ASSERT_EQ(buttons[11], B::scroll);
    ASSERT_EQ(buttons[12], B::finishEditing);
    // Compares each button's state with whether it is the finish button, so a button wrongly left
    // enabled and a disabled finish button both fail.
    for (B b : buttons) EXPECT_EQ(f.view->mainToolbar().isButtonEnabled(b), b == B::finishEditing);
    // Scroll and finish now form one group, so the step between them is the plain 28 pt and the
    // 36-pt step follows finish instead of scroll.
    EXPECT_DOUBLE_EQ(f.buttonRect(B::finishEditing).minX() - f.buttonRect(B::scroll).minX(), 28);
    EXPECT_DOUBLE_EQ(f.buttonRect(B::undo).minX() - f.buttonRect(B::finishEditing).minX(), 36);
    EXPECT_TRUE(f.view->mainToolbar().isButtonActive(B::scroll));
    EXPECT_TRUE(f.view->mainToolbar().dragHandleRects().size() == 2);
}

TEST(MainToolbar, PresentationPenPaletteOpensBesideItsAnchorAndFlipsAtEdges) {
    struct Case {
        const char* name;
        Point anchor;
        Rect expected;
    };
    // The palette holds 14 buttons in two columns of seven: 2 * 28 = 56 wide and 7 * 28 = 196
    // high. It opens 6 pt from the anchor, so for (300, 500) x = 306 and the top is 494, giving y
    // = 298. At x = 970 it would end at 1032, so it flips to 970 - 6 - 56 = 908. At y = 100 it
    // would start at -102, so it flips to 106.
    const Case cases[] = {
        {"right of and below", Point(300, 500), Rect(306, 298, 56, 196)},
        {"left near the right edge", Point(970, 500), Rect(908, 298, 56, 196)},
        {"above near the bottom", Point(300, 100), Rect(306, 106, 56, 196)},
    };
    for (const Case& c : cases) {
        ToolbarFixture f(SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1000, 800)));
        EXPECT_FALSE(f.view->mainToolbar().frame()) << "no palette before it is summoned";
        // The anchor alone gives the palette its frame: there is no selection in this test, unlike
        // with the row.
        f.view->mainToolbar().setTeachingPenAnchor(c.anchor);
        ASSERT_TRUE(f.view->mainToolbar().frame()) << c.name;
        EXPECT_EQ(*f.view->mainToolbar().frame(), c.expected) << c.name;
        const Rect frame = *f.view->mainToolbar().frame();
        EXPECT_EQ(f.buttonRect(B::pen), Rect(frame.minX() + 4, frame.maxY() - 24, 20, 20));
        // The last button sits in the second column, 4 + 28 = 32 from the left, and in the seventh
        // row, 6 * 28 = 168 below the first.
        EXPECT_EQ(f.buttonRect(B::clearAll), Rect(frame.minX() + 32, frame.maxY() - 24 - 168, 20, 20));
        EXPECT_TRUE(f.view->mainToolbar().dragHandleRects().empty());
        // The palette has no grips and its background does not drag, yet the same point still
        // counts as toolbar. A press there must not fall through and start a stroke.
        EXPECT_FALSE(f.view->mainToolbar().isPointOnDragArea({frame.minX() + 1, frame.minY() + 1}));
        EXPECT_TRUE(f.view->isPointInToolbarArea({frame.minX() + 1, frame.minY() + 1}));
    }
}

// ---- hit areas and the drag ---------------------------------------------------------------

TEST(MainToolbar, DragAreaIsTheGripsAndTheBackgroundOutsideTheIconMargins) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    // Pen and marker are neighbours in one group with 8 pt between their icons. Each icon claims 2
    // pt of that as a margin, so only the 4 pt in the middle can start a drag; a click that
    // narrowly misses an icon does not move the toolbar.
    const Rect pen = f.buttonRect(B::pen), marker = f.buttonRect(B::marker);
    EXPECT_FALSE(
        f.view->mainToolbar().isPointOnDragArea({pen.maxX() + 1, pen.midY()}));  // in the 2-pt margin
    EXPECT_TRUE(
        f.view->mainToolbar().isPointOnDragArea({pen.maxX() + 3, pen.midY()}));  // between the margins
    EXPECT_FALSE(marker.contains({pen.maxX() + 3, pen.midY()}));
    EXPECT_TRUE(f.view->mainToolbar().isPointOnDragArea(f.view->mainToolbar().dragHandleRects()[1].center()));
    EXPECT_FALSE(f.view->mainToolbar().isPointOnDragArea(pen.center()));
}

TEST(MainToolbar, DraggingMovesItWithinTheAreaAndTheOffsetFollowsTheSelection) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    // The starting frame is (221, 264, 579, 28). The later expectations are offsets from it.
    const Rect start = *f.view->mainToolbar().frame();
    const Point grip = f.view->mainToolbar().dragHandleRects()[0].center();
    f.view->mouseDown(mouseAt(grip.x, grip.y));
    EXPECT_EQ(f.view->interactionMode(), SelectionOverlayView::InteractionMode::draggingToolbar);
    f.view->mouseDragged(mouseAt(grip.x - 100, grip.y + 20));
    // A drag is free in both directions while the toolbar stays inside the area: 100 left and 20
    // up gives (121, 284).
    EXPECT_EQ(*f.view->mainToolbar().frame(), start.offsetBy(-100, 20));
    // Far past the left edge the toolbar stops 8 pt inside; coming back part of the way
    // leaves it there.
    f.view->mouseDragged(mouseAt(grip.x - 600, grip.y));
    EXPECT_DOUBLE_EQ(f.view->mainToolbar().frame()->minX(), 8);
    // The drag is measured from the press, not from the last clamped position. The pointer is 100
    // pt back to the right, but 221 - 500 = -279 is still past the edge. Adding up steps from the
    // clamped frame would give 108 here.
    f.view->mouseDragged(mouseAt(grip.x - 500, grip.y));
    EXPECT_DOUBLE_EQ(f.view->mainToolbar().frame()->minX(), 8);
    // The release position counts as the last step of the drag: the last move was at -500, yet the
    // stored offset is -100 in x and 0 in y.
    f.view->mouseUp(mouseAt(grip.x - 100, grip.y));
    EXPECT_EQ(f.view->interactionMode(), SelectionOverlayView::InteractionMode::annotating);
    EXPECT_EQ(f.view->mainToolbar().offset(), (Size{-100, 0}));
    EXPECT_EQ(f.view->lockedSelectionRect(), Rect(200, 300, 600, 300));  // the selection stayed
    f.view->lockSelection(Rect(250, 300, 600, 300));
    // The offset is added to the automatic place, so it survives a new selection. With the right
    // edge at 850 the automatic x is 850 - 579 = 271, and 271 - 100 = 171 is 50 left of the start.
    EXPECT_EQ(*f.view->mainToolbar().frame(), start.offsetBy(-50, 0));
}

TEST(MainToolbar, ToolbarSurfacesKeepClicksFromTheCanvas) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    const Rect frame = *f.view->mainToolbar().frame();
    const auto rects = f.view->toolbarCursorRects();
    ASSERT_GE(rects.size(), 2u);
    // The main toolbar's frame comes first and the measurement control second. The next check
    // reads them by position, so the order matters.
    EXPECT_EQ(rects[0], frame);
    EXPECT_TRUE(f.view->isPointInToolbarArea(rects[1].center()));  // the measurement control
    auto noMeasure = SelectionOverlayConfiguration::standard();
    noMeasure.showsSelectionMeasurementControl = false;
    ToolbarFixture g(noMeasure);
    g.select(Rect(200, 300, 600, 300));
    EXPECT_EQ(g.view->toolbarCursorRects().size(), 1u);
    // With the control shown, this point would be on it: the control starts at the selection's
    // left edge, x = 200, and 8 pt above its top, at y = 608. With it hidden the canvas gets the
    // point back.
    EXPECT_FALSE(g.view->isPointInToolbarArea({210, 615}));
}

// ---- tool switching and the remembered styles ------------------------------------------------

TEST(ToolSwitching, BuiltInStylesComeFromThePalette) {
    ToolbarFixture f;
    const platform::Color red = TS::standardPalette()[0];
    EXPECT_EQ(red, (platform::Color{1, 0, 26.0 / 255, 1}));
    EXPECT_EQ(TS::standardPalette().size(), 20u);
    // Buttons are performed directly and nothing is selected, as activating a tool only has to
    // load its style. The fixture's store is empty, so each style is the built-in one.
    f.view->mainToolbar().perform(B::rectangle);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeColor, red);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 4);
    EXPECT_EQ(f.view->toolSettings().currentStyle.cornerRadius, 5);
    f.view->mainToolbar().perform(B::pen);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 3);
    f.view->mainToolbar().perform(B::marker);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 18);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeColor,
              (platform::Color{179.0 / 255, 235.0 / 255, 0, 1}));
    f.view->mainToolbar().perform(B::mosaic);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 15);
    // An empty palette keeps the base colours.
    const CaptureAnnotationStyle base;
    // Only the default colour comes from the palette's entries, so an empty palette must not be
    // indexed.
    EXPECT_EQ(TS::defaultShapeStyle(base, {}).strokeColor, CaptureAnnotationStyle::defaultRed());
    CaptureAnnotationStyle sketch;
    sketch.strokePattern = CaptureStrokePattern::sketchDashed;
    sketch.fillEnabled = true;
    // A brush style takes neither the pattern nor the fill of the style it is built from, even if
    // that style was a filled, dashed shape.
    EXPECT_EQ(TS::defaultBrushStyle(sketch, {}).strokePattern, CaptureStrokePattern::solid);
    EXPECT_FALSE(TS::defaultBrushStyle(sketch, {}).fillEnabled);
}

TEST(ToolSwitching, ButtonsToggleTheirToolAndOnlyOneIsActive) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    f.view->mainToolbar().perform(B::rectangle);
    EXPECT_TRUE(f.view->mainToolbar().isButtonActive(B::rectangle));
    f.view->mainToolbar().perform(B::text);
    EXPECT_TRUE(f.view->mainToolbar().isButtonActive(B::text));
    EXPECT_FALSE(f.view->mainToolbar().isButtonActive(B::rectangle));
    // Performed one after another without switching anything off between them. Each activation has
    // to end the tool before it, or the count below would exceed 1.
    f.view->mainToolbar().perform(B::eraser);
    f.view->mainToolbar().perform(B::eyedropper);
    f.view->mainToolbar().perform(B::number);
    f.view->mainToolbar().perform(B::magnifier);
    int active = 0;
    for (B b : f.view->mainToolbar().buttons()) active += f.view->mainToolbar().isButtonActive(b);
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(f.view->mainToolbar().isButtonActive(B::magnifier));
    // Performing the active tool's own button again switches it off and leaves no tool active.
    f.view->mainToolbar().perform(B::magnifier);
    EXPECT_FALSE(f.view->isAnyToolActive());
    // Escape ends a tool and keeps the selection; the next Escape reaches the window.
    f.view->mainToolbar().perform(B::pen);
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::Escape, "\x1b")));
    EXPECT_FALSE(f.view->isAnyToolActive());
    EXPECT_TRUE(f.view->lockedSelectionRect());
    // False means the view did not use the key, which lets the window handle it. With no tool left
    // to end, the view must not swallow Escape, or the overlay could not be left with it.
    EXPECT_FALSE(f.view->handleKeyDown(key(platform::vk::Escape, "\x1b")));
}

TEST(ToolSwitching, EachToolStartsFromItsRememberedStyleAndSavesTheWholeRecord) {
    AnnotationToolPreferences stored;
    CaptureAnnotationStyle wide = TS::defaultMarkerStyle();
    wide.strokeWidth = 30;
    stored.markerStyle = PersistedAnnotationStyle(wide);
    stored.shapeStyle = PersistedAnnotationStyle(TS::defaultShapeStyle({}, TS::standardPalette()));
    stored.preferredShapeKind = "ellipse";
    stored.preferredMosaicKind = "rectangle";
    // 200 is above the largest text size the tool accepts, and the mosaic value of 50 below is
    // also above its limit. Both check that stored values are clamped on use rather than trusted.
    CaptureAnnotationStyle tiny = TS::defaultTextSizedStyle(TS::standardPalette(), 200);
    stored.numberStyle = PersistedAnnotationStyle(tiny);
    stored.pixelMosaicValue = 50;
    ToolbarFixture f(SelectionOverlayConfiguration::standard(), {}, Rect(0, 0, 1000, 800),
                     {{AnnotationToolPreferencesContext::capture, stored}});
    f.view->mainToolbar().perform(B::marker);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 30);
    f.view->mainToolbar().perform(B::rectangle);  // the last preferred shape: the ellipse
    // The shape button stands for several kinds. The stored name picks the ellipse although the
    // button is called rectangle, and the mosaic button picks its kind in the same way.
    EXPECT_EQ(f.view->activeShapeKind(), K::ellipse);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 4);
    f.view->mainToolbar().perform(B::mosaic);
    EXPECT_EQ(f.view->activeShapeKind(), K::mosaicRectangle);
    f.view->mainToolbar().perform(B::number);
    EXPECT_EQ(f.view->toolSettings().currentStyle.textSize, 72);  // clamped into 1...72
    // The stored 50 comes back as 20, the upper limit for this mosaic type.
    EXPECT_EQ(f.view->toolSettings().mosaicRedactionValue(CaptureMosaicRedactionType::pixelMosaic), 20);
    f.view->mainToolbar().perform(B::number);
    EXPECT_FALSE(f.view->isAnyToolActive());

    // This entry existed before the overlay did, since the fixture was preloaded with it, so
    // finding it proves nothing by itself. The clamped 72 and 20, in place of the stored 200 and
    // 50, show that the record was written back.
    const AnnotationToolPreferences& saved = f.store.saved[AnnotationToolPreferencesContext::capture];
    EXPECT_EQ(saved.markerStyle.strokeWidth, 30);
    EXPECT_EQ(saved.shapeStyle.strokeWidth, 4);
    EXPECT_EQ(saved.numberStyle.textSize, 72);
    EXPECT_EQ(saved.preferredShapeKind, "ellipse");
    EXPECT_EQ(saved.preferredMosaicKind, "rectangle");
    EXPECT_EQ(saved.mosaicRedactionType, "pixel");
    EXPECT_EQ(saved.pixelMosaicValue, 20);
    // The test does not set the arrow types, the magnifier shape or the eraser mode. They are
    // checked because a save replaces the whole record, so an unfilled field would lose a user's
    // setting.
    EXPECT_EQ(saved.endArrowType, 4);
    EXPECT_EQ(saved.startArrowType, 0);
    EXPECT_EQ(saved.magnifierShape, "circle");  // as stored
    EXPECT_EQ(saved.eraserMode, "point");
    EXPECT_FALSE(saved.customColor);
}

TEST(ToolSwitching, TextAndMagnifierActivations) {
    AnnotationToolPreferences stored;
    // A stored text size of 0 would make text invisible, so activating the tool must put a usable
    // size in its place.
    CaptureAnnotationStyle noSize = TS::defaultTextSizedStyle(TS::standardPalette(), 0);
    stored.textStyle = PersistedAnnotationStyle(noSize);
    ToolbarFixture f(SelectionOverlayConfiguration::standard(), {}, Rect(0, 0, 1000, 800),
                     {{AnnotationToolPreferencesContext::capture, stored}});
    f.select(Rect(200, 300, 600, 300));
    f.view->mainToolbar().perform(B::text);
    EXPECT_GT(f.view->toolSettings().currentStyle.textSize, 0);
    // Without magnifiers the magnifier comes back blue, width 2; with one it is selected.
    f.view->mainToolbar().perform(B::magnifier);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeColor, TS::systemBlueColor);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 2);
    // Switches the magnifier off again. Without this, the call after the annotation is added would
    // be the second press and would end the tool instead of activating it.
    f.view->mainToolbar().perform(B::magnifier);
    CaptureAnnotation lens;
    lens.kind = K::magnifier;
    lens.rect = Rect(10, 10, 50, 50);
    lens.style.strokeWidth = 7;
    lens.style.strokePattern = CaptureStrokePattern::dashLong;
    f.view->setAnnotations({lens});
    f.view->mainToolbar().perform(B::magnifier);
    // Activation takes over the existing lens's width of 7 but not its dashed pattern: a
    // magnifier's outline stays solid.
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 7);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokePattern, CaptureStrokePattern::solid);
}

TEST(ToolSwitching, ContextsKeepSeparateRecords) {
    struct Case {
        const char* name;
        SelectionOverlayConfiguration configuration;
        AnnotationToolPreferencesContext context;
    };
    // The context is derived from the configuration: a finish button together with the move cursor
    // means a pinned image, and a finish button alone a long image.
    auto pinned = SelectionOverlayConfiguration::standard();
    pinned.showsFinishEditingButton = true;
    pinned.usesMoveCursorInsideSelectionWhenIdle = true;
    auto longImage = SelectionOverlayConfiguration::standard();
    longImage.showsFinishEditingButton = true;
    auto pen = SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1000, 800));
    // The finish button is switched on here too, to show that the teaching pen's context takes
    // precedence over the rule for long images.
    pen.showsFinishEditingButton = true;
    const Case cases[] = {
        {"capture", SelectionOverlayConfiguration::standard(), AnnotationToolPreferencesContext::capture},
        {"pinned image", pinned, AnnotationToolPreferencesContext::pinnedImage},
        {"long image", longImage, AnnotationToolPreferencesContext::longImage},
        {"presentation pen", pen, AnnotationToolPreferencesContext::teachingPen},
    };
    for (const Case& c : cases) {
        ToolbarFixture f(c.configuration);
        f.view->mainToolbar().perform(B::polyline);
        // One activation must write to exactly one context. A size of 2 would mean that a tool
        // choice leaks into another kind of overlay.
        EXPECT_EQ(f.store.saved.size(), 1u) << c.name;
        EXPECT_TRUE(f.store.saved.contains(c.context)) << c.name;
    }
}

// ---- screens of different sizes -----------------------------------------------------------

// Two screens of different heights side by side, aligned at the bottom or at the top: the
// overlay spans their bounding box, part of which is on no screen. The toolbars of a selection
// that fills the smaller screen, or whose centre lies in that gap, stay on a real screen.
TEST(ToolbarPlacement, ToolbarsStayOnTheScreensOfDifferentHeights) {
    const Rect big(0, 0, 1000, 800);
    for (const Rect small : {Rect(1000, 0, 800, 500), Rect(1000, 300, 800, 500)}) {
        SCOPED_TRACE(small.minY() == 0 ? "bottom-aligned" : "top-aligned");
        // The rectangle has to lie wholly on one screen. One that straddles the seam fails even if
        // both halves are visible.
        const auto onAScreen = [&](const Rect& r) { return big.contains(r) || small.contains(r); };
        // The second selection has its centre in the gap. Bottom-aligned, the centre is at y =
        // 530, above the small screen's top at 500; top-aligned, it is at y = 270, below that
        // screen's bottom at 300.
        for (const Rect selection : {small, Rect(1300, small.minY() == 0 ? 480 : 220, 200, 100)}) {
            SCOPED_TRACE(selection.width());
            OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(0, 0, 1800, 800),
                             {{big, big}, {small, small}});
            drag(*f.view, selection.origin, {selection.maxX(), selection.maxY()});
            ASSERT_TRUE(f.view->lockedSelectionRect());
            ASSERT_TRUE(f.view->mainToolbar().frame());
            EXPECT_TRUE(onAScreen(*f.view->mainToolbar().frame())) << "main toolbar off the screens";
            // The options toolbar has a frame only while a tool with options is active, so the
            // brush is switched on before its place is checked.
            f.view->toolSwitcher().activateShapeTool(K::brush);
            ASSERT_TRUE(f.view->optionsToolbar().frame());
            EXPECT_TRUE(onAScreen(*f.view->optionsToolbar().frame())) << "options toolbar off the screens";
            EXPECT_TRUE(onAScreen(f.view->selection().layoutBounds(selection)));
            EXPECT_TRUE(onAScreen(
                f.view->mainToolbar().measurementControlLayout(*f.view->lockedSelectionRect()).panelRect))
                << "measurement control off the screens";
        }
    }
}

// Two screens side by side with a 48-pt panel along the bottom of the left one and a 40-pt
// panel along the bottom of the right one, aligned at the bottom: a selection that does not
// fill its screen is placed against that screen's full frame, panels included; one whose centre
// is in the gap above the right screen against the nearest screen.
TEST(ToolbarPlacement, ASelectionThatDoesNotFillItsScreenUsesTheScreensFullFrame) {
    const Rect left(0, 0, 1000, 800), right(1000, 0, 800, 500);
    // Each pair is the screen's full frame, then the part that panels leave free. The left screen
    // loses 48 pt at the bottom and the right one 40 pt.
    const std::vector<ScreenFrames> screens = {{left, Rect(0, 48, 1000, 752)},
                                               {right, Rect(1000, 40, 800, 460)}};
    struct Case {
        const char* name;
        Rect selection;
        Rect expected;
    };
    // The limit is 8 pt inside the full frame. In the first case y = 60 - 36 = 24, which is over
    // the 48-pt panel but allowed; from y = 20 it would be -16, so the toolbar goes above at 228.
    // In the last case the place below starts at x = 1500 - 579 = 921, left of the right screen,
    // and is pulled to 1000 + 8 = 1008 with y = 480 - 36 = 444.
    const Case cases[] = {
        {"just above the bottom panel: below it, over the panel", Rect(300, 60, 379, 200),
         Rect(100, 24, 579, 28)},
        {"in the middle of the screen: below it", Rect(300, 300, 379, 200), Rect(100, 264, 579, 28)},
        {"on the bottom panel: above it", Rect(300, 20, 379, 200), Rect(100, 228, 579, 28)},
        {"above the right screen's panel: below it, over that panel", Rect(1300, 50, 379, 200),
         Rect(1100, 14, 579, 28)},
        {"centre in the gap above the right screen: on the right screen", Rect(1300, 480, 200, 100),
         Rect(1008, 444, 579, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(0, 0, 1800, 800), screens);
        drag(*f.view, c.selection.origin, {c.selection.maxX(), c.selection.maxY()});
        // The expected frames hold for exactly this rectangle, so a drag that was snapped or
        // clamped stops the case here.
        ASSERT_EQ(f.view->lockedSelectionRect(), c.selection);
        EXPECT_EQ(f.view->mainToolbar().frame(), c.expected);
    }
}

// ---- performing buttons -------------------------------------------------------------------

TEST(ToolbarButtons, UndoAndClearAllWorkFromTheirButtons) {
    int historyChanges = 0;
    auto configuration = SelectionOverlayConfiguration::standard();
    configuration.annotationHistoryChanged = [&historyChanges] { ++historyChanges; };
    ToolbarFixture f(configuration);
    f.select(Rect(200, 300, 600, 300));
    EXPECT_FALSE(f.view->mainToolbar().isButtonEnabled(B::undo));
    CaptureAnnotation a;
    a.kind = K::rectangle;
    a.rect = Rect(10, 10, 40, 40);
    // Replacing the annotations is undoable but does not notify the host: the count after the undo
    // below is 1, not 2.
    f.view->setAnnotations({a, a});
    EXPECT_TRUE(f.view->mainToolbar().isButtonEnabled(B::undo));
    f.click(f.buttonRect(B::undo).center());
    EXPECT_EQ(f.view->annotations().size(), 1u);
    EXPECT_EQ(historyChanges, 1);  // undo tells the host itself
    f.view->mainToolbar().perform(B::clearAll);
    EXPECT_TRUE(f.view->annotations().empty());
    EXPECT_EQ(historyChanges, 2);
    f.view->mainToolbar().perform(B::clearAll);  // nothing left to remove
    // A clear all on an empty canvas is no change, so the host is not told.
    EXPECT_EQ(historyChanges, 2);
    // With no annotation left, undo still takes back the clear all, and redo (enabled by the
    // undone entries) clears again; its click is not a press on the selection.
    EXPECT_TRUE(f.view->mainToolbar().isButtonEnabled(B::undo));
    // The first undo had left an entry to redo. The clear all was a new edit after it and dropped
    // that entry.
    EXPECT_FALSE(f.view->mainToolbar().isButtonEnabled(B::redo));
    f.click(f.buttonRect(B::undo).center());
    EXPECT_EQ(f.view->annotations().size(), 1u);
    ASSERT_TRUE(f.view->mainToolbar().isButtonEnabled(B::redo));
    // Kept to show that the click on redo lands on the button: had it reached the canvas, it could
    // have changed the selection.
    const auto before = f.view->lockedSelectionRect();
    f.click(f.buttonRect(B::redo).center());
    EXPECT_TRUE(f.view->annotations().empty());
    EXPECT_EQ(f.view->lockedSelectionRect(), before);
    EXPECT_FALSE(f.view->mainToolbar().isButtonEnabled(B::redo));
    // The keys: Ctrl+Z and Ctrl+Shift+Z reach the same stacks.
    using namespace platform::modifier_flag;
    // The command flag stands for Ctrl here. This undo takes back the clear all that the redo
    // button has just repeated, and the next key repeats it once more.
    EXPECT_TRUE(f.view->handleKeyDown(testing::key(platform::vk::Z, "z", command)));
    EXPECT_EQ(f.view->annotations().size(), 1u);
    EXPECT_TRUE(f.view->handleKeyDown(testing::key(platform::vk::Z, "Z", command | shift)));
    EXPECT_TRUE(f.view->annotations().empty());
}

// A host that destroys the overlay inside its result handler: the button's click finishes
// before the overlay goes, and nothing touches the destroyed view (the sanitizer build checks).
TEST(ToolbarButtons, FinishingButtonsMayDestroyTheOverlayFromTheirHandler) {
    for (B button : {B::pin, B::copy, B::save, B::cancel}) {
        ToolbarFixture f;
        // The handler destroys the window and the view inside it. From then on only the fixture's
        // own members, such as the count and the window pointer, may be read.
        f.onResult = [&f](const std::optional<CaptureSelectionResult>&) { f.window.reset(); };
        f.select(Rect(200, 300, 600, 300));
        // The centre is copied out while the overlay still exists, since the view cannot be asked
        // for it later.
        const Point p = f.buttonRect(button).center();
        f.view->mouseDown(mouseAt(p.x, p.y));
        EXPECT_EQ(f.deliveries, 0) << "acts after the press is handled";
        f.view->mouseUp(mouseAt(p.x, p.y));
        // Lets the delivery happen if the button has posted it to the event loop. Without this the
        // count could still be 0 when it is checked.
        f.settle();
        EXPECT_EQ(f.deliveries, 1) << MainToolbar::identifier(button);
        EXPECT_FALSE(f.window);
    }
    // The pin key hands the pin over at once, inside the key's own handling.
    ToolbarFixture f;
    f.onResult = [&f](const std::optional<CaptureSelectionResult>&) { f.window.reset(); };
    f.select(Rect(200, 300, 600, 300));
    EXPECT_TRUE(f.view->handleKeyDown(key(platform::vk::One, "1", platform::modifier_flag::command)));
    // No settling before this check, unlike with the buttons: the result has to be there when the
    // key handler returns. The handler must still return true without touching the view that has
    // gone.
    EXPECT_EQ(f.deliveries, 1);
    EXPECT_FALSE(f.window);
}

TEST(ToolbarButtons, CopyFromItsButtonHandsOverTheSelection) {
    ToolbarFixture f;
    std::optional<CaptureSelectionResult> result;
    f.onResult = [&result](const std::optional<CaptureSelectionResult>& r) { result = r; };
    f.select(Rect(200, 300, 600, 300));
    f.click(f.buttonRect(B::copy).center());
    f.settle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->action, CaptureCompletionAction::copy);
    // The rectangle arrives in the view's coordinates, unchanged, as the window's origin is (0, 0)
    // here.
    EXPECT_EQ(result->snapshotRect, Rect(200, 300, 600, 300));
}

// ---- tooltips -----------------------------------------------------------------------------

TEST(Tooltips, TitlesInBothLanguagesWithTheLinuxShortcut) {
    struct Case {
        B button;
        const char* english;
        const char* chinese;
        const char* shortcut;
    };
    const Case cases[] = {
        {B::rectangle, "Shape", "形状", "S"},
        {B::eyedropper, "Color Picker | Measure", "取色 ｜ 测距", "P"},
        {B::undo, "Undo", "撤销", "Ctrl+Z"},
        {B::redo, "Redo", "重做", "Ctrl+Shift+Z"},
        {B::copy, "Copy to Clipboard", "复制到剪切板", "Ctrl+C"},
        {B::cancel, "Cancel", "取消", "ESC"},
        {B::pin, "Pin", "贴图", "Ctrl+1"},
        {B::watermark, "Watermark", "水印", nullptr},
    };
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        AppSettings settings;
        settings.language = language;
        ToolbarFixture f(SelectionOverlayConfiguration::standard(), settings);
        f.select(Rect(200, 300, 600, 300));
        for (const Case& c : cases) {
            const Rect r = f.buttonRect(c.button);
            // The tooltip is looked up by position, so this also checks that it anchors to the
            // icon's own rectangle and not to the pointer.
            const auto tip = f.view->mainToolbar().tooltipAt(r.center());
            ASSERT_TRUE(tip) << c.english;
            EXPECT_EQ(tip->text, language == AppLanguage::english ? c.english : c.chinese);
            EXPECT_EQ(tip->anchor, r);
            // The shortcut is found through the tooltip's identifier and not through the button.
            // The pin shortcut is passed in because it belongs to the configuration; the watermark
            // has none, which must give nullopt and not an empty text.
            const auto shortcut = TS::toolbarShortcut(
                tip->identifier, SelectionOverlayConfiguration::standard().pinToolbarShortcut);
            if (c.shortcut) {
                ASSERT_TRUE(shortcut) << c.english;
                EXPECT_EQ(linuxShortcutText(*shortcut), c.shortcut);
            } else {
                EXPECT_FALSE(shortcut);
            }
        }
    }
}

TEST(Tooltips, FollowStateScrollingCaptureAndLanguage) {
    ToolbarFixture f;
    EXPECT_FALSE(f.view->mainToolbar().tooltipAt({500, 400})) << "nothing before a selection is locked";
    f.select(Rect(200, 300, 600, 300));
    const auto m = f.view->mainToolbar().measurementControlLayout(*f.view->lockedSelectionRect());
    // The default settings give Chinese texts, as no language was set on this fixture.
    EXPECT_EQ(f.view->mainToolbar().tooltipAt(m.aspectRatioButtonRect.center())->text, "锁定长宽比(关)");
    f.click(m.aspectRatioButtonRect.center());
    EXPECT_TRUE(f.view->selection().isAspectRatioLocked());
    // The click leaves the pointer on the lock, so the hovered tooltip must be built from the
    // current state. A text kept from before the click would still say that the lock is off.
    EXPECT_EQ(f.view->mainToolbar().hoveredTooltip()->text, "锁定长宽比(开)");
    f.view->updateLanguage(AppLanguage::english);
    // Changing the language takes effect on the tooltip already being hovered, without another
    // mouse move.
    EXPECT_EQ(f.view->mainToolbar().hoveredTooltip()->text, "Lock Aspect Ratio (On)");
    EXPECT_FALSE(f.view->mainToolbar().tooltipAt(m.labelRect.center()));
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    const auto finish = f.view->mainToolbar().tooltipAt(f.buttonRect(B::finishEditing).center());
    ASSERT_TRUE(finish);
    // The same button has a different identifier during a scrolling capture, and both its text and
    // its shortcut follow from that. No pin shortcut is needed to look it up.
    EXPECT_EQ(finish->identifier, "finishScrollCapture");
    EXPECT_EQ(finish->text, "Finish Scroll Capture");
    EXPECT_EQ(linuxShortcutText(*TS::toolbarShortcut(finish->identifier, std::nullopt)), "Return");
}

// ---- the measurement control ---------------------------------------------------------------

TEST(MeasurementControl, GeometryAboveOrBelowAndInsideTheArea) {
    const Rect area(0, 0, 1000, 800);
    // The second argument is the label's width. The panel is 102 + 109 = 211 wide and starts at
    // the selection's left edge, 8 pt above its top: 500 + 8 = 508.
    const auto above = TS::measurementControlLayout(Rect(100, 300, 400, 200), 102, area);
    EXPECT_EQ(above.panel, Rect(100, 508, 211, 24));
    EXPECT_DOUBLE_EQ(above.leadingSeparator.minX(), 210);
    EXPECT_DOUBLE_EQ(above.cornerToggle.minX(), 219);
    EXPECT_DOUBLE_EQ(above.aspectRatioLock.minX(), 247);
    EXPECT_DOUBLE_EQ(above.trailingSeparator.minX(), 275);
    EXPECT_DOUBLE_EQ(above.refreshButton.minX(), 284);
    // With its top at 770 the selection would put the panel at 778 to 802, past the 792 limit, so
    // it goes below at 300 - 8 - 24 = 268.
    EXPECT_DOUBLE_EQ(TS::measurementControlLayout(Rect(100, 300, 400, 470), 102, area).panel.minY(), 268);
    const auto right = TS::measurementControlLayout(Rect(900, 300, 100, 100), 102, area);
    // Starting at x = 900 the panel would end at 1111. It is moved left until it ends 8 pt inside
    // the area, so it no longer lines up with the selection.
    EXPECT_DOUBLE_EQ(right.panel.maxX(), 992);
    const auto full = TS::measurementControlLayout(area, 102, area);
    EXPECT_DOUBLE_EQ(full.panel.minY(), 8);  // below, clamped over the selection
}

// 1920 x 1440 beside 1920 x 900, aligned at the bottom: the bounding box has room above a
// selection near the top of the smaller screen, where no screen is. The control goes below it,
// on its own screen; where the panel lies on a screen, the screens change nothing.
TEST(MeasurementControl, StaysOnARealScreen) {
    const Rect big(0, 0, 1920, 1440), small(1920, 0, 1920, 900);
    const Rect box = big.unionWith(small);
    // Above would be y = 888 to 912. The bounding box reaches 1440 and would allow it, but the
    // small screen ends at 900, so only the list of screens sends the panel below, to 600 - 8 - 24
    // = 568.
    const auto below = TS::measurementControlLayout(Rect(2200, 600, 400, 280), 102, box, {big, small});
    EXPECT_EQ(below.panel, Rect(2200, 568, 211, 24));
    // The parts move with the panel: 184 pt from its left edge, as in the single-screen case (284
    // - 100), gives 2384.
    EXPECT_DOUBLE_EQ(below.refreshButton.minX(), 2384);
    // Where the main toolbar stands below too, the control goes inside the selection's corner.
    const Rect toolbar(2600 - 579, 600 - 36, 579, 28);
    EXPECT_EQ(TS::measurementControlLayout(Rect(2200, 600, 400, 280), 102, box, {big, small}, toolbar).panel,
              Rect(2208, 848, 211, 24));
    // Across the seam, above the selection on the taller screen: pulled back onto it.
    const auto seam = TS::measurementControlLayout(Rect(1800, 700, 400, 300), 102, box, {big, small});
    // At y = 1008 only the taller screen exists, so the part of the panel past x = 1920 would be
    // on no screen. The height is kept and only x changes, to 1701.
    EXPECT_EQ(seam.panel, Rect(1920 - 8 - 211, 1008, 211, 24));
    const Rect onBig(300, 300, 400, 200);
    EXPECT_EQ(TS::measurementControlLayout(onBig, 102, box, {big, small}).panel,
              TS::measurementControlLayout(onBig, 102, box).panel);
}

TEST(MeasurementControl, CornerToggleMapsAnyRadiusToSquareAndBack) {
    ToolbarFixture f;
    f.select(Rect(200, 300, 600, 300));
    const auto m = f.view->mainToolbar().measurementControlLayout(*f.view->lockedSelectionRect());
    // 3.5 is neither of the two values the toggle sets. The first click treats any rounding as
    // round and goes to 0; the second goes to the fixed 10, so the earlier 3.5 is not restored.
    f.view->selection().setCornerRadius(3.5);
    f.click(m.cornerStyleButtonRect.center());
    EXPECT_EQ(f.view->selection().cornerRadius(), 0);
    f.click(m.cornerStyleButtonRect.center());
    EXPECT_EQ(f.view->selection().cornerRadius(), 10);
}

// ---- option lists, icons, arrow glyph rects -----------------------------------------------

TEST(ToolbarState, OptionListsAndMenuRows) {
    EXPECT_EQ(TS::strokePatternOptions(OptionsToolbarKind::brush).size(), 4u);
    EXPECT_EQ(TS::strokePatternOptions(OptionsToolbarKind::text),
              (std::vector<TS::StrokePatternOption>{{CaptureStrokePattern::solid, true}}));
    // Every whole size from 3 to 72 is offered: 72 - 3 + 1 = 70 entries.
    EXPECT_EQ(TS::textSizeOptions().size(), 70u);
    EXPECT_EQ(TS::textSizeOptions().front(), 3);
    EXPECT_EQ(TS::textSizeOptions()[1], 4);
    EXPECT_EQ(TS::textSizeOptions().back(), 72);
    const Rect menu(0, 0, 100, 100);
    // Rows run from the top down, although y points up: the first is at 100 - 8 - 20 = 72 and each
    // next one is 24 lower, a 20-pt row and a 4-pt gap.
    EXPECT_EQ(TS::popupMenuRowRects(3, menu),
              (std::vector<Rect>{Rect(4, 72, 92, 20), Rect(4, 48, 92, 20), Rect(4, 24, 92, 20)}));
    // y = 94 is in the padding above the first row, which ends at 92, and y = 70 is in the gap
    // between 68 and 72. Neither picks a row; y = 50 falls in the second, index 1.
    EXPECT_FALSE(TS::popupMenuRow({50, 94}, 3, menu));
    EXPECT_FALSE(TS::popupMenuRow({50, 70}, 3, menu));
    EXPECT_EQ(TS::popupMenuRow({50, 50}, 3, menu), 1);
    const std::vector<Rect> swatches = {Rect(0, 0, 12, 12), Rect(16, 0, 12, 12), Rect(40, 0, 20, 20)};
    // The point is 2 pt from both the first and the second swatch, and the earlier one wins. The
    // outer optional tells whether anything was hit, the inner one which colour.
    EXPECT_EQ(TS::colorSwatchHit({14, 5}, swatches), std::optional<std::optional<int>>(0));
    // The last, larger swatch has no index: a hit on it gives an engaged outer optional with an
    // empty inner one, which must not be confused with a miss. It ends at x = 60, so 61.5 is still
    // within reach and 62.5 is not.
    EXPECT_EQ(TS::colorSwatchHit({61.5, 5}, swatches),
              std::optional<std::optional<int>>(std::optional<int>()));
    EXPECT_FALSE(TS::colorSwatchHit({62.5, 5}, swatches));
    // Channels that differ by 0.0009 match and one that differs by 0.001 does not. Alpha takes no
    // part, as 1 against 0.2 still matches.
    EXPECT_TRUE(colorsMatch({0.5, 0.5, 0.5, 1}, {0.5009, 0.5009, 0.5009, 0.2}));
    EXPECT_FALSE(colorsMatch({0.5, 0.5, 0.5, 1}, {0.501, 0.5, 0.5, 1}));
    // Each rectangle is normalised and then made relative to the given origin: (110, 220, -10, 30)
    // covers x from 100, which becomes 0, and y 220 becomes 20.
    EXPECT_EQ(TS::rects({Rect(110, 220, -10, 30)}, Rect(100, 200, 5, 5)),
              (std::vector<Rect>{Rect(0, 20, 10, 30)}));
}

TEST(ToolbarState, IconInsetsTemplatesAndGlyphRects) {
    // A negative inset makes the icon larger than its usual box, so callers must not assume that
    // insets only shrink.
    EXPECT_EQ(TS::toolbarIconInset("screenshot"), -1);
    EXPECT_EQ(TS::toolbarIconInset("number-sequence"), 3);
    EXPECT_EQ(TS::toolbarIconInset("eraser"), 1);
    EXPECT_EQ(TS::toolbarIconInset("undo-disabled"), 0);
    EXPECT_EQ(TS::toolbarIconInset("pencil-tool"), 2);
    // The second argument decides for the pencil, but not for every icon: redo-enabled keeps its
    // own colours even with true, and trash is tinted even with false.
    EXPECT_FALSE(TS::usesTemplateRendering("pencil-tool", false));
    EXPECT_TRUE(TS::usesTemplateRendering("pencil-tool", true));
    EXPECT_FALSE(TS::usesTemplateRendering("redo-enabled", true));
    EXPECT_TRUE(TS::usesTemplateRendering("trash", false));
    EXPECT_EQ(TS::arrowTypeGlyphRect(Rect(0, 0, 40, 20)), Rect(6, 0, 22, 20));
    // A button too small for the usual insets still gets an 8 by 8 glyph around its centre, (6,
    // 2). The glyph then runs from y = -2 to 6 and sticks out of the 4-pt-high button.
    EXPECT_EQ(TS::arrowTypeGlyphRect(Rect(0, 0, 12, 4)), Rect(2, -2, 8, 8));
}

}  // namespace
}  // namespace tarnix
