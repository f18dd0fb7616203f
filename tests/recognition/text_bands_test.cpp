#include "recognition/text_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarnix {
namespace {

// A page of rows: each character of `rows` is one pixel row, '#' a row with ink across it,
// ':' a row with only two dots of ink, '.' a blank row.
struct Page {
    std::vector<uint8_t> luminance;
    int width = 40;
    int height = 0;
};

Page pageOf(const std::string& rows, uint8_t paper = 255, uint8_t ink = 0) {
    Page page;
    page.height = int(rows.size());
    page.luminance.assign(size_t(page.width) * rows.size(), paper);
    for (size_t y = 0; y < rows.size(); ++y) {
        uint8_t* row = page.luminance.data() + y * size_t(page.width);
        if (rows[y] == '#') {
            for (int x = 4; x < page.width - 4; ++x) row[x] = ink;
        } else if (rows[y] == ':') {
            row[10] = row[20] = ink;
        }
    }
    return page;
}

// `count` lines of `lineHeight` rows of ink, `gap` blank rows apart, with a margin of `gap`.
std::string lines(int count, int lineHeight, int gap) {
    std::string rows(size_t(gap), '.');
    for (int i = 0; i < count; ++i)
        rows += std::string(size_t(lineHeight), '#') + std::string(size_t(gap), '.');
    return rows;
}

void expectCover(const std::vector<TextBand>& bands, int height) {
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.front().top, 0);
    EXPECT_EQ(bands.back().bottom, height);
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].top, bands[i - 1].bottom);
}

TEST(TextBands, CutsOnlyAcrossBlankRowsBetweenWholeLines) {
    struct Case {
        const char* name;
        std::string rows;
        int maximumBands;
        std::vector<TextBand> expected;
    };
    const std::string twelve = lines(12, 10, 6);  // lines at 6 + 16k, each 10 rows
    const std::vector<Case> cases{
        {"blank page", std::string(50, '.'), 4, {{0, 50}}},
        {"one line", lines(1, 10, 6), 4, {{0, 22}}},
        {"one band asked for", twelve, 1, {{0, 198}}},
        // Twelve equal lines into four bands of three: cuts in the middle of the gaps.
        {"twelve lines, four bands", twelve, 4, {{0, 51}, {51, 99}, {99, 147}, {147, 198}}},
        // Never more bands than half the lines.
        {"four lines, many bands", lines(4, 10, 6), 12, {{0, 35}, {35, 70}}},
        // Gaps under three rows are not cut.
        {"tight lines", lines(6, 10, 2), 6, {{0, 74}}},
        // A line of two thin strokes (二) with a blank between them, and a row of dots above a
        // line: neither is cut through, nor cut off its neighbours.
        {"thin strokes and dots",
         "......##########......###.....###......:....##########......##########......##########......",
         4,
         {{0, 57}, {57, 92}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = pageOf(c.rows);
        const auto bands = textBands(page.luminance, page.width, page.height, c.maximumBands);
        expectCover(bands, page.height);
        EXPECT_EQ(bands, c.expected);
    }
}

TEST(TextBands, BalancesInkAndReadsLightTextOnDarkPaper) {
    // Light text on a dark terminal background; four long lines, then eight short ones with
    // a quarter of the ink each: the long lines are not all in one band.
    std::string rows = lines(12, 10, 6);
    Page page = pageOf(rows, 30, 220);
    for (int y = 6 + 4 * 16; y < page.height; ++y) {
        uint8_t* row = page.luminance.data() + size_t(y) * size_t(page.width);
        for (int x = 12; x < page.width; ++x) row[x] = 30;
    }
    const auto bands = textBands(page.luminance, page.width, page.height, 3);
    expectCover(bands, page.height);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_LT(bands[0].bottom, 6 + 4 * 16);
}

// Each band measured on its own rows: a dark band of large lines beside a light one of small
// lines gives each its paper and its line height, not the page's.
TEST(TextBands, MeasureGivesEachBandItsPaperAndLineHeight) {
    const std::string smallLines = lines(3, 8, 6), largeLines = lines(2, 20, 6);
    Page page = pageOf(smallLines + largeLines);
    const int split = int(smallLines.size());
    for (int y = split; y < page.height; ++y) {
        uint8_t* row = page.luminance.data() + size_t(y) * size_t(page.width);
        for (int x = 0; x < page.width; ++x) row[x] = row[x] == 0 ? 220 : 30;
    }
    struct Case {
        const char* name;
        TextBand band;
        int background;
        int lineHeight;
        bool dark;
    };
    for (const auto& c : {Case{"light band", {0, split}, 255, 8, false},
                          Case{"dark band", {split, page.height}, 30, 20, true},
                          Case{"blank rows", {0, 6}, 255, 0, false}, Case{"no rows", {10, 10}, 255, 0, false},
                          Case{"beyond the image", {0, page.height + 1}, 255, 0, false}}) {
        SCOPED_TRACE(c.name);
        const BandMeasure measure = measureBand(page.luminance, page.width, c.band);
        EXPECT_EQ(measure.background, c.background);
        EXPECT_EQ(measure.lineHeight, c.lineHeight);
        EXPECT_EQ(measure.isDark(), c.dark);
    }
}

// A screen drawn rectangle by rectangle, with lines of text-like ink: strokes three pixels
// apart that shift from row to row, as letters do.
struct Screen {
    int width = 60;
    int height = 0;
    std::vector<uint8_t> luminance;

    Screen(int rows, uint8_t paper) : height(rows), luminance(size_t(width) * size_t(rows), paper) {}
    void fill(int left, int top, int right, int bottom, uint8_t value) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) luminance[size_t(y) * size_t(width) + size_t(x)] = value;
    }
    void line(int top, int rows, uint8_t ink, int left = 8, int right = 48) {
        for (int y = top; y < top + rows; ++y)
            for (int x = left; x < right; ++x)
                if ((x + y) % 3 == 0) luminance[size_t(y) * size_t(width) + size_t(x)] = ink;
    }
};

