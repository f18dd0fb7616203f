// The annotation layers of an overlay frame: what the frame shows inside the selection is the
// finished image of the same annotations (within antialiasing), the highlighter's contrast
// rule, the selection decoration's geometry, the magnifier composite cache, and the
// slow-frame report.

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/core/annotation_geometry.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_selection_decoration.h"
#include "overlay/core/selection_crop.h"
#include "overlay/layers/magnifier_source_cache.h"
#include "overlay_test_support.h"
#include "platform/core/system_log.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Color;
using platform::Point;
using platform::Rect;

// View and annotation coordinates have y pointing up, while image rows count down, so the tests
// turn a view y into a row with `kViewHeight - y`. The selection's top edge at 104 + 400 = 504
// lies on row 96; with its left edge at 80, both are multiples of 8 and of 16, the mosaic cells
// used here.
constexpr double kViewWidth = 800, kViewHeight = 600;
// Whole multiples of the mosaic cell from the view's top-left corner, so that the overlay's
// cells and the finished image's fall on the same pixels.
const Rect kSelection(80, 104, 480, 400);

// A desktop with colour bands, a dark block for the highlighter and fine detail under the
// redactions and the magnifier.
platform::Image desktop(int scale) {
    // The pixel size is the point size times `scale`, while the painter is scaled so that
    // everything below is written in points from the top-left corner. The image is given its size
    // in points only at the end.
    QImage image(int(kViewWidth) * scale, int(kViewHeight) * scale, QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(1);
    QPainter p(&image);
    p.scale(scale, scale);
    const QColor bands[] = {QColor(230, 200, 160), QColor(160, 210, 230), QColor(240, 240, 240),
                            QColor(200, 230, 170)};
    // Later expectations read these colours: the band edge at x = 600, between red 240 and red
    // 200, is what the test of redactions outside the selection averages.
    for (int i = 0; i < 4; ++i) p.fillRect(i * 200, 0, 200, 600, bands[i]);
    // Rows 100 to 160, which is y 440 to 500 in the view. The marker tests place their lines
    // inside this block to reach the rule for dark backgrounds.
    p.fillRect(100, 100, 200, 60, QColor(10, 10, 12));
    // Bars of 3 points with gaps of 3, the last one starting at 558. They end well before the band
    // edge at 600, which has to stay plain for the mosaic average.
    for (int x = 300; x < 560; x += 6) p.fillRect(x, 150, 3, 300, QColor(40, 90, 200));
    p.end();
    return platform::Image(image, {kViewWidth, kViewHeight});
}

// Sets only kind and rectangle; the rest keeps its defaults. Callers that draw a line or stroke
// pass an empty rectangle, then fill in the points and set `rect` from them.
CaptureAnnotation annotation(CaptureAnnotationKind kind, Rect rect) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    return a;
}

// Every kind the overlay draws, selection-local, y up.
std::vector<CaptureAnnotation> everyKind(bool withRedactions) {
    std::vector<CaptureAnnotation> list;
    // This must stay the first element, because the eraser case erases `list[0]` with a mask
    // placed over this rectangle's lower edge.
    auto rect = annotation(CaptureAnnotationKind::rectangle, {20, 20, 120, 80});
    rect.style.cornerRadius = 6;
    list.push_back(rect);
    auto ellipse = annotation(CaptureAnnotationKind::ellipse, {160, 30, 90, 60});
    ellipse.style.fillEnabled = true;
    ellipse.style.fillColor = Color{0.2, 0.6, 0.9, 0.5};
    ellipse.style.strokePattern = CaptureStrokePattern::dashLong;
    list.push_back(ellipse);
    auto arrow = annotation(CaptureAnnotationKind::arrowLine, {});
    arrow.arrowLine =
        CaptureArrowLine{{30, 150}, {200, 220}, {90, 230}, CaptureArrowType::dot, CaptureArrowType::normal};
    // Spans only the first two points, (30, 150) to (200, 220); the third point at (90, 230) lies
    // above it.
    arrow.rect = boundingRect({{30, 150}, {200, 220}});
    list.push_back(arrow);
    auto dart = annotation(CaptureAnnotationKind::arrowLine, {});
    dart.arrowLine = CaptureArrowLine{
        {260, 120}, {420, 160}, {340, 110}, CaptureArrowType::none, CaptureArrowType::solidArrow};
    dart.rect = boundingRect({{260, 120}, {420, 160}});
    list.push_back(dart);
    auto pen = annotation(CaptureAnnotationKind::brush, {});
    pen.brushPath = CaptureBrushPath{{{30, 300}, {60, 320}, {90, 310}, {130, 340}}};
    pen.style.strokePattern = CaptureStrokePattern::sketchSolid;
    pen.rect = boundingRect(pen.brushPath->points);
    list.push_back(pen);
    auto marker = annotation(CaptureAnnotationKind::marker, {});
    // In the view the line runs from x 120 to 280 at y 474, which is row 126, inside the desktop's
    // dark block. The comparison with the finished image therefore covers the highlighter's
    // treatment of dark backgrounds.
    marker.markerLine = CaptureMarkerLine{{40, 370}, {200, 370}};
    marker.style.strokeWidth = 14;
    marker.style.strokeColor = Color{1, 0.85, 0.1, 1};
    marker.rect = boundingRect({{40, 370}, {200, 370}});
    list.push_back(marker);
    auto text = annotation(CaptureAnnotationKind::text, {250, 300, 200, 60});
    text.text = "Layer 图层";
    text.rotationAngle = 0.2;
    list.push_back(text);
    auto number = annotation(CaptureAnnotationKind::numberSequence, {180, 250, 36, 36});
    number.numberMarkType = CaptureNumberMarkType::number;
    number.numberSequenceIndex = 7;
    list.push_back(number);
    // Added after the vector shapes, so redactions have annotations below them in the list. The
    // mosaic covers x 320 to 416 and rows 232 to 296 of the desktop, where the fine stripes run,
    // so a redaction that was missed or shifted shows up clearly.
    if (withRedactions) {
        auto mosaic = annotation(CaptureAnnotationKind::mosaicRectangle, {240, 200, 96, 64});
        mosaic.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 8};
        list.push_back(mosaic);
        auto blur = annotation(CaptureAnnotationKind::mosaicStroke, {});
        blur.mosaicStroke = CaptureMosaicStroke{{{360, 60}, {400, 90}, {440, 70}}};
        blur.style.strokeWidth = 24;
        blur.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 6};
        blur.rect = boundingRect(blur.mosaicStroke->points);
        list.push_back(blur);
    }
    // Comes last, so everything else lies below it. It covers view x 440 to 530 and rows 206 to
    // 296, again over the stripes, which a zoom of 2 widens from 3 points to 6.
    auto lens = annotation(CaptureAnnotationKind::magnifier, {360, 200, 90, 90});
    lens.magnifierShape = CaptureMagnifierShape::circle;
    lens.magnifierZoom = 2;
    list.push_back(lens);
    return list;
}

