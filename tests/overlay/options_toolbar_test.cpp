// The options toolbar: the layout of its controls for every kind in both forms, its placement,
// what a press on each control does, how a chosen style reaches the selected annotation and
// the tool's slot, the clamping of typed and dragged values, the pop-up lists, and the
// controls' tooltips.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/options_color_panel.h"
#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;
using K = OptionsToolbarKind;
namespace state = SelectionToolbarState;

// ---- Pure layout ----

TEST(OptionsLayout, WidthAndHeightFollowTheSwatchRows) {
    // The widths can be traced from their parts. A shape bar puts its swatches at x 329, gives
    // each column 16 points, then adds a gap of 2, the custom swatch and an end margin of 10. Ten
    // colours in one row give 329 + 160 + 2 + 20 + 10 = 521. Twenty in two rows need the same ten
    // columns but a 32-point custom swatch, hence 533. Two colours are still given the width of
    // four columns, 425 in total.
    struct Case {
        K kind;
        int colors;
        double width, height;
    } cases[] = {
        {K::shape, 10, 521, 30},  {K::shape, 11, 469, 40},
        {K::shape, 20, 533, 40},  {K::marker, 20, 306, 40},
        {K::mosaic, 20, 252, 28}, {K::magnifier, 4, 146, 28},
        {K::eraser, 11, 100, 28}, {K::shape, 2, 16 * 4 + 329 + 2 + 20 + 10, 30},
    };
    // The kind and the colour count are printed with a failure because the rows share one pair of
    // expectations and gtest would otherwise report only the two unequal numbers.
    for (const Case& c : cases) {
        EXPECT_EQ(state::optionsToolbarWidth(c.colors, c.kind), c.width) << int(c.kind) << " " << c.colors;
        EXPECT_EQ(state::optionsToolbarHeight(c.colors, c.kind), c.height) << int(c.kind) << " " << c.colors;
    }
    // Even without colours one column is kept, which is what moves the lone custom swatch of a
    // marker bar 16 points to the right in the swatch test below.
    EXPECT_EQ(state::optionsSwatchColumns(0), 1);
    EXPECT_EQ(state::optionsSwatchColumns(10), 10);
    // Eleven is the first count that breaks into two rows, and the column count is then half of it
    // rounded up: 11 gives 6 where 10 still gave 10. The bar therefore becomes narrower at eleven
    // colours (469 points against 521) while its height goes from 30 to 40.
    EXPECT_EQ(state::optionsSwatchColumns(11), 6);
}

TEST(OptionsLayout, HorizontalControlsOfEveryKind) {
    const Rect f(100, 200, 600, 30);  // midY 215: 20-pt controls at y 205
    // Takes an x measured from the bar's left edge, so the numbers below can be read as offsets
    // within the bar. The y and height are fixed, which makes each use of it also a check that the
    // control is centred vertically.
    auto at = [](double x, double w) { return Rect(100 + x, 205, w, 20); };
    const auto shape = state::optionsToolbarLayout(10, K::shape, f);
    // The width buttons advance by 24 points, a 20-point button and a gap of 4. The same three
    // offsets explain the start of the following group, which is pushed right by a wider gap: the
    // last button ends at 78 and the fill toggle begins at 90.
    EXPECT_EQ(shape.strokeWidths, (std::vector<Rect>{at(10, 20), at(34, 20), at(58, 20)}));
    EXPECT_EQ(shape.fillToggle, at(90, 20));
    EXPECT_EQ(shape.rectangleMode, at(130, 26));
    EXPECT_EQ(shape.ellipseMode, at(162, 22));
    EXPECT_EQ(shape.strokeStyle, at(204, 102));
    // An arrow has no fill toggle and no shape buttons, so its stroke-style control moves left
    // from 204 to 96 and is 94 points wide instead of 102. The brush has the same position and
    // width, without the two arrow-type controls after it.
    const auto arrow = state::optionsToolbarLayout(10, K::arrow, f);
    EXPECT_EQ(arrow.strokeStyle, at(96, 94));
    EXPECT_EQ(arrow.startArrowType, at(208, 42));
    EXPECT_EQ(arrow.endArrowType, at(256, 42));
    EXPECT_EQ(state::optionsToolbarLayout(10, K::brush, f).strokeStyle, at(96, 94));
    const auto mosaic = state::optionsToolbarLayout(10, K::mosaic, f);
    EXPECT_EQ(mosaic.rectangleMode, at(88, 20));
    // Ten colours were passed in, yet the list is empty: the kind decides whether swatches exist,
    // not the colour count. Code that takes the last swatch as the custom one must not do so for a
    // mosaic bar.
    EXPECT_TRUE(mosaic.colorSwatches.empty());
    const auto text = state::optionsToolbarLayout(10, K::text, f);
    EXPECT_TRUE(text.strokeWidths.empty());
    EXPECT_EQ(text.textBold, at(10, 22));
    EXPECT_EQ(text.textItalic, at(38, 22));
    EXPECT_EQ(text.textFont, at(80, 154));
    // The text bar keeps its size control in a list, here with one entry, while a mark's size has
    // a separate field that is checked with the number bar below.
    EXPECT_EQ(text.textSizes, std::vector<Rect>{at(254, 48)});
    const auto number = state::optionsToolbarLayout(10, K::number, f);
    EXPECT_EQ(number.numberMarkType, at(10, 48));
    EXPECT_EQ(number.numberSize, at(78, 48));
    // Absolute, unlike the offsets passed to the helper: the bar starts at x 100, so the swatches
    // of a number bar begin 148 points into it.
    EXPECT_EQ(number.colorSwatches.front().minX(), 248);
    const auto magnifier = state::optionsToolbarLayout(10, K::magnifier, f);
    EXPECT_EQ(magnifier.rectangleMode, at(10, 26));
    EXPECT_EQ(magnifier.ellipseMode, at(42, 22));
    EXPECT_EQ(magnifier.magnifierZoom, at(78, 58));
    // The eraser bar is 28 points high instead of 30, so its vertical centre is 214 and the
    // 20-point buttons sit at y 204, one point lower than in the cases above.
    const Rect e(100, 200, 100, 28);
    const auto eraser = state::optionsToolbarLayout(10, K::eraser, e);
    EXPECT_EQ(eraser.eraserPointMode, Rect(108, 204, 20, 20));
    EXPECT_EQ(eraser.eraserRectangleMode, Rect(132, 204, 20, 20));
    EXPECT_EQ(eraser.eraserClearAll, Rect(172, 204, 20, 20));
    // The separator stands halfway between the rectangle button, which ends at 152, and the clear
    // button, which starts at 172. The midpoint 162 is rounded down and shifted by a quarter
    // point, and the 12-point height is centred on the same line as the buttons, 208 to 220 around
    // 214.
    EXPECT_EQ(eraser.eraserClearAllSeparator, Rect(std::floor(152 + 10) + 0.25, 208, 1.5, 12));
    for (K kind :
         {K::shape, K::arrow, K::brush, K::marker, K::mosaic, K::text, K::number, K::magnifier, K::eraser}) {
        // Both forms are run for each kind against the same frame and colour count, since they
        // come from separate functions and a field filled by one of them would not show up in a
        // test of the other.
        for (bool vertical : {false, true}) {
            const auto l = vertical ? state::verticalOptionsToolbarLayout(10, kind, f)
                                    : state::optionsToolbarLayout(10, kind, f);
            // Both fields are part of the layout but stay unset here: the outline as an empty
            // rectangle, the zooms as an empty list. A hit test must not treat the empty rectangle
            // as a control at the origin.
            EXPECT_EQ(l.textOutline, Rect());
            EXPECT_TRUE(l.magnifierZooms.empty());
        }
    }
}

TEST(OptionsLayout, SwatchRowsAndTheCustomSwatch) {
    const Rect f(0, 0, 600, 30);
    const auto ten = state::colorSwatchRects(10, K::shape, f);
    // One entry more than the number of colours. The custom swatch is the last element whatever
    // the count, which is why the view tests reach it with back() and the palette colours by
    // index.
    ASSERT_EQ(ten.size(), 11u);
    EXPECT_EQ(ten[0], Rect(329, 9, 12, 12));
    // The tenth swatch shows the spacing: 329 + 9 × 16 = 473. The custom swatch follows the ten
    // full columns and a gap of 2, at 329 + 160 + 2 = 491.
    EXPECT_EQ(ten[9], Rect(473, 9, 12, 12));
    EXPECT_EQ(ten[10], Rect(491, 5, 20, 20));
    // Two rows of swatches need the 40-point height. With y pointing up, the upper row has the
    // larger y, 23 against 7, a distance of 16 that equals the column spacing.
    const Rect tall(0, 0, 600, 40);
    const auto eleven = state::colorSwatchRects(11, K::shape, tall);
    ASSERT_EQ(eleven.size(), 12u);
    EXPECT_EQ(eleven[0], Rect(329, 23, 12, 12));  // upper row first
    EXPECT_EQ(eleven[5], Rect(409, 23, 12, 12));  // six columns
    EXPECT_EQ(eleven[6], Rect(329, 7, 12, 12));   // lower row
    // The custom swatch spans both rows and so grows from 20 to 32 points. Its x follows six
    // columns of 16, not the eleven swatches, which is 329 + 96 + 2 = 427.
    EXPECT_EQ(eleven[11], Rect(329 + 96 + 2, 4, 32, 32));
    const auto twenty = state::colorSwatchRects(20, K::shape, tall);
    EXPECT_EQ(twenty[20], Rect(491, 4, 32, 32));
    EXPECT_TRUE(state::colorSwatchRects(20, K::eraser, tall).empty());
    // With no palette colours the result still holds the custom swatch, one empty column and the
    // gap of 2 after the marker's swatch start at 102. The eraser case above returns nothing at
    // all, so an empty list and a list of one mean different things.
    EXPECT_EQ(state::colorSwatchRects(0, K::marker, f), std::vector<Rect>{Rect(102 + 16 + 2, 5, 20, 20)});
}

