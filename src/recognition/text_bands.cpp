#include "recognition/text_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tarnix {

namespace {

// Two luminances this far apart tell ink from paper.
constexpr int inkContrast = 48;

bool apart(int a, int b) {
    return std::abs(a - b) >= inkContrast;
}

// A run of rows holding ink, and how much ink: the amount of text the band reading it gets.
struct InkRun {
    int top = 0;
    int bottom = 0;
    int64_t ink = 0;
    int height() const { return bottom - top; }
};

// The rows at either end of a band that its background is sampled on: a blended edge of a
// pane (up to three rows) at one end does not outweigh them.
constexpr int backgroundRows = 4;

// The background: the median of samples along the first and last few rows.
int bandBackground(const std::vector<uint8_t>& luminance, int width, TextBand band) {
    std::vector<uint8_t> border;
    const auto sample = [&](int y) {
        for (int x = 0; x < width; x += std::max(1, width / 80))
            border.push_back(luminance[size_t(y) * size_t(width) + size_t(x)]);
    };
    for (int depth = 0; depth < backgroundRows; ++depth) {
        const int top = band.top + depth, bottom = band.bottom - 1 - depth;
        if (top > bottom) break;
        sample(top);
        if (bottom != top) sample(bottom);
    }
    std::nth_element(border.begin(), border.begin() + std::ptrdiff_t(border.size() / 2), border.end());
    return border[border.size() / 2];
}

// Rows with at least two pixels clearly apart from the background hold ink; `countAll`
// counts every such pixel of a row (the amount of ink), otherwise a row stops at two.
std::vector<InkRun> inkRuns(const std::vector<uint8_t>& luminance, int width, TextBand band, int background,
                            bool countAll) {
    std::vector<InkRun> runs;
    std::optional<InkRun> run;
    for (int y = band.top; y <= band.bottom; ++y) {
        int64_t ink = 0;
        if (y < band.bottom) {
            const uint8_t* row = luminance.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width && (countAll || ink < 2); ++x) ink += apart(row[x], background);
        }
        if (ink >= 2) {
            if (!run) run = InkRun{y, y, 0};
            run->bottom = y + 1;
            run->ink += ink;
        } else if (run) {
            runs.push_back(*run);
            run.reset();
        }
    }
    return runs;
}

// The pixels of one row clearly apart from those of another, counted up to `limit`.
int64_t rowDifference(const uint8_t* a, const uint8_t* b, int width, int64_t limit = INT64_MAX) {
    int64_t count = 0;
    for (int x = 0; x < width && count < limit; ++x) count += apart(a[x], b[x]);
    return count;
}

// The rows of the image that are paper, and how much ink each of the others holds.
//
// A row is paper when it holds nothing apart from the page's background, and also when it
// belongs to a stretch of identical rows of another paper (most of each row apart from the
// page's) whose pattern a neighbouring row keeps: the fill of a dark pane or a title bar
// around its lines. The rows of a line on it continue the pattern with their letters on it;
// a bar of ink (a rule under a heading) ends where it starts, so its rows stay ink. Rows of
// a line that repeat (the stems of "Hill", or any row of enlarged text) have the page's paper
// in most of their pixels and stay ink too. A row's ink is what sets it apart from the paper
// row above it (below it at the top of the image): the letters of a line on a dark pane
// count, not the pane.
struct RowInk {
    std::vector<bool> paper;
    std::vector<int64_t> ink;
};

// The blank rows kept above and below the ink of a band that is read, at least.
constexpr int minimumReadMargin = 8;

// The rows an edge between two papers takes at most.
constexpr int maximumEdgeRows = 3;