// Puts a real overlay view into a window over the synthetic desktop. `frame` and `finishedImage`
// then give two renderings of the document the view holds, which the tests compare pixel by pixel.
struct LayerFixture {
    explicit LayerFixture(int scale = 1) : picture(desktop(scale)) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, kViewWidth, kViewHeight);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned =
            std::make_unique<SelectionOverlayView>(picture, picture, AppSettings{}, configuration,
                                                   Rect(0, 0, kViewWidth, kViewHeight), store, nullptr);
        // The pointer is taken before ownership moves to the window at the end of the constructor.
        // From then on the window keeps the view alive and `view` only observes it.
        view = owned.get();
        // One screen that matches the view, and a window list that answers nothing, keep the
        // results independent of the machine's real screens and windows.
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{
                {Rect(0, 0, kViewWidth, kViewHeight), Rect(0, 0, kViewWidth, kViewHeight)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
    }
    // Coordinates are local to `kSelection`, which becomes the view's selection. Tests that skip
    // this call work on a view with no annotations.
    void open(std::vector<CaptureAnnotation> annotations, std::vector<EraserMask> masks = {}) {
        view->replaceDocument(picture, std::move(annotations), std::move(masks), {}, kSelection);
    }
    // The whole frame at a backing scale, drawn as a repaint would draw it.
    QImage frame(int scale) {
        QImage image(int(kViewWidth) * scale, int(kViewHeight) * scale, QImage::Format_ARGB32_Premultiplied);
        // While drawing, the ratio lets the painter work in points on a denser image. It is set
        // back to 1 afterwards, so that the result counts as plain pixels for saving and
        // comparing.
        image.setDevicePixelRatio(scale);
        // Gives places the view leaves unpainted or translucent a defined colour, since the
        // conversion at the end drops alpha.
        image.fill(Qt::black);
        QPainter painter(&image);
        view->drawRects(painter, {Rect(0, 0, kViewWidth, kViewHeight)});
        painter.end();
        image.setDevicePixelRatio(1);
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // What copy, save and pin produce for the same document.
    QImage finishedImage() {
        const double s = picture.scaleX();
        // The crop is in pixels from the top-left corner: at scale 2 the selection becomes (160,
        // 192, 960, 800). The crop is then given the selection's size in points, so the renderer
        // places selection-local annotations at the right density.
        auto crop = picture.cropped({int(kSelection.minX() * s), int((kViewHeight - kSelection.maxY()) * s),
                                     int(kSelection.width() * s), int(kSelection.height() * s)});
        auto rendered = CaptureAnnotationRenderer::render(crop->withPointSize(kSelection.size),
                                                          view->annotations(), view->eraserMasks());
        return rendered->qimage().convertToFormat(QImage::Format_RGB32);
    }

    // `store` and `picture` are declared before `window` and so are destroyed after it; the view
    // inside the window never outlives them.
    testing::NullToolPreferencesStore store;
    platform::Image picture;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
};

// Two measures, because each misses what the other finds: the mean shows a slight change of colour
// over the whole area, and the stray fraction shows a small shape that is plainly wrong but
// vanishes in the mean.
struct Difference {
    double meanChannel = 0;    // mean absolute difference per channel, 0...255
    double strayFraction = 0;  // pixels differing by more than 48 in some channel
};

// The selection's pixels of a frame beside the finished image, leaving out a margin along the
// selection's edge where the border and handles lie.
Difference compareSelection(const QImage& frame, const QImage& finished, int scale) {
    // Six points per side, scaled to pixels. At scale 1 this leaves 468 x 388 of the 480 x 400
    // pixels.
    const int margin = 6 * scale;
    const int x0 = int(kSelection.minX()) * scale, y0 = int(kViewHeight - kSelection.maxY()) * scale;
    double sum = 0;
    int64_t stray = 0, count = 0;
    for (int y = margin; y < finished.height() - margin; ++y) {
        for (int x = margin; x < finished.width() - margin; ++x) {
            const QRgb a = frame.pixel(x0 + x, y0 + y), b = finished.pixel(x, y);
            // The stray test uses the largest channel difference and the sum uses the average of
            // the three. A pixel off by (60, 0, 0) adds 20 to the sum and counts as stray, because
            // 60 is above 48.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            sum += (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b))) /
                   3.0;
            stray += d > 48;
            ++count;
        }
    }
    // If the finished image were no larger than the margins, the count would be 0 and both results
    // not a number. The caller's less-than checks then fail, so an empty comparison cannot pass.
    return {sum / double(count), double(stray) / double(count)};
}

struct EqualityCase {
    // Used as the test's name suffix and in the saved picture's name, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    bool redactions;
    bool eraserMask;
    int scale;
};

// The parameterised tests are registered under the prefix `Routes/`, which keeps them apart from
// the plain `TEST` below that uses the same suite name without this fixture.
class LayerOutput : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(LayerOutput, MatchesTheFinishedImageInsideTheSelection) {
    const EqualityCase c = GetParam();
    LayerFixture f(c.scale);
    std::vector<CaptureAnnotation> list = everyKind(c.redactions);
    std::vector<EraserMask> masks;
    // The mask covers x 30 to 90 and y 10 to 50 and names only the first annotation, so it cuts a
    // gap into that rectangle's lower edge at y = 20 and leaves the other annotations whole.
    if (c.eraserMask) masks.push_back(EraserMask{platform::Uuid::random(), {30, 10, 60, 40}, {list[0].id}});
    f.open(list, masks);
    const QImage frame = f.frame(c.scale);
    const QImage finished = f.finishedImage();
    // Both pictures are saved before the checks, so a failing case leaves them to look at.
    testing::savePicture(frame, std::string("layer_frame_") + c.name);
    testing::savePicture(finished, std::string("layer_finished_") + c.name);
    const Difference d = compareSelection(frame, finished, c.scale);
    EXPECT_LT(d.meanChannel, 1.5) << c.name;
    // With 468 x 388 = 181,584 pixels compared at scale 1, the limit lets 726 pixels stray, room
    // for antialiasing along edges but not for a missing shape of any size.
    EXPECT_LT(d.strayFraction, 0.004) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Routes, LayerOutput,
                         ::testing::Values(EqualityCase{"vector_scale1", false, false, 1},
                                           EqualityCase{"redactions_scale1", true, false, 1},
                                           EqualityCase{"eraser_scale1", true, true, 1},
                                           EqualityCase{"vector_scale2", false, false, 2},
                                           EqualityCase{"redactions_scale2", true, false, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LayerOutput, AnnotationsOutsideTheSelectionStillShowOverTheVeil) {
    LayerFixture f;
    // In the view it runs from x 20 to 120, across the selection's left edge at 80. The sample
    // below is taken at half its height, away from the corners.
    auto rect = annotation(CaptureAnnotationKind::rectangle, {-60, 40, 100, 80});  // half outside
    rect.style.strokeWidth = 6;
    f.open({rect});
    const QImage frame = f.frame(1);
    // The left edge of the rectangle lies 57 pt left of the selection: red, not veiled.
    const QColor outside =
        frame.pixelColor(int(kSelection.minX() - 57), int(kViewHeight - kSelection.minY() - 80));
    // Both limits are needed. A veiled stroke would fall short in red, while the bare desktop
    // here, with red 230 and green 200, would pass on red and is excluded by green.
    EXPECT_GT(outside.red(), 200);
    EXPECT_LT(outside.green(), 80);
}

// ---- The highlighter's contrast rule ----

platform::Image uniformImage(QColor colour, int darkColumns = 0) {
    // 170 columns at one pixel per point, so the sample positions 0 to 160 fall on whole pixels
    // and `darkColumns` decides exactly how many of them are black.
    QImage image(170, 10, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    QPainter p(&image);
    if (darkColumns > 0) p.fillRect(0, 0, darkColumns, 10, QColor(0, 0, 0));
    p.end();
    return platform::Image(image);
}

TEST(MarkerContrast, CountsDarkSamplesAlongTheLine) {
    struct Case {
        const char* name;
        platform::Image image;
        Point start, end;
        int samples, dark;
        bool isDark;
    };
    // 17 samples at x = 0, 10, ..., 160: the first k columns of ten are black.
    const Case cases[] = {
        {"all black", uniformImage(Qt::black), {0, 5}, {160, 5}, 17, 17, true},
        {"twelve of seventeen", uniformImage(Qt::white, 115), {0, 5}, {160, 5}, 17, 12, true},
        {"eleven of seventeen", uniformImage(Qt::white, 105), {0, 5}, {160, 5}, 17, 11, false},
        {"one dark sample point", uniformImage(Qt::black), {3, 5}, {3, 5}, 17, 17, true},
    };
    for (const Case& c : cases) {
        const MarkerContrast m = markerContrast(&c.image, c.image.pointSize(), c.start, c.end);
        EXPECT_EQ(m.samples, c.samples) << c.name;
        EXPECT_EQ(m.darkSamples, c.dark) << c.name;
        EXPECT_EQ(m.isDark(), c.isDark) << c.name;
    }
    // Without an image nothing counts as dark, which leads to the multiply branch in
    // `markerPaint`.
    EXPECT_FALSE(markerContrast(nullptr, {10, 10}, {0, 0}, {5, 5}).isDark());
    EXPECT_TRUE((MarkerContrast{1, 1}).isDark());
}

TEST(MarkerContrast, PaintsAWashOverDarkAndMultipliesOverLight) {
    // The dark red is too dark to show as a wash and is replaced by white, while the yellow keeps
    // its own hue; both end at an alpha of 0.15. Over light ground the incoming alpha of 0.4 is
    // discarded and the colour multiplies at full strength.
    const Color darkRed{0.5, 0.02, 0.02, 1}, yellow{1, 0.9, 0.1, 1};
    const MarkerPaint overDarkRed = markerPaint(darkRed, true);
    EXPECT_EQ(overDarkRed.color, Color::white().withAlpha(0.15));
    EXPECT_EQ(overDarkRed.blendMode, platform::BlendMode::normal);
    EXPECT_EQ(markerPaint(yellow, true).color, yellow.withAlpha(0.15));
    const MarkerPaint overLight = markerPaint(yellow.withAlpha(0.4), false);
    EXPECT_EQ(overLight.color, yellow);
    EXPECT_EQ(overLight.blendMode, platform::BlendMode::multiply);
}

TEST(MarkerContrast, TheFrameWashesADarkBackgroundWithWhite) {
    LayerFixture f;
    auto marker = annotation(CaptureAnnotationKind::marker, {});
    // Over the black block of the desktop (view 100...300 x 440...500): selection-local.
    marker.markerLine = CaptureMarkerLine{{40, 365}, {200, 365}};
    marker.style.strokeColor = Color{0.4, 0.0, 0.0, 1};
    marker.style.strokeWidth = 20;
    marker.rect = boundingRect({{40, 365}, {200, 365}});
    f.open({marker});
    const QImage frame = f.frame(1);
    // Local y 365 is view y 469, row 131, the centre of a stroke 20 points wide that stays within
    // the block's rows 100 to 160. Column 200 is the middle of the line.
    const QColor washed = frame.pixelColor(200, int(kViewHeight - (kSelection.minY() + 365)));
    // 15 % white over near-black: about 47, grey (not red).
    EXPECT_NEAR(washed.red(), 47, 6);
    // The block is (10, 10, 12), so white at 15 % gives 10 + 0.15 x 245 = 46.75. A wash in the
    // marker's own red would give about 24 in red and 8.5 in green, and multiplying would stay
    // near black, so both checks tell the three apart.
    EXPECT_NEAR(washed.green(), 47, 6);
}

// ---- Rules shared by the passes ----

TEST(LayerGeometry, SizeRuleByKind) {
    // The three helpers leave `rect` empty and set only the line or points, so the rule has to
    // measure those and not the rectangle.
    auto arrow = [](double length) {
        auto a = annotation(CaptureAnnotationKind::arrowLine, {});
        a.arrowLine = CaptureArrowLine{{0, 0}, {length, 0}, {length / 2, 0}};
        return a;
    };
    auto marker = [](double length) {
        auto a = annotation(CaptureAnnotationKind::marker, {});
        a.markerLine = CaptureMarkerLine{{0, 0}, {length, 0}};
        return a;
    };
    auto stroke = [](std::vector<Point> points) {
        auto a = annotation(CaptureAnnotationKind::mosaicStroke, {});
        a.mosaicStroke = CaptureMosaicStroke{std::move(points)};
        return a;
    };
    auto brush = annotation(CaptureAnnotationKind::brush, {});
    brush.brushPath = CaptureBrushPath{{{1, 1}}};
    EXPECT_FALSE(isAnnotationLargeEnough(arrow(7)));
    EXPECT_TRUE(isAnnotationLargeEnough(arrow(8)));
    // Both sides count: 7 x 40 fails on its width alone, while 8 x 8 just passes.
    EXPECT_FALSE(isAnnotationLargeEnough(annotation(CaptureAnnotationKind::rectangle, {0, 0, 7, 40})));
    EXPECT_TRUE(isAnnotationLargeEnough(annotation(CaptureAnnotationKind::rectangle, {0, 0, 8, 8})));
    // A marker of no length is kept, as a click with the tool leaves a dot, but a drag of 4 points
    // is too short to be a line.
    EXPECT_TRUE(isAnnotationLargeEnough(marker(0)));
    EXPECT_FALSE(isAnnotationLargeEnough(marker(4)));
    // The same holds for a redaction stroke: a single point is kept, and two points 1.5 apart are
    // not. A brush path, in contrast, is refused when it has a single point.
    EXPECT_TRUE(isAnnotationLargeEnough(stroke({{3, 3}})));
    EXPECT_FALSE(isAnnotationLargeEnough(stroke({{3, 3}, {4.5, 3}})));
    EXPECT_FALSE(isAnnotationLargeEnough(brush));
}

TEST(LayerGeometry, OrderedCompositeWhenRedactionsMustSeeWhatIsBelow) {
    const auto mosaic = annotation(CaptureAnnotationKind::mosaicRectangle, {0, 0, 10, 10});
    const auto plain = annotation(CaptureAnnotationKind::rectangle, {0, 0, 10, 10});
    EXPECT_FALSE(annotationsNeedOrderedRedactionComposite({}));
    EXPECT_FALSE(annotationsNeedOrderedRedactionComposite({plain, plain}));
    // A redaction at the bottom has only the background below it, so ten plain annotations above
    // it do not call for the ordered composite. What matters is the position of the redaction, not
    // the length of the list.
    std::vector<CaptureAnnotation> list{mosaic};
    for (int i = 0; i < 10; ++i) list.push_back(plain);
    EXPECT_FALSE(annotationsNeedOrderedRedactionComposite(list));
    // This second redaction has annotations under it that it must cover, and that alone changes
    // the answer. The pair in the last check is the shortest such list.
    list.push_back(mosaic);
    EXPECT_TRUE(annotationsNeedOrderedRedactionComposite(list));
    EXPECT_TRUE(annotationsNeedOrderedRedactionComposite({plain, mosaic}));
}

TEST(LayerGeometry, HelperTexts) {
    EXPECT_EQ(rectCacheKey(Rect(10.6, 20.2, 30.1, 40)), "10:20:31:40");
    // Negative values show that the origin is rounded down and not cut towards zero: -0.5 becomes
    // -1. Sizes are rounded up, so 2.2 becomes 3.
    EXPECT_EQ(rectCacheKey(Rect(-0.5, -0.5, 2.2, 3)), "-1:-1:3:3");
    EXPECT_EQ(platform::rectLogText(Rect(10, 20, 300, 200)), "(10,20 300x200)");
    EXPECT_EQ(contrastingTextColor(Color::white()), Color::black().withAlpha(0.86));
    // A grey of 0.68 still gets white text, so the change to dark text comes at a lighter
    // background than this.
    EXPECT_EQ(contrastingTextColor(Color{0.68, 0.68, 0.68, 1}), Color::white());
}

// ---- The selection decoration's hit-relevant geometry ----

// A mosaic that reaches beyond the selection's right edge is a mosaic there too, veiled like the
// rest of the outside, on the scene route and on the layered one: a 16-point cell that straddles
// two colour bands shows their mix, dimmed, where the plain veiled desktop shows the two bands.
TEST(RedactionOutsideSelection, IsRedactedAndVeiled) {
    struct Case {
        int scale;
        bool layered;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}}) {
        LayerFixture f(c.scale);
        // In the view it covers x 540 to 620 and rows 276 to 316, while the selection ends at x =
        // 560. The sampled cell from 592 to 608 is therefore wholly outside the selection and
        // wholly inside the mosaic.
        auto mosaic = annotation(CaptureAnnotationKind::mosaicRectangle, {460, 180, 80, 40});
        mosaic.mosaicRedaction =
            CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 16 * c.scale};
        f.open({mosaic});
        // Moving the selection makes the view draw by the layered route, so the same expectations
        // hold for both ways of making a frame.
        if (c.layered) f.view->setInteractionMode(SelectionOverlayView::InteractionMode::movingSelection);
        const QImage frame = f.frame(c.scale);
        testing::savePicture(
            frame, "layers_redaction_outside_" + std::to_string(c.scale) + (c.layered ? "_layered" : ""));
        // Points (596, 296) and (604, 296) from the top-left: either side of the bands' edge at
        // 600, in the cell [592, 608) x [288, 304) of the desktop's pixel grid at scale 1.
        const QColor left = frame.pixelColor(596 * c.scale, 296 * c.scale);
        const QColor right = frame.pixelColor(604 * c.scale, 296 * c.scale);
        // The share of the desktop's colour that a black veil leaves. With an alpha of 0.4, for
        // example, it would be 0.6, and the mixed red of 220 would be expected at 132.
        const double keep = 1 - f.view->configuration().outsideSelectionDimAlpha;
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << (c.layered ? " layered" : " scene"));
        // Equal colours on both sides of the band edge prove the mosaic; the plain desktop would
        // differ by 40 x `keep` in red. The next two checks prove the veil, which must be applied
        // once to the mixed colour.
        EXPECT_NEAR(left.red(), right.red(), 1);
        EXPECT_NEAR(left.blue(), right.blue(), 1);
        EXPECT_NEAR(left.red(), (240 + 200) / 2.0 * keep, 3);
        EXPECT_NEAR(left.blue(), (240 + 170) / 2.0 * keep, 3);
        // Beside the mosaic the outside is the plain veiled desktop.
        EXPECT_NEAR(frame.pixelColor(640 * c.scale, 296 * c.scale).red(), 200 * keep, 2);
    }
}

