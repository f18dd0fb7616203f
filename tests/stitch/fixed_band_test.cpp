#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stitch/scroll_stitch_session.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// A window over a document with a fixed header above and a fixed footer below the scrolled
// area, both textured like a toolbar.
struct Window {
    int32_t width = 0;
    int32_t header = 0;
    int32_t footer = 0;
    int32_t viewport = 0;
    Document chrome;

    Window(int32_t w, int32_t headerRows, int32_t footerRows, int32_t viewportRows)
        : width(w), header(headerRows), footer(footerRows), viewport(viewportRows) {
        chrome = makeTextDocument(w, std::max(1, headerRows + footerRows), 99);
        for (int32_t y = 0; y < chrome.height; ++y) {
            for (int32_t x = 0; x < w; x += 3) chrome.row(y)[size_t(x) * 4 + 2] = 200;  // reddish toolbar
        }
    }
    int32_t height() const { return header + viewport + footer; }

    Document picture(const Document& doc, int32_t top) const {
        Document p{width, height(), std::vector<uint8_t>(size_t(width) * size_t(height()) * 4)};
        const size_t row = size_t(width) * 4;
        for (int32_t y = 0; y < header; ++y) std::memcpy(p.row(y), chrome.row(y), row);
        for (int32_t y = 0; y < viewport; ++y) std::memcpy(p.row(header + y), doc.row(top + y), row);
        for (int32_t y = 0; y < footer; ++y)
            std::memcpy(p.row(header + viewport + y), chrome.row(header + y), row);
        return p;
    }
    SharedFrame frame(const Document& doc, int32_t top) const {
        return cutFrame(picture(doc, top), 0, height());
    }
};

TEST(FixedBands, HeaderIsHeldUntilConfirmedAndNeverRepeated) {
    Window window(180, 40, 0, 260);
    Document doc = makeTextDocument(180, 1200, 21, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::vector<int32_t> tops = {0, 70, 150, 220, 300, 380};
    std::vector<int32_t> kinds;
    for (int32_t top : tops) kinds.push_back(session.append(window.frame(doc, top), 0, 0).kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 4, 4, 1, 1, 1}));
    EXPECT_EQ(session.provisionalCount(), 0u);
    // The header once at the top, then the document content without repeats.
    std::vector<uint8_t> expected = documentSpan(window.chrome, 0, 40);
    std::vector<uint8_t> content = documentSpan(doc, 0, 380 + 260);
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_TRUE(finalPixels(session) == expected);
}