TEST(OptionsLayout, VerticalPaletteRowsAndSwatchGrid) {
    const Size size = state::verticalOptionsToolbarSize(20, K::shape);
    // Three control rows of 26 points, 8 points of margin and six swatch rows of 12 make 158.
    // Twenty colours fill five rows of four and the custom swatch takes the sixth. The eraser has
    // no swatches, and its two rows give 2 × 26 + 8 = 60.
    EXPECT_EQ(size, Size(56, 3 * 26 + 8 + 6 * 12));
    EXPECT_EQ(state::verticalOptionsToolbarSize(20, K::eraser), Size(56, 60));
    // The frame takes its height from the computed size because the vertical layout works
    // downwards from the top edge. Here maxY is 258, so the first row of controls is at y 234 and
    // each later row is 26 lower.
    const Rect f(10, 100, 56, size.height);
    const auto shape = state::verticalOptionsToolbarLayout(20, K::shape, f);
    EXPECT_EQ(shape.strokeWidths[0], Rect(14, f.maxY() - 24, 14, 20));
    EXPECT_EQ(shape.strokeWidths[2], Rect(48, f.maxY() - 24, 14, 20));
    // The row is divided into three cells 17 points apart: 14, 31 and 48. The rectangle button is
    // in the middle cell of the second row, level with the second width button above it.
    EXPECT_EQ(shape.rectangleMode, Rect(31, f.maxY() - 50, 14, 20));
    EXPECT_EQ(shape.strokeStyle, Rect(14, f.maxY() - 76, 48, 20));
    ASSERT_EQ(shape.colorSwatches.size(), 21u);
    // The 78 points are the three control rows, and the 14 are the top margin of 4 plus the
    // swatch's own height of 10. Index 19 is then column 3 of row 4, which adds 3 × 12 = 36 to x
    // and takes 4 × 12 = 48 off y.
    EXPECT_EQ(shape.colorSwatches[0], Rect(14, f.maxY() - 14 - 78, 10, 10));
    EXPECT_EQ(shape.colorSwatches[19], Rect(14 + 36, f.maxY() - 14 - 78 - 48, 10, 10));
    // Twenty colours leave no open cell in the fifth row, so the custom swatch gets a row to
    // itself and is stretched to the full 48 points between the margins.
    EXPECT_EQ(shape.colorSwatches[20], Rect(14, f.maxY() - 14 - 78 - 60, 48, 10));  // the sixth row
    // A count that leaves the last row open puts the custom swatch in the next cell.
    const auto seven = state::verticalSwatchRects(7, f, 0);
    // Seven colours fill cells 0 to 6, leaving column 3 of the second row free. The custom swatch
    // takes that cell at normal size, so x is 14 + 36 and y is one 12-point row below the first.
    EXPECT_EQ(seven[7], Rect(14 + 36, f.maxY() - 26, 10, 10));
    const auto eraser = state::verticalOptionsToolbarLayout(20, K::eraser, f);
    EXPECT_EQ(eraser.eraserPointMode, Rect(28, f.maxY() - 24, 20, 20));
    // The palette form offers the two eraser modes but no button for clearing. The field is an
    // optional and has to be tested before it is dereferenced, whereas the horizontal eraser bar
    // always fills it in these tests.
    EXPECT_FALSE(eraser.eraserClearAll);
    const auto mosaic = state::verticalOptionsToolbarLayout(20, K::mosaic, f);
    EXPECT_EQ(mosaic.rectangleMode, Rect(14, f.maxY() - 50, 20, 20));
    EXPECT_EQ(mosaic.fillToggle, Rect(42, f.maxY() - 50, 20, 20));
    EXPECT_TRUE(mosaic.colorSwatches.empty());
    // The row count includes the control rows and not the swatch rows: a marker has colours, yet
    // counts as 1. Together with the shape's three rows this is the factor of 26 in the palette's
    // height.
    EXPECT_EQ(state::verticalOptionsRowCount(K::arrow), 4);
    EXPECT_EQ(state::verticalOptionsRowCount(K::marker), 1);
}

TEST(OptionsLayout, PlacementAtScreenEdges) {
    // The coordinates point upwards, so below an anchor means a smaller y. An anchor at y 400 puts
    // a 30-point bar at 400 - 8 - 30 = 362.
    const Rect screen(0, 0, 1000, 800);
    const Size size(400, 30);
    // Below the anchor; above it at the bottom of the screen; clamped when neither fits.
    EXPECT_EQ(state::optionsToolbarFrameBelow(Rect(100, 400, 500, 28), size, screen),
              Rect(100, 362, 400, 30));
    // Below this anchor the bar would start at 20 - 8 - 30 = -18, off the screen. It goes above
    // instead, at the anchor's top 48 plus the gap of 8.
    EXPECT_EQ(state::optionsToolbarFrameBelow(Rect(100, 20, 500, 28), size, screen), Rect(100, 56, 400, 30));
    EXPECT_EQ(state::optionsToolbarFrameBelow(Rect(800, 400, 100, 28), size, screen).maxX(), 992);
    // An anchor that fills the screen leaves room neither below nor above. The bar then overlaps
    // the anchor and is held 8 points inside the screen's corner, the same margin that gives 992
    // as the right limit in the case before.
    EXPECT_EQ(state::optionsToolbarFrameBelow(Rect(0, 0, 1000, 800), size, screen), Rect(8, 8, 400, 30));
    // Under a button: kept within the main toolbar when it is wider.
    const Rect main(100, 400, 579, 28);
    // The vertical distance is taken from the button at y 404, not from the main toolbar at y 400,
    // so the result is 404 - 8 - 40 = 356. Horizontally the toolbar sets the limits: the bar is
    // kept between x 100 and 679 even though the screen has more room on the right.
    const Rect under = state::optionsToolbarFrameUnder(Rect(110, 404, 20, 20), Size(306, 40), main, screen);
    EXPECT_EQ(under, Rect(100, 404 - 8 - 40, 306, 40));
    EXPECT_EQ(state::optionsToolbarFrameUnder(Rect(650, 404, 20, 20), Size(306, 40), main, screen).maxX(),
              main.maxX());
    // The vertical palette opens to the left at the right edge.
    const Rect palette(930, 500, 56, 196);
    // The right edge is 4 points left of the main palette's 930. On the other side, 986 plus the
    // palette's 56 points would pass the screen's edge at 1000.
    EXPECT_EQ(state::verticalOptionsToolbarFrame(palette, Size(56, 158), screen).maxX(), 926);
    // A pop-up near the bottom opens above its control.
    EXPECT_EQ(state::popupRect(Rect(100, 20, 40, 20), Size(56, 86), screen).minY(), 48);
    // This control touches the left edge of the screen, and the list is wider than the control.
    // Its x is clamped to the 8-point screen margin, the vertical choice being independent of
    // that.
    EXPECT_EQ(state::popupRect(Rect(0, 400, 40, 20), Size(56, 86), screen).minX(), 8);
}