// The size label truncates; while a scrolling capture is shown and its height is known, the
// grouped height follows in the interface language.
TEST(SelectionDecoration, SizeLabelWithTheScrollingCapturesHeight) {
    LayerFixture f;
    const Rect r(10, 10, 1280.6, 720.9);
    EXPECT_EQ(f.view->selectionSizeLabelText(r), "1280 x 720  px");
    // The height alone changes nothing: it is stored, and the label uses it only together with a
    // scrolling capture that is shown.
    f.view->setScrollCaptureOutputHeight(12345);
    EXPECT_EQ(f.view->selectionSizeLabelText(r), "1280 x 720  px") << "no scrolling capture shown";
    struct Case {
        ScrollCaptureOverlayState state;
        AppLanguage language;
        std::string expected;
    };
    const Case cases[] = {
        {ScrollCaptureOverlayState::paused("Paused"), AppLanguage::english,
         "1280 x 720  px    Scroll height: 12,345 px"},
        {ScrollCaptureOverlayState::capturing(), AppLanguage::english,
         "1280 x 720  px    Scroll height: 12,345 px"},
        {ScrollCaptureOverlayState::capturing(), AppLanguage::zhHans,
         "1280 x 720  px    滚动高度：12,345 px"},
    };
    // The cases run on one view in this order, and the last leaves it capturing with the Chinese
    // interface. The saved picture and the check for a missing height depend on that state.
    for (const Case& c : cases) {
        f.view->updateLanguage(c.language);
        f.view->selection().setScrollCaptureOverlayState(c.state);
        EXPECT_EQ(f.view->selectionSizeLabelText(r), c.expected);
    }
    f.open({});
    testing::savePicture(f.frame(2), "layers_size_label_scroll_height_zh");
    f.view->setScrollCaptureOutputHeight(std::nullopt);
    EXPECT_EQ(f.view->selectionSizeLabelText(r), "1280 x 720  px") << "height not known yet";

    // A finished scrolling capture forgets its height: the next one starts without it.
    f.view->setScrollCaptureOutputHeight(500);
    // The state is set on the selection, and the view is then told of the change, which is the
    // call after which the stored height is gone. Capturing again afterwards shows that the old
    // 500 does not return.
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::inactive());
    f.view->scrollCaptureOverlayStateDidChange();
    EXPECT_EQ(f.view->scrollCaptureOutputHeight(), std::nullopt);
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    f.view->scrollCaptureOverlayStateDidChange();
    EXPECT_EQ(f.view->selectionSizeLabelText(r), "1280 x 720  px");
}