TEST(FixedBands, ProvisionalRowsShowInTheOutputBeforeTheyAreCommitted) {
    Window window(180, 40, 0, 260);
    Document doc = makeTextDocument(180, 1200, 21, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    session.append(window.frame(doc, 0), 0, 0);
    AppendResult second = session.append(window.frame(doc, 70), 0, 0);
    ASSERT_EQ(second.kind, 4);
    EXPECT_EQ(second.outputHeight, 300 + 70);
    EXPECT_EQ(session.outputHeight(false), 300);
    EXPECT_EQ(session.outputHeight(true), 370);
    std::vector<uint8_t> expected = documentSpan(window.chrome, 0, 40);
    std::vector<uint8_t> content = documentSpan(doc, 0, 70 + 260);
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_TRUE(finalPixels(session) == expected);
}

// A capture that ends while the footer is still being confirmed shows it once, at the bottom.
TEST(FixedBands, UnconfirmedFooterStaysAtTheBottom) {
    Window window(180, 0, 28, 240);
    Document doc = makeTextDocument(180, 1200, 25, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    ASSERT_EQ(session.append(window.frame(doc, 0), 0, 0).kind, 0);
    ASSERT_EQ(session.append(window.frame(doc, 60), 0, 0).kind, 4);
    std::vector<uint8_t> expected = documentSpan(doc, 0, 60 + 240);
    std::vector<uint8_t> footer = documentSpan(window.chrome, 0, 28);
    expected.insert(expected.end(), footer.begin(), footer.end());
    EXPECT_TRUE(finalPixels(session) == expected);
}

class HeaderAndFooter : public ::testing::TestWithParam<std::vector<int32_t>> {};

// Scrolling either way, the header stays at the top and the footer at the bottom of the
// picture, each exactly once, with the document content between them.
TEST_P(HeaderAndFooter, StayAtTheirEdgesOnce) {
    const std::vector<int32_t>& tops = GetParam();
    Window window(180, 36, 28, 240);
    Document doc = makeTextDocument(180, 1200, 23, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    for (int32_t top : tops) session.append(window.frame(doc, top), 0, 0);
    const int32_t lowest = *std::min_element(tops.begin(), tops.end());
    const int32_t highest = *std::max_element(tops.begin(), tops.end());
    std::vector<uint8_t> expected = documentSpan(window.chrome, 0, 36);
    std::vector<uint8_t> content = documentSpan(doc, lowest, highest + 240);
    std::vector<uint8_t> footer = documentSpan(window.chrome, 36, 64);
    expected.insert(expected.end(), content.begin(), content.end());
    expected.insert(expected.end(), footer.begin(), footer.end());
    EXPECT_EQ(session.outputHeight(true), 36 + highest + 240 - lowest + 28);
    EXPECT_TRUE(finalPixels(session) == expected);
}

INSTANTIATE_TEST_SUITE_P(Directions, HeaderAndFooter,
                         ::testing::Values(std::vector<int32_t>{0, 60, 130, 200, 260, 330},
                                           std::vector<int32_t>{700, 640, 580, 500, 430, 380}));

// A static side bar beside blank rows of the page must not pass for a fixed band.
TEST(FixedColumns, SideBarDoesNotDisturbTheContent) {
    const int32_t bar = 50, width = 300, height = 220;
    Document doc = makeTextDocument(width - bar, 1000, 31);
    Document side = makeTextDocument(bar, height, 77, true);
    auto frameAt = [&](int32_t top) {
        Document p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(p.row(y), side.row(y), size_t(bar) * 4);
            std::memcpy(p.row(y) + size_t(bar) * 4, doc.row(top + y), size_t(width - bar) * 4);
        }
        return cutFrame(p, 0, height);
    };
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::vector<int32_t> kinds;
    for (int32_t top : {0, 70, 150, 230}) kinds.push_back(session.append(frameAt(top), 0, 0).kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 1, 1}));
    ASSERT_EQ(session.outputHeight(true), 230 + height);
    std::vector<uint8_t> picture = finalPixels(session);
    std::vector<uint8_t> contentColumns;
    for (int32_t y = 0; y < 230 + height; ++y) {
        const uint8_t* row = picture.data() + size_t(y) * width * 4;
        contentColumns.insert(contentColumns.end(), row + size_t(bar) * 4, row + size_t(width) * 4);
    }
    EXPECT_TRUE(contentColumns == documentSpan(doc, 0, 230 + height));
}

// Scrolling back past the first frame while the header is still being confirmed: the held
// frames went the other way, so they are dropped and the frame is placed against the first
// frame, where the header (left out by the band estimate) settles the direction.
TEST(FixedBands, ReversalWhileHeaderIsUnconfirmedRestartsFromTheReference) {
    Window window(180, 40, 0, 260);
    Document doc = makeTextDocument(180, 1200, 21, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::vector<int32_t> kinds;
    for (int32_t top : {300, 370, 230, 160, 90})
        kinds.push_back(session.append(window.frame(doc, top), 0, 0).kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 4, 4, 4, 1}));
    EXPECT_EQ(session.provisionalCount(), 0u);
    std::vector<uint8_t> expected = documentSpan(window.chrome, 0, 40);
    std::vector<uint8_t> content = documentSpan(doc, 90, 300 + 260);
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_TRUE(finalPixels(session) == expected);
}

