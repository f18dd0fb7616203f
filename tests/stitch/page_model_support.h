#pragma once
// Synthetic scrolled pages with the layouts that trouble stitching on real pages (a fixed
// footer, a sticky header under a banner, a zebra-striped table, rows repeated exactly), the
// frames a scrolled window shows of them, and a row-by-row check of a stitched picture against
// the whole page.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "stitch/stitch_test_support.h"

namespace tarnix::stitch::testing {

enum class PageLayout { plain, fixedFooter, stickyHeader, zebra, repeatedRows, flatBands, flatStripes };

// The whole page top row first, as a full-page rendering shows it: with a fixed footer, the
// footer's rows end the page; with a sticky header, the header lies below a banner and stays
// at the window's top once the page has scrolled past the banner.
struct PageModel {
    PageLayout layout = PageLayout::plain;
    int32_t viewport = 0;  // window rows
    int32_t footer = 0;    // fixed footer rows (the truth's last rows)
    int32_t banner = 0;    // rows above a sticky header
    int32_t header = 0;    // sticky header rows
    Document truth;
    int32_t scrollBar = 0;  // columns of a scroll bar right of the page, in frames only

    // The largest scroll offset, where the window shows the page's end.
    int32_t maximumScroll() const { return truth.height - viewport; }

    // The window scrolled by t rows, top row first.
    Document picture(int32_t t) const {
        const int32_t w = truth.width + scrollBar;
        Document p{w, viewport, std::vector<uint8_t>(size_t(w) * size_t(viewport) * 4)};
        const size_t bytes = size_t(truth.width) * 4;
        // The bar's thumb shows the window's share of the page at its place.
        const int32_t thumb = std::max(20, int32_t(int64_t(viewport) * viewport / truth.height));
        const int32_t thumbTop = int32_t(int64_t(t) * (viewport - thumb) / std::max(1, maximumScroll()));
        for (int32_t y = 0; y < viewport; ++y) {
            for (int32_t x = truth.width; x < w; ++x) {
                const bool onThumb =
                    y >= thumbTop && y < thumbTop + thumb && x > truth.width + 2 && x < w - 2;
                uint8_t* q = p.row(y) + size_t(x) * 4;
                q[0] = q[1] = q[2] = onThumb ? 193 : 241, q[3] = 255;
            }
            int32_t source = t + y;
            if (layout == PageLayout::fixedFooter && y >= viewport - footer) {
                source = truth.height - viewport + y;  // the footer's own rows
            } else if (layout == PageLayout::stickyHeader && t > banner && y < header) {
                source = banner + y;  // pinned at the window's top
            }
            std::memcpy(p.row(y), truth.row(source), bytes);
        }
        return p;
    }
    SharedFrame frame(int32_t t) const { return cutFrame(picture(t), 0, viewport); }
};

namespace page_detail {

inline void paintBlock(Document& d, int32_t x0, int32_t y0, int32_t w, int32_t h, std::mt19937& rng) {
    for (int32_t y = y0; y < std::min(d.height, y0 + h); ++y) {
        for (int32_t x = x0; x < std::min(d.width, x0 + w); ++x) {
            if (rng() % 3 == 0) continue;
            uint8_t* p = d.row(y) + size_t(x) * 4;
            p[0] = uint8_t(rng() % 70), p[1] = uint8_t(rng() % 70), p[2] = uint8_t(rng() % 90);
        }
    }
}

// Glyph-like marks that are the same wherever the same word appears: a word table entry is
// drawn from its own seed, so repeated words repeat byte for byte, as text does on a page.
inline void paintWord(Document& d, int32_t x0, int32_t y0, int32_t h, uint32_t word) {
    std::mt19937 rng(word * 7919u + 13u);
    paintBlock(d, x0, y0, 34, h, rng);
}

}  // namespace page_detail

// Pages at width w with windows of `viewport` rows. Every page row of the plain, footer,
// sticky and zebra pages is unique, so a misplaced row is always seen; flat bands are each of
// their own colour, so a row placed in another band is seen. A browser-like page
// keeps its content, header and footer in the left part of the window, leaves the rest blank
// and has a scroll bar at the window's right edge.
inline PageModel makePage(PageLayout layout, int32_t w, int32_t viewport, int32_t contentRows, uint32_t seed,
                          bool browserLike = false) {
    PageModel m;
    m.layout = layout;
    m.viewport = viewport;
    switch (layout) {
        case PageLayout::plain:
        case PageLayout::fixedFooter:
        case PageLayout::stickyHeader:
            m.truth = makeTextDocument(w, contentRows, seed, true);
            break;
        case PageLayout::zebra:
        case PageLayout::repeatedRows: {
            // Table rows 28 pixels tall on alternating backgrounds. Zebra rows hold a running
            // number and words from a small vocabulary; repeated rows are all the same row.
            const int32_t rowHeight = 28;
            Document d{w, contentRows, std::vector<uint8_t>(size_t(w) * size_t(contentRows) * 4)};
            for (int32_t y = 0; y < contentRows; ++y) {
                const bool even = (y / rowHeight) % 2 == 0;
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* p = d.row(y) + size_t(x) * 4;
                    p[0] = even ? 255 : 246, p[1] = even ? 255 : 238, p[2] = even ? 255 : 232, p[3] = 255;
                }
            }
            std::mt19937 rng(seed);
            for (int32_t top = 0, index = 0; top < contentRows; top += rowHeight, ++index) {
                if (layout == PageLayout::repeatedRows) {
                    page_detail::paintWord(d, 12, top + 8, 12, 1);
                    page_detail::paintWord(d, w / 2, top + 8, 12, 2);
                    continue;
                }
                std::mt19937 number(uint32_t(index) * 2654435761u + seed);
                page_detail::paintBlock(d, 12, top + 8, 40, 12, number);
                for (int32_t x = 70; x + 40 < w - 70; x += 60)
                    page_detail::paintWord(d, x, top + 8, 12, rng() % 30);
                std::mt19937 amount(uint32_t(index) * 40503u + seed + 1);
                page_detail::paintBlock(d, w - 64, top + 8, 44, 12, amount);
            }
            m.truth = std::move(d);
            break;
        }
        case PageLayout::flatBands: {
            // Bands of one colour 40 rows tall, every band its own colour, with a 1-row grey
            // separator under every other band: no row holds any texture.
            Document d{w, contentRows, std::vector<uint8_t>(size_t(w) * size_t(contentRows) * 4)};
            for (int32_t top = 0, index = 0; top < contentRows; top += 40, ++index) {
                const uint32_t c = uint32_t(index) * 2654435761u + seed;
                d.fillRows(top, std::min(contentRows, top + 40), uint8_t(40 + (c >> 8) % 200),
                           uint8_t(40 + (c >> 16) % 200), uint8_t(40 + index * 7 % 200));
                if (index % 2 == 0)
                    d.fillRows(std::min(contentRows, top + 39), std::min(contentRows, top + 40), 128, 128,
                               128);
            }
            m.truth = std::move(d);
            break;
        }
        case PageLayout::flatStripes: {
            // A striped table without text: two colours taking turns every 28 rows.
            Document d{w, contentRows, std::vector<uint8_t>(size_t(w) * size_t(contentRows) * 4)};
            for (int32_t top = 0; top < contentRows; top += 28) {
                const bool even = (top / 28) % 2 == 0;
                d.fillRows(top, std::min(contentRows, top + 28), even ? 255 : 246, even ? 255 : 238,
                           even ? 255 : 232);
            }
            m.truth = std::move(d);
            break;
        }
    }
    if (layout == PageLayout::fixedFooter) {
        // The page ends with blank padding the footer covers at the end, then the footer.
        // As tall as a browser draws it in a window of 600 rows or more, scaled down in smaller ones.
        m.footer = std::min(viewport, 600) * 44 / 600;
        const int32_t padding = m.footer + 16;
        for (int32_t y = contentRows - padding; y < contentRows - m.footer; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = m.truth.row(y) + size_t(x) * 4;
                p[0] = 248, p[1] = 252, p[2] = 253;
            }
        }
        Document bar = makeTextDocument(w, m.footer, seed + 5, true);
        for (int32_t y = 0; y < m.footer; ++y) {
            for (int32_t x = 0; x < w; ++x) bar.row(y)[size_t(x) * 4 + 2] = uint8_t(140 + (x % 7));
            std::memcpy(m.truth.row(contentRows - m.footer + y), bar.row(y), size_t(w) * 4);
        }
    }
    if (layout == PageLayout::stickyHeader) {
        m.banner = viewport / 10;
        m.header = std::min(viewport, 600) * 52 / 600;
        Document bar = makeTextDocument(w, m.header, seed + 9, true);
        for (int32_t y = 0; y < m.header; ++y) {
            for (int32_t x = 0; x < w; ++x) bar.row(y)[size_t(x) * 4] = uint8_t(150 + (x % 5));
            std::memcpy(m.truth.row(m.banner + y), bar.row(y), size_t(w) * 4);
        }
    }
    if (browserLike) {
        for (int32_t y = 0; y < m.truth.height; ++y) {
            for (int32_t x = w * 11 / 20; x < w; ++x) {
                uint8_t* p = m.truth.row(y) + size_t(x) * 4;
                p[0] = 248, p[1] = 252, p[2] = 253;
            }
        }
        m.scrollBar = 15;
    }
    return m;
}