// A dark pane inside a light page (with a light margin on either side, and an edge blended
// where the image was enlarged): its lines are cut apart like the page's, and the bands
// change where the paper changes, so that each band is all pane or all page.
TEST(TextBands, CutsInsideADarkPaneAndWhereThePaperChanges) {
    Screen screen(200, 250);
    for (int i = 0; i < 3; ++i) screen.line(8 + 16 * i, 10, 20);
    const int paneTop = 60, paneBottom = 60 + 6 + 4 * 16;
    screen.fill(4, paneTop - 1, screen.width - 4, paneTop, 140);
    screen.fill(4, paneTop, screen.width - 4, paneBottom, 30);
    for (int i = 0; i < 4; ++i) screen.line(paneTop + 6 + 16 * i, 10, 220);
    for (int i = 0; i < 3; ++i) screen.line(paneBottom + 10 + 16 * i, 10, 20);
    const auto bands = textBands(screen.luminance, screen.width, screen.height, 8);
    expectCover(bands, screen.height);
    int paneBands = 0;
    bool cutAtTop = false, cutAtBottom = false;
    for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message() << band.top << "-" << band.bottom);
        const bool inPane = band.top >= paneTop && band.bottom <= paneBottom;
        EXPECT_TRUE(inPane || band.bottom <= paneTop || band.top >= paneBottom);
        EXPECT_EQ(measureBand(screen.luminance, screen.width, band).isDark(), inPane);
        paneBands += inPane;
        cutAtTop = cutAtTop || band.top == paneTop;
        cutAtBottom = cutAtBottom || band.top == paneBottom;
    }
    EXPECT_GE(paneBands, 2);
    EXPECT_TRUE(cutAtTop);
    EXPECT_TRUE(cutAtBottom);
}

// A title bar of one line, a page and a dark pane of eight lines each, with bands of at least
// four lines: the bar's band takes none of the others' share, so page and pane are each read
// in two bands, however few lines the bar has.
TEST(TextBands, EachPaperGetsABandPerFourOfItsLines) {
    Screen screen(330, 250);
    screen.fill(0, 0, screen.width, 24, 40);
    screen.line(7, 10, 230);
    for (int i = 0; i < 8; ++i) screen.line(30 + 16 * i, 10, 20);
    const int paneTop = 170;
    screen.fill(0, paneTop, screen.width, screen.height, 30);
    for (int i = 0; i < 8; ++i) screen.line(paneTop + 6 + 16 * i, 10, 220);
    const auto bands = textBands(screen.luminance, screen.width, screen.height, 12, 3, 4);
    expectCover(bands, screen.height);
    int barBands = 0, pageBands = 0, paneBands = 0;
    for (const auto& band : bands) {
        barBands += band.bottom <= 24;
        pageBands += band.top >= 24 && band.bottom <= paneTop;
        paneBands += band.top >= paneTop;
    }
    EXPECT_EQ(barBands, 1);
    EXPECT_EQ(pageBands, 2);
    EXPECT_EQ(paneBands, 2);
}