// A frame whose header lights an indicator does not show the header as a band; it is matched
// with the header being confirmed left out, and ends the provisional hold.
TEST(FixedBands, FrameWithoutTheUnconfirmedHeaderIsMatchedWithoutIt) {
    Window window(180, 40, 0, 260);
    Document doc = makeTextDocument(180, 1200, 21, true);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::vector<int32_t> kinds;
    for (int32_t top : {0, 70, 150, 220, 300}) {
        Document picture = window.picture(doc, top);
        if (top >= 150) {
            for (int32_t y = 0; y < 40; ++y) {
                for (int32_t x = 60; x < 90; ++x) picture.row(y)[size_t(x) * 4 + 1] ^= 0x80;  // indicator
            }
        }
        kinds.push_back(session.append(cutFrame(picture, 0, window.height()), 0, 0).kind);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 4, 1, 4, 4}));
    std::vector<uint8_t> expected = documentSpan(window.chrome, 0, 40);
    std::vector<uint8_t> content = documentSpan(doc, 0, 300 + 260);
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_EQ(session.outputHeight(true), 40 + 300 + 260);
    EXPECT_TRUE(finalPixels(session) == expected);
}

// A striped table under `intro` rows of text lines and a dark header row 40 rows tall, with a
// closing line under it: table rows 40 rows tall with a grey rule on top, white and light
// blue-grey taking turns, 1-pixel grey column borders and a different mark of text in every
// cell. A window whose edge falls into a white row's padding shows the same few rows of padding
// and column borders there after every step of a whole number of row pairs, as a fixed footer
// (or header) would.
struct StripedTable {
    static constexpr int32_t kRowHeight = 40, kHeader = 40;
    Document page;
    int32_t headerTop = 0;
    int32_t tableTop() const { return headerTop + kHeader; }

    StripedTable(int32_t width, int32_t intro, int32_t rows) : headerTop(intro) {
        const int32_t closing = 30, bottomMargin = 2;
        const int32_t tableEnd = tableTop() + rows * kRowHeight;
        const int32_t height = tableEnd + 1 + closing + bottomMargin;
        page = Document{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
        page.fillRows(0, height, 255, 255, 255);
        page.fillRows(headerTop, tableTop(), 70, 50, 40);
        for (int32_t k = 0; k < rows; ++k) {
            const int32_t top = tableTop() + k * kRowHeight;
            if (k % 2) page.fillRows(top, top + kRowHeight, 245, 240, 236);
            page.fillRows(top, top + 1, 200, 200, 200);
        }
        page.fillRows(tableEnd, tableEnd + 1, 200, 200, 200);
        for (int32_t y = tableTop(); y < tableEnd; ++y) {
            for (int32_t x : {0, width / 4, width / 2, width * 3 / 4, width - 1}) {
                uint8_t* p = page.row(y) + size_t(x) * 4;
                p[0] = p[1] = p[2] = 200;
            }
        }
        for (int32_t y = 8, line = 0; y + 16 <= headerTop; y += 30, ++line)
            text(y, 8, width - 8, uint32_t(5000 + line), 20);
        text(headerTop + 12, 12, width / 2, 5, 200);
        for (int32_t k = 0; k < rows; ++k) {
            for (int32_t c = 0; c < 4; ++c) {
                text(tableTop() + k * kRowHeight + 12, c * width / 4 + 12, c * width / 4 + width / 6,
                     uint32_t(k * 4 + c + 1), 20);
            }
        }
        text(tableEnd + 1 + closing - 16, 8, width * 2 / 3, 999, 20);
    }
    // Marks 16 rows tall, different for every seed.
    void text(int32_t y0, int32_t x0, int32_t x1, uint32_t seed, uint8_t ink) {
        std::mt19937 rng(seed);
        for (int32_t y = y0; y < y0 + 16; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (rng() % 3 != 0) continue;
                uint8_t* p = page.row(y) + size_t(x) * 4;
                p[0] = p[1] = p[2] = uint8_t(ink + rng() % 40);
            }
        }
    }
    // The window scrolled by `top`; from `pinFrom` on, the header row sticks to the window's top.
    SharedFrame frame(int32_t top, int32_t viewport, int32_t pinFrom) const {
        Document p{page.width, viewport, std::vector<uint8_t>(size_t(page.width) * size_t(viewport) * 4)};
        for (int32_t y = 0; y < viewport; ++y) {
            const bool header = top >= pinFrom && y < kHeader;
            std::memcpy(p.row(y), page.row(header ? headerTop + y : top + y), size_t(page.width) * 4);
        }
        return cutFrame(p, 0, viewport);
    }
};

