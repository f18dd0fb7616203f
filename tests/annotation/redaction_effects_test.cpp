#include "annotation/redaction_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "rendering_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;
using platform::Rect;
using Type = CaptureMosaicRedactionType;

std::unique_ptr<platform::BitmapContext> unsmoothedCanvasWith(const platform::Image& image) {
    auto ctx = platform::BitmapContext::create(image.pixelWidth(), image.pixelHeight());
    EXPECT_TRUE(ctx);
    (*ctx)->context().setInterpolation(false);
    (*ctx)->context().drawImage(image, Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    return std::move(*ctx);
}

// Distinct colours of the pixels in a block.
size_t distinctColours(const platform::Image& img, int x0, int y0, int w, int h) {
    std::set<uint32_t> seen;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            auto p = img.pixel(x, y);
            seen.insert(uint32_t(p.r) << 24 | uint32_t(p.g) << 16 | uint32_t(p.b) << 8 | p.a);
        }
    return seen.size();
}

TEST(PixelMosaic, CellsAreBlockAveragesAndSmallCellsChangeNothing) {
    auto img = testing::patternImage(25, 25);
    auto m = pixelMosaic(img, 10);
    ASSERT_TRUE(m);
    // 3 x 3 cells: 10, 10 and 5 pixels wide.
    EXPECT_EQ(distinctColours(*m, 0, 0, 10, 10), 1u);
    EXPECT_EQ(distinctColours(*m, 20, 20, 5, 5), 1u);
    EXPECT_NE(m->pixel(9, 0), m->pixel(10, 0));
    // The cell's colour is the rounded average of its pixels.
    uint64_t sum = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) sum += img.pixel(x, y).r;
    EXPECT_EQ(m->pixel(3, 3).r, (sum + 50) / 100);
    for (int c : {1, 0, -3}) EXPECT_TRUE(pixelMosaic(img, c)->isSameImage(img));
    EXPECT_FALSE(pixelMosaic(img, 10, {.maxWorkingBytes = 100}));
    // A cell as large as an int, shifted: one cell over everything, no overflow on the way.
    auto one = pixelMosaic(img, INT32_MAX, 3, 7);
    ASSERT_TRUE(one);
    EXPECT_EQ(distinctColours(*one, 0, 0, 25, 25), 1u);
}

// Every channel of every cell, against sums taken pixel by pixel: cells of every width from
// two pixels up, shifted, with rows whose length is no multiple of four, and translucent pixels.
TEST(PixelMosaic, EveryCellIsTheRoundedAverageOfItsPixels) {
    const int W = 45, H = 23;
    QImage q(W, H, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = q.scanLine(y) + x * 4;
            p[3] = uint8_t(255 - (x * 7 + y * 3) % 200);
            for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t((x * 37 + y * 101 + ch * 53) % (p[3] + 1));
        }
    const platform::Image img(q);
    for (int c : {2, 3, 4, 5, 7, 10, 33})
        for (auto [px, py] : {std::pair{0, 0}, {3, 1}, {-5, 9}}) {
            SCOPED_TRACE(::testing::Message() << "cell " << c << " phase " << px << "," << py);
            auto m = pixelMosaic(img, c, px, py);
            ASSERT_TRUE(m);
            const int ox = ((px % c) + c) % c, oy = ((py % c) + c) % c;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int cx = (x + ox) / c * c - ox, cy = (y + oy) / c * c - oy;
                    const int x0 = std::max(cx, 0), x1 = std::min(cx + c, W);
                    const int y0 = std::max(cy, 0), y1 = std::min(cy + c, H);
                    const uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
                    const auto got = m->pixel(x, y);
                    const uint8_t channels[4] = {got.r, got.g, got.b, got.a};
                    for (int ch = 0; ch < 4; ++ch) {
                        uint64_t sum = 0;
                        for (int v = y0; v < y1; ++v)
                            for (int u = x0; u < x1; ++u) sum += q.constScanLine(v)[u * 4 + ch];
                        ASSERT_EQ(channels[ch], (sum + count / 2) / count)
                            << x << "," << y << " channel " << ch;
                    }
                }
        }
}

