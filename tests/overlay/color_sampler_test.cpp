// The colour sampler: value texts in both forms, the copy key, the loupe's texts in both
// languages and its place beside the pointer, the pixel sources (rendered patch, highlighter
// over dark backgrounds, background bitmap; clamped coordinates), the copy through the
// pasteboard with its timed notice, and the measuring line.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <functional>

#include "overlay/tools/color_sampler_pixels.h"
#include "overlay/tools/number_mark_tool.h"
#include "overlay_test_support.h"
#include "platform/ui/pasteboard_fake.h"
#include "platform/x11/key_codes.h"
#include "support/event_loop.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
namespace cs = color_sampler;
using namespace platform::modifier_flag;

TEST(ColorSamplerValues, HexAndDecimalForms) {
    struct Case {
        Color color;
        const char* hex;
        const char* rgb;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, "#FF0000", "255, 0, 0"},
        {{26 / 255.0, 43 / 255.0, 60 / 255.0, 1}, "#1A2B3C", "26, 43, 60"},
        {{0.5, 0.5, 0.5, 1}, "#808080", "128, 128, 128"},  // 127.5 rounds away from zero
        {{1.2, -0.1, 0, 1}, "#FF0000", "255, 0, 0"},
        {{1, 0, 26.0 / 255, 1}, "#FF001A", "255, 0, 26"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cs::hexString(c.color), c.hex);
        EXPECT_EQ(cs::rgbString(c.color), c.rgb);
        EXPECT_EQ(cs::valueText(c.color, cs::CopyMode::rgb), c.rgb);
    }
}

TEST(ColorSamplerValues, CopyKeyAndLoupeTexts) {
    EXPECT_TRUE(cs::isColorSamplerCopyShortcut("c", 0));
    EXPECT_TRUE(cs::isColorSamplerCopyShortcut("C", shift));
    EXPECT_TRUE(cs::isColorSamplerCopyShortcut("C", 0));  // Caps Lock
    EXPECT_FALSE(cs::isColorSamplerCopyShortcut("c", command));
    EXPECT_FALSE(cs::isColorSamplerCopyShortcut("c", control));
    EXPECT_FALSE(cs::isColorSamplerCopyShortcut("c", option));
    EXPECT_FALSE(cs::isColorSamplerCopyShortcut(std::nullopt, 0));
    EXPECT_FALSE(cs::isColorSamplerCopyShortcut("v", 0));

    EXPECT_EQ(cs::loupeTexts(true, cs::CopyMode::hex).hint, "Press C to copy HEX");
    EXPECT_EQ(cs::loupeTexts(true, cs::CopyMode::rgb).hint, "Press C to copy RGB");
    EXPECT_EQ(cs::loupeTexts(true, cs::CopyMode::rgb).copied, "Copied");
    EXPECT_EQ(cs::loupeTexts(true, cs::CopyMode::hex).switchLine, "Press Shift to switch RGB/HEX");
    EXPECT_EQ(cs::loupeTexts(false, cs::CopyMode::hex).hint, "按 C 复制HEX颜色值");
    EXPECT_EQ(cs::loupeTexts(false, cs::CopyMode::rgb).hint, "按 C 复制RGB颜色值");
    EXPECT_EQ(cs::loupeTexts(false, cs::CopyMode::rgb).copied, "复制成功");
    EXPECT_EQ(cs::loupeTexts(false, cs::CopyMode::hex).switchLine, "按 Shift 切换 RGB/HEX");
    EXPECT_EQ(cs::coordinateText({10.7, 20.2}, 900), "(10 , 879)");
}

TEST(ColorSamplerValues, LoupeStaysBesideThePointerInsideTheArea) {
    const Rect area(0, 0, 1000, 800);
    EXPECT_EQ(cs::loupeFrame({300, 400}, area), Rect(314, 198, 184, 188));
    EXPECT_EQ(cs::loupeFrame({900, 400}, area).minX(), 900 - 14 - 184);        // flipped left
    EXPECT_EQ(cs::loupeFrame({300, 100}, area).minY(), 114);                   // flipped above
    EXPECT_EQ(cs::loupeFrame({300, 150}, Rect(0, 0, 1000, 300)).maxY(), 292);  // above, pulled down
    // The label box sits above the higher end and is pulled inside near the top edge.
    EXPECT_EQ(cs::measurementLabelRect({30, 14}, {100, 100}, {200, 300}, area), Rect(128, 308, 44, 22));
    EXPECT_EQ(cs::measurementLabelRect({30, 14}, {100, 790}, {200, 780}, area).maxY(), 796);
}