TEST(OptionsColorPanel, ColoursRoundTripThroughHSV) {
    // The colours cover the awkward points of the conversion. Red with a little blue has a hue
    // just below a full turn, and grey has no hue of its own, so any hue must give it back as long
    // as the saturation is zero.
    for (const platform::Color c : {platform::Color{1, 0, 0.1, 1}, platform::Color{0.2, 0.6, 0.3, 1},
                                    platform::Color{0.5, 0.5, 0.5, 1}, platform::Color{0, 0, 1, 1}}) {
        const auto back = state::colorFromHSV(state::hsvFromColor(c));
        EXPECT_NEAR(back.red, c.red, 1e-9);
        EXPECT_NEAR(back.green, c.green, 1e-9);
        EXPECT_NEAR(back.blue, c.blue, 1e-9);
    }
    const Rect field(0, 0, 100, 100);
    // The point is clamped into the field before it is read, so a drag may leave the field without
    // giving components outside 0 to 1. The far corner is full saturation and full brightness; the
    // opposite corner is black whatever the hue, as the 0.3 shows.
    const auto corner = state::colorInField(field, 0, Point(500, 500));  // clamped: full red
    EXPECT_EQ(corner, (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(state::colorInField(field, 0.3, Point(-5, -5)), (platform::Color{0, 0, 0, 1}));
}

TEST(OptionsDrawing, TextsOfZoomsAndTruncation) {
    // A zoom that is whole but for rounding noise is written without decimals, so 2.0004 reads
    // "2x" while 2.5 keeps its fraction.
    EXPECT_EQ(options_drawing::magnifierZoomText(2.0004), "2x");
    EXPECT_EQ(options_drawing::magnifierZoomText(2.5), "2.5x");
    EXPECT_EQ(options_drawing::magnifierZoomText(1.5), "1.5x");
    const auto attributes = options_drawing::textAttributes(11, platform::SystemFontWeight::regular, false,
                                                            options_drawing::kLabel);
    EXPECT_EQ(options_drawing::truncatedText("Arial", attributes, 1000), "Arial");
    // The limit of 80 applies to the finished string, with the three dots included, which is why
    // the width is measured again on the result.
    const std::string cut =
        options_drawing::truncatedText("A very long font family name indeed", attributes, 80);
    EXPECT_TRUE(cut.ends_with("..."));
    EXPECT_LE(options_drawing::textWidth(cut, attributes), 80);
    // With a limit narrower than the dots themselves the dots are still returned. The result can
    // therefore be wider than the limit, and a caller drawing into a very small box has to clip.
    EXPECT_EQ(options_drawing::truncatedText("Arial", attributes, 1), "...");
}

// ---- The view ----

class RecordingStore : public AnnotationToolPreferencesStoring {
  public:
    // Hands back whatever was saved last, whichever context is asked for. Before the first save it
    // answers an empty optional, so a view built on a new store finds no stored preferences.
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return saved;
    }
    // Each call replaces the single slot and is counted, also when the preferences have not
    // changed. It always reports success, so the tests here do not reach the view's handling of a
    // failed save.
    std::expected<void, AnnotationToolPreferencesStoreError> save(const AnnotationToolPreferences& p,
                                                                  AnnotationToolPreferencesContext) override {
        saved = p;
        ++saves;
        return {};
    }
    // Public so that a test can look at the exact preferences of the last save, which may differ
    // from the view's state by then: the custom-colour test relies on that difference.
    std::optional<AnnotationToolPreferences> saved;
    int saves = 0;
};

// Builds a 1200 × 800 overlay with a locked selection, ready to annotate, and offers the steps the
// tests share. Each test activates a tool, asks for the layout and clicks rectangles out of it, so
// the presses go through the view's own mouse handlers and hit testing. The view belongs to the
// window and the window to the fixture. Frame and layout are read from the live toolbar on each
// call, so they must be asked for again once the tool or the bar has changed.
struct OptionsFixture {
    explicit OptionsFixture(
        AppLanguage language = AppLanguage::zhHans,
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard(),
        std::optional<platform::Image> picture = std::nullopt) {
        const Rect frame(0, 0, 1200, 800);
        // The frame is written into the fixture's own copy of the configuration, which was passed
        // by value, so a caller's configuration is left alone. It must be set before the window
        // and the view are built from it.
        configuration.windowFrame = frame;
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        AppSettings settings;
        settings.language = language;
        auto owned = std::make_unique<SelectionOverlayView>(picture, picture, settings, configuration,
                                                            Rect(0, 0, 1200, 800), store, nullptr);
        // The raw pointer is taken before ownership moves to the window further down. It stays
        // usable as long as the window keeps this content view, which in these tests is the
        // fixture's lifetime.
        view = owned.get();
        // The screens come from this function instead of the desktop, one screen with the same
        // rectangle for both of its frames. Placement at the screen edges then gives the same
        // numbers on any machine.
        view->selection().setScreensProvider([frame] { return std::vector<ScreenFrames>{{frame, frame}}; });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        // The selection starts at (200, 300), and annotation rectangles are relative to it,
        // whereas clicks are in view coordinates. A rectangle at (10, 10) is therefore drawn at
        // (210, 310).
        view->lockSelection(Rect(200, 300, 700, 400));
        view->setInteractionMode(SelectionOverlayView::InteractionMode::annotating);
    }
    // Dereferences without a check, so a tool with options must be active and the bar must be
    // showing. Tests about a hidden bar ask the toolbar for its optional frame directly.
    Rect frame() const { return *view->optionsToolbar().frame(); }
    // Computed anew on each call from the current frame. A saved layout stays valid while the bar
    // keeps its kind and place; after a tool switch its rectangles may belong to controls that are
    // no longer there.
    state::OptionsToolbarLayout layout() const { return view->optionsToolbar().layout(frame()); }
    // Sends the press and the release at the same point, with no movement between them. Tests that
    // need a drag, such as those of the sliders, send the events themselves.
    void click(Point p) {
        view->mouseDown(testing::mouseAt(p.x, p.y));
        view->mouseUp(testing::mouseAt(p.x, p.y));
    }
    void click(const Rect& r) { click(r.center()); }
    // Appends an annotation through the view's list and selects it. The reference returned points
    // into that list with const removed, so a test can complete the annotation directly, bypassing
    // the view's setters. It must not be used after the list is replaced or grows; tests that go
    // on to click read annotations() again.
    CaptureAnnotation& addSelected(CaptureAnnotationKind kind) {
        CaptureAnnotation a;
        a.kind = kind;
        a.rect = Rect(10, 10, 100, 60);
        // An arrow needs its line besides the rectangle. The third point (60, 40) is the midpoint
        // of the first two, so the arrow is straight.
        if (kind == CaptureAnnotationKind::arrowLine)
            a.arrowLine = CaptureArrowLine{{10, 10}, {110, 70}, {60, 40}};
        auto all = view->annotations();
        all.push_back(a);
        view->setAnnotations(all);
        view->setSelectedAnnotationIndex(all.size() - 1);
        return const_cast<CaptureAnnotation&>(view->annotations().back());
    }

    // Declared before the window, so it is destroyed after it: members go in reverse order, and
    // the view inside the window was given this store.
    RecordingStore store;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
};

TEST(OptionsToolbar, ShownOnlyWithAToolWithOptionsAndASelection) {
    OptionsFixture f;
    EXPECT_FALSE(f.view->optionsToolbar().frame());
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    ASSERT_TRUE(f.view->optionsToolbar().frame());
    // The size matches the pure layout's figures for a shape bar with twenty colours, so this also
    // ties the view to a palette that needs two rows of swatches.
    EXPECT_EQ(f.frame().size, Size(533, 40));
    // Below the main toolbar, with an 8-point gap.
    EXPECT_EQ(f.frame().maxY(), f.view->mainToolbar().frame()->minY() - 8);
    // The tool and the locked selection are untouched here. The state of a scrolling capture is
    // enough by itself to take the bar away.
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    EXPECT_FALSE(f.view->optionsToolbar().frame());
}

TEST(OptionsToolbar, WidthButtonsAndSwatchesStyleTheToolAndTheSelection) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    f.addSelected(CaptureAnnotationKind::rectangle);
    const uint64_t revision = f.view->editorDocumentRevision();
    int notified = 0;
    // The fixture has built the view by the time the test starts, so the callback is put into the
    // view's own configuration by casting const away. The counter then sees the notifications that
    // follow, and none from the set-up.
    const_cast<SelectionOverlayConfiguration&>(f.view->configuration()).annotationHistoryChanged = [&] {
        ++notified;
    };
    const auto l = f.layout();
    // 3 points beside the third width button still chooses it.
    f.click(Point(l.strokeWidths[2].maxX() + 2.5, l.strokeWidths[2].midY()));
    // The tool's style and the selected annotation are checked separately, because one press has
    // to change both: the tool for the next drawing and the annotation for this one.
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 7);
    EXPECT_EQ(f.view->annotations().back().style.strokeWidth, 7);
    // The count is taken between the two presses, so that the later comparison covers the swatch
    // alone and a save made by the width button cannot satisfy it.
    const int savesBefore = f.store.saves;
    f.click(l.colorSwatches[5]);
    const platform::Color chosen = SelectionToolbarState::standardPalette()[5];
    EXPECT_TRUE(colorsMatch(f.view->toolSettings().currentStyle.strokeColor, chosen));
    // The palette press is checked as the stroke colour on the tool but as the fill colour on the
    // annotation: a swatch sets both colours of a rectangle, even while its fill is switched off.
    EXPECT_TRUE(colorsMatch(f.view->annotations().back().style.fillColor, chosen));
    EXPECT_GT(f.store.saves, savesBefore);
    // Two presses, two steps: each restyle of the selected annotation is one revision and one
    // notification. The saves are counted apart from this, as they concern the tool's preferences
    // and not the document.
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 2);
    EXPECT_EQ(notified, 2);
    // The colour stays with the rectangle tool while another tool is used.
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine);
    EXPECT_FALSE(colorsMatch(f.view->toolSettings().currentStyle.strokeColor, chosen));
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    EXPECT_TRUE(colorsMatch(f.view->toolSettings().currentStyle.strokeColor, chosen));
    EXPECT_FALSE(f.view->selectedAnnotationIndex());  // the arrow tool could not edit it
    // Switching to the arrow tool dropped the selection, and coming back does not restore it.
    // Without selecting the rectangle again, the presses below would style the tool and leave the
    // annotation unchanged.
    f.view->setSelectedAnnotationIndex(0);
    // Fill toggle, then the ellipse mode turns the selected rectangle into an ellipse.
    f.click(*f.layout().fillToggle);
    EXPECT_TRUE(f.view->annotations().back().style.fillEnabled);
    // The annotation stays in its place in the list and changes its kind, and the next press turns
    // it back. The layout is read again for each press, as the earlier copy was made before the
    // tool switches.
    f.click(*f.layout().ellipseMode);
    EXPECT_EQ(f.view->annotations().back().kind, CaptureAnnotationKind::ellipse);
    f.click(*f.layout().rectangleMode);
    EXPECT_EQ(f.view->annotations().back().kind, CaptureAnnotationKind::rectangle);
}

// Undo and redo of a restyle leave the annotation selected with its own style in the options
// toolbar, so that the next press of a toggle changes the annotation at once.
TEST(OptionsToolbar, UndoAndRedoOfARestyleShowTheAnnotationsStyle) {
    using Layout = state::OptionsToolbarLayout;
    // One row per toggle. The first function finds its button in the layout and the second reads
    // the matching flag, so the steps below can be shared by a text and a rectangle.
    struct Case {
        const char* name;
        CaptureAnnotationKind kind;
        std::function<Rect(const Layout&)> control;
        std::function<bool(const CaptureAnnotationStyle&)> value;
    };
    // The fill toggle is an optional field and is dereferenced, while the two text buttons are
    // plain rectangles. The functions return a rectangle either way, and the rows name the tool
    // only through the annotation's kind.
    const std::vector<Case> cases = {
        {"bold", CaptureAnnotationKind::text, [](const Layout& l) { return l.textBold; },
         [](const CaptureAnnotationStyle& s) { return s.textBold; }},
        {"italic", CaptureAnnotationKind::text, [](const Layout& l) { return l.textItalic; },
         [](const CaptureAnnotationStyle& s) { return s.textItalic; }},
        {"fill", CaptureAnnotationKind::rectangle, [](const Layout& l) { return *l.fillToggle; },
         [](const CaptureAnnotationStyle& s) { return s.fillEnabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsFixture f;
        if (c.kind == CaptureAnnotationKind::text)
            f.view->toolSwitcher().activateTextTool();
        else
            f.view->toolSwitcher().activateShapeTool(c.kind);
        CaptureAnnotation& added = f.addSelected(c.kind);
        if (c.kind == CaptureAnnotationKind::text) added.text = "Hello";
        // The annotation starts with the tool's own style. Otherwise the first press could set a
        // value the annotation already had, and the check for a change would depend on the
        // defaults.
        added.style = f.view->toolSettings().currentStyle;
        // Read now, through the reference, because the clicks and the undo below may replace the
        // list. From here on the annotation is fetched from the view again each time.
        const bool original = c.value(added.style);

        f.click(c.control(f.layout()));
        ASSERT_EQ(c.value(f.view->annotations().back().style), !original);
        // One undo takes back one press, so the restyle was recorded as a single step.
        f.view->editCommands().undo();
        ASSERT_EQ(c.value(f.view->annotations().back().style), original);
        EXPECT_EQ(f.view->selectedAnnotationIndex(), 0u);
        // The tool's style has to follow the annotation back. If it kept the undone value, a
        // toggle that inverts it would choose the value the annotation already has, and the next
        // press would seem to do nothing.
        EXPECT_EQ(c.value(f.view->toolSettings().currentStyle), original)
            << "the toolbar shows the undone style";
        f.view->editCommands().redo();
        EXPECT_EQ(c.value(f.view->toolSettings().currentStyle), !original);
        // Brings both values back to the original once more, after the redo. The press that
        // follows then starts from a state reached by undo, which is the case the test is about.
        f.view->editCommands().undo();
        // The first press after the undo restyles the annotation again.
        f.click(c.control(f.layout()));
        EXPECT_EQ(c.value(f.view->annotations().back().style), !original);
        EXPECT_EQ(c.value(f.view->toolSettings().currentStyle), !original);
    }
}

TEST(OptionsToolbar, PenStrokeKeepsItsStyleButTheRevisionAdvances) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush);
    // The style is copied out of the returned reference at once, so the comparison after the press
    // is against the old value and not against the list element itself.
    const CaptureAnnotationStyle before = f.addSelected(CaptureAnnotationKind::brush).style;
    const uint64_t revision = f.view->editorDocumentRevision();
    f.click(f.layout().colorSwatches[3]);
    // Compares the whole style, so a change of any of its fields would be noticed and not just one
    // of the colour that was pressed.
    EXPECT_EQ(f.view->annotations().back().style, before);
    EXPECT_EQ(f.view->editorDocumentRevision(), revision + 1);
}

TEST(OptionsToolbar, CustomColourPanelPicksAndAPaletteSwatchClearsIt) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    // The last swatch is the custom one. Pressing it opens the panel and already makes the swatch
    // the active one, before any colour has been picked in it.
    f.click(f.layout().colorSwatches.back());
    ASSERT_TRUE(f.view->optionsToolbar().customColorPanelRect());
    EXPECT_TRUE(f.view->optionsToolbar().isCustomColorSwatchActive());
    const auto panel = state::customColorPanelLayout(*f.view->optionsToolbar().customColorPanelRect());
    // Pure green from the hue strip, then the top-right corner of the field.
    const double greenHue = 1.0 / 3;
    // The hue strip runs upwards from its lower edge, so a third of its height is a hue of 120
    // degrees, pure green. The hue is chosen first because the field shows the shades of the
    // current hue.
    f.click(Point(panel.hue.midX(), panel.hue.minY() + greenHue * panel.hue.height()));
    // A hundredth of a point inside the corner, so the press surely lands in the field while
    // saturation and brightness are all but full. The tolerances below allow for that small
    // distance.
    f.click(Point(panel.field.maxX() - 0.01, panel.field.maxY() - 0.01));
    ASSERT_TRUE(f.view->toolSettings().customColor);
    EXPECT_NEAR(f.view->toolSettings().customColor->green, 1, 0.02);
    EXPECT_LT(f.view->toolSettings().customColor->red, 0.05);
    EXPECT_TRUE(
        colorsMatch(f.view->toolSettings().currentStyle.strokeColor, *f.view->toolSettings().customColor));
    // A second click on the custom swatch closes the panel.
    f.click(f.layout().colorSwatches.back());
    EXPECT_FALSE(f.view->optionsToolbar().customColorPanelRect());
    // Opens the panel again so that one press on a palette colour can be seen to do three things:
    // forget the custom colour, make its swatch inactive and close the panel.
    f.click(f.layout().colorSwatches.back());
    f.click(f.layout().colorSwatches[0]);
    EXPECT_FALSE(f.view->toolSettings().customColor);
    EXPECT_FALSE(f.view->optionsToolbar().isCustomColorSwatchActive());
    EXPECT_FALSE(f.view->optionsToolbar().customColorPanelRect());
}