// The label counts the pixels of the image the selection becomes, which at two pixels per
// point is twice its size in points; the scrolling capture's height is counted in pixels too.
TEST(SelectionDecoration, SizeLabelCountsThePixelsOfTheCapturedImage) {
    struct Case {
        int scale;
        Rect selection;
        std::string expected;
    };
    // The third row has fractional points that become whole pixels only after scaling: 640.5 x 2 =
    // 1281 and 360.5 x 2 = 721. Cutting the points first would give 1280 x 720.
    const Case cases[] = {
        {1, Rect(0, 50, 800, 500), "800 x 500  px"},
        {2, Rect(0, 50, 800, 500), "1600 x 1000  px"},
        {2, Rect(10.5, 10, 640.5, 360.5), "1281 x 721  px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LayerFixture f(c.scale);
        EXPECT_EQ(f.view->selectionSizeLabelText(c.selection), c.expected);
        // The second check takes its numbers from the crop itself, so label and crop cannot drift
        // apart even if the expected strings above are edited.
        const std::optional<SelectionCrop> copy = selectionCrop(f.picture, c.selection);
        ASSERT_TRUE(copy);
        EXPECT_EQ(f.view->selectionSizeLabelText(c.selection),
                  std::to_string(copy->pixels.width) + " x " + std::to_string(copy->pixels.height) + "  px")
            << "the label and the copied pixels agree";
    }
    LayerFixture f(2);
    f.view->updateLanguage(AppLanguage::english);
    // Already a count of pixels, so at scale 2 the width and height double in the label while this
    // number stays 12,345.
    f.view->setScrollCaptureOutputHeight(12345);
    f.view->selection().setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    EXPECT_EQ(f.view->selectionSizeLabelText(Rect(0, 50, 800, 500)),
              "1600 x 1000  px    Scroll height: 12,345 px");
    f.open({});
    testing::savePicture(f.frame(2), "layers_size_label_scale_2");
}

TEST(SelectionDecoration, HandlePointsFollowTheShrunkAndTurnedRectangle) {
    // Handles lie on a rectangle one point smaller in width and height, so a 1 x 1 rectangle puts
    // all eight on its origin, and 101 x 51 gives corners 100 and 50 apart.
    const std::vector<Point> unit = resizeHandlePoints(Rect(5, 7, 1, 1), 0);
    ASSERT_EQ(unit.size(), 8u);
    for (Point p : unit) EXPECT_EQ(p, Point(5, 7));
    const std::vector<Point> plain = resizeHandlePoints(Rect(0, 0, 101, 51), 0);
    EXPECT_EQ(plain[0], Point(0, 50));    // top-left
    EXPECT_EQ(plain[2], Point(100, 50));  // top-right: the text delete badge
    EXPECT_EQ(plain[6], Point(50, 0));    // bottom
    // An angle this small counts as no rotation at all, so the points are exactly equal and not
    // merely close.
    EXPECT_EQ(resizeHandlePoints(Rect(0, 0, 101, 51), 0.0005), plain);
    // The turn is about the centre of the full rectangle, (50, 50), and not of the shrunk one.
    // About (49.5, 49.5) the first point would land on (0, 0), and the check on x would fail.
    const std::vector<Point> turned = resizeHandlePoints(Rect(0, 0, 100, 100), M_PI / 2);
    // A quarter turn about (50, 50) takes the top-left point (0, 99) to (1, 0).
    EXPECT_NEAR(turned[0].x, 1, 1e-9);
    EXPECT_NEAR(turned[0].y, 0, 1e-9);
}

TEST(SelectionDecoration, RotatedRectPathTurnsAboutTheCentre) {
    const Rect r(0, 0, 100, 40);
    EXPECT_EQ(rotatedRectPath(r, 0.0005).boundingBox(), r);
    // About the centre (50, 20) the sides change places: x runs from 50 - 20 = 30 to 70 and y from
    // 20 - 50 = -30 to 70.
    const Rect turned = rotatedRectPath(r, M_PI / 2).boundingBox();
    EXPECT_NEAR(turned.minX(), 30, 1e-6);
    EXPECT_NEAR(turned.width(), 40, 1e-6);
    EXPECT_NEAR(turned.height(), 100, 1e-6);
}

// Draws the decoration of one annotation alone and answers where it painted.
QImage decorationPicture(LayerFixture& f, const CaptureAnnotation& a) {
    QImage image(int(kViewWidth), int(kViewHeight), QImage::Format_ARGB32_Premultiplied);
    // Starts transparent and leaves out the desktop and the annotation itself, so any alpha in the
    // result comes from the decoration. One pixel stands for one point, which lets `paintedNear`
    // look up view points directly.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::GraphicsContext g(painter, kViewHeight);
    f.view->annotationLayers().drawSelectionDecoration(g, a);
    painter.end();
    return image;
}

// Reads a single pixel, turning the y-up view point into a row. The alpha limit of 100 ignores the
// faint rim that antialiasing leaves around a shape.
bool paintedNear(const QImage& image, Point viewPoint) {
    const QColor c =
        image.pixelColor(int(std::lround(viewPoint.x)), int(std::lround(kViewHeight - viewPoint.y)));
    return c.alpha() > 100;
}

TEST(SelectionDecoration, KnobsSitOnTheHandlePointsTheToolsHitTest) {
    LayerFixture f;
    auto text = annotation(CaptureAnnotationKind::text, {100, 100, 160, 60});
    text.text = "x";
    text.rotationAngle = M_PI / 6;
    f.open({text});
    const QImage picture = decorationPicture(f, text);
    testing::savePicture(picture, "layer_decoration_text");
    // The decoration is drawn in view coordinates, so the local rectangle (100, 100) has to be
    // moved by the selection's origin to (180, 204) before its handle points are computed.
    const Rect inView = text.rect.offsetBy(kSelection.minX(), kSelection.minY());
    const std::vector<Point> points = resizeHandlePoints(inView, text.rotationAngle);
    for (Point p : points) EXPECT_TRUE(paintedNear(picture, p)) << p.x << "," << p.y;
    // The delete badge (14 pt) replaces the top-right knob (6 pt): painted 5 pt away from it.
    EXPECT_TRUE(paintedNear(picture, {points[2].x + 5, points[2].y}));
    // A distance of 5 lies inside the badge's radius of 7 but outside a knob's radius of 3. The 30
    // degree turn matters too: the frame's top edge has already risen away from this pixel,
    // whereas on an upright box the sample would hit the frame itself.
    EXPECT_FALSE(paintedNear(picture, {points[0].x + 5, points[0].y}));
    // The rotation handle: 20 pt beyond the turned top edge's midpoint.
    const auto handle = AnnotationGeometry::rotationKnobPosition(f.view->viewSpaceAnnotation(text));
    ASSERT_TRUE(handle);
    EXPECT_TRUE(paintedNear(picture, *handle));
}

TEST(SelectionDecoration, NumberMarkFrameWithoutControlsUnlessSelected) {
    LayerFixture f;
    auto mark = annotation(CaptureAnnotationKind::numberSequence, {100, 100, 40, 40});
    mark.numberMarkType = CaptureNumberMarkType::check;
    // Opening the document selects nothing, and the mark is then handed to the decoration
    // directly. This separates the frame, which is drawn for it anyway, from the buttons, which
    // depend on the selection.
    f.open({mark});
    const QImage picture = decorationPicture(f, mark);
    // The dashed frame 4 pt around the mark, its dashes starting at the lower-left corner.
    const Rect R = mark.rect.offsetBy(kSelection.minX(), kSelection.minY()).insetBy(-4, -4);
    EXPECT_TRUE(paintedNear(picture, {R.minX() + 1, R.minY()}));
    // No mark is selected, so none of its buttons (delete at the top-right corner) shows.
    EXPECT_FALSE(paintedNear(picture, {R.maxX() + 5, R.maxY() + 5}));
}

// ---- The magnifier's source composites ----

TEST(MagnifierSourceCache, KeepsFourAndAnswersOnlyForTheSameInputs) {
    MagnifierSourceCompositeCache cache;
    const platform::Image base = *platform::Image::create(64, 64);
    const std::vector<CaptureAnnotation> below{annotation(CaptureAnnotationKind::rectangle, {1, 1, 9, 9})};
    std::vector<platform::Uuid> ids;
    // Five entries go into a cache that holds four. The base also serves as the stored composite,
    // since the test looks at whether an entry is found and not at its pixels.
    for (int i = 0; i < 5; ++i) {
        ids.push_back(platform::Uuid::random());
        cache.store(ids.back(), {base, below, {}, base});
    }
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_FALSE(cache.lookup(ids[0], base, below, {}));  // the oldest went
    EXPECT_TRUE(cache.lookup(ids[4], base, below, {}));
    // The second image has the same size but was made separately, so an equal size is not enough
    // for a match. This is what stops a lens from showing an old background.
    EXPECT_FALSE(cache.lookup(ids[4], *platform::Image::create(64, 64), below, {}));  // another base
    EXPECT_FALSE(cache.lookup(ids[4], base, {}, {}));                                 // other annotations
}

TEST(MagnifierSourceCache, ANewBackgroundEmptiesIt) {
    LayerFixture f;
    auto rect = annotation(CaptureAnnotationKind::rectangle, {10, 10, 40, 40});
    auto lens = annotation(CaptureAnnotationKind::magnifier, {100, 100, 60, 60});
    f.open({rect, lens});
    // Frames may come from the editing scene's tiles, which hold the lens themselves; the
    // layer route makes the composite on demand.
    ASSERT_TRUE(f.view->annotationLayers().magnifierSourceComposite(lens));
    EXPECT_TRUE(f.view->annotationLayers().cachedMagnifierSourceImage(lens));
    // The new background has the same pixels as the old one, and the composite still goes:
    // replacing the image is enough. The check after it uses the call that only looks in the
    // cache, as the one above would make the composite anew.
    f.view->setBackgroundImage(desktop(1));
    EXPECT_FALSE(f.view->annotationLayers().cachedMagnifierSourceImage(lens));
}

// ---- The slow-frame report ----

class RecordingLogger : public DiagnosticLogging {
  public:
    void log(DiagnosticLogCategory category, DiagnosticLogLevel, std::string_view event,
             DiagnosticMetadata metadata, bool) override {
        // The event name arrives as a view and is copied into a string, so it can be read after
        // the call has returned. Level and the last flag are dropped, since no test reads them.
        events.push_back({category, std::string(event), std::move(metadata)});
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
    struct Event {
        DiagnosticLogCategory category;
        std::string name;
        DiagnosticMetadata metadata;
    };
    std::vector<Event> events;
};

// Slow-frame reports take their start time from the wall clock, while input events carry the
// steady clock's time below. The two have unrelated origins and must not be exchanged.
double wallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double uptimeNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(SlowFrameReport, OnlyTheFirstSlowFrameAfterAnInputEventAtMostOncePerSecond) {
    LayerFixture f;
    RecordingLogger logger;
    f.view->annotationLayers().setSlowFrameLogger(&logger);
    auto moved = testing::mouseAt(300, 300);
    moved.timestamp = uptimeNow();
    const Rect dirty(10, 20, 300, 200);

    // The input is there and the frame is slow, so the missing annotations are the only reason for
    // silence. The document is opened just after this to remove that reason.
    f.view->mouseMoved(moved);
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.020, dirty);  // no annotations: nothing
    EXPECT_TRUE(logger.events.empty());

    f.open({annotation(CaptureAnnotationKind::rectangle, {10, 10, 40, 40})});
    f.view->mouseMoved(moved);
    // The quick frame uses up the input event although it reports nothing. The slow frame after it
    // then has no event waiting, which is why the next part moves the mouse again before each
    // report.
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.0079, dirty);  // fast enough
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.020, dirty);   // slow, but no input waits for it
    EXPECT_TRUE(logger.events.empty());

    f.view->mouseMoved(moved);
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.020, dirty);
    f.view->mouseMoved(moved);
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.020, dirty);  // within a second of the last
    // Two slow frames, each after its own input, give one event because they fall within the same
    // second. The check has to stop the test on failure, as the first event is read right after
    // it.
    ASSERT_EQ(logger.events.size(), 1u);
    const auto& e = logger.events[0];
    EXPECT_EQ(e.name, "editor_slow_frame");
    EXPECT_EQ(e.category, DiagnosticLogCategory::capture);
    EXPECT_EQ(e.metadata.at("surface"), "region");
    EXPECT_EQ(e.metadata.at("annotation_count"), "1");
    EXPECT_EQ(e.metadata.at("dirty_rect"), "(10,20 300x200)");
    EXPECT_EQ(e.metadata.at("canvas_width"), "800");
    // No frame has been drawn in this test, so there is no editing scene yet and its counters are
    // reported as 0.
    EXPECT_EQ(e.metadata.at("retained_scene"), "false");
    EXPECT_EQ(e.metadata.at("effect_renders"), "0");
    // The start time was set 20 ms in the past, so the measured time is at least that and grows
    // with any delay; only a lower limit can be checked.
    EXPECT_GE(std::stod(e.metadata.at("draw_ms")), 20);
}