RowInk rowInk(const std::vector<uint8_t>& luminance, int width, int height, int background) {
    const auto row = [&](int y) { return luminance.data() + size_t(y) * size_t(width); };
    std::vector<int64_t> apartFromBackground(size_t(height), 0);
    std::vector<bool> sameAsAbove(size_t(height), false);
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixels = row(y);
        int64_t count = 0;
        for (int x = 0; x < width; ++x) count += apart(pixels[x], background);
        apartFromBackground[size_t(y)] = count;
        sameAsAbove[size_t(y)] = y > 0 && rowDifference(pixels, row(y - 1), width, 2) < 2;
    }
    RowInk result{std::vector<bool>(size_t(height)), std::vector<int64_t>(size_t(height), 0)};
    for (int y = 0; y < height; ++y) result.paper[size_t(y)] = apartFromBackground[size_t(y)] < 2;
    for (int top = 0; top < height;) {
        int bottom = top + 1;
        while (bottom < height && sameAsAbove[size_t(bottom)]) ++bottom;
        const int64_t filled = apartFromBackground[size_t(top)];
        if (bottom - top >= 2 && filled >= 2 &&
            apart(bandBackground(luminance, width, {top, top + 1}), background)) {
            // Whether the neighbouring row keeps at least half of what the stretch has on it.
            const auto keeps = [&](int neighbour) {
                const uint8_t *pixels = row(top), *other = row(neighbour);
                int64_t kept = 0;
                for (int x = 0; x < width; ++x)
                    kept += apart(pixels[x], background) && !apart(other[x], pixels[x]);
                return 2 * kept >= filled;
            };
            if ((top > 0 && keeps(top - 1)) || (bottom < height && keeps(bottom)))
                std::fill(result.paper.begin() + top, result.paper.begin() + bottom, true);
        }
        top = bottom;
    }
    // Whether rows [top, bottom) lie between the differing rows `above` and `below`, pixel by
    // pixel (give or take a little), as a blended edge does and a line of ink does not.
    const auto isEdge = [&](const uint8_t* above, const uint8_t* below, int top, int bottom) {
        constexpr int tolerance = 16;
        if (rowDifference(above, below, width, 2) < 2) return false;
        for (int y = top; y < bottom; ++y) {
            const uint8_t* pixels = row(y);
            int outside = 0;
            for (int x = 0; x < width && outside < 2; ++x) {
                const int low = std::min(above[x], below[x]) - tolerance;
                const int high = std::max(above[x], below[x]) + tolerance;
                outside += pixels[x] < low || pixels[x] > high;
            }
            if (outside >= 2) return false;
        }
        return true;
    };
    // A row or two where one paper gives way to another (the edge of a pane, blended when the
    // image was enlarged) is paper too: each of its pixels lies between those of the paper
    // rows on either side.
    for (int top = 1; top < height;) {
        if (result.paper[size_t(top)] || !result.paper[size_t(top - 1)]) {
            ++top;
            continue;
        }
        int bottom = top;
        while (bottom < height && !result.paper[size_t(bottom)]) ++bottom;
        if (bottom - top <= maximumEdgeRows && bottom < height &&
            isEdge(row(top - 1), row(bottom), top, bottom))
            std::fill(result.paper.begin() + top, result.paper.begin() + bottom, true);
        top = bottom;
    }
    const auto firstPaper = std::find(result.paper.begin(), result.paper.end(), true);
    int reference = firstPaper == result.paper.end() ? -1 : int(firstPaper - result.paper.begin());
    for (int y = 0; y < height; ++y) {
        if (result.paper[size_t(y)]) {
            reference = y;
            continue;
        }
        result.ink[size_t(y)] =
            reference < 0 ? apartFromBackground[size_t(y)] : rowDifference(row(y), row(reference), width);
    }
    return result;
}

}  // namespace