// How a stitched picture (top row first) differs from the page it was scrolled over. The
// picture must be the page's first rows, and with a fixed footer end with the footer once.
struct RowCheck {
    int32_t wrongRows = 0;  // rows that are not the page's row at their height
    int32_t doubled = 0;    // wrong rows showing a page row from above their height
    int32_t skipped = 0;    // wrong rows showing a page row from below their height
    int32_t foreign = 0;    // wrong rows that are no page row at all
    int32_t firstWrong = -1;
    int32_t contentRows = 0;  // page rows the picture holds above the footer
    std::string describe() const {
        return std::to_string(wrongRows) + " wrong rows (" + std::to_string(doubled) + " doubled, " +
               std::to_string(skipped) + " skipped, " + std::to_string(foreign) + " foreign), first at " +
               std::to_string(firstWrong) + ", " + std::to_string(contentRows) + " content rows";
    }
};

// Only the page's columns are compared: the scroll bar may stay beside them or be cropped.
inline RowCheck checkAgainstPage(const std::vector<uint8_t>& picture, int32_t width, const PageModel& page) {
    RowCheck check;
    const size_t stride = size_t(width) * 4;
    const size_t bytes = size_t(page.truth.width) * 4;
    const int32_t height = stride ? int32_t(picture.size() / stride) : 0;
    if (width < page.truth.width) {
        check.wrongRows = height, check.foreign = height, check.firstWrong = 0;
        return check;
    }
    std::unordered_map<std::string, int32_t> firstRowOf;
    for (int32_t y = 0; y < page.truth.height; ++y) {
        firstRowOf.emplace(std::string(reinterpret_cast<const char*>(page.truth.row(y)), bytes), y);
    }
    check.contentRows = height - page.footer;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* mine = picture.data() + size_t(y) * stride;
        const int32_t truthRow = y < check.contentRows ? y : page.truth.height - (height - y);
        if (truthRow >= 0 && truthRow < page.truth.height &&
            std::memcmp(mine, page.truth.row(truthRow), bytes) == 0)
            continue;
        ++check.wrongRows;
        if (check.firstWrong < 0) check.firstWrong = y;
        auto it = firstRowOf.find(std::string(reinterpret_cast<const char*>(mine), bytes));
        if (it == firstRowOf.end()) {
            ++check.foreign;
        } else if (it->second < truthRow) {
            ++check.doubled;
        } else {
            ++check.skipped;
        }
    }
    return check;
}

}  // namespace tarnix::stitch::testing
