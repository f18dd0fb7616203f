#include "recognition/vertical_column_strips.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace tarnix {
namespace {

// A white canvas with black blocks standing in for characters (pixel rectangles, top left).
platform::Image canvas(int width, int height, const std::vector<QRect>& blocks, QColor ink = Qt::black) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto& block : blocks) painter.fillRect(block, ink);
    painter.end();
    return platform::Image(image);
}

// One column of blocks: width w at x, each h high, `count` of them with `spacing` blank rows.
std::vector<QRect> column(int x, int w, int h, int count, int spacing, int top = 10) {
    std::vector<QRect> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(QRect(x, top + i * (h + spacing), w, h));
    return blocks;
}

std::vector<QRect> joined(std::vector<QRect> a, const std::vector<QRect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool isBlack(const platform::Image& image, int x, int y) {
    auto p = image.pixel(x, y);
    return p.r < 64 && p.g < 64 && p.b < 64;
}

TEST(VerticalColumnStrips, OneColourGivesNothing) {
    EXPECT_FALSE(verticalColumnStrips(canvas(100, 300, {})));
    EXPECT_FALSE(verticalColumnStrips(platform::Image()));
}

TEST(VerticalColumnStrips, OneColumnGivesOneStripOfCentredCells) {
    // Three characters 20 wide, 30 high, 10 rows apart: cells 26 (20 + 2 * 3) by 36.
    const auto strips = verticalColumnStrips(canvas(100, 300, column(40, 20, 30, 3, 10)));
    ASSERT_TRUE(strips);
    ASSERT_EQ(strips->size(), 1u);
    const auto& strip = strips->front();
    // Cell side 36 + 12 = 48; the cells hold the x range 37..63 (margin 3) and rows 7..43.
    EXPECT_EQ(strip.pixelHeight(), 48);
    EXPECT_EQ(strip.pixelWidth(), 3 * 48);
    for (int cell = 0; cell < 3; ++cell) {
        // The block is centred: (48 - 26) / 2 + 3 = 14 from the cell's left, (48 - 36) / 2 + 3 = 9 from the
        // top.
        const int left = cell * 48 + 14, top = 9;
        EXPECT_TRUE(isBlack(strip, left, top)) << cell;
        EXPECT_TRUE(isBlack(strip, left + 19, top + 29)) << cell;
        EXPECT_FALSE(isBlack(strip, left - 1, top)) << cell;
        EXPECT_FALSE(isBlack(strip, left + 20, top)) << cell;
        EXPECT_FALSE(isBlack(strip, left, top - 1)) << cell;
        EXPECT_FALSE(isBlack(strip, left, top + 30)) << cell;
        // Every cell border stays background.
        for (int y = 0; y < 48; ++y) EXPECT_FALSE(isBlack(strip, cell * 48, y));
    }
    EXPECT_EQ(strip.pixel(0, 0), (platform::RGBA8{255, 255, 255, 255}));
}

TEST(VerticalColumnStrips, CharactersOfTheStripFollowTopToBottom) {
    // A wide first character and narrow later ones: the wide one is in the first cell.
    auto blocks = column(40, 10, 20, 3, 10);
    blocks[0] = QRect(36, 10, 18, 20);
    const auto strips = verticalColumnStrips(canvas(100, 300, blocks));
    ASSERT_TRUE(strips);
    const auto& strip = strips->front();
    const int side = strip.pixelHeight();
    int widest = 0, widestCell = -1;
    for (int cell = 0; cell < 3; ++cell) {
        int ink = 0;
        for (int x = cell * side; x < (cell + 1) * side; ++x) ink += isBlack(strip, x, side / 2);
        if (ink > widest) widest = ink, widestCell = cell;
    }
    EXPECT_EQ(widestCell, 0);
}

TEST(VerticalColumnStrips, ColumnsFartherThanTheGapAreTwoStripsRightmostFirst) {
    // Width 300: gap 21. The right column has 3 characters, the left one 2.
    const auto left = column(100, 20, 30, 2, 10);
    const auto farRight = column(100 + 20 + 22, 20, 30, 3, 10);  // 22 empty columns between
    const auto strips = verticalColumnStrips(canvas(300, 300, joined(left, farRight)));
    ASSERT_TRUE(strips);
    ASSERT_EQ(strips->size(), 2u);
    EXPECT_EQ((*strips)[0].pixelWidth(), 3 * (*strips)[0].pixelHeight());
    EXPECT_EQ((*strips)[1].pixelWidth(), 2 * (*strips)[1].pixelHeight());

    const auto nearRight = column(100 + 20 + 21, 20, 30, 3, 10);  // exactly the gap
    const auto merged = verticalColumnStrips(canvas(300, 300, joined(left, nearRight)));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->size(), 1u);
}