// The palette colour is saved with the tool's style while the custom colour still holds its
// old value; only then is the custom colour dropped.
TEST(OptionsToolbar, APaletteSwatchSavesBeforeDroppingTheCustomColour) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    f.click(f.layout().colorSwatches.back());
    const auto panel = state::customColorPanelLayout(*f.view->optionsToolbar().customColorPanelRect());
    f.click(Point(panel.field.maxX() - 0.01, panel.field.maxY() - 0.01));
    ASSERT_TRUE(f.view->toolSettings().customColor);
    // Copied before the palette press, which empties the optional it comes from.
    const platform::Color custom = *f.view->toolSettings().customColor;
    f.click(f.layout().colorSwatches[0]);
    EXPECT_FALSE(f.view->toolSettings().customColor);
    // The store holds the last save, made with the palette colour in the shape style and the
    // custom colour still set, although the view has dropped it by now. If the order were
    // reversed, the saved custom colour would be empty here.
    ASSERT_TRUE(f.store.saved && f.store.saved->customColor);
    EXPECT_NEAR(f.store.saved->customColor->red, custom.red, 1e-9);
    EXPECT_TRUE(colorsMatch(f.store.saved->shapeStyle.resolved({}).strokeColor,
                            SelectionToolbarState::standardPalette()[0]));
}

TEST(OptionsToolbar, StrokeStyleMenuPicksAPatternAndKeepsOpenOnItsMargin) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush);
    f.click(f.layout().strokeStyle);
    ASSERT_TRUE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
    const Rect menu = f.view->optionsToolbar().strokeStyleMenuRect(f.frame());
    // The menu is as wide as the control it belongs to, 94 points for the brush, while its
    // 104-point height holds four rows and a margin. The same count of four is needed below to
    // find the rows.
    EXPECT_EQ(menu.height(), 104);
    EXPECT_EQ(menu.width(), f.layout().strokeStyle.width());
    // Two points below the menu's top edge lies above the first row. The press is taken by the
    // menu without choosing anything; if it fell through, it would count as a press outside and
    // close the menu.
    f.click(Point(menu.midX(), menu.maxY() - 2));  // the top margin
    EXPECT_TRUE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
    f.click(state::popupMenuRowRects(4, menu)[2]);
    EXPECT_FALSE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokePattern, CaptureStrokePattern::dashNarrow);
    // A press outside the toolbar and its menus closes them.
    f.click(f.layout().strokeStyle);
    f.click(Point(5, 5));
    EXPECT_FALSE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
}

TEST(OptionsToolbar, ArrowTypeMenusKeepHeadOnlyEndsApart) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine);
    f.addSelected(CaptureAnnotationKind::arrowLine);
    // Opens one of the two menus, makes sure it is the right one and presses a row. A failed
    // assertion leaves just this function, not the test. Row 2 is the solid arrow, 5 the bar and 6
    // the dot, out of seven rows.
    auto pick = [&](bool isEnd, int row) {
        f.click(isEnd ? *f.layout().endArrowType : *f.layout().startArrowType);
        ASSERT_TRUE(isEnd ? f.view->optionsToolbar().popups().showsEndArrowTypeMenu
                          : f.view->optionsToolbar().popups().showsStartArrowTypeMenu);
        f.click(state::popupMenuRowRects(
            7, f.view->optionsToolbar().arrowTypeMenuRect(isEnd, f.frame()))[size_t(row)]);
    };
    // The four picks go through both directions of one rule: a solid arrow does not stand opposite
    // a bar or a dot, and the later choice wins. Bar and solid clear the start, dot then clears
    // the solid end, and the last pick leaves dot and bar together because neither clears the
    // other.
    pick(false, 5);  // start: bar
    pick(true, 2);   // end: solid arrow clears the start
    EXPECT_EQ(f.view->toolSettings().startArrowType, CaptureArrowType::none);
    EXPECT_EQ(f.view->toolSettings().endArrowType, CaptureArrowType::solidArrow);
    pick(false, 6);  // start: dot clears the solid end
    EXPECT_EQ(f.view->toolSettings().endArrowType, CaptureArrowType::none);
    pick(true, 5);  // end: bar keeps the dot
    EXPECT_EQ(f.view->toolSettings().startArrowType, CaptureArrowType::dot);
    // The selected arrow went through the same changes as the tool, including the ends that were
    // cleared and not just those that were picked.
    EXPECT_EQ(f.view->annotations().back().arrowLine->startArrowType, CaptureArrowType::dot);
    EXPECT_EQ(f.view->annotations().back().arrowLine->endArrowType, CaptureArrowType::bar);
    // The margin above the first row is consumed and changes nothing.
    f.click(*f.layout().endArrowType);
    const Rect menu = f.view->optionsToolbar().arrowTypeMenuRect(true, f.frame());
    f.click(Point(menu.midX(), menu.maxY() - 3));
    EXPECT_TRUE(f.view->optionsToolbar().popups().showsEndArrowTypeMenu);
}

TEST(OptionsToolbar, CornerRadiusPanelOpensFromTheCornerAndSteps) {
    // The language is fixed because the panel's label is text and its width moves the start of the
    // track.
    OptionsFixture f(AppLanguage::english);
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::ellipse);
    const Rect button = *f.layout().rectangleMode;
    // The marker lies just outside the button, 2 points to the right of it and 3 below its lower
    // edge. A press there opens the panel, whereas the button's own area sets the rectangle shape.
    f.click(Point(button.maxX() + 2, button.minY() - 3));  // the corner marker
    EXPECT_TRUE(f.view->optionsToolbar().popups().showsCornerRadiusPanel);
    EXPECT_EQ(f.view->toolSettings().optionsKind(f.view->activeTool()), K::shape);
    const Rect panel = *f.view->optionsToolbar().cornerRadiusPanelRect();
    EXPECT_EQ(panel.maxY(), f.frame().minY() - 8);
    EXPECT_EQ(panel.minX(), button.minX() - 6);
    EXPECT_GE(panel.width(), 260);
    // The value box and the arrow in it are worked out here from the panel's frame, since the test
    // has no accessor for them. A change to the panel's inner layout has to be repeated in these
    // offsets, or the clicks below miss their target.
    const Rect value(panel.maxX() - 55, panel.minY() + 3, 52, 24);
    const Rect up(value.maxX() - 17, value.midY(), 18, 12);
    const double start = f.view->toolSettings().currentStyle.cornerRadius;
    f.click(up);
    // One press adds one point, up to 30. The limit is written into the expectation so that it
    // holds for any starting radius.
    EXPECT_EQ(f.view->toolSettings().currentStyle.cornerRadius, std::min(start + 1, 30.0));
    // The track: far left gives 0, far right 30, through a drag.
    const double w = f.view->optionsToolbar().cornerRadiusLabelWidth();
    // The track begins after the label and ends 8 points before the value box. Its start is
    // therefore tied to the measured label width, not to a constant.
    const Rect track(panel.minX() + w, panel.minY() + 13, value.minX() - panel.minX() - w - 8, 4);
    f.view->mouseDown(testing::mouseAt(track.minX(), track.midY()));
    // The press alone sets the value, before any movement. The drag then goes 50 points beyond the
    // end of the track and is held at 30, and a step upwards from there changes nothing.
    EXPECT_EQ(f.view->toolSettings().currentStyle.cornerRadius, 0);
    f.view->mouseDragged(testing::mouseAt(track.maxX() + 50, track.midY()));
    f.view->mouseUp(testing::mouseAt(track.maxX() + 50, track.midY()));
    EXPECT_EQ(f.view->toolSettings().currentStyle.cornerRadius, 30);
    f.click(up);
    EXPECT_EQ(f.view->toolSettings().currentStyle.cornerRadius, 30);
    f.click(*f.layout().ellipseMode);
    EXPECT_FALSE(f.view->optionsToolbar().popups().showsCornerRadiusPanel);
}

