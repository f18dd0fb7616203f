/*
 * Checks watermark drawing, placement, caching and hit testing. Most tests change one
 * WatermarkSpec from the spec helper, render it to a transparent image and measure the alpha
 * channel; others ask the renderer directly for an origin, a gap, a key or a cell. A cell is the
 * laid-out text block, held in a cache per thread either as a finished image or as separate lines.
 * Origins from placementOrigin count from the top left, but drawing rects and hit points have y
 * pointing up.
 */
#include "annotation/watermark_renderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/drawing/bitmap_context.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using tarnix::testing::savePicture;

using platform::Rect;

// With the default threshold any trace of ink counts, which suits the tests that expect nothing;
// size checks pass a higher one to skip soft edges.
QRect watermarkInkBounds(const QImage& image, int alphaThreshold = 0) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alphaThreshold) box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The strongest pixel is fully covered by a glyph, so its alpha shows the opacity without the
// effect of soft edges.
int maxAlpha(const QImage& image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

WatermarkSpec spec(WatermarkPlacement placement, double width = 400, double height = 300) {
    WatermarkSpec s;
    s.template_ = "Tarnix $yyyy$";
    s.placement = placement;
    s.canvasPixelWidth = width;
    s.canvasPixelHeight = height;
    // Full opacity leaves glyph coverage as the only source of partial alpha.
    s.opacity = 1;
    s.red = 0.1;
    s.green = 0.3;
    s.blue = 0.8;
    return s;
}

// The rect is where the watermark goes inside the bitmap and may differ from the spec's canvas
// size, which scales or moves the drawing. The copy owns its pixels and outlives the bitmap.
QImage render(const WatermarkSpec& s, int width, int height, Rect rect) {
    auto bitmap = platform::BitmapContext::create(width, height);
    if (!bitmap) return {};
    WatermarkRenderer::draw(s, (*bitmap)->context(), rect);
    return (*bitmap)->bitmap().copy();
}

// Draws one canvas pixel to one bitmap pixel, with the rect filling the bitmap.
QImage render(const WatermarkSpec& s) {
    return render(s, int(s.canvasPixelWidth), int(s.canvasPixelHeight),
                  Rect(0, 0, s.canvasPixelWidth, s.canvasPixelHeight));
}

TEST(WatermarkRenderer, PreconditionsThatDrawAndHitNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(WatermarkSpec&);
    };
    // Each case spoils one field of a spec that is otherwise drawable. 257 characters and 5 lines
    // are one beyond the limits accepted at the end of this test.
    const Case cases[] = {
        {"disabled", [](WatermarkSpec& s) { s.enabled = false; }},
        {"opacity 0", [](WatermarkSpec& s) { s.opacity = 0; }},
        {"opacity NaN", [](WatermarkSpec& s) { s.opacity = NAN; }},
        {"canvas width 0", [](WatermarkSpec& s) { s.canvasPixelWidth = 0; }},
        {"blank text", [](WatermarkSpec& s) { s.template_ = "  \n \n"; }},
        {"font size 7", [](WatermarkSpec& s) { s.fontSizePx = 7; }},
        {"font size 257", [](WatermarkSpec& s) { s.fontSizePx = 257; }},
        {"257 characters", [](WatermarkSpec& s) { s.template_ = std::string(257, 'x'); }},
        {"5 lines", [](WatermarkSpec& s) { s.template_ = "a\nb\nc\nd\ne"; }},
    };
    for (const Case& c : cases) {
        // Tiling spreads text over the canvas, so a condition that failed to stop it would show
        // up.
        WatermarkSpec s = spec(WatermarkPlacement::tile, 200, 100);
        c.change(s);
        EXPECT_TRUE(watermarkInkBounds(render(s, 200, 100, Rect(0, 0, 200, 100))).isEmpty()) << c.name;
        bool anyHit = false;
        // Every third pixel in both directions is probed at its centre, and the search ends at the
        // first hit.
        for (int y = 0; y < 100 && !anyHit; y += 3)
            for (int x = 0; x < 200 && !anyHit; x += 3)
                anyHit = WatermarkRenderer::hitTest(s, {x + 0.5, y + 0.5}, {0, 0, 200, 100});
        EXPECT_FALSE(anyHit) << c.name;
    }
    WatermarkSpec limits = spec(WatermarkPlacement::center, 400, 100);
    limits.template_ = std::string(256, 'x');
    EXPECT_FALSE(WatermarkRenderer::cell(limits) == nullptr) << "256 characters are allowed";
    limits.template_ = "a\nb\nc\nd";
    EXPECT_FALSE(WatermarkRenderer::cell(limits) == nullptr) << "4 lines are allowed";
}