// The loupe's 184 x 96 grid area holds a 96 x 96 grid: magnified pixels stay square.
TEST(ColorSamplerValues, TheLoupeGridHasSquareCells) {
    EXPECT_EQ(cs::squareGridRect(Rect(10, 92, 184, 96)), Rect(54, 92, 96, 96));
    EXPECT_EQ(cs::squareGridRect(Rect(0, 0, 90, 120)), Rect(0, 15, 90, 90));
}

TEST(ColorSamplerValues, PixelCoordinatesAreTruncatedAndClamped) {
    const auto bitmap = platform::Image::create(2000, 1600, {1000, 800});
    ASSERT_TRUE(bitmap);
    const platform::Size size(1000, 800);
    EXPECT_EQ(cs::pixelCoordinate({0.9, 799.9}, size, *bitmap), (cs::PixelCoordinate{1, 0}));
    EXPECT_EQ(cs::pixelCoordinate({1000, 400}, size, *bitmap), (cs::PixelCoordinate{1999, 800}));
    EXPECT_EQ(cs::pixelCoordinate({500, 800}, size, *bitmap), (cs::PixelCoordinate{1000, 0}));
    EXPECT_EQ(cs::pixelCoordinate({-5, -5}, size, *bitmap), (cs::PixelCoordinate{0, 1599}));
    EXPECT_EQ(cs::pixelCoordinate({5000, 5000}, size, *bitmap), (cs::PixelCoordinate{1999, 0}));
}

// A desktop of a black left half and a white right half, with a 20 x 20 pt patch of
// (26, 43, 60) at view (300...320, 300...320), at the given pixels per point.
platform::Image desktop(int scale) {
    QImage image(1000 * scale, 800 * scale, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, 500 * scale, 800 * scale, Qt::black);
    painter.fillRect(500 * scale, 0, 500 * scale, 800 * scale, Qt::white);
    painter.fillRect(300 * scale, 480 * scale, 20 * scale, 20 * scale, QColor(26, 43, 60));
    painter.end();
    return platform::Image(image, {1000, 800});
}

struct SamplerFixture {
    explicit SamplerFixture(
        int scale = 1, AppLanguage language = AppLanguage::english,
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard(),
        bool locked = true)
        : picture(desktop(scale)) {
        configuration.windowFrame = Rect(0, 0, 1000, 800);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        AppSettings settings;
        settings.language = language;
        auto owned = std::make_unique<SelectionOverlayView>(picture, picture, settings, configuration,
                                                            Rect(0, 0, 1000, 800), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        view->colorSamplerLoupe().setPasteboard(pasteboard);
        if (locked) view->lockSelection(Rect(100, 100, 700, 600));
    }
    QImage frame() { return view->grab().toImage(); }

    testing::NullToolPreferencesStore store;
    platform::Image picture;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
    std::shared_ptr<platform::PasteboardFake> pasteboard = std::make_shared<platform::PasteboardFake>();
};

void expectColor(const std::optional<Color>& color, int r, int g, int b) {
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->red * 255, r, 1.5);
    EXPECT_NEAR(color->green * 255, g, 1.5);
    EXPECT_NEAR(color->blue * 255, b, 1.5);
}

CaptureAnnotation filledRectangle(Rect rect, Color color) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::rectangle;
    a.rect = rect;
    a.style.fillEnabled = true;
    a.style.fillColor = a.style.strokeColor = color;
    return a;
}

CaptureAnnotation marker(Point from, Point to, Color color) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::marker;
    a.markerLine = CaptureMarkerLine{from, to};
    a.rect = rectSpanning(from, to);
    a.style.strokeWidth = 20;
    a.style.strokeColor = color;
    return a;
}