// Once a frame came from the view's editing scene, the event carries that scene's counters.
TEST(SlowFrameReport, CarriesTheEditingScenesCounters) {
    LayerFixture f;
    RecordingLogger logger;
    f.view->annotationLayers().setSlowFrameLogger(&logger);
    auto blur = annotation(CaptureAnnotationKind::mosaicRectangle, {20, 20, 120, 80});
    blur.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 6};
    f.open({blur, annotation(CaptureAnnotationKind::rectangle, {60, 40, 40, 40})});
    (void)f.frame(1);
    // The scene is there only because a whole frame was drawn just before. Without that draw the
    // pointer could be null, and the test stops here before using it.
    const auto* scene = f.view->annotationLayers().editingScene();
    ASSERT_NE(scene, nullptr);
    auto moved = testing::mouseAt(300, 300);
    moved.timestamp = uptimeNow();
    f.view->mouseMoved(moved);
    f.view->annotationLayers().reportSlowFrame(wallNow() - 0.020, Rect(0, 0, 100, 100));
    ASSERT_EQ(logger.events.size(), 1u);
    const auto& m = logger.events[0].metadata;
    // Nothing is drawn between the report and this comparison, so the live counters still match
    // those in the event.
    EXPECT_EQ(m.at("effect_renders"), std::to_string(scene->metrics().effectRenders));
    // Guards against two zeros that agree: the blurred rectangle must have been rendered at least
    // once. The check on the cached bytes below does the same for the memory counter.
    EXPECT_GE(std::stoll(m.at("effect_renders")), 1);
    EXPECT_EQ(m.at("cached_bytes"), std::to_string(scene->metrics().cachedBytes));
    EXPECT_GT(std::stoll(m.at("cached_bytes")), 0);
}

}  // namespace
}  // namespace tarnix