TEST(WatermarkRenderer, OpacityAboveOneDrawsOpaque) {
    WatermarkSpec s = spec(WatermarkPlacement::center);
    s.opacity = 1.5;
    EXPECT_EQ(maxAlpha(render(s)), 255);
    s.opacity = 0.2;
    // 0.2 * 255 = 51; the tolerance allows for rounding.
    EXPECT_NEAR(maxAlpha(render(s)), 51, 2);
}

TEST(WatermarkRenderer, SinglePlacements) {
    // The margin is half the last argument but at least 8: 32 gives 16 and 10 gives 8. Bottom
    // right is then 1000 - 200 - 16 = 784 and 600 - 44 - 16 = 540; the centre is (1000 - 200) / 2
    // = 400 and (600 - 44) / 2 = 278.
    const platform::Size canvas(1000, 600), cell(200, 44);
    using P = WatermarkPlacement;
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::bottomRight, canvas, cell, 32),
              platform::Point(784, 540));
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::topLeft, canvas, cell, 10), platform::Point(8, 8));
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::bottomLeft, canvas, cell, 32), platform::Point(16, 540));
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::topCenter, canvas, cell, 32), platform::Point(400, 16));
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::center, canvas, cell, 32), platform::Point(400, 278));
    // This block is wider than the canvas. Bottom right would start at 1000 - 1200 - 16 = -216 and
    // is held at 0, so the start of the text stays visible; the centred block overhangs by 100 on
    // both sides.
    const platform::Size wide(1200, 44);
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::bottomRight, canvas, wide, 32).x, 0);
    EXPECT_EQ(WatermarkRenderer::placementOrigin(P::center, canvas, wide, 32).x, -100);

    // Drawn: the ink of a bottom-right block ends near the canvas's bottom-right margin.
    const QImage image = render(spec(P::bottomRight));
    savePicture(image, "watermark_bottom_right");
    const QRect ink = watermarkInkBounds(image, 60);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.right(), 400 - 16 - 2, 4);
    // The block keeps room for descenders below the baseline, which this text does not use.
    EXPECT_LE(ink.bottom(), 300 - 16 - 2);
    EXPECT_GE(ink.bottom(), 300 - 16 - 2 - 14);
}

TEST(WatermarkRenderer, TileGapIsLimited) {
    WatermarkSpec s = spec(WatermarkPlacement::tile);
    // The gap is a percentage of the font size, here 32: 50 percent gives 16. Negative values stop
    // at 0, 1000 percent would give 320 and stops at 128, and NaN acts like 100 percent.
    const std::pair<double, double> cases[] = {{-20, 0}, {1000, 128}, {NAN, 32}, {50, 16}};
    for (auto [percent, gap] : cases) {
        s.gapPercent = percent;
        EXPECT_EQ(WatermarkRenderer::tileGap(s), gap) << percent;
    }
}