std::vector<TextBand> textBands(const std::vector<uint8_t>& luminance, int width, int height,
                                int maximumBands, int minimumGap) {
    const std::vector<TextBand> whole{{0, std::max(0, height)}};
    if (width <= 0 || height <= 0 || maximumBands < 2 || luminance.size() < size_t(width) * size_t(height))
        return whole;
    const RowInk rows = rowInk(luminance, width, height, bandBackground(luminance, width, whole.front()));
    std::vector<InkRun> runs;
    for (int y = 0; y < height; ++y) {
        if (rows.paper[size_t(y)]) continue;
        if (runs.empty() || runs.back().bottom != y) runs.push_back({y, y, 0});
        runs.back().bottom = y + 1;
        runs.back().ink += rows.ink[size_t(y)];
    }
    if (runs.size() < 2) return whole;

    std::vector<int> heights;
    for (const auto& run : runs) heights.push_back(run.height());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int lineHeight = heights[heights.size() / 2];
    const auto isWholeLine = [lineHeight](const InkRun& run) { return 2 * run.height() >= lineHeight; };
    const auto rowBackground = [&](int y) { return bandBackground(luminance, width, {y, y + 1}); };

    // The gaps that may be cut, each with the ink above it: between whole lines, to balance
    // the bands' ink; and wherever the paper changes (a page above a dark pane), so that each
    // band has one paper and is read the right way round. Such a cut lies at the first row of
    // the new paper (an edge between them goes with the paper above), and a gap where nothing but paper
    // changes cuts no line however thin.
    struct Gap {
        int cut = 0;
        int64_t inkAbove = 0;
        bool balances = false;
        bool paperChanges = false;
    };
    std::vector<Gap> gaps;
    int64_t ink = 0;
    int wholeLines = 0;
    size_t balancing = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        ink += runs[i].ink;
        wholeLines += isWholeLine(runs[i]);
        if (i + 1 == runs.size()) break;
        const InkRun& next = runs[i + 1];
        Gap gap{(runs[i].bottom + next.top) / 2, ink,
                next.top - runs[i].bottom >= minimumGap && isWholeLine(runs[i]) && isWholeLine(next), false};
        const int paperBelow = rowBackground(next.top - 1);
        if (apart(rowBackground(runs[i].bottom), paperBelow)) {
            for (int y = runs[i].bottom + 1; y < next.top; ++y) {
                if (!apart(rowBackground(y), paperBelow)) {
                    gap.cut = y;
                    gap.paperChanges = true;
                    break;
                }
            }
        }
        if (gap.balances || gap.paperChanges) gaps.push_back(gap);
        balancing += gap.balances;
    }
    const int64_t totalInk = ink;

    // The cuts where the paper changes, as many as the bands allowed take. They part the page
    // into stretches of one paper; the other bands go to the stretches by their ink (each
    // time to the one whose bands would hold the most ink each), and a stretch of n bands is
    // cut at the gaps whose ink above comes closest to its shares of the stretch's ink.
    std::vector<bool> chosen(gaps.size(), false);
    struct Stretch {
        int64_t inkBefore = 0;
        int64_t ink = 0;
        std::vector<size_t> candidates;
        size_t bands = 1;
    };
    std::vector<Stretch> stretches(1);
    for (size_t g = 0; g < gaps.size(); ++g) {
        if (gaps[g].paperChanges && stretches.size() < size_t(maximumBands)) {
            chosen[g] = true;
            stretches.back().ink = gaps[g].inkAbove - stretches.back().inkBefore;
            stretches.push_back({gaps[g].inkAbove, 0, {}, 1});
        } else if (gaps[g].balances) {
            stretches.back().candidates.push_back(g);
        }
    }
    stretches.back().ink = totalInk - stretches.back().inkBefore;
    const size_t bands = size_t(std::min(
        {maximumBands, std::max(1, wholeLines / 2), int(std::min<size_t>(balancing + 1, INT32_MAX))}));
    for (size_t given = stretches.size(); given < bands; ++given) {
        Stretch* most = nullptr;
        for (auto& stretch : stretches) {
            if (stretch.bands > stretch.candidates.size()) continue;
            if (!most ||
                double(stretch.ink) * double(most->bands) > double(most->ink) * double(stretch.bands))
                most = &stretch;
        }
        if (!most) break;
        ++most->bands;
    }
    for (const auto& stretch : stretches) {
        if (stretch.ink <= 0) continue;
        const auto& candidates = stretch.candidates;
        const auto inkAbove = [&](size_t c) {
            return double(gaps[candidates[c]].inkAbove - stretch.inkBefore);
        };
        size_t first = 0;
        for (size_t j = 1; j < stretch.bands && first < candidates.size(); ++j) {
            const double target = double(stretch.ink) * double(j) / double(stretch.bands);
            size_t best = first;
            for (size_t c = first; c < candidates.size(); ++c) {
                if (std::abs(inkAbove(c) - target) < std::abs(inkAbove(best) - target)) best = c;
                if (inkAbove(c) > target) break;
            }
            chosen[candidates[best]] = true;
            first = best + 1;
        }
    }

    std::vector<TextBand> result;
    int top = 0;
    for (size_t g = 0; g < gaps.size(); ++g) {
        if (!chosen[g]) continue;
        result.push_back({top, gaps[g].cut});
        top = gaps[g].cut;
    }
    result.push_back({top, height});
    return result;
}

TextBand inkedRows(const std::vector<uint8_t>& luminance, int width, TextBand band) {
    if (width <= 0 || band.top < 0 || band.bottom <= band.top ||
        luminance.size() < size_t(width) * size_t(band.bottom))
        return band;
    const auto runs = inkRuns(luminance, width, band, bandBackground(luminance, width, band), false);
    if (runs.empty()) return band;
    std::vector<int> heights;
    for (const auto& run : runs) heights.push_back(run.height());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int margin = std::max(minimumReadMargin, heights[heights.size() / 2]);
    return {std::max(band.top, runs.front().top - margin),
            std::min(band.bottom, runs.back().bottom + margin)};
}

BandMeasure measureBand(const std::vector<uint8_t>& luminance, int width, TextBand band) {
    BandMeasure measure;
    if (width <= 0 || band.top < 0 || band.bottom <= band.top ||
        luminance.size() < size_t(width) * size_t(band.bottom))
        return measure;
    measure.background = bandBackground(luminance, width, band);
    std::vector<int> heights;
    for (const auto& run : inkRuns(luminance, width, band, measure.background, false)) {
        if (run.height() >= 4) heights.push_back(run.height());
    }
    if (heights.empty()) return measure;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    measure.lineHeight = heights[heights.size() / 2];
    return measure;
}

}  // namespace tarnix