// A band is read from a margin above its first ink to a margin below its last (a line's
// height here).
TEST(TextBands, InkedRowsLeaveOutTheBlankRowsAroundTheText) {
    Screen screen(120, 250);
    screen.fill(0, 100, screen.width, 120, 236);  // a status bar of another shade
    screen.line(40, 10, 20);
    screen.line(56, 10, 20);
    screen.line(105, 10, 90);
    struct Case {
        const char* name;
        TextBand band;
        TextBand expected;
    };
    for (const auto& c : {Case{"lines amid paper", {0, 90}, {30, 76}}, Case{"blank band", {0, 30}, {0, 30}},
                          Case{"a line in a bar of another shade", {70, 120}, {95, 120}},
                          Case{"ink at the edges", {42, 64}, {42, 64}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inkedRows(screen.luminance, screen.width, c.band), c.expected);
    }
}

// A pane with two lines of text-like ink on a desktop: every paper comes out white, so that the
// desktop around a pane and the pane's edge are no ink, and the text dark whatever its paper.
TEST(TextBands, PaperNormalisedMakesEveryPaperWhiteAndItsInkDark) {
    struct Case {
        const char* name;
        uint8_t desktop, paper, ink;
    };
    constexpr int width = 100, height = 80, margin = 10;
    for (const auto& c :
         {Case{"dark pane on a white desktop", 255, 20, 220},
          Case{"light page on a dark desktop", 40, 250, 30},
          Case{"dark pane on a grey desktop", 128, 30, 200}, Case{"light page alone", 255, 255, 0},
          Case{"light text on a coloured bar", 255, 90, 255},
          Case{"grey text on a black pane", 250, 0, 150}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> luminance(size_t(width) * height, c.desktop);
        const auto at = [&](int x, int y) -> uint8_t& { return luminance[size_t(y) * width + size_t(x)]; };
        std::vector<bool> ink(luminance.size(), false);
        for (int y = margin; y < height - margin; ++y)
            for (int x = margin; x < width - margin; ++x) at(x, y) = c.paper;
        for (int top : {22, 42}) {
            for (int y = top; y < top + 10; ++y) {
                for (int x = 20; x < 80; ++x) {
                    if ((x + y) % 3 != 0) continue;
                    at(x, y) = c.ink;
                    ink[size_t(y) * width + size_t(x)] = true;
                }
            }
        }
        const auto normalised = paperNormalised(luminance, width, height);
        ASSERT_EQ(normalised.size(), luminance.size());
        int paperDarkest = 255, inkLightest = 0;
        for (size_t i = 0; i < normalised.size(); ++i) {
            if (ink[i]) {
                inkLightest = std::max<int>(inkLightest, normalised[i]);
            } else {
                paperDarkest = std::min<int>(paperDarkest, normalised[i]);
            }
        }
        EXPECT_GE(paperDarkest, 250);
        EXPECT_LE(inkLightest, 110);
    }
}

// Two panes side by side with strokes of one shade each: on a dark pane, ink weaker than the
// image's strong ink is brought up to it, while a faint mark stays light, a lone pane's text keeps
// its contrast and a light page's grey text keeps its shade.
TEST(TextBands, PaperNormalisedBringsWeakInkOnADarkPaperUpToTheStrongInk) {
    struct Case {
        const char* name;
        uint8_t leftPaper, leftInk, rightPaper, rightInk;
        int darkest, lightest;  // the range the right pane's strokes must come out in
    };
    constexpr int width = 200, height = 60;
    for (const auto& c : {Case{"light grey text on a dark pane beside black text", 255, 0, 24, 204, 0, 8},
                          Case{"dim text on a black pane beside bright text", 0, 255, 0, 140, 0, 8},
                          Case{"faint mark on a dark pane beside bright text", 24, 230, 24, 80, 120, 200},
                          Case{"grey text on a light page beside black text", 255, 0, 255, 120, 119, 121},
                          Case{"light grey text on a lone dark pane", 24, 204, 24, 204, 50, 64}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> luminance(size_t(width) * height);
        std::vector<bool> rightInk(luminance.size(), false);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool right = x >= width / 2;
                const size_t i = size_t(y) * width + size_t(x);
                luminance[i] = right ? c.rightPaper : c.leftPaper;
                // Vertical strokes two pixels wide, letters' stems.
                const int inPane = x % (width / 2);
                if (y < 20 || y >= 40 || inPane < 20 || inPane >= 80 || inPane % 6 >= 2) continue;
                luminance[i] = right ? c.rightInk : c.leftInk;
                rightInk[i] = right;
            }
        }
        const auto normalised = paperNormalised(luminance, width, height);
        ASSERT_EQ(normalised.size(), luminance.size());
        int darkest = 255, lightest = 0;
        for (size_t i = 0; i < normalised.size(); ++i) {
            if (!rightInk[i]) continue;
            darkest = std::min<int>(darkest, normalised[i]);
            lightest = std::max<int>(lightest, normalised[i]);
        }
        EXPECT_GE(darkest, c.darkest);
        EXPECT_LE(lightest, c.lightest);
    }
}

TEST(TextBands, BadInputIsOneBand) {
    const std::vector<uint8_t> tooShort(10, 255);
    EXPECT_EQ(textBands(tooShort, 40, 40, 4), (std::vector<TextBand>{{0, 40}}));
    EXPECT_EQ(textBands({}, 0, 0, 4), (std::vector<TextBand>{{0, 0}}));
}

}  // namespace
}  // namespace tarnix