// Escape first closes what hangs open off the bar and keeps the tool; the number-type and
// zoom lists close with the tool instead, in Escape's next step.
TEST(OptionsToolbar, EscapeClosesThePopupsBeforeTheTool) {
    using Popups = OptionsToolbar::Popups;
    // The last field tells the two groups apart. With false, one Escape closes the pop-up and the
    // tool stays; with true, the same key press ends the tool and the list goes with it.
    struct Case {
        const char* name;
        std::function<void(OptionsFixture&)> open;
        std::function<bool(const Popups&)> isOpen;
        bool closesWithTheTool;
    };
    // Makes the opening step for the shape tools: activate the kind, then press the control. Both
    // arguments are captured by value because the returned function is stored in the table and
    // runs long after this call has ended.
    const auto shapeTool = [](CaptureAnnotationKind kind, auto control) {
        return [kind, control](OptionsFixture& f) {
            f.view->toolSwitcher().activateShapeTool(kind);
            f.click(control(f.layout()));
        };
    };
    const std::vector<Case> cases = {
        {"stroke-style menu",
         shapeTool(CaptureAnnotationKind::rectangle,
                   [](const state::OptionsToolbarLayout& l) { return l.strokeStyle; }),
         [](const Popups& p) { return p.showsStrokeStyleMenu; }, false},
        {"end arrow-type menu",
         shapeTool(CaptureAnnotationKind::arrowLine,
                   [](const state::OptionsToolbarLayout& l) { return *l.endArrowType; }),
         [](const Popups& p) { return p.showsEndArrowTypeMenu; }, false},
        {"corner-radius panel",
         shapeTool(CaptureAnnotationKind::ellipse,
                   [](const state::OptionsToolbarLayout& l) {
                       const Rect button = *l.rectangleMode;
                       // The marker is a point, not a control with a rectangle. A rectangle of no
                       // size has its centre at its origin, so it can go through the same click as
                       // the other cases.
                       return Rect(button.maxX() + 2, button.minY() - 3, 0, 0);  // the corner marker
                   }),
         [](const Popups& p) { return p.showsCornerRadiusPanel; }, false},
        {"custom colour panel",
         shapeTool(CaptureAnnotationKind::rectangle,
                   [](const state::OptionsToolbarLayout& l) { return l.colorSwatches.back(); }),
         [](const Popups& p) { return p.customColorPanelRect.has_value(); }, false},
        {"font list",
         [](OptionsFixture& f) {
             f.view->toolSwitcher().activateTextTool();
             f.click(f.layout().textFont);
         },
         [](const Popups& p) { return p.activeTextDropdown.has_value(); }, false},
        {"number-type list",
         [](OptionsFixture& f) {
             f.view->toolSwitcher().activateNumberTool();
             f.click(f.layout().numberMarkType);
         },
         [](const Popups& p) { return p.activeNumberDropdown; }, true},
        {"zoom list",
         [](OptionsFixture& f) {
             f.view->toolSwitcher().activateMagnifierTool();
             f.click(f.layout().magnifierZoom);
         },
         [](const Popups& p) { return p.activeMagnifierZoomDropdown; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new overlay for each case, so a tool or pop-up left by the case before cannot
        // influence what Escape closes first.
        OptionsFixture f;
        c.open(f);
        ASSERT_TRUE(c.isOpen(f.view->optionsToolbar().popups()));
        // Sent to the view as a key event, the return value showing that the key was used and
        // would not travel further.
        EXPECT_TRUE(f.view->handleKeyDown(testing::key(platform::vk::Escape, "\x1b")));
        EXPECT_FALSE(c.isOpen(f.view->optionsToolbar().popups()));
        EXPECT_EQ(f.view->isAnyToolActive(), !c.closesWithTheTool);
    }
}

TEST(OptionsToolbar, MosaicStrengthIsClampedWhetherDraggedOrTyped) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    const Rect slider = state::mosaicValueSliderRect(f.frame());
    // The press is inside the slider and the drag ends 300 points to the left of it. Once begun,
    // the drag keeps control of the value outside the slider, and the value stops at the minimum.
    f.view->mouseDown(testing::mouseAt(slider.minX() + 1, slider.midY()));
    f.view->mouseDragged(testing::mouseAt(slider.minX() - 300, slider.midY()));
    f.view->mouseUp(testing::mouseAt(slider.minX() - 300, slider.midY()));
    EXPECT_EQ(f.view->toolSettings().mosaicRedactionStrength(), OverlayToolSettings::kMinimumMosaicValue);
    f.view->mouseDown(testing::mouseAt(slider.maxX() - 30, slider.midY()));
    f.view->mouseUp(testing::mouseAt(slider.maxX() + 400, slider.midY()));
    EXPECT_EQ(f.view->toolSettings().mosaicRedactionStrength(), OverlayToolSettings::kMaximumMosaicValue);
    // The slider must give the view back its annotating mode on release; otherwise the presses
    // that follow would still be taken as part of a drag.
    EXPECT_EQ(f.view->interactionMode(), SelectionOverlayView::InteractionMode::annotating);
    // Typed strengths, through the number at the slider's end: a 0 or a 99 never leaves 5...20.
    const Rect number = state::mosaicValueTextRect(slider);
    // The four inputs cover both limits and the middle: 0 and 3 are raised to 5, 99 is lowered to
    // 20, and 12 is kept. The 12 comes after a value of 20, so it also shows that typing replaces
    // the old number: "2012" would have given 20 again.
    for (const auto& [typed, expected] : {std::pair{"0", 5}, {"99", 20}, {"12", 12}, {"3", 5}}) {
        f.click(number);
        ASSERT_TRUE(f.view->toolSettings().mosaicValueEditingText) << typed;
        // The same key code goes with every character, so the digit must be taken from the event's
        // text. The draft is not clamped while typing, as the 1 of 12 is itself below the minimum.
        for (char c : std::string(typed))
            f.view->handleKeyDown(testing::key(platform::vk::Zero, std::string(1, c)));
        f.view->handleKeyDown(testing::key(platform::vk::Return, "\r"));
        EXPECT_FALSE(f.view->toolSettings().mosaicValueEditingText);
        EXPECT_EQ(f.view->toolSettings().mosaicRedactionStrength(), expected) << typed;
    }
    // A press elsewhere on the bar ends the typing with what was typed.
    f.click(number);
    f.view->handleKeyDown(testing::key(platform::vk::Zero, "1"));
    f.view->handleKeyDown(testing::key(platform::vk::Zero, "7"));
    // A spot on the bar beside the slider, close to the top edge, where no control should react.
    // Leaving the field this way commits the draft like Return does, so 17 is kept and not the
    // earlier 5.
    f.click(Point(slider.minX() - 2, f.frame().maxY() - 2));
    EXPECT_FALSE(f.view->toolSettings().mosaicValueEditingText);
    EXPECT_EQ(f.view->toolSettings().mosaicRedactionStrength(), 17);
    // The type toggle switches blur and pixel mosaic, each with its own strength.
    const auto before = f.view->toolSettings().mosaicRedactionType;
    f.click(state::mosaicTypeToggleRect(f.frame()));
    EXPECT_NE(f.view->toolSettings().mosaicRedactionType, before);
    // A brush size chooses the width; the rectangle button switches the kind.
    f.click(f.layout().strokeWidths[1]);
    // The second brush size of the mosaic tool is 25. The width buttons are the same fields as in
    // the shape bar, but the kind decides which widths they stand for: there the third one gives
    // 7.
    EXPECT_EQ(f.view->toolSettings().currentStyle.strokeWidth, 25);
    f.click(*f.layout().rectangleMode);
    // The freehand and the rectangle mosaic share one bar, so switching the drawing kind leaves
    // the bar's kind unchanged.
    EXPECT_EQ(f.view->toolSettings().optionsKind(f.view->activeTool()), K::mosaic);
}

TEST(OptionsToolbar, StrengthAndTypeReachTheSelectedMosaicOnce) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicRectangle);
    f.addSelected(CaptureAnnotationKind::mosaicRectangle);
    const uint64_t revision = f.view->editorDocumentRevision();
    f.view->setMosaicRedactionValue(14);
    // The annotation was added without any redaction settings, so setting the strength has to
    // create them and not merely alter an existing value.
    ASSERT_TRUE(f.view->annotations().back().mosaicRedaction);
    EXPECT_EQ(f.view->annotations().back().mosaicRedaction->value, 14);
    // The expected type is read from the tool after the press instead of being named, so the check
    // holds whichever type the tool starts with.
    f.click(state::mosaicTypeToggleRect(f.frame()));
    EXPECT_EQ(f.view->annotations().back().mosaicRedaction->type, f.view->toolSettings().mosaicRedactionType);
    // Neither records a document change of its own.
    EXPECT_EQ(f.view->editorDocumentRevision(), revision);
}

// A tool's key closes what the outgoing tool left open (its lists, the custom colour panel)
// and drops a drawing still under way; the next tool shows none of it.
struct ToolKeyCase {
    // The name becomes part of the test's name in the instantiation below, so it has to be unique
    // there and made of letters, digits or underscores.
    const char* name;
    std::function<void(OptionsFixture&)> arrange;
    // Sent one after another. Two keys lead away from a tool and back to it, which shows that its
    // list stays closed on return and was not merely hidden by the other tool.
    std::vector<std::string> keys;
};

class ToolKeys : public ::testing::TestWithParam<ToolKeyCase> {};

// Starts a drawing and leaves the button down, so a draft exists when the tool's key arrives. The
// points lie inside the locked selection, and the second drag makes the movement long enough for a
// stroke of several points. The assertion returns from this function alone.
void pressDraft(OptionsFixture& f, char toolKey) {
    f.view->handleKeyDown(testing::key(0, std::string(1, toolKey)));
    f.view->mouseDown(testing::mouseAt(400, 500));
    f.view->mouseDragged(testing::mouseAt(450, 550));
    f.view->mouseDragged(testing::mouseAt(500, 600));
    ASSERT_TRUE(f.view->draftAnnotation());
}

TEST_P(ToolKeys, CloseListsPanelsAndDrafts) {
    const ToolKeyCase& c = GetParam();
    OptionsFixture f;
    c.arrange(f);
    // The key code is 0 and the letter is in the text, so the tool is found by the typed character
    // and not by the position of the key.
    for (const std::string& k : c.keys) f.view->handleKeyDown(testing::key(0, k));
    // The checks are the same for each row, including those about things the row never opened. A
    // row therefore also fails if a key opens some other list.
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeTextDropdown);
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeNumberDropdown);
    EXPECT_FALSE(f.view->optionsToolbar().customColorPanelRect());
    EXPECT_FALSE(f.view->draftAnnotation());
    // The release of the dropped drawing adds nothing.
    f.view->mouseUp(testing::mouseAt(500, 600));
    // The button is released at the end point of the earlier drag. If a trace of the draft had
    // survived the key, this release would turn it into an annotation of the old or the new tool.
    EXPECT_TRUE(f.view->annotations().empty());
}