TEST(Redaction, MosaicCellsFollowTheCanvasGridWhereverTheContextSits) {
    // The same canvas rendered whole and as separate halves, side by side or one above the
    // other (other horizontal and vertical offsets), shows the same cells.
    auto img = testing::patternImage(120, 80);
    auto a = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(13, 11, 90, 57),
                                Type::pixelMosaic, 8);
    auto whole = unsmoothedCanvasWith(img);
    drawRedaction(a, *whole, std::nullopt, 1, 1, 0, 0, 80);
    struct Case {
        const char* name;
        platform::PixelRect part;   // top-down pixels of the canvas
        platform::PixelRect inner;  // of the part: away from the cut, where its own edge truncates a cell
    };
    for (const Case& c :
         {Case{"left", {0, 0, 60, 80}, {0, 0, 52, 80}}, Case{"right", {60, 0, 60, 80}, {8, 0, 52, 80}},
          Case{"top", {0, 0, 120, 37}, {0, 0, 120, 29}}, Case{"bottom", {0, 37, 120, 43}, {0, 8, 120, 35}}}) {
        auto ctx = unsmoothedCanvasWith(*img.cropped(c.part));
        // The part's origin inside the canvas, y up.
        const double ox = c.part.x, oy = 80 - (c.part.y + c.part.height);
        drawRedaction(a.offsetBy(-ox, -oy), *ctx, std::nullopt, 1, 1, ox, oy, 80);
        auto expected = *whole->makeImage().cropped(c.part);
        EXPECT_EQ(testing::differingPixels(*ctx->makeImage().cropped(c.inner), *expected.cropped(c.inner)), 0)
            << c.name;
    }
    testing::savePicture(whole->makeImage(), "redaction_mosaic");
}

TEST(Redaction, BlurNearTheEdgeRepeatsEdgePixelsAndZeroRadiusMeansOne) {
    auto img = testing::solidImage(60, 40, QColor(30, 140, 200));
    auto a =
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(0, 0, 30, 40), Type::gaussianBlur, 8);
    auto ctx = unsmoothedCanvasWith(img);
    drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 40);
    EXPECT_EQ(testing::differingPixels(ctx->makeImage(), img), 0);  // no darkening at the border

    auto pattern = testing::patternImage(40, 40);
    auto zero = redactedImage(pattern, false, 0);
    auto one = redactedImage(pattern, false, 1);
    EXPECT_EQ(testing::differingPixels(zero, one), 0);
    EXPECT_GT(testing::differingPixels(zero, pattern), 100);
}

TEST(Redaction, RotatedRectanglesAreClippedToTheirOutline) {
    EXPECT_FALSE(rotatedRectPath(Rect(0, 0, 10, 10), 0.0005, 1, 1));
    auto img = testing::patternImage(100, 100);
    auto a = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(30, 30, 40, 40),
                                Type::pixelMosaic, 6);
    a.rotationAngle = std::numbers::pi / 4;
    auto ctx = unsmoothedCanvasWith(img);
    drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 100);
    auto out = ctx->makeImage();
    EXPECT_EQ(out.pixel(31, 31), img.pixel(31, 31));  // corner of the square lies outside the diamond
    EXPECT_NE(testing::differingPixels(*out.cropped({40, 40, 20, 20}), *img.cropped({40, 40, 20, 20})), 0);
    // The diamond reaches beyond the unrotated square: its tip at x = 50 - 28.3.
    EXPECT_NE(out.pixel(25, 50), img.pixel(25, 50));
    testing::savePicture(out, "redaction_rotated");
}