TEST(ColorSamplerSources, SelectionBoundsAndTheRenderedPatch) {
    SamplerFixture f;
    f.view->toolSwitcher().toggleEyedropperTool();
    expectColor(f.view->colorSamplerPixels().sampleColor({100, 100}), 0, 0,
                0);                                                      // left and bottom edges belong to it
    EXPECT_FALSE(f.view->colorSamplerPixels().sampleColor({800, 400}));  // the right edge does not
    EXPECT_FALSE(f.view->colorSamplerPixels().sampleColor({50, 400}));
    expectColor(f.view->colorSamplerPixels().sampleColor({310, 310}), 26, 43, 60);
    const int renders = f.view->colorSamplerPixels().patchRenderCount();
    expectColor(f.view->colorSamplerPixels().sampleColor({312, 311}), 26, 43, 60);
    EXPECT_EQ(f.view->colorSamplerPixels().patchRenderCount(), renders);  // same patch
    // An annotation shows in the sample (its geometry is relative to the selection).
    f.view->setAnnotations({filledRectangle(Rect(500, 200, 100, 100), {0, 1, 0, 1})});
    expectColor(f.view->colorSamplerPixels().sampleColor({650, 350}), 0, 255, 0);
    EXPECT_EQ(f.view->colorSamplerPixels().patchRenderCount(), renders + 1);

    SamplerFixture none;
    none.view->replaceDocument(none.picture, {}, {}, {}, Rect(100, 100, 700, 600));
    testing::OverlayFixture unlocked;
    EXPECT_FALSE(unlocked.view->colorSamplerPixels().sampleColor({310, 310}));
}

TEST(ColorSamplerSources, HighlighterOverADarkBackgroundReportsItsOwnColour) {
    SamplerFixture f;
    f.view->toolSwitcher().toggleEyedropperTool();
    // Selection-relative lines: over the black half, and over the white half.
    f.view->setAnnotations(
        {marker({50, 100}, {300, 100}, {1, 0.9, 0, 1}), marker({450, 300}, {650, 300}, {1, 0.9, 0, 1})});
    expectColor(f.view->colorSamplerPixels().markerColorOverDarkBackground({250, 200}), 255, 230, 0);
    expectColor(f.view->colorSamplerPixels().sampleColor({250, 205}), 255, 230, 0);
    EXPECT_FALSE(f.view->colorSamplerPixels().markerColorOverDarkBackground({650, 400}));  // over white
    EXPECT_FALSE(f.view->colorSamplerPixels().markerColorOverDarkBackground({250, 260}));  // out of reach
    f.view->setAnnotations({marker({50, 100}, {300, 100}, {0.1, 0.1, 0.1, 1})});
    expectColor(f.view->colorSamplerPixels().markerColorOverDarkBackground({250, 200}), 255, 255, 255);
    // The topmost highlighter within reach decides, even when the one below is over black.
    f.view->setAnnotations(
        {marker({50, 100}, {300, 100}, {1, 0, 0, 1}), marker({300, 100}, {700, 100}, {0, 0, 1, 1})});
    EXPECT_FALSE(f.view->colorSamplerPixels().markerColorOverDarkBackground({398, 200}));
}

TEST(ColorSamplerSources, PixelStepAndBackgroundLuminance) {
    SamplerFixture f(2);
    EXPECT_EQ(f.view->colorSamplerPixels().resolvedMagnifierPixelStep(), platform::Size(0.5, 0.5));
    expectColor(f.view->colorSamplerPixels().backgroundColor({310, 310}), 26, 43, 60);
    EXPECT_NEAR(*f.view->colorSamplerPixels().averageBackgroundLuminance(Rect(100, 100, 0.5, 100)), 0, 1e-9);
    EXPECT_NEAR(*f.view->colorSamplerPixels().averageBackgroundLuminance(Rect(400, 100, 200, 100)), 0.5,
                1e-9);
    EXPECT_FALSE(f.view->colorSamplerPixels().averageBackgroundLuminance(Rect(2000, 2000, 10, 10)));
}

TEST(ColorSampler, PassiveSamplingEndsWithAnnotationsAndTheEraser) {
    SamplerFixture f;
    f.view->updateColorSample({310, 310});
    expectColor(f.view->colorSamplerLoupe().sampledColor(), 26, 43, 60);
    f.view->updateColorSample({50, 50});  // outside the selection
    EXPECT_FALSE(f.view->colorSamplerLoupe().sampledColor());
    f.view->toolSwitcher().activateEraserTool();
    f.view->updateColorSample({310, 310});
    EXPECT_FALSE(f.view->colorSamplerLoupe().sampledColor());
    f.view->toolSwitcher().toggleEraserTool();  // off again
    f.view->setAnnotations({filledRectangle(Rect(0, 0, 10, 10), {1, 0, 0, 1})});
    f.view->updateColorSample({310, 310});
    EXPECT_FALSE(f.view->colorSamplerLoupe().sampledColor());
}