// The first two rows go away and come back, the third moves to a tool that has no colours at all,
// and the last three interrupt a drawing. The closing lambda names each test after its row, so a
// failure shows the case without counting indices.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolKeys,
    ::testing::Values(ToolKeyCase{"FontListThenPenThenText",
                                  [](OptionsFixture& f) {
                                      f.view->toolSwitcher().activateTextTool();
                                      f.click(f.layout().textFont);
                                      ASSERT_TRUE(f.view->optionsToolbar().popups().activeTextDropdown);
                                  },
                                  {"b", "t"}},
                      ToolKeyCase{"NumberTypeList",
                                  [](OptionsFixture& f) {
                                      f.view->toolSwitcher().activateNumberTool();
                                      f.click(f.layout().numberMarkType);
                                      ASSERT_TRUE(f.view->optionsToolbar().popups().activeNumberDropdown);
                                  },
                                  {"s", "n"}},
                      ToolKeyCase{"CustomColourPanelUnderTheEraser",
                                  [](OptionsFixture& f) {
                                      f.view->toolSwitcher().activateShapeTool(
                                          CaptureAnnotationKind::rectangle);
                                      f.click(f.layout().colorSwatches.back());
                                      ASSERT_TRUE(f.view->optionsToolbar().customColorPanelRect());
                                  },
                                  {"e"}},
                      ToolKeyCase{"HalfDrawnRectangle", [](OptionsFixture& f) { pressDraft(f, 's'); }, {"a"}},
                      ToolKeyCase{"PenStroke", [](OptionsFixture& f) { pressDraft(f, 'b'); }, {"h"}},
                      ToolKeyCase{"MosaicStroke", [](OptionsFixture& f) { pressDraft(f, 'm'); }, {"p"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Deleting an annotation (the eraser's click, the Delete key) closes the style lists it had open.
TEST(OptionsToolbar, DeletingTheAnnotationClosesItsStyleMenu) {
    OptionsFixture f;
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    f.addSelected(CaptureAnnotationKind::rectangle);
    f.click(f.layout().strokeStyle);
    ASSERT_TRUE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
    // Deletes through the edit command that the eraser and the Delete key have in common, so the
    // closing of the menu does not depend on which of them was used.
    EXPECT_TRUE(f.view->editCommands().deleteAnnotation(0));
    EXPECT_FALSE(f.view->optionsToolbar().popups().showsStrokeStyleMenu);
}

TEST(OptionsToolbar, TextListsOpenScrolledToTheValueAndPickAClampedSize) {
    OptionsFixture f;
    f.view->toolSwitcher().activateTextTool();
    // Preparing the font list ahead of its first opening leaves it closed where it was.
    f.view->optionsToolbar().setTextDropdownScrollOffset(2, TextDropdownKind::font);
    f.view->optionsToolbar().prepareFontList();
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeTextDropdown);
    // A list shows eight rows, so the highest offset is the number of families less 8. The
    // expectation is computed because the installed fonts differ: ten or more families keep the
    // offset 2, nine give 1, eight or fewer give 0.
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::font),
              std::min<int>(2, std::max<int>(0, int(state::TextFontCatalog::fontFamilies().size()) - 8)));
    auto style = f.view->toolSettings().currentStyle;
    // Text size 37 with an offset of 0: the row of 37 (index 34) becomes the last visible.
    f.click(f.layout().textSize);
    ASSERT_EQ(f.view->optionsToolbar().popups().activeTextDropdown, TextDropdownKind::size);
    f.click(f.layout().textSize);  // the toggle closes it
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeTextDropdown);
    f.view->optionsToolbar().setTextDropdownScrollOffset(0, TextDropdownKind::size);
    // Sizes start at 3 and go up by one, so a row's size is its index plus 3: index 34 is 37. The
    // call takes an index into the whole list, not a visible row.
    f.view->optionsToolbar().applyTextDropdownOption(TextDropdownKind::size, 34);
    EXPECT_EQ(f.view->toolSettings().currentStyle.textSize, 37);
    f.view->optionsToolbar().setTextDropdownScrollOffset(0, TextDropdownKind::size);
    f.click(f.layout().textSize);
    // Opening the list scrolls just far enough to show the current value: row 34 as the last of
    // eight visible rows means 34 - 7 = 27. The offset is set to 0 beforehand so that the value
    // starts out of view.
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::size), 27);
    const Rect list = *f.view->optionsToolbar().textDropdownRect(TextDropdownKind::size);
    EXPECT_EQ(list.height(), 184);
    // Offsets are clamped to 0...62; the wheel moves one row per 8 points.
    f.view->optionsToolbar().setTextDropdownScrollOffset(-3, TextDropdownKind::size);
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::size), 0);
    f.view->optionsToolbar().setTextDropdownScrollOffset(100, TextDropdownKind::size);
    // Seventy sizes, 3 to 72, less the eight visible rows make 62 the last offset.
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::size), 62);
    platform::ScrollWheelEvent wheel;
    // The wheel acts on the list under the pointer, so the event has to lie inside it. A delta of
    // 20 is two full rows of 8 with 4 left over, and a positive delta moves towards the start: 62
    // becomes 60.
    wheel.locationInWindow = list.center();
    wheel.deltaY = 20;  // two rows up, 4 points kept
    f.view->scrollWheel(wheel);
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::size), 60);
    // A click on a row picks that size and closes the list.
    const auto rows = f.view->optionsToolbar().textDropdownRowRects(TextDropdownKind::size, list);
    f.click(rows[7]);
    // Row 7 of the visible ones is index 60 + 7 = 67, which is size 70. The press has to add the
    // scroll offset to the row it hits.
    EXPECT_EQ(f.view->toolSettings().currentStyle.textSize, 70);
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeTextDropdown);
    // The margin keeps the list open; a press on the canvas closes it.
    f.click(f.layout().textSize);
    // Uses the rectangle from the earlier opening, which holds because neither the bar nor the
    // size control has moved since then.
    f.click(Point(list.midX(), list.maxY() - 2));
    EXPECT_TRUE(f.view->optionsToolbar().popups().activeTextDropdown);
    f.click(Point(500, 500));
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeTextDropdown);
    // Bold and italic toggles.
    f.click(f.layout().textBold);
    f.click(f.layout().textItalic);
    EXPECT_TRUE(f.view->toolSettings().currentStyle.textBold);
    EXPECT_TRUE(f.view->toolSettings().currentStyle.textItalic);
    (void)style;
}

TEST(OptionsToolbar, NumberSizesTypesAndFontsOfTheNumberTool) {
    OptionsFixture f;
    f.view->toolSwitcher().activateNumberTool();
    // The size of a number mark uses the same drop-down as the text size, with a shorter list of
    // its own. Its last offset is 12, so with eight rows showing there are twenty sizes.
    f.click(f.layout().numberSize);
    ASSERT_EQ(f.view->optionsToolbar().popups().activeTextDropdown, TextDropdownKind::size);
    f.view->optionsToolbar().setTextDropdownScrollOffset(100, TextDropdownKind::size);
    EXPECT_EQ(f.view->optionsToolbar().textDropdownScrollOffset(TextDropdownKind::size), 12);
    f.view->optionsToolbar().applyTextDropdownOption(TextDropdownKind::size, 19);
    // Index 19 is the last of the twenty and stands for 72, whereas in the text tool's list the
    // same index would be 22. An index has a meaning only together with the active tool.
    EXPECT_EQ(f.view->toolSettings().currentStyle.textSize, 72);
    EXPECT_FALSE(f.view->optionsToolbar().textDropdownRect(TextDropdownKind::font));
    const auto family = f.view->toolSettings().currentStyle.textFontFamily;
    // A number bar has no font control. The call for it must leave the family as it was, even
    // though the index itself would be valid in a font list.
    f.view->optionsToolbar().applyTextDropdownOption(TextDropdownKind::font, 0);
    EXPECT_EQ(f.view->toolSettings().currentStyle.textFontFamily, family);
    // The mark-type list: check turns the tool green; number returns to the first colour.
    f.click(f.layout().numberMarkType);
    ASSERT_TRUE(f.view->optionsToolbar().popups().activeNumberDropdown);
    const Rect list = f.view->optionsToolbar().numberTypeDropdownRect(f.frame());
    // Three rows of 26 points and margins of 4 above and below give the height of 86.
    EXPECT_EQ(list.size, Size(56, 86));
    f.click(Point(list.midX(), list.maxY() - 2));  // margin: no row
    EXPECT_TRUE(f.view->optionsToolbar().popups().activeNumberDropdown);
    // Down from the top edge: the margin of 4, the whole first row of 26 and half of the second,
    // 13. That is the middle of the check row.
    f.click(Point(list.midX(), list.maxY() - 4 - 26 - 13));
    EXPECT_EQ(f.view->toolSettings().numberMarkType, CaptureNumberMarkType::check);
    EXPECT_TRUE(colorsMatch(f.view->toolSettings().currentStyle.strokeColor, options_drawing::kSystemGreen));
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeNumberDropdown);
    // Chosen by a call instead of a click, so the list is not open. Changing the type back has to
    // reset the colour too, or numbers would go on in the check mark's green.
    f.view->optionsToolbar().selectNumberMarkType(CaptureNumberMarkType::number);
    EXPECT_TRUE(colorsMatch(f.view->toolSettings().currentStyle.strokeColor,
                            SelectionToolbarState::standardPalette()[0]));
}

TEST(OptionsToolbar, MagnifierShapesAndZoomList) {
    OptionsFixture f;
    f.view->toolSwitcher().activateMagnifierTool();
    CaptureAnnotation& m = f.addSelected(CaptureAnnotationKind::magnifier);
    (void)m;
    // The bar reuses the ellipse field of the shape bar, but for this tool it sets the magnifier's
    // shape to a circle and the annotation keeps its kind.
    f.click(*f.layout().ellipseMode);
    EXPECT_EQ(f.view->toolSettings().magnifierShape, CaptureMagnifierShape::circle);
    EXPECT_EQ(f.view->annotations().back().magnifierShape, CaptureMagnifierShape::circle);
    f.click(f.layout().magnifierZoom);
    ASSERT_TRUE(f.view->optionsToolbar().popups().activeMagnifierZoomDropdown);
    const Rect list = f.view->optionsToolbar().magnifierZoomDropdownRect(f.frame());
    // Rows are 24 points high here: the margin of 4, three full rows and half of the fourth. Both
    // the tool and the selected magnifier take the new zoom.
    f.click(Point(list.midX(), list.maxY() - 4 - 24 * 3 - 12));  // the fourth row: 4x
    EXPECT_EQ(f.view->toolSettings().magnifierZoom, 4);
    EXPECT_EQ(f.view->annotations().back().magnifierZoom, 4);
    EXPECT_FALSE(f.view->optionsToolbar().popups().activeMagnifierZoomDropdown);
}

TEST(OptionsToolbar, EraserModesAndClearAll) {
    OptionsFixture f;
    f.view->toolSwitcher().activateEraserTool();
    f.addSelected(CaptureAnnotationKind::rectangle);
    const auto l = f.layout();
    // Two points to the right of the button still count as a hit. The next control starts 20
    // points further on, so the enlarged area cannot reach it.
    f.click(Point(l.eraserRectangleMode->maxX() + 2, l.eraserRectangleMode->midY()));
    EXPECT_EQ(f.view->toolSettings().eraserMode, OverlayEraserMode::rectangle);
    f.click(*l.eraserPointMode);
    EXPECT_EQ(f.view->toolSettings().eraserMode, OverlayEraserMode::point);
    int notified = 0;
    // Installed after the annotation was added and the modes were pressed, so the count covers the
    // two presses on the clear button and nothing else.
    const_cast<SelectionOverlayConfiguration&>(f.view->configuration()).annotationHistoryChanged = [&] {
        ++notified;
    };
    f.click(*l.eraserClearAll);
    EXPECT_TRUE(f.view->annotations().empty());
    // The second press finds nothing to clear. The saved layout can be used again because clearing
    // changes neither the tool nor the bar.
    f.click(*l.eraserClearAll);
    EXPECT_EQ(notified, 1);  // an empty document does not notify
}

TEST(OptionsToolbar, NumberMarkRestyleClampsAndRecentres) {
    OptionsFixture f;
    f.view->toolSwitcher().activateNumberTool();
    CaptureAnnotation mark;
    mark.kind = CaptureAnnotationKind::numberSequence;
    mark.rect = Rect(100, 100, 20, 20);
    // A number above the limit, put in directly so that no input path has clamped it yet. A change
    // of size alone has to bring it down to 999.
    mark.numberSequenceIndex = 1200;
    f.view->setAnnotations({mark});
    f.view->setSelectedAnnotationIndex(0);
    f.view->optionsToolbar().applyTextDropdownOption(TextDropdownKind::size, 19);  // 72
    const auto& a = f.view->annotations()[0];
    EXPECT_EQ(a.numberSequenceIndex, 999);
    EXPECT_EQ(a.style.textSize, 72);
    // The badge grows to suit the larger text, so its origin must move for the centre to stay. The
    // old rectangle (100, 100, 20, 20) has its centre at (110, 110), and that is what is kept.
    EXPECT_EQ(a.rect.center(), Point(110, 110));
    EXPECT_GT(a.rect.width(), 20);
}