TEST(WatermarkRenderer, TilingCoversTheCanvasWithRotatedRows) {
    WatermarkSpec s = spec(WatermarkPlacement::tile, 600, 400);
    s.template_ = "tarnix\n$yyyy-MM-dd$";
    s.fontSizePx = 24;
    s.opacity = 0.5;
    const QImage image = render(s);
    // The white background is for the saved picture only. The bounds are taken from the
    // transparent image, since every pixel of this one is opaque.
    QImage onWhite(image.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    // The temporary painter ends with this statement, before the picture is saved.
    QPainter(&onWhite).drawImage(0, 0, image);
    savePicture(onWhite, "watermark_tile");
    const QRect ink = watermarkInkBounds(image, 20);
    // Ink must come within 40 pixels of all four edges; rotated rows need not touch them exactly.
    EXPECT_LT(ink.left(), 40);
    EXPECT_GT(ink.right(), 560);
    EXPECT_LT(ink.top(), 40);
    EXPECT_GT(ink.bottom(), 360);
}

TEST(WatermarkRenderer, GeometryIsInCanvasPixels) {
    // The same spec over a rectangle twice as large gives the same picture scaled.
    WatermarkSpec s = spec(WatermarkPlacement::topLeft, 200, 100);
    s.template_ = "Scale";
    s.fontSizePx = 20;
    const QRect small = watermarkInkBounds(render(s, 200, 100, Rect(0, 0, 200, 100)), 100);
    // The canvas stays 200 x 100 while the rect doubles, so font size and margin must double as
    // well.
    const QRect large = watermarkInkBounds(render(s, 400, 200, Rect(0, 0, 400, 200)), 100);
    EXPECT_NEAR(large.left(), 2 * small.left(), 3);
    EXPECT_NEAR(large.width(), 2 * small.width(), 4);
    EXPECT_NEAR(large.top(), 2 * small.top(), 3);

    // Drawn into a rectangle that is moved inside the context, the picture moves with it.
    const QImage moved = render(s, 300, 200, Rect(100, 0, 200, 100));
    const QRect movedInk = watermarkInkBounds(moved, 100);
    EXPECT_EQ(movedInk.left(), small.left() + 100);
    EXPECT_EQ(movedInk.top(), small.top() + 100);
}

TEST(WatermarkRenderer, CellsAreSharedByTextFontAndColourOnly) {
    // Cells left by earlier tests on this thread would spoil the count below.
    WatermarkRenderer::threadCache().clear();
    WatermarkSpec a = spec(WatermarkPlacement::tile);
    WatermarkSpec b = a;
    // Opacity, placement and canvas size are applied when drawing and are not part of the key, so
    // the very same cell must come back.
    b.opacity = 0.3;
    b.placement = WatermarkPlacement::center;
    b.canvasPixelWidth = 77;
    const auto cellA = WatermarkRenderer::cell(a);
    ASSERT_TRUE(cellA);
    EXPECT_EQ(WatermarkRenderer::cell(b), cellA);
    b.red = 0.9;
    EXPECT_NE(WatermarkRenderer::cell(b), cellA);
    // Restores the colour so that the font size is the only difference.
    b = a;
    b.fontSizePx = 40;
    EXPECT_NE(WatermarkRenderer::cell(b), cellA);
    // One cell shared by the first two specs, one for the other red and one for the larger font.
    EXPECT_EQ(WatermarkRenderer::threadCache().count(), 3u);

    EXPECT_TRUE(cellA->image.has_value()) << "small blocks are rasterised";
    // A cell holds either the image or the lines, so the lines are empty here.
    EXPECT_TRUE(cellA->lines.empty());
    EXPECT_EQ(cellA->size.width, std::ceil(cellA->size.width));
    EXPECT_EQ(WatermarkRenderer::cellKey(a, "Font", "text"), "Font|32|0.1,0.3,0.8|text");
}

TEST(WatermarkRenderer, EachThreadBuildsItsOwnCells) {
    const WatermarkSpec s = spec(WatermarkPlacement::center);
    const auto here = WatermarkRenderer::cell(s);
    // Shared ownership keeps this cell alive after its thread, and with it that thread's cache,
    // has ended.
    std::shared_ptr<const WatermarkRenderer::Cell> there;
    size_t otherCount = 0;
    std::thread([&] {
        there = WatermarkRenderer::cell(s);
        otherCount = WatermarkRenderer::threadCache().count();
    }).join();
    ASSERT_TRUE(here && there);
    EXPECT_NE(here, there);
    EXPECT_EQ(otherCount, 1u);
    EXPECT_EQ(here->size, there->size) << "the same block, laid out twice";
}

TEST(WatermarkRenderer, HitTestFindsOnlyTheTextPixels) {
    WatermarkSpec s = spec(WatermarkPlacement::center, 300, 100);
    s.template_ = "HHHH";
    // At this opacity ink reaches an alpha of only about 13 (0.05 * 255), so the hit test must
    // also find very faint text. This is also why 8 already counts as clear ink below.
    s.opacity = 0.05;
    const QImage image = render(s);
    const QRect ink = watermarkInkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // Anti-aliased edges may round differently in a 1 x 1 bitmap, so only clear ink and clear
    // background (nothing within a pixel) are compared.
    auto alphaAt = [&](int x, int y) {
        // Neighbours outside the picture count as background, so the scan can run past its edges.
        return x >= 0 && y >= 0 && x < 300 && y < 100 ? qAlpha(image.pixel(x, y)) : 0;
    };
    int inkChecked = 0, emptyChecked = 0;
    // Two extra pixels on each side bring in background that is more than one pixel away from ink.
    for (int y = ink.top() - 2; y <= ink.bottom() + 2; ++y) {
        for (int x = ink.left() - 2; x <= ink.right() + 2; ++x) {
            // The strongest alpha in the 3 x 3 block around the pixel; 0 means that no ink touches
            // it.
            int around = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) around = std::max(around, alphaAt(x + dx, y + dy));
            const bool clearInk = alphaAt(x, y) >= 8, clearBackground = around == 0;
            if (!clearInk && !clearBackground) continue;
            // Pixel row y (from the top) is y-up row 99 - y.
            EXPECT_EQ(WatermarkRenderer::hitTest(s, {double(x), double(99 - y)}, {0, 0, 300, 100}), clearInk)
                << x << "," << y;
            (clearInk ? inkChecked : emptyChecked)++;
        }
    }
    // Guards against a loop that skipped nearly all pixels and so proved nothing.
    EXPECT_GT(inkChecked, 50);
    EXPECT_GT(emptyChecked, 50);
    EXPECT_FALSE(WatermarkRenderer::hitTest(s, {-1, 50}, {0, 0, 300, 100}));
    // Column 299 is the last one inside the rect, so 300 lies just outside.
    EXPECT_FALSE(WatermarkRenderer::hitTest(s, {300, 50}, {0, 0, 300, 100}));
}

TEST(WatermarkRenderer, LargeBlocksStayAsLines) {
    WatermarkSpec s = spec(WatermarkPlacement::topLeft, 4000, 2000);
    s.fontSizePx = 256;
    // Forty wide letters at 256 pixels make a block thousands of pixels wide, too large to be kept
    // as an image. The four lines are still within the line limit.
    s.template_ = std::string(40, 'W') + "\n" + std::string(40, 'W') + "\nW\nW";
    const auto block = WatermarkRenderer::cell(s);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->image.has_value());
    // Without an image the cell keeps one entry for each line of text.
    EXPECT_EQ(block->lines.size(), 4u);
    auto bitmap = platform::BitmapContext::create(400, 200);
    ASSERT_TRUE(bitmap);
    // The 4000 x 2000 canvas goes into 400 x 200, a scale of one tenth, so this covers drawing
    // from lines instead of from an image.
    WatermarkRenderer::draw(s, (*bitmap)->context(), Rect(0, 0, 400, 200));
    EXPECT_FALSE(watermarkInkBounds((*bitmap)->bitmap()).isEmpty());
}

}  // namespace
}  // namespace tarnix