// A move or a resize of the selection takes the passive loupe from its press point (where the
// selection's toolbar may now lie); a move samples again where the release leaves the pointer,
// a resize (released on the selection's edge, beside its toolbar) once the pointer moves on.
TEST(ColorSampler, MovingOrResizingTheSelectionTakesTheLoupeFromThePressPoint) {
    struct Case {
        const char* name;
        Point press, release;
        std::optional<Point> sampledAfterRelease;
    };
    for (const Case& c : {Case{"resize by the bottom edge", {450, 100}, {450, 40}, std::nullopt},
                          Case{"move", {400, 400}, {450, 380}, Point(450, 380)}}) {
        SCOPED_TRACE(c.name);
        SamplerFixture f;
        f.view->mouseMoved(testing::mouseAt(c.press.x, c.press.y));
        ASSERT_EQ(f.view->colorSamplerLoupe().sampledPointerPoint(), c.press);
        f.view->mouseDown(testing::mouseAt(c.press.x, c.press.y));
        f.view->mouseDragged(testing::mouseAt(c.release.x, c.release.y));
        EXPECT_FALSE(f.view->colorSamplerLoupe().sampledPointerPoint())
            << "a loupe at the press point during the gesture";
        f.view->mouseUp(testing::mouseAt(c.release.x, c.release.y));
        EXPECT_EQ(f.view->colorSamplerLoupe().sampledPointerPoint(), c.sampledAfterRelease);
    }
}

// Locking the selection samples the colour at the release point at once, not at the next move.
TEST(ColorSampler, LockingTheSelectionSamplesAtTheReleasePoint) {
    SamplerFixture f(1, AppLanguage::english, SelectionOverlayConfiguration::standard(), false);
    testing::drag(*f.view, {100, 100}, {400, 300});
    ASSERT_EQ(f.view->lockedSelectionRect(), Rect(100, 100, 300, 200));
    EXPECT_EQ(f.view->colorSamplerLoupe().sampledPointerPoint(), Point(400, 300));
    expectColor(f.view->colorSamplerLoupe().sampledColor(), 0, 0, 0);
}