struct TableCase {
    int32_t step;     // rows one wheel step scrolls
    int32_t padding;  // rows of a white row's padding at the window's growing edge
    bool up;          // scrolled up to the page's top instead of down to its end
    bool pinned;      // the header row sticks to the window's top in the last two frames
};

// Frames of a striped table whose window edge keeps landing in the same rows of padding and
// column borders: those rows look like a band at the growing edge. Whether taken for a band or
// not, the picture after every frame is the page down to (or up to) that frame's edge, ending
// exactly as that frame ends, also when the last frame is held while a header is being confirmed.
TEST(FixedBands, PictureEndsAsTheNewestFrameEnds) {
    const int32_t width = 400, viewport = 299, pair = 2 * StripedTable::kRowHeight;
    auto modulo = [&](int32_t v) { return (v % pair + pair) % pair; };
    std::string failures;
    for (const TableCase c :
         {TableCase{160, 4, false, false}, TableCase{160, 2, false, false}, TableCase{160, 8, false, false},
          TableCase{80, 5, false, false}, TableCase{120, 4, false, false}, TableCase{160, 4, true, false},
          TableCase{160, 4, false, true}}) {
        // Scrolling down, the intro puts the first frame's lower edge `padding` rows into a white
        // row's top padding.
        const int32_t intro = modulo(viewport - 1 - c.padding - StripedTable::kHeader);
        const StripedTable table(width, c.up ? 30 : intro, 40);
        const int32_t end = table.page.height - viewport;
        std::vector<int32_t> tops;
        if (c.up) {
            // From where the window's upper edge lies `padding` rows above a blue-grey row.
            int32_t t = end;
            while (modulo(t - table.tableTop() - StripedTable::kRowHeight + c.padding) != 0) --t;
            for (; t > 0; t -= c.step) tops.push_back(t);
            tops.push_back(0);
        } else {
            for (int32_t t = 0; t < end; t += c.step) tops.push_back(t);
            tops.push_back(end);
        }
        const int32_t pinFrom = c.pinned ? tops[tops.size() - 2] : INT32_MAX;
        ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
        std::string kinds;
        for (size_t i = 0; i < tops.size(); ++i) {
            kinds += std::to_string(session.append(table.frame(tops[i], viewport, pinFrom), 0, 0).kind);
            const int32_t lowest = std::min(tops[0], tops[i]), highest = std::max(tops[0], tops[i]);
            const std::string name = "step " + std::to_string(c.step) + ", padding " +
                                     std::to_string(c.padding) + (c.up ? ", up" : "") +
                                     (c.pinned ? ", pinned header" : "") + ", kinds " + kinds;
            const std::vector<uint8_t> picture = finalPixels(session);
            const std::vector<uint8_t> expected = documentSpan(table.page, lowest, highest + viewport);
            if (picture.size() != expected.size()) {
                failures += "\n" + name + ": " + std::to_string(session.outputHeight(true)) + " rows";
                break;
            }
            const size_t rowBytes = size_t(width) * 4;
            int32_t wrong = 0, firstWrong = -1;
            for (size_t y = 0; y < picture.size() / rowBytes; ++y) {
                if (std::memcmp(picture.data() + y * rowBytes, expected.data() + y * rowBytes, rowBytes) !=
                    0) {
                    ++wrong;
                    if (firstWrong < 0) firstWrong = int32_t(y);
                }
            }
            if (wrong) {
                failures += "\n" + name + ": " + std::to_string(wrong) + " wrong rows from " +
                            std::to_string(firstWrong) + " of " + std::to_string(picture.size() / rowBytes);
                break;
            }
        }
    }
    EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace tarnix::stitch