TEST(Redaction, StrokesCoverADiscOrAStrokeOfTheirWidth) {
    auto img = testing::patternImage(100, 60);
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::mosaicStroke;
    a.mosaicRedaction = CaptureMosaicRedaction{Type::pixelMosaic, 5};
    a.style.strokeWidth = 20;
    a.mosaicStroke = CaptureMosaicStroke{{{50, 30}}};
    auto ctx = unsmoothedCanvasWith(img);
    drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 60);
    auto out = ctx->makeImage();
    EXPECT_NE(testing::differingPixels(*out.cropped({45, 25, 10, 10}), *img.cropped({45, 25, 10, 10})), 0);
    EXPECT_EQ(out.pixel(50, 12), img.pixel(50, 12));  // outside the radius-10 disc

    a.mosaicStroke = CaptureMosaicStroke{{{10, 30}, {90, 30}}};
    ctx = unsmoothedCanvasWith(img);
    drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 60);
    out = ctx->makeImage();
    EXPECT_EQ(out.pixel(50, 15), img.pixel(50, 15));
    EXPECT_NE(testing::differingPixels(*out.cropped({2, 25, 8, 10}), *img.cropped({2, 25, 8, 10})),
              0);  // round cap

    a.mosaicRedaction.reset();
    ctx = unsmoothedCanvasWith(img);
    drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 60);
    EXPECT_EQ(testing::differingPixels(ctx->makeImage(), img), 0);
}

TEST(Redaction, FailsClosedWithAnOpaqueAverageWhenItCannotProcess) {
    // A working limit too small for the blur: the outline becomes one opaque colour, the
    // average of what was there, and no original pixel survives inside it.
    auto img = testing::patternImage(80, 80);
    for (auto type : {Type::gaussianBlur, Type::pixelMosaic}) {
        auto a = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(20, 20, 40, 40), type, 6);
        // The copy refused; for the blur also its larger working planes refused after the copy.
        std::vector<int64_t> limits = {100};
        if (type == Type::gaussianBlur) limits.push_back(80 * 80 * 4 + 10);
        for (int64_t limit : limits) {
            auto ctx = unsmoothedCanvasWith(img);
            drawRedaction(a, *ctx, std::nullopt, 1, 1, 0, 0, 80, {.maxWorkingBytes = limit});
            auto out = ctx->makeImage();
            EXPECT_EQ(distinctColours(out, 20, 20, 40, 40), 1u) << int(type) << " " << limit;
            EXPECT_EQ(out.pixel(30, 30).a, 255);
            EXPECT_EQ(out.pixel(5, 5), img.pixel(5, 5));
        }
    }
    auto filled = redactedImage(img, false, 5, {.maxWorkingBytes = 10});
    EXPECT_EQ(distinctColours(filled, 0, 0, 80, 80), 1u);
}

TEST(CroppedImage, SamplesTheRequestedPointsAndReportsEachStage) {
    auto img = testing::patternImage(200, 200, platform::Size(100, 100));
    auto crop = croppedImage(img, Rect(10.2, 10.2, 20.4, 20.4), CropStages::source());
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 41);
    EXPECT_EQ(crop->pixelHeight(), 41);
    EXPECT_EQ(crop->pointSize(), platform::Size(20.4, 20.4));
    auto exact = croppedImage(img, Rect(10, 20, 30, 5), CropStages::final());
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->pixel(0, 0), img.pixel(20, 40));
    EXPECT_EQ(exact->pixel(59, 9), img.pixel(79, 49));
    const auto s = CropStages::source();
    for (auto stage : {s.image, s.crop, s.sampleContext, s.sampleImage})
        EXPECT_EQ(croppedImage(img, Rect(0, 0, 10, 10), s, stage).error(), LongImageRenderError{stage});
    EXPECT_EQ(croppedImage(platform::Image(), Rect(0, 0, 1, 1), s).error().stage(), s.image);
    EXPECT_EQ(croppedImage(img, Rect(500, 500, 1, 1), s).error().stage(), s.crop);
    // Sizes that no bitmap can have are refused, not rounded into some other size.
    struct Case {
        Rect rect;
        LongImageRenderStage stage;
    };
    for (auto [rect, stage] : {Case{Rect(0, 0, 1e300, 10), s.sampleContext},
                               {Rect(0, 0, 10, 3e9), s.sampleContext},
                               {Rect(0, 0, 60000, 60000), s.sampleContext},
                               {Rect(0, 0, INFINITY, 10), s.crop},
                               {Rect(NAN, 0, 10, 10), s.crop}}) {
        auto refused = croppedImage(img, rect, s);
        ASSERT_FALSE(refused) << rect.width();
        EXPECT_EQ(refused.error().stage(), stage) << rect.width();
    }
}

}  // namespace
}  // namespace tarnix