// The light cursors suit a point within 16 pt of a selection whose desktop is dark on average
// (the selection here lies two thirds on the black half). The marker follows that rule; the
// eraser and the eyedropper follow the pixel under the pointer (or below the eyedropper's tip).
TEST(ColorSampler, LightCursorsFollowTheSelectionsMeanLuminanceWithinSixteenPoints) {
    struct Case {
        const char* name;
        std::optional<Rect> selection;
        Point point;
        bool light;
    };
    const Rect dark(100, 100, 600, 500), light(550, 100, 400, 500);
    const Case cases[] = {
        {"inside a dark selection", dark, {300, 300}, true},
        {"over white inside a dark selection", dark, {650, 300}, true},
        {"15 pt right of a dark selection", dark, {715, 300}, true},
        {"15 pt below a dark selection", dark, {300, 85}, true},
        {"16.5 pt right of a dark selection", dark, {716.5, 300}, false},
        {"16.5 pt left of a dark selection", dark, {83.5, 300}, false},
        {"inside a light selection", light, {600, 300}, false},
        {"no selection", std::nullopt, {300, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerFixture f(1, AppLanguage::english, SelectionOverlayConfiguration::standard(), false);
        if (c.selection) f.view->lockSelection(*c.selection);
        EXPECT_EQ(f.view->prefersLightCursor(c.point), c.light);
    }
    using S = OverlayCursorStyle;
    struct CursorCase {
        const char* name;
        std::function<void(SelectionOverlayView&)> activate;
        Rect selection;
        Point point;
        S expected;
    };
    const auto marker = [](SelectionOverlayView& v) {
        v.toolSwitcher().activateShapeTool(CaptureAnnotationKind::marker);
    };
    const auto eraser = [](SelectionOverlayView& v) { v.toolSwitcher().activateEraserTool(); };
    const auto eyedropper = [](SelectionOverlayView& v) { v.toolSwitcher().toggleEyedropperTool(); };
    const CursorCase cursors[] = {
        {"marker over white in a dark selection", marker, dark, {650, 300}, S::markerLight},
        {"marker over black in a light selection", marker, Rect(450, 100, 500, 500), {470, 300}, S::marker},
        {"eraser over white in a dark selection", eraser, dark, {650, 300}, S::eraser},
        {"eraser over black", eraser, dark, {200, 300}, S::eraserLight},
        {"eyedropper with its tip over white", eyedropper, dark, {490, 300}, S::eyedropper},
        {"eyedropper with its tip over black", eyedropper, dark, {200, 300}, S::eyedropperLight},
    };
    for (const CursorCase& c : cursors) {
        SCOPED_TRACE(c.name);
        SamplerFixture f(1, AppLanguage::english, SelectionOverlayConfiguration::standard(), false);
        f.view->lockSelection(c.selection);
        c.activate(*f.view);
        EXPECT_EQ(f.view->cursorStyle(c.point), c.expected);
    }
}

// A Shift tap toggles the host's toolbar (a pinned image's) only while no colour is shown;
// with the sampler showing one it switches the value's form and nothing else.
TEST(ColorSampler, ShiftWhileAColourIsShownOnlySwitchesTheForm) {
    int toggles = 0;
    auto configuration = SelectionOverlayConfiguration::standard();
    configuration.pinnedImageToolbarToggleHandler = [&toggles] { ++toggles; };
    SamplerFixture f(1, AppLanguage::english, configuration);
    f.view->flagsChanged(shift);
    f.view->flagsChanged(0);
    EXPECT_EQ(toggles, 1);
    f.view->toolSwitcher().toggleEyedropperTool();
    f.view->updateColorSample({310, 310});
    f.view->flagsChanged(shift);
    f.view->flagsChanged(0);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(f.view->colorSamplerLoupe().copyMode(), ColorSamplerLoupe::CopyMode::rgb);
}

TEST(ColorSampler, CopiesTheValueInTheChosenFormAndShowsTheNotice) {
    SamplerFixture f;
    f.view->toolSwitcher().toggleEyedropperTool();
    EXPECT_FALSE(f.view->colorSamplerLoupe().copySampledColor());
    EXPECT_EQ(f.pasteboard->writeCount, 0);
    f.view->updateColorSample({310, 310});
    ASSERT_TRUE(f.view->colorSamplerLoupe().copySampledColor());
    EXPECT_EQ(f.pasteboard->text, "#1A2B3C");
    EXPECT_TRUE(f.view->colorSamplerLoupe().isCopyNoticeShown());
    f.view->flagsChanged(shift);  // Shift switches the form
    f.view->flagsChanged(0);
    EXPECT_EQ(f.view->colorSamplerLoupe().copyMode(), ColorSamplerLoupe::CopyMode::rgb);
    ASSERT_TRUE(f.view->colorSamplerLoupe().copySampledColor());
    EXPECT_EQ(f.pasteboard->text, "26, 43, 60");
    // While the overlay holds the keyboard the toolkit hands keys to its window, which passes
    // Shift on to the view.
    QWidget* const host = static_cast<QWidget*>(f.view)->window();
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(host, &shiftDown);
    QApplication::sendEvent(host, &shiftUp);
    EXPECT_EQ(f.view->colorSamplerLoupe().copyMode(), ColorSamplerLoupe::CopyMode::hex);
    QApplication::sendEvent(host, &shiftDown);
    QApplication::sendEvent(host, &shiftUp);
    EXPECT_EQ(f.view->colorSamplerLoupe().copyMode(), ColorSamplerLoupe::CopyMode::rgb);
    testing::runUntil([&] { return !f.view->colorSamplerLoupe().isCopyNoticeShown(); },
                      std::chrono::milliseconds(3000));
    EXPECT_FALSE(f.view->colorSamplerLoupe().isCopyNoticeShown());
}

TEST(ColorSampler, MeasuringLineRoundsItsLengthAndSnapsWithShift) {
    SamplerFixture f;
    f.view->toolSwitcher().toggleEyedropperTool();
    testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({200, 200});
    EXPECT_TRUE(testing::isMeasuring(*f.view));
    testing::colorSamplerTool(*f.view)->finishEyedropperMeasurement({200.5, 200}, 0);
    EXPECT_EQ(testing::measuringLabel(*f.view), "1 px");
    testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({200, 200});
    testing::colorSamplerTool(*f.view)->finishEyedropperMeasurement({200.49, 200}, 0);
    EXPECT_FALSE(testing::measuringLine(*f.view));
    testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({200, 200});
    // The same point twice: discarded.
    testing::colorSamplerTool(*f.view)->finishEyedropperMeasurement({200, 200}, 0);
    EXPECT_FALSE(testing::measuringLine(*f.view));
    testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({200, 200});
    testing::colorSamplerTool(*f.view)->moveEyedropperMeasurementEnd(
        {200 + 100 * std::cos(M_PI / 6), 200 + 100 * std::sin(M_PI / 6)}, shift);
    testing::colorSamplerTool(*f.view)->finishEyedropperMeasurement(
        {200 + 100 * std::cos(M_PI / 6), 200 + 100 * std::sin(M_PI / 6)}, shift);
    const auto segment = testing::measuringLine(*f.view);
    ASSERT_TRUE(segment);
    const double along = 100 * std::cos(M_PI / 12);
    EXPECT_NEAR(segment->second.x, 200 + along / std::sqrt(2), 1e-9);
    EXPECT_NEAR(segment->second.y, 200 + along / std::sqrt(2), 1e-9);
    EXPECT_EQ(testing::measuringLabel(*f.view), "97 px");
    // Outside the selection: the line goes.
    testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({50, 50});
    EXPECT_FALSE(testing::measuringLine(*f.view));
    EXPECT_FALSE(testing::isMeasuring(*f.view));

    // Every switch away from the sampler takes the line along: coming back shows none.
    const std::vector<std::pair<const char*, std::function<void(SelectionOverlayView&)>>> switches = {
        {"rectangle",
         [](SelectionOverlayView& v) { v.toolSwitcher().toggleShapeTool(CaptureAnnotationKind::rectangle); }},
        {"text", [](SelectionOverlayView& v) { v.toolSwitcher().toggleTextTool(); }},
        {"number", [](SelectionOverlayView& v) { v.toolSwitcher().toggleNumberTool(); }},
        {"magnifier", [](SelectionOverlayView& v) { v.toolSwitcher().toggleMagnifierTool(); }},
        {"eraser", [](SelectionOverlayView& v) { v.toolSwitcher().toggleEraserTool(); }},
        {"sampler off", [](SelectionOverlayView& v) { v.toolSwitcher().toggleEyedropperTool(); }},
    };
    f.view->toolSwitcher().toggleEyedropperTool();  // off: each pass turns it on
    for (const auto& [name, switchTool] : switches) {
        f.view->toolSwitcher().toggleEyedropperTool();  // each switch below turned it off
        ASSERT_TRUE(testing::colorSamplerTool(*f.view)) << name;
        testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({200, 200});
        testing::colorSamplerTool(*f.view)->moveEyedropperMeasurementEnd({260, 200}, 0);
        ASSERT_TRUE(testing::measuringLine(*f.view)) << name;
        switchTool(*f.view);
        EXPECT_FALSE(testing::measuringLine(*f.view)) << name;
        EXPECT_FALSE(testing::isMeasuring(*f.view)) << name;
    }
}

// The eyedropper through the view's handlers: a press starts the line, drags and moves carry
// its end, the next press ends it, a press outside the selection drops it, presses on the
// toolbar are the toolbar's; the C key copies the sampled value.
TEST(ColorSampler, PressesDragsAndTheCopyKeyThroughTheView) {
    using testing::mouseAt;
    SamplerFixture f;
    f.view->toolSwitcher().toggleEyedropperTool();
    f.view->mouseDown(mouseAt(200, 200));
    EXPECT_TRUE(testing::isMeasuring(*f.view));
    f.view->mouseDragged(mouseAt(260, 200));
    EXPECT_EQ(testing::measuringLabel(*f.view), "60 px");
    f.view->mouseUp(mouseAt(260, 200));
    EXPECT_TRUE(testing::isMeasuring(*f.view));  // a release ends nothing
    f.view->mouseMoved(mouseAt(300, 200));
    EXPECT_EQ(testing::measuringLabel(*f.view), "100 px");
    f.view->mouseDown(mouseAt(300, 200));  // the second click ends the line
    EXPECT_FALSE(testing::isMeasuring(*f.view));
    f.view->mouseDragged(mouseAt(320, 200, 1, shift));  // until the release the end still follows
    f.view->mouseUp(mouseAt(320, 200));
    EXPECT_EQ(testing::measuringLabel(*f.view), "120 px");
    f.view->mouseMoved(mouseAt(330, 200));  // shown, not measuring: the end stays
    EXPECT_EQ(testing::measuringLabel(*f.view), "120 px");
    f.view->mouseDown(mouseAt(50, 400));  // outside the selection: the line goes
    f.view->mouseUp(mouseAt(50, 400));
    EXPECT_FALSE(testing::measuringLine(*f.view));

    const auto buttons = f.view->mainToolbar().buttonRects(*f.view->mainToolbar().frame());
    const auto pen = std::find_if(buttons.begin(), buttons.end(),
                                  [](const auto& b) { return b.first == MainToolbarButton::pen; });
    ASSERT_NE(pen, buttons.end());
    f.view->mouseDown(mouseAt(pen->second.midX(), pen->second.midY()));
    f.view->mouseUp(mouseAt(pen->second.midX(), pen->second.midY()));
    EXPECT_FALSE(testing::isMeasuring(*f.view));
    EXPECT_EQ(f.view->activeShapeKind(), CaptureAnnotationKind::brush);
    f.view->toolSwitcher().toggleEyedropperTool();

    EXPECT_FALSE(f.view->handleKeyDown(testing::key(platform::vk::C, "c")));  // nothing sampled yet
    EXPECT_EQ(f.pasteboard->writeCount, 0);
    f.view->mouseMoved(mouseAt(310, 310));
    struct CopyKey {
        std::string characters;
        uint64_t flags;
        bool copies;
    };
    for (const CopyKey& k : {CopyKey{"c", 0, true}, CopyKey{"C", shift, true}, CopyKey{"c", option, false}}) {
        const int before = f.pasteboard->writeCount;
        EXPECT_EQ(f.view->handleKeyDown(testing::key(platform::vk::C, k.characters, k.flags)), k.copies)
            << k.characters << " " << k.flags;
        EXPECT_EQ(f.pasteboard->writeCount, before + (k.copies ? 1 : 0));
    }
    EXPECT_EQ(f.pasteboard->text, "#1A2B3C");
    EXPECT_TRUE(f.view->colorSamplerLoupe().isCopyNoticeShown());

    // A scrolling capture takes the loupe, the line and the notice with it.
    f.view->mouseDown(mouseAt(200, 300));
    f.view->mouseMoved(mouseAt(260, 300));
    ASSERT_TRUE(testing::measuringLine(*f.view));
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    f.view->scrollCaptureOverlayStateDidChange();
    EXPECT_FALSE(f.view->colorSamplerLoupe().sampledColor());
    EXPECT_FALSE(testing::measuringLine(*f.view));
    EXPECT_FALSE(f.view->colorSamplerLoupe().isCopyNoticeShown());
}

// The pixel sources against a fake of what they read of the view: a patch is rendered only
// where one can be, counted when it is tried, reused while the pointer's probe stays inside it,
// and a failed or empty render falls through to the desktop.
struct FakePixelHost final : ColorSamplerPixelHost {
    std::optional<platform::Image> desktop;
    std::optional<platform::Image> patchBitmap;
    std::optional<std::string> failure;
    bool renders = true;
    std::vector<Rect> requests;
    const std::optional<platform::Image>& shownBackground() const override { return desktop; }
    const std::optional<platform::Image>& samplingBackground() const override { return desktop; }
    platform::Size samplingBackgroundSize() const override { return {1000, 800}; }
    std::optional<Rect> lockedSelection() const override { return Rect(100, 100, 700, 600); }
    const std::vector<CaptureAnnotation>& sampledAnnotations() const override { return annotations; }
    Rect viewBounds() const override { return Rect(0, 0, 1000, 800); }
    std::optional<PatchRender> renderSamplingPatch(const Rect& patch) override {
        requests.push_back(patch);
        if (!renders) return std::nullopt;
        if (failure) return std::unexpected(*failure);
        if (!patchBitmap) return PatchRender(std::optional<ColorSamplerPixelSource>());
        return PatchRender(ColorSamplerPixelSource{patch.size, *patchBitmap, patch});
    }
    std::optional<ColorSamplerPixelSource> redactionSource() override { return std::nullopt; }
    std::vector<CaptureAnnotation> annotations;
};

TEST(ColorSamplerPixels, PatchRendersAreCountedReusedAndFallBackToTheDesktop) {
    QImage green(128, 128, QImage::Format_RGBA8888_Premultiplied);
    green.fill(QColor(0, 255, 0));
    struct Case {
        const char* name;
        bool renders;
        std::optional<std::string> failure;
        bool hasPatch;
        int renderCount;
        size_t requests;
        int red, greenValue, blue;
    };
    const Case cases[] = {
        {"rendered", true, std::nullopt, true, 1, 1, 0, 255, 0},
        {"no render possible", false, std::nullopt, true, 0, 2, 26, 43, 60},
        {"failed render", true, std::string("bitmap"), true, 2, 2, 26, 43, 60},
        {"empty render", true, std::nullopt, false, 2, 2, 26, 43, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePixelHost host;
        host.desktop = desktop(1);
        host.renders = c.renders;
        host.failure = c.failure;
        if (c.hasPatch) host.patchBitmap = platform::Image(green, {128, 128});
        ColorSamplerPixels pixels(host);
        expectColor(pixels.sampleColor({310, 310}), c.red, c.greenValue, c.blue);
        expectColor(pixels.sampleColor({312, 311}), c.red, c.greenValue, c.blue);  // same probe area
        EXPECT_EQ(pixels.patchRenderCount(), c.renderCount);
        EXPECT_EQ(host.requests.size(), c.requests);
        EXPECT_FALSE(pixels.sampleColor({50, 50}));  // outside the selection
    }
}

// Pictures of the loupe and the measuring line for a person to look at (run the program with
// QT_SCALE_FACTOR=2 for the scale-2 pictures).
TEST(ColorSampler, LoupePictures) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        SamplerFixture f(2, language);
        f.view->toolSwitcher().toggleEyedropperTool();
        f.view->setAnnotations({filledRectangle(Rect(230, 350, 60, 40), {0, 0.6, 1, 1})});
        testing::colorSamplerTool(*f.view)->beginEyedropperMeasurement({150, 450});
        testing::colorSamplerTool(*f.view)->finishEyedropperMeasurement({420, 560}, 0);
        f.view->updateColorSample({310, 310});
        const std::string suffix = language == AppLanguage::english ? "en" : "zh";
        QImage image = f.frame();
        testing::savePicture(image, "color_sampler_loupe_" + suffix);
        // The loupe's white frame right of and below the pointer, the grid's centre cell
        // showing the sampled colour.
        const double ratio = image.devicePixelRatio();
        const QColor centre = image.pixelColor(int((324 + 92) * ratio), int((800 - 310 + 14 + 48) * ratio));
        EXPECT_NEAR(centre.red(), 26, 3);
        EXPECT_NEAR(centre.blue(), 60, 3);
        f.view->flagsChanged(shift);
        f.view->colorSamplerLoupe().copySampledColor();
        testing::savePicture(f.frame(), "color_sampler_loupe_copied_" + suffix);
    }
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

// Number marks as the overlay shows them, for a person to look at (scale 2 with
// QT_SCALE_FACTOR=2): 1, 2, 3, a check and a cross over light and dark desktop.
TEST(NumberMarkPictures, MarksOverLightAndDarkDesktop) {
    SamplerFixture f(2);
    f.view->toolSwitcher().activateNumberTool();
    f.view->setCurrentStyle(CaptureAnnotationStyle());
    const auto place = [&](double x, double y) {
        ASSERT_TRUE(testing::numberTool(*f.view)->handleNumberToolMouseDown({x, y}, 1));
        f.view->setInteractionMode(SelectionOverlayView::InteractionMode::annotating);
    };
    for (double x : {300, 420, 560}) place(x, 400);
    f.view->setCurrentNumberMarkType(CaptureNumberMarkType::check);
    place(660, 400);
    f.view->setCurrentNumberMarkType(CaptureNumberMarkType::cross);
    place(740, 400);
    const QImage image = f.view->grab().toImage();
    testing::savePicture(image, "number_marks");
    // The first mark's badge is the default red at its centre (view 300, 400).
    const double ratio = image.devicePixelRatio();
    const QColor badge = image.pixelColor(int(300 * ratio), int((800 - 400 - 25) * ratio));
    EXPECT_GT(badge.red(), 200);
    EXPECT_LT(badge.green(), 80);

    // The first mark's number typed in place: "14" with the caret after the 4.
    testing::numberTool(*f.view)->beginNumberEditing(0);
    f.view->handleKeyDown(testing::key(platform::vk::Four, "4"));
    ASSERT_EQ(testing::numberTool(*f.view)->editingNumberDraft(), "14");
    const QImage edited = f.view->grab().toImage();
    testing::savePicture(edited, "number_mark_editing");
    const Rect mark = f.view->viewSpaceAnnotation(f.view->annotations()[0]).rect;
    const Rect caret = *numberMarkCaretRect(mark, "14", 2);
    const QColor atCaret = edited.pixelColor(int(caret.midX() * ratio), int((800 - caret.midY()) * ratio));
    EXPECT_LT(atCaret.red() + atCaret.green() + atCaret.blue(), 120) << "the caret is drawn in black";
}

}  // namespace
}  // namespace tarnix