// ---- Tooltips ----

// Moves the pointer like the window system does and answers the tooltip shown, if any.
std::optional<std::string> hoverText(OptionsFixture& f, Point p) {
    // Sends a movement without a button. The answer is read from the main toolbar, which holds the
    // one tooltip for both bars, so a control of the options bar is looked up there too.
    f.view->mouseMoved(testing::mouseAt(p.x, p.y));
    if (!f.view->mainToolbar().hoveredTooltip()) return std::nullopt;
    return f.view->mainToolbar().hoveredTooltip()->text;
}

TEST(OptionsTooltips, EveryTitledControlInBothLanguages) {
    using Layout = state::OptionsToolbarLayout;
    // The point is a function of the live layout and frame, so a row needs no coordinates and
    // holds in both languages. The two texts are both null for places that must stay without a
    // tooltip.
    struct Case {
        std::function<void(SelectionOverlayView&)> tool;
        std::function<Point(const Layout&, const Rect& frame)> point;
        const char* english;  // nullptr: no tooltip
        const char* chinese;
    };
    auto shape = [](SelectionOverlayView& v) {
        v.toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    };
    auto arrow = [](SelectionOverlayView& v) {
        v.toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine);
    };
    auto brush = [](SelectionOverlayView& v) {
        v.toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush);
    };
    auto mosaic = [](SelectionOverlayView& v) {
        v.toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    };
    auto text = [](SelectionOverlayView& v) { v.toolSwitcher().activateTextTool(); };
    auto number = [](SelectionOverlayView& v) { v.toolSwitcher().activateNumberTool(); };
    auto magnifier = [](SelectionOverlayView& v) { v.toolSwitcher().activateMagnifierTool(); };
    auto eraser = [](SelectionOverlayView& v) { v.toolSwitcher().activateEraserTool(); };
    // The rows without a text matter as much as the others: palette swatches, sliders and controls
    // that show their own value have no name. The two rows 2 points above a control differ on
    // purpose, as the width button's area reaches up there and the ellipse button's does not.
    const std::vector<Case> cases = {
        {shape, [](auto& l, auto&) { return l.strokeWidths[0].center(); }, "Thin", "细"},
        {shape, [](auto& l, auto&) { return l.strokeWidths[1].center(); }, "Medium", "中"},
        // 2 points above the control still names it (its area is enlarged by 5 up and down).
        {shape, [](auto& l, auto&) { return Point(l.strokeWidths[2].midX(), l.strokeWidths[2].maxY() + 2); },
         "Thick", "粗"},
        {shape, [](auto& l, auto&) { return l.fillToggle->center(); }, "Fill", "填充"},
        {shape, [](auto& l, auto&) { return l.rectangleMode->center(); }, "Rectangle", "方形"},
        {shape, [](auto& l, auto&) { return l.ellipseMode->center(); }, "Ellipse", "圆形"},
        {shape, [](auto& l, auto&) { return Point(l.ellipseMode->midX(), l.ellipseMode->maxY() + 2); },
         nullptr, nullptr},
        {shape, [](auto& l, auto&) { return l.strokeStyle.center(); }, "Line Style", "线条类型"},
        {shape, [](auto& l, auto&) { return l.colorSwatches.back().center(); }, "Custom Color", "自定义颜色"},
        {shape, [](auto& l, auto&) { return l.colorSwatches.front().center(); }, nullptr, nullptr},
        {arrow, [](auto& l, auto&) { return l.startArrowType->center(); }, "Start Arrow", "开始箭头"},
        {arrow, [](auto& l, auto&) { return l.endArrowType->center(); }, "End Arrow", "结束箭头"},
        {brush, [](auto& l, auto&) { return l.strokeStyle.center(); }, "Line Style", "线条类型"},
        {mosaic, [](auto& l, auto&) { return l.strokeWidths[0].center(); }, "Thin", "细"},
        {mosaic, [](auto& l, auto&) { return l.rectangleMode->center(); }, "Rectangle Blur", "矩形模糊"},
        {mosaic, [](auto&, auto& f) { return state::mosaicTypeToggleRect(f).center(); }, "Pixelate",
         "马赛克"},
        {mosaic, [](auto&, auto& f) { return state::mosaicValueSliderRect(f).center(); }, nullptr, nullptr},
        {text, [](auto& l, auto&) { return l.textBold.center(); }, "Bold", "加粗"},
        {text, [](auto& l, auto&) { return l.textItalic.center(); }, "Italic", "斜体"},
        {text, [](auto& l, auto&) { return l.textFont.center(); }, nullptr, nullptr},
        {number, [](auto& l, auto&) { return l.numberMarkType.center(); }, nullptr, nullptr},
        {number, [](auto& l, auto&) { return l.colorSwatches.back().center(); }, "Custom Color",
         "自定义颜色"},
        {magnifier, [](auto& l, auto&) { return l.rectangleMode->center(); }, "Rectangle", "方形"},
        {magnifier, [](auto& l, auto&) { return l.magnifierZoom.center(); }, nullptr, nullptr},
        {eraser, [](auto& l, auto&) { return l.eraserPointMode->center(); }, "Eraser", "橡皮擦"},
        {eraser, [](auto& l, auto&) { return l.eraserRectangleMode->center(); }, "Rectangle Eraser",
         "矩形擦除"},
        {eraser, [](auto& l, auto&) { return l.eraserClearAll->center(); }, "Clear All", "清除所有"},
    };
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // A new overlay for each pair of language and row, so that a bubble from the row
            // before cannot pass for the one expected here.
            OptionsFixture f(language);
            c.tool(*f.view);
            const auto shown = hoverText(f, c.point(f.layout(), f.frame()));
            const char* expected = language == AppLanguage::english ? c.english : c.chinese;
            if (expected) {
                EXPECT_EQ(shown, std::optional<std::string>(expected)) << "case " << i;
                // Options controls show no shortcut.
                EXPECT_FALSE(
                    state::toolbarShortcut(f.view->mainToolbar().hoveredTooltip()->identifier, std::nullopt))
                    << "case " << i;
            } else {
                // Being an optional, the result separates having no tooltip from having an empty
                // one. The step after this moves to (500, 500) on the canvas, so rows with a
                // tooltip also prove that leaving the control removes it.
                EXPECT_EQ(shown, std::nullopt) << "case " << i;
            }
            // Moving off onto the canvas hides it.
            EXPECT_EQ(hoverText(f, Point(500, 500)), std::nullopt);
        }
    }
}

TEST(OptionsTooltips, StateLanguagePenPaletteAndPopups) {
    OptionsFixture f(AppLanguage::english);
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    // The type toggle names the type it shows, right after the click, without a move.
    const Rect toggle = state::mosaicTypeToggleRect(f.frame());
    // The pointer is now over the toggle and stays there. The texts checked after the click and
    // after the language change must therefore be renewed by those actions, as no further movement
    // arrives.
    ASSERT_EQ(hoverText(f, toggle.center()), std::optional<std::string>("Pixelate"));
    f.click(toggle);
    ASSERT_TRUE(f.view->mainToolbar().hoveredTooltip());
    EXPECT_EQ(f.view->mainToolbar().hoveredTooltip()->text, "Gaussian Blur");
    // The anchor is the control's enlarged hover area, 3 points wider on each side and 5 higher
    // and lower, not the bare button.
    EXPECT_EQ(f.view->mainToolbar().hoveredTooltip()->anchor, toggle.insetBy(-3, -5));
    f.view->updateLanguage(AppLanguage::zhHans);
    EXPECT_EQ(f.view->mainToolbar().hoveredTooltip()->text, "高斯");

    // The presentation pen's palette: the mosaic type toggle stands where the fill toggle does
    // and is named by its type, not "Fill".
    OptionsFixture pen(AppLanguage::english,
                       SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1200, 800)));
    // In this configuration the palettes stand at an anchor point, and without one there is no
    // frame to take a layout from. It must be set before the layout is first read.
    pen.view->mainToolbar().setTeachingPenAnchor(Point(300, 600));
    pen.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    // The same field has two meanings here, and the active tool decides which: for a mosaic it is
    // the type toggle, for a rectangle the fill. The name has to come from the tool, not from the
    // field.
    EXPECT_EQ(hoverText(pen, pen.layout().fillToggle->center()), std::optional<std::string>("Pixelate"));
    pen.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    EXPECT_EQ(hoverText(pen, pen.layout().fillToggle->center()), std::optional<std::string>("Fill"));
    // An open pop-up covers what lies beneath it: over the stroke-style menu the swatches under
    // it name nothing.
    const auto swatches = pen.layout().colorSwatches;
    // The swatches were copied before the menu opened, and one whose centre lies under the menu is
    // then searched for. The test fails if there is none, since hovering elsewhere would prove
    // nothing about covering.
    pen.click(pen.layout().strokeStyle);
    ASSERT_TRUE(pen.view->optionsToolbar().popups().showsStrokeStyleMenu);
    const Rect menu = pen.view->optionsToolbar().strokeStyleMenuRect(pen.frame());
    const auto covered = std::find_if(swatches.begin(), swatches.end(),
                                      [&](const Rect& s) { return menu.contains(s.center()); });
    ASSERT_NE(covered, swatches.end());
    EXPECT_EQ(hoverText(pen, covered->center()), std::nullopt);
    // A press away from the palettes sends them away with their pop-ups and the bubble.
    ASSERT_TRUE(hoverText(pen, pen.layout().strokeWidths[0].center()));
    // The press is far from both palettes. Losing the anchor is what hides them, and the bubble
    // that was just showing must go at the same moment, as the control it names has disappeared.
    pen.view->mouseDown(testing::mouseAt(1000, 100));
    EXPECT_FALSE(pen.view->mainToolbar().teachingPenAnchor());
    EXPECT_FALSE(pen.view->mainToolbar().hoveredTooltip());
    pen.view->mouseUp(testing::mouseAt(1000, 100));
    // Bringing the palettes back shows that the menu was really closed. Had it only been hidden
    // along with them, it would be open again now.
    pen.view->mainToolbar().setTeachingPenAnchor(Point(300, 600));
    EXPECT_FALSE(pen.view->optionsToolbar().popups().showsStrokeStyleMenu);
    // A right click sends the palettes away with their pop-ups too, and the next one brings them
    // back at the pointer.
    pen.click(pen.layout().strokeStyle);
    ASSERT_TRUE(pen.view->optionsToolbar().popups().showsStrokeStyleMenu);
    pen.view->rightMouseDown(testing::mouseAt(1000, 100));
    EXPECT_FALSE(pen.view->mainToolbar().teachingPenAnchor());
    EXPECT_FALSE(pen.view->optionsToolbar().popups().showsStrokeStyleMenu);
    // With no palettes showing, the same button sets the anchor to the pointer, so right clicks
    // alternate between hiding and showing. The menu must be closed at both steps.
    pen.view->rightMouseDown(testing::mouseAt(900, 200));
    EXPECT_EQ(pen.view->mainToolbar().teachingPenAnchor(), Point(900, 200));
    EXPECT_FALSE(pen.view->optionsToolbar().popups().showsStrokeStyleMenu);
}

