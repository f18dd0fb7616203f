#include "platform/drawing/image_slice.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <cstring>

namespace tarnix::platform {
namespace {

// A tall picture whose red channel runs smoothly down its height and whose green marks every
// column: a band shown at the wrong rows or squeezed shows in red.
Image verticalRamp(int width, int height) {
    auto image = Image::create(width, height).value();
    QImage& pixels = image.mutableQImage();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels.scanLine(y);
        const auto red = uint8_t(std::lround(255.0 * y / (height - 1)));
        for (int x = 0; x < width; ++x) {
            const uint8_t rgba[4] = {red, uint8_t(x & 0xff), 0x40, 0xff};
            std::memcpy(row + 4 * x, rgba, 4);
        }
    }
    return image;
}

bool samePixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.constRow(y), b.constRow(y), size_t(a.pixelWidth()) * 4) != 0) return false;
    return true;
}

TEST(ScaledRowCache, BandsAreTheScaledImagesRowsWhateverWasShownBefore) {
    const Image image = verticalRamp(400, 5000);
    const int width = 150;  // 0.375 scaled rows per image row: tiles of 96 rows
    const int height = ScaledRowCache::scaledHeight(image, width);
    ASSERT_EQ(height, 1875);
    ScaledRowCache scrolled;
    // A scroll down in uneven steps across tile edges, back up, and past the end (moved up).
    const struct {
        int top;
        int rows;
        int expectedTop;
        int expectedRows;
    } steps[] = {{0, 300, 0, 300},       {48, 300, 48, 300},   {95, 300, 95, 300},
                 {97, 300, 97, 300},     {500, 300, 500, 300}, {480, 300, 480, 300},
                 {1700, 300, 1575, 300}, {-20, 300, 0, 300},   {10, 5000, 0, 1875}};
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "top " << step.top << ", rows " << step.rows);
        const auto band = scrolled.band(image, width, step.top, step.rows, Size(75, 150));
        ASSERT_TRUE(band);
        EXPECT_EQ(band->pixelWidth(), width);
        EXPECT_EQ(band->pixelHeight(), step.expectedRows);
        EXPECT_EQ(band->pointSize(), Size(75, 150));
        // A fresh cache gives the same pixels: nothing depends on the bands shown before.
        ScaledRowCache fresh;
        const auto cold = fresh.band(image, width, step.top, step.rows, Size(75, 150));
        ASSERT_TRUE(cold);
        EXPECT_TRUE(samePixels(*band, *cold));
        // Row r of the band shows the image around row (expectedTop + r + 0.5) / factor.
        for (int r = 0; r < band->pixelHeight(); r += 7) {
            const double imageRow = (step.expectedTop + r + 0.5) * 5000.0 / height;
            const double red = 255.0 * imageRow / 4999.0;
            EXPECT_NEAR(band->pixel(75, r).r, red, 2.0) << "row " << r;
        }
    }
}

TEST(ScaledRowCache, AScrollScalesOnlyTheRowsItUncoversAndTheMemoryStaysBounded) {
    const Image image = verticalRamp(400, 20000);
    const int width = 200;  // tiles of 128 scaled rows, 100 KiB each
    const size_t tileBytes = size_t(width) * 128 * 4;
    ScaledRowCache cache(tileBytes * 12);
    ASSERT_TRUE(cache.band(image, width, 0, 400, Size(200, 400)));
    const uint64_t first = cache.scaledTiles();
    EXPECT_LE(first, 5u);
    // One 48-row step at a time: at most one new tile per step, and a band still held (the one
    // the overlay shows) keeps its pixels while the next is made.
    std::optional<Image> shown = cache.band(image, width, 0, 400, Size(200, 400));
    for (int top = 48; top < 3000; top += 48) {
        const uint64_t before = cache.scaledTiles();
        const QImage shownPixels = shown->qimage().copy();
        auto next = cache.band(image, width, top, 400, Size(200, 400));
        ASSERT_TRUE(next);
        EXPECT_EQ(shown->qimage(), shownPixels) << "top " << top;
        shown = std::move(next);
        EXPECT_LE(cache.scaledTiles() - before, 1u) << "top " << top;
        EXPECT_LE(cache.bytes(), tileBytes * 12) << "top " << top;
    }
    // Back up over rows shown long ago: they are scaled again, the same pixels.
    ScaledRowCache fresh;
    EXPECT_TRUE(samePixels(*cache.band(image, width, 0, 400, Size(200, 400)),
                           *fresh.band(image, width, 0, 400, Size(200, 400))));
    cache.clear();
    EXPECT_EQ(cache.tileCount(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(ScaledRowCache, RefusesWhatItDoesNotScaleDownAndFollowsANewImage) {
    const Image image = verticalRamp(300, 1000);
    ScaledRowCache cache;
    EXPECT_FALSE(cache.band(Image(), 100, 0, 10, Size(10, 10)));
    EXPECT_FALSE(cache.band(image, 300, 0, 10, Size(10, 10)));  // not narrower
    EXPECT_FALSE(cache.band(image, 0, 0, 10, Size(10, 10)));
    EXPECT_FALSE(cache.band(image, 100, 0, 0, Size(10, 10)));
    ASSERT_TRUE(cache.band(image, 100, 0, 50, Size(10, 10)));
    // Another width (a change of display scale): rows of that width, as a fresh cache gives them.
    ScaledRowCache fresh;
    const auto wider = cache.band(image, 120, 10, 50, Size(10, 10));
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->pixelWidth(), 120);
    EXPECT_TRUE(samePixels(*wider, *fresh.band(image, 120, 10, 50, Size(10, 10))));
    // Another image of the same size: its own rows, not the tiles of the first.
    Image other = verticalRamp(300, 1000);
    other.mutableQImage().fill(QColor(0x11, 0x22, 0x33));
    const auto band = cache.band(other, 100, 0, 50, Size(10, 10));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->pixel(50, 25), (RGBA8{0x11, 0x22, 0x33, 0xff}));
}

}  // namespace
}  // namespace tarnix::platform
