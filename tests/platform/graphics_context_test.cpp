/*
 * Draws into small bitmaps and reads pixels back to pin down the drawing context, and checks paths
 * through their bounds and hit tests. Drawing uses a y axis that runs up from the bottom left,
 * while pixel() counts rows from the top: in a bitmap of height h, the strip from y = k to k + 1
 * is row h - 1 - k. The BitmapContext tests cover size limits, cropping and who may draw on shared
 * pixels.
 */
#include "platform/drawing/graphics_context.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <numbers>

#include "platform/drawing/bitmap_context.h"
#include "support/gui_test_support.h"

namespace tarnix::platform {
namespace {

std::unique_ptr<BitmapContext> makeBitmap(int w, int h) {
    auto ctx = BitmapContext::create(w, h);
    EXPECT_TRUE(ctx.has_value());
    return std::move(*ctx);
}

// x and y are image coordinates with y counted from the top, unlike those passed to the drawing
// calls.
uint8_t alphaAt(const BitmapContext& b, int x, int y) {
    return b.makeImage().pixel(x, y).a;
}

TEST(GraphicsContext, UserSpaceIsYUpFromTheBottomLeft) {
    auto b = makeBitmap(20, 10);
    b->context().setFillColor(Color::black());
    b->context().fillRect(Rect(0, 0, 5, 2));  // bottom-left corner
    Image img = b->makeImage();
    EXPECT_EQ(img.pixel(0, 9).a, 255);  // row 9 is the bottom row
    EXPECT_EQ(img.pixel(4, 8).a, 255);
    EXPECT_EQ(img.pixel(0, 0).a, 0);
    EXPECT_EQ(img.pixel(5, 9).a, 0);
}

TEST(GraphicsContext, DrawsImagesUprightAndCopiesPixelsExactly) {
    QImage src(4, 2, QImage::Format_RGBA8888_Premultiplied);
    src.fill(Qt::transparent);
    src.setPixelColor(0, 0, QColor(255, 0, 0));  // top-left of the image
    src.setPixelColor(3, 1, QColor(0, 0, 255));  // bottom-right
    auto b = makeBitmap(10, 10);
    b->context().setInterpolation(false);
    // The target is as large as the source, so one source pixel fills one bitmap pixel. Its top
    // row is 10 - (3 + 2) = 5, which puts the red pixel at (2, 5) and the blue one at (2 + 3, 6).
    // Drawn upside down, red would show at (2, 6).
    b->context().drawImage(Image(src), Rect(2, 3, 4, 2));  // y-up: occupies rows 5..6 from the top
    Image img = b->makeImage();
    EXPECT_EQ(img.pixel(2, 5), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(img.pixel(5, 6), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(img.pixel(2, 6).a, 0);
}

// Measures the lengths of the painted runs along row y.
std::vector<int> runs(const Image& img, int y) {
    std::vector<int> out;
    int run = 0;
    for (int x = 0; x < img.pixelWidth(); ++x) {
        // Half coverage is the threshold, so faint antialiased edges do not lengthen a run.
        if (img.pixel(x, y).a > 127)
            ++run;
        else if (run) {
            out.push_back(run);
            run = 0;
        }
    }
    // A run that reaches the right edge has no gap after it to close it.
    if (run) out.push_back(run);
    return out;
}

TEST(GraphicsContext, DashLengthsAreAbsoluteWhateverTheLineWidth) {
    for (double width : {1.0, 4.0, 9.0}) {
        auto b = makeBitmap(200, 40);
        GraphicsContext& g = b->context();
        g.setShouldAntialias(false);
        g.setStrokeColor(Color::black());
        g.setLineWidth(width);
        g.setLineCap(LineCap::butt);
        // QPen measures dashes in multiples of the pen width, so {20, 10} handed on unconverted
        // would give dashes of 80 at width 4. The three widths would expose that.
        g.setLineDash(0, {20, 10});
        Path p;
        p.moveTo({0, 20.5});
        p.lineTo({200, 20.5});
        g.strokePath(p);
        // Row 19 of 40 spans y from 20 to 21, centred on the line at 20.5, so even the width of 1
        // fills it.
        auto r = runs(b->makeImage(), 19);
        ASSERT_GE(r.size(), 5u) << width;
        // The last run is left out, as the end of a path can cut a dash short.
        for (size_t i = 0; i + 1 < r.size(); ++i) EXPECT_NEAR(r[i], 20, 1) << width;
    }
}

TEST(GraphicsContext, TinyDashWithRoundCapIsADotAsWideAsTheLine) {
    auto b = makeBitmap(100, 30);
    GraphicsContext& g = b->context();
    g.setStrokeColor(Color::black());
    g.setLineWidth(8);
    g.setLineCap(LineCap::round);
    // Round caps add half the line width at both ends, so a dash of 0.1 spans 0.1 + 8 = 8.1. The
    // gap of 20 leaves about 12 clear between dots.
    g.setLineDash(0, {0.1, 20});
    Path p;
    p.moveTo({10, 15});
    p.lineTo({95, 15});
    g.strokePath(p);
    auto r = runs(b->makeImage(), 15);
    ASSERT_GE(r.size(), 3u);
    EXPECT_NEAR(r[1], 8, 1.5);  // each dot spans the line width
}

TEST(GraphicsContext, ClipsToPathsWithEitherRuleAndOutsideARectangle) {
    // Two nested squares: even-odd leaves a ring, non-zero the whole outer square.
    Path nested = Path::rect(Rect(0, 0, 20, 20));
    // Inside the inner square the winding number is 2: non-zero keeps it, while even-odd drops it.
    nested.addRect(Rect(5, 5, 10, 10));
    for (auto rule : {FillRule::evenOdd, FillRule::nonZero}) {
        auto b = makeBitmap(20, 20);
        b->context().clipToPath(nested, rule);
        b->context().setFillColor(Color::black());
        b->context().fillRect(Rect(0, 0, 20, 20));
        // The squares are centred in the bitmap, so the flip between y-up drawing and top-down
        // reading does not affect these probes.
        EXPECT_EQ(alphaAt(*b, 2, 2), 255);
        EXPECT_EQ(alphaAt(*b, 10, 10), rule == FillRule::evenOdd ? 0 : 255);
    }
    auto b = makeBitmap(20, 20);
    b->context().clipOutRect(Rect(5, 5, 10, 10));
    b->context().setFillColor(Color::black());
    b->context().fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(alphaAt(*b, 10, 10), 0);
    EXPECT_EQ(alphaAt(*b, 1, 1), 255);
}

TEST(GraphicsContext, BlendModesAlphaAndStateRestore) {
    auto b = makeBitmap(10, 10);
    GraphicsContext& g = b->context();
    g.setFillColor(Color::rgba(1, 0, 0, 1));
    g.fillRect(Rect(0, 0, 10, 10));
    g.saveGState();
    g.setBlendMode(BlendMode::copy);
    g.setFillColor(Color::rgba(0, 0, 1, 0.5));
    g.fillRect(Rect(0, 0, 5, 10));  // copy replaces alpha too
    // This mode removes what is there in proportion to the source's alpha, so opaque black erases
    // columns 5 and 6 rather than painting them.
    g.setBlendMode(BlendMode::destinationOut);
    g.setFillColor(Color::black());
    g.fillRect(Rect(5, 0, 2, 10));
    // Brings back both the normal blend mode and the red fill; otherwise the next fill would erase
    // column 9 instead of painting it.
    g.restoreGState();
    g.setAlpha(1);
    g.fillRect(Rect(9, 0, 1, 10));  // normal again, red restored
    Image img = b->makeImage();
    EXPECT_NEAR(img.pixel(1, 1).a, 128, 1);
    // Stored colours are premultiplied by alpha, so half-transparent full blue reads about 128,
    // not 255. Red is 0 because copy did not blend with the background.
    EXPECT_NEAR(img.pixel(1, 1).b, 128, 1);
    EXPECT_EQ(img.pixel(1, 1).r, 0);
    EXPECT_EQ(img.pixel(6, 1).a, 0);
    EXPECT_EQ(img.pixel(9, 1), (RGBA8{255, 0, 0, 255}));
    g.clearRect(Rect(8, 0, 1, 10));
    EXPECT_EQ(b->makeImage().pixel(8, 1).a, 0);
}

TEST(GraphicsContext, TransformsApplyBeforeTheCurrentOne) {
    auto b = makeBitmap(40, 40);
    GraphicsContext& g = b->context();
    // The later call acts on a point first: (1, 1) is scaled to (2, 2) and then moved to (12, 12).
    // Applied the other way round it would end at (22, 22).
    g.translate(10, 10);
    g.scale(2, 2);
    EXPECT_EQ(g.ctm().apply(Point{1, 1}), (Point{12, 12}));
    g.setFillColor(Color::black());
    g.fillRect(Rect(0, 0, 1, 1));  // device (10,10)..(12,12) y-up: rows 28..29
    Image img = b->makeImage();
    EXPECT_EQ(img.pixel(10, 29).a, 255);
    EXPECT_EQ(img.pixel(11, 28).a, 255);
    EXPECT_EQ(img.pixel(12, 28).a, 0);
}

TEST(Path, ArcsRunCounterClockwiseInYUpTerms) {
    Path p;
    p.addArc({0, 0}, 10, 0, std::numbers::pi / 2, false);
    Rect box = p.boundingBox();
    EXPECT_NEAR(box.minX(), 0, 1e-6);
    EXPECT_NEAR(box.minY(), 0, 1e-6);
    EXPECT_NEAR(box.maxX(), 10, 1e-6);
    EXPECT_NEAR(box.maxY(), 10, 1e-6);  // through (0, 10), the upper half
    Path cw;
    // The last argument selects clockwise. From 0 to pi / 2 that is a 270-degree sweep through (0,
    // -10), so the box reaches down to -10.
    cw.addArc({0, 0}, 10, 0, std::numbers::pi / 2, true);  // the long way round
    EXPECT_NEAR(cw.boundingBox().minY(), -10, 1e-6);
}

TEST(Path, StrokedOutlineCoversTheStrokeAndBoundsIgnoreControlPoints) {
    Path line;
    line.moveTo({0, 0});
    line.lineTo({10, 0});
    Path outline = line.strokedOutline({.width = 4,
                                        .cap = LineCap::butt,
                                        .join = LineJoin::miter,
                                        .miterLimit = 10,
                                        .dashes = {},
                                        .dashPhase = 0});
    // A width of 4 reaches 2 to either side of the line, so 1.9 is inside and 2.5 outside. The
    // butt cap adds nothing before x = 0.
    EXPECT_TRUE(outline.contains({5, 1.9}));
    EXPECT_FALSE(outline.contains({5, 2.5}));
    EXPECT_FALSE(outline.contains({-0.5, 0}));
    Path curve;
    curve.moveTo({0, 0});
    curve.quadTo({5, 10}, {10, 0});
    // The curve peaks halfway, at 2 * 0.5 * 0.5 * 10 = 5, well below its control point at 10.
    EXPECT_NEAR(curve.boundingBox().maxY(), 5, 1e-6);
    // An empty path has null bounds, not a zero rectangle at the origin, which would widen a
    // union.
    EXPECT_TRUE(Path().boundingBox().isNull());
}

TEST(BitmapContext, RejectsBadSizesBeforeAllocating) {
    EXPECT_EQ(BitmapContext::create(0, 10).error(), BitmapContextError::invalidSize);
    EXPECT_EQ(BitmapContext::create(10, -1).error(), BitmapContextError::invalidSize);
    EXPECT_EQ(BitmapContext::create(100000, 100000).error(), BitmapContextError::tooLarge);
    // The last argument caps the bytes: at four per pixel this needs 40,000, one more than
    // allowed.
    EXPECT_EQ(BitmapContext::create(100, 100, {}, 100 * 100 * 4 - 1).error(), BitmapContextError::tooLarge);
    auto ok = BitmapContext::create(100, 50, Size(50, 25));
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)->makeImage().pointSize(), Size(50, 25));
    // Columns 90 to 110 and rows 40 to 60 are cut at 100 and 50, which leaves 10 x 10. A crop that
    // lies wholly outside gives a null image instead.
    Image part = (*ok)->makeImage(PixelRect{90, 40, 20, 20});  // clipped to the bitmap
    EXPECT_EQ(part.pixelWidth(), 10);
    EXPECT_EQ(part.pixelHeight(), 10);
    EXPECT_TRUE((*ok)->makeImage(PixelRect{200, 0, 5, 5}).isNull());
}

// Adopting draws on the image's own pixels only when nothing else holds them: a holder of the
// same pixels never sees the drawing, and either way the drawing lands on the image's content.
TEST(BitmapContext, AdoptingDrawsInPlaceOnlyWhenNothingElseHoldsThePixels) {
    // Size(4, 2) sets the point size only. Drawing stays in pixel units, so a fill of 8 x 4 covers
    // the whole bitmap.
    auto source = BitmapContext::create(8, 4, Size(4, 2));
    ASSERT_TRUE(source);
    (*source)->context().setFillColor(Color::black());
    (*source)->context().fillRect(Rect(0, 0, 8, 4));
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "alone");
        // Each round starts from a fresh image. The "alone" case can only pass if source does not
        // itself hold on to the pixels makeImage() hands out.
        Image image = (*source)->makeImage();
        Image other = image;
        const uint8_t* before = image.constRow(0);
        // Until this reset, other shares the pixels of image, so dropping it leaves image as their
        // sole holder.
        if (!shared) other = Image();
        auto adopted = BitmapContext::createAdopting(std::move(image));
        ASSERT_TRUE(adopted);
        EXPECT_EQ((*adopted)->pointSize(), Size(4, 2));
        // The row address tells the cases apart: the same one means the pixels were adopted, a
        // different one that they were copied first.
        EXPECT_EQ((*adopted)->constRow(0) == before, !shared);
        (*adopted)->context().setBlendMode(BlendMode::copy);
        (*adopted)->context().setFillColor(Color::white());
        (*adopted)->context().fillRect(Rect(0, 0, 1, 1));  // the bottom-left pixel
        const Image drawn = (*adopted)->takeImage(Size(4, 2));
        EXPECT_EQ(drawn.pixel(0, 3).r, 255);
        EXPECT_EQ(drawn.pixel(1, 3).r, 0);
        EXPECT_EQ(drawn.pixel(1, 3).a, 255);
        if (shared) {
            // The pixel painted white in the adopted copy must still be opaque black for the other
            // holder.
            EXPECT_EQ(other.pixel(0, 3).r, 0);
            EXPECT_EQ(other.pixel(0, 3).a, 255);
        }
    }
}

}  // namespace
}  // namespace tarnix::platform