TEST(VerticalColumnStrips, TooFewCharactersOrTooNarrowGiveNothing) {
    EXPECT_FALSE(verticalColumnStrips(canvas(100, 300, column(40, 20, 30, 1, 10))));  // one character
    EXPECT_FALSE(verticalColumnStrips(canvas(100, 300, column(40, 4, 30, 3, 10))));   // 4 columns wide
    EXPECT_TRUE(verticalColumnStrips(canvas(100, 300, column(40, 5, 30, 3, 10))));
    EXPECT_FALSE(verticalColumnStrips(canvas(100, 300, column(40, 20, 4, 3, 10))));  // 4 rows high
}

TEST(VerticalColumnStrips, RowsFiveApartStayOneRunSixApartSplit) {
    auto cells = [](int spacing) {
        const auto strips = verticalColumnStrips(canvas(100, 300, column(40, 20, 10, 4, spacing)));
        return strips ? strips->front().pixelWidth() / strips->front().pixelHeight() : 0;
    };
    // Four blocks: 4 empty rows between them (5 apart) make one run, which is too few cells.
    EXPECT_EQ(cells(4), 0);
    EXPECT_EQ(cells(5), 4);
}

TEST(VerticalColumnStrips, FaintPixelsAreNoInk) {
    QImage image(100, 300, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    // Black at alpha 63 (premultiplied: all channels 0, alpha 63) never counts.
    for (const auto& block : column(40, 20, 30, 3, 10)) {
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                image.setPixelColor(x, y, QColor(0, 0, 0, 63));
    }
    EXPECT_FALSE(verticalColumnStrips(platform::Image(image)));
    for (const auto& block : column(40, 20, 30, 3, 10)) {
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                image.setPixelColor(x, y, QColor(0, 0, 0, 64));
    }
    EXPECT_TRUE(verticalColumnStrips(platform::Image(image)));
}

TEST(VerticalColumnStrips, BackgroundIsTheBorderMedian) {
    const auto bitmap = sampledBitmap(canvas(100, 300, {QRect(0, 0, 100, 20)}, QColor(10, 20, 30)));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->backgroundRed, 255);
    const auto dark = sampledBitmap(canvas(100, 300, {QRect(0, 0, 100, 300)}, QColor(10, 20, 30)));
    EXPECT_EQ(dark->backgroundRed, 10);
    EXPECT_EQ(dark->backgroundGreen, 20);
    EXPECT_EQ(dark->backgroundBlue, 30);
    EXPECT_FALSE(sampledBitmap(platform::Image()));
}

TEST(VerticalColumnStrips, MedianSample) {
    EXPECT_EQ(medianSample({}), 255);
    EXPECT_EQ(medianSample({7}), 7);
    EXPECT_EQ(medianSample({9, 1}), 9);  // the upper middle
    EXPECT_EQ(medianSample({5, 1, 3}), 3);
}

TEST(VerticalColumnStrips, GapMarginAndThresholdFollowTheImageSize) {
    struct Case {
        int width;
        int gap;
        int margin;
    };
    for (const auto& c : {Case{300, 21, 7}, Case{1000, 28, 9}, Case{392, 28, 9}, Case{391, 27, 9},
                          Case{50, 4, 3}, Case{55, 4, 3}, Case{56, 4, 3}, Case{126, 9, 3}}) {
        EXPECT_EQ(columnGap(c.width), c.gap) << c.width;
        EXPECT_EQ(columnMargin(columnGap(c.width)), c.margin) << c.width;
    }
    EXPECT_EQ(columnInkThreshold(1200), 4);
    EXPECT_EQ(columnInkThreshold(599), 2);
    EXPECT_EQ(columnInkThreshold(600), 2);
    EXPECT_EQ(columnInkThreshold(900), 3);
}

TEST(VerticalColumnStrips, StripBeyondThePixelLimitIsNotBuilt) {
    const auto image = canvas(100, 300, column(40, 20, 30, 3, 10));
    EXPECT_TRUE(verticalColumnStrips(image, 3 * 48 * 48));
    EXPECT_FALSE(verticalColumnStrips(image, 3 * 48 * 48 - 1));
}

}  // namespace
}  // namespace tarnix