// The bubble reaches the screen: the hovered custom swatch's tooltip is painted, dark, 8
// points above the swatch, on top of the bar.
TEST(OptionsTooltips, BubbleIsPaintedAboveTheControl) {
    QImage desktop(1200, 800, QImage::Format_RGBA8888_Premultiplied);
    // A nearly white picture behind the overlay, so that a dark pixel at the place of the bubble
    // can only have been painted by the overlay.
    desktop.fill(QColor(250, 250, 250));
    OptionsFixture f(AppLanguage::zhHans, SelectionOverlayConfiguration::standard(),
                     platform::Image(desktop));
    f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    const Rect swatch = f.layout().colorSwatches.back();
    ASSERT_TRUE(hoverText(f, swatch.center()));
    // One pixel for each point, so view coordinates become pixels by flipping y: a height y is row
    // 800 - y.
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    f.view->render(&image);
    // Two points inside the bubble, whose lower edge is 8 points above the swatch. The second
    // sample, 4 points above it, lies in the middle of the gap and must not be dark.
    const QColor bubble = image.pixelColor(int(swatch.midX()), int(800 - (swatch.maxY() + 8 + 2)));
    EXPECT_LT(bubble.lightness(), 40);
    const QColor gap = image.pixelColor(int(swatch.midX()), int(800 - (swatch.maxY() + 4)));
    EXPECT_GT(gap.lightness(), 40) << "the bubble keeps 8 points from the control";
}

// A style chosen while a text is being typed shows in the live editor at once.
TEST(OptionsToolbar, StyleChangesReachTheLiveTextEditor) {
    OptionsFixture f;
    f.view->toolSwitcher().activateTextTool();
    // Text, rectangle and style are written through the reference before the editor starts,
    // because the editor takes its font and its box from the annotation when editing begins.
    CaptureAnnotation& a = f.addSelected(CaptureAnnotationKind::text);
    a.text = "Hello";
    a.rect = Rect(50, 250, 100, 60);  // room below for the box to grow into
    a.style = f.view->toolSettings().currentStyle;
    const size_t index = f.view->annotations().size() - 1;
    f.view->textEditing().beginTextEditing(index, false, std::nullopt);
    ASSERT_TRUE(f.view->textEditing().textEditor());
    // Size and box are stored as values for the later comparison. The editor itself is fetched
    // anew for each check, so the test does not depend on the same object surviving a restyle.
    const double sizeBefore = f.view->textEditing().textEditor()->style().attributes.font.size();
    const Rect boxBefore = f.view->textEditing().textEditor()->box();
    f.click(f.layout().textBold);
    EXPECT_TRUE(f.view->textEditing().textEditor()->style().attributes.font.isBold());
    f.click(f.layout().textSize);
    const Rect list = *f.view->optionsToolbar().textDropdownRect(TextDropdownKind::size);
    // An offset of 40 makes the first visible row index 40, which is size 43. The row rectangles
    // depend on the list's frame, which scrolling does not move, so the frame read just before is
    // still right.
    f.view->optionsToolbar().setTextDropdownScrollOffset(40, TextDropdownKind::size);
    f.click(f.view->optionsToolbar().textDropdownRowRects(TextDropdownKind::size, list)[0]);
    ASSERT_EQ(f.view->toolSettings().currentStyle.textSize, 43);
    // The press lies outside the text box, where a press on the canvas would end the editing. One
    // on the list must not, or the new size would arrive after the editor had closed.
    ASSERT_EQ(f.view->textEditing().editingTextAnnotationIndex(), index)
        << "the press on the list ends no edit";
    EXPECT_GT(f.view->textEditing().textEditor()->style().attributes.font.size(), sizeBefore);
    // Re-laid out over the refitted, larger box; its top-left corner stays.
    const Rect box = f.view->textEditing().textEditor()->box();
    // With y pointing up, a fixed minX and maxY hold the top-left corner, so the extra height goes
    // downwards. The annotation was placed 250 points up in the selection to leave space for that.
    EXPECT_GT(box.height(), boxBefore.height());
    EXPECT_DOUBLE_EQ(box.minX(), boxBefore.minX());
    EXPECT_DOUBLE_EQ(box.maxY(), boxBefore.maxY());
    f.click(f.layout().colorSwatches[4]);
    EXPECT_TRUE(colorsMatch(f.view->textEditing().textEditor()->style().attributes.foreground,
                            SelectionToolbarState::standardPalette()[4]));
}

// ---- Pictures for review ----

// With TARNIX_OPTIONS_SCREENSHOTS set to a folder, writes the options toolbar of every kind (and
// one open pop-up each) at scale 1 and 2 in both languages, for a person to look at.
TEST(OptionsToolbar, PicturesForReview) {
    const char* dir = std::getenv("TARNIX_OPTIONS_SCREENSHOTS");
    // The skip returns from the test, so the normal run neither builds the overlays nor writes
    // files.
    if (!dir) GTEST_SKIP() << "set TARNIX_OPTIONS_SCREENSHOTS to write the pictures";
    QImage desktop(1200, 800, QImage::Format_RGBA8888_Premultiplied);
    desktop.fill(QColor(90, 130, 170));
    const platform::Image picture(desktop);
    struct Kind {
        const char* name;
        // Activates the tool and, for some kinds, presses one control to open its pop-up, so a
        // single picture shows the bar and the pop-up together.
        std::function<void(OptionsFixture&)> open;
    };
    const std::vector<Kind> kinds = {
        {"shape",
         [](auto& f) {
             f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
             f.click(f.layout().strokeStyle);
         }},
        {"shape-radius",
         [](auto& f) {
             f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
             f.click(Point(f.layout().rectangleMode->maxX() + 2, f.layout().rectangleMode->minY() - 3));
         }},
        {"arrow",
         [](auto& f) {
             f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine);
             f.click(*f.layout().endArrowType);
         }},
        {"brush",
         [](auto& f) {
             f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush);
             f.click(f.layout().colorSwatches.back());
         }},
        {"marker", [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::marker); }},
        {"mosaic",
         [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke); }},
        {"text",
         [](auto& f) {
             f.view->toolSwitcher().activateTextTool();
             f.click(f.layout().textFont);
         }},
        {"number",
         [](auto& f) {
             f.view->toolSwitcher().activateNumberTool();
             f.click(f.layout().numberMarkType);
         }},
        {"magnifier",
         [](auto& f) {
             f.view->toolSwitcher().activateMagnifierTool();
             f.click(f.layout().magnifierZoom);
         }},
        {"eraser", [](auto& f) { f.view->toolSwitcher().activateEraserTool(); }},
    };
    QDir().mkpath(dir);
    // The presentation pen's palette form, every kind side by side.
    {
        std::vector<std::function<void(OptionsFixture&)>> tools = {
            [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle); },
            [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine); },
            [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush); },
            [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::marker); },
            [](auto& f) { f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke); },
            [](auto& f) { f.view->toolSwitcher().activateTextTool(); },
            [](auto& f) { f.view->toolSwitcher().activateNumberTool(); },
            [](auto& f) { f.view->toolSwitcher().activateMagnifierTool(); },
            [](auto& f) { f.view->toolSwitcher().activateEraserTool(); },
        };
        for (int scale : {1, 2}) {
            // One column of 80 × 260 points for each tool, all in one image. The sizes are
            // multiplied by the scale because a QImage is measured in pixels.
            QImage strip(int(tools.size()) * 80 * scale, 260 * scale, QImage::Format_ARGB32_Premultiplied);
            strip.fill(QColor(90, 130, 170));
            QPainter out(&strip);
            for (size_t i = 0; i < tools.size(); ++i) {
                // Each tool gets its own overlay, with the palettes at the same anchor, so the
                // columns can be compared and no tool shows a state left by another.
                OptionsFixture f(AppLanguage::zhHans,
                                 SelectionOverlayConfiguration::teachingPen(Rect(0, 0, 1200, 800)), picture);
                f.view->mainToolbar().setTeachingPenAnchor(Point(300, 600));
                tools[i](f);
                QImage image(1200 * scale, 800 * scale, QImage::Format_ARGB32_Premultiplied);
                // Must be set before the view is rendered: the painting is in points, and the
                // ratio is what spreads it over the larger number of pixels.
                image.setDevicePixelRatio(scale);
                f.view->render(&image);
                // The frame is in points with y up, the crop in pixels with y down. The top of the
                // crop is therefore 800 - maxY, less 10 points of margin, and then multiplied by
                // the scale.
                const Rect fr = f.frame();
                out.drawImage(QPoint(int(i) * 80 * scale, 0),
                              image.copy(QRect(int(fr.minX() - 10) * scale, int(800 - fr.maxY() - 10) * scale,
                                               80 * scale, 260 * scale)));
            }
            // The painter has to finish before the strip is saved, as it would otherwise still be
            // active on the image while the file is written.
            out.end();
            strip.save(QString("%1/pen-palette-%2x.png").arg(dir).arg(scale));
        }
    }
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::english}) {
        for (const Kind& kind : kinds) {
            OptionsFixture f(language, SelectionOverlayConfiguration::standard(), picture);
            kind.open(f);
            // With a tooltip showing: the custom swatch's, else the first titled control's.
            const auto l = f.layout();
            std::vector<Rect> candidates =
                l.colorSwatches.empty() ? l.strokeWidths : std::vector<Rect>{l.colorSwatches.back()};
            // These follow the first choice because some bars have neither swatches nor width
            // buttons. The magnifier is reached through its rectangle button and the eraser
            // through its point mode, and absent controls are passed over.
            for (const auto& r : {l.eraserPointMode, l.rectangleMode})
                if (r) candidates.push_back(*r);
            // Stops at the first control that gives a tooltip and leaves the pointer there, so the
            // bubble is still showing when the pictures are rendered. A control covered by the
            // open pop-up gives none, and the next one is tried.
            for (const Rect& r : candidates)
                if (hoverText(f, r.center())) break;
            for (int scale : {1, 2}) {
                // Rendered again for each scale from the same overlay, so both pictures show the
                // same state and differ only in resolution.
                QImage image(1200 * scale, 800 * scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                // A new QImage has undefined contents, so it is filled before the view paints over
                // it.
                image.fill(Qt::black);
                f.view->render(&image);
                const Rect fr = f.frame();
                // Crop around the toolbar and its pop-ups (view y-up to image y-down).
                const QRect crop(int(fr.minX() - 40) * scale, int(800 - fr.maxY() - 60) * scale, 620 * scale,
                                 360 * scale);
                // The language and the scale are part of the file name, so the four pictures of a
                // kind do not overwrite each other.
                image.copy(crop).save(QString("%1/%2-%3-%4x.png")
                                          .arg(dir, kind.name, language == AppLanguage::english ? "en" : "zh")
                                          .arg(scale));
            }
        }
    }
}

}  // namespace
}  // namespace tarnix
