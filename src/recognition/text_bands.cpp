#include "recognition/text_bands.h"

#include <algorithm>
#include <array>
#include <climits>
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

// The largest value within `radius` pixels of each pixel, across and down (a square).
std::vector<uint8_t> dilated(const std::vector<uint8_t>& values, int width, int height, int radius) {
    std::vector<uint8_t> across(values.size()), result(values.size());
    // A sliding window's maximum, from a queue of the positions of falling values.
    std::vector<int> queue;
    const auto runningMax = [&queue, radius](const uint8_t* in, uint8_t* out, int count, size_t stride) {
        queue.clear();
        size_t head = 0;
        int next = 0;
        for (int i = 0; i < count; ++i) {
            for (; next < count && next <= i + radius; ++next) {
                while (queue.size() > head && in[size_t(queue.back()) * stride] <= in[size_t(next) * stride])
                    queue.pop_back();
                queue.push_back(next);
            }
            while (queue[head] < i - radius) ++head;
            out[size_t(i) * stride] = in[size_t(queue[head]) * stride];
        }
    };
    for (int y = 0; y < height; ++y) {
        const size_t offset = size_t(y) * size_t(width);
        runningMax(values.data() + offset, across.data() + offset, width, 1);
    }
    for (int x = 0; x < width; ++x) runningMax(across.data() + x, result.data() + x, height, size_t(width));
    return result;
}

// The pixels around one whose strongest ink sets how dark its own ink is drawn: the strokes
// of a letter and its neighbours.
constexpr int strokeNeighbourhood = 8;

// How far apart from its paper (out of 255 for the most it could be) a pixel is clearly ink.
constexpr int clearlyInk = 64;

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
                                int maximumBands, int minimumGap, int linesPerBand) {
    linesPerBand = std::max(1, linesPerBand);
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
        int wholeLinesAbove = 0;
    };
    std::vector<Gap> gaps;
    int64_t ink = 0;
    int wholeLines = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        ink += runs[i].ink;
        wholeLines += isWholeLine(runs[i]);
        if (i + 1 == runs.size()) break;
        const InkRun& next = runs[i + 1];
        Gap gap{(runs[i].bottom + next.top) / 2, ink,
                next.top - runs[i].bottom >= minimumGap && isWholeLine(runs[i]) && isWholeLine(next), false,
                wholeLines};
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
    }
    const int64_t totalInk = ink;

    // The cuts where the paper changes, as many as the bands allowed take. They part the page
    // into stretches of one paper; the other bands go to the stretches by their ink (each
    // time to the one whose bands would hold the most ink each, as long as each of its bands
    // keeps `linesPerBand` whole lines), and a stretch of n bands is cut at the gaps whose ink
    // above comes closest to its shares of the stretch's ink.
    std::vector<bool> chosen(gaps.size(), false);
    struct Stretch {
        int64_t inkBefore = 0;
        int64_t ink = 0;
        std::vector<size_t> candidates;
        size_t bands = 1;
        int wholeLinesBefore = 0;
        int wholeLines = 0;
    };
    std::vector<Stretch> stretches(1);
    for (size_t g = 0; g < gaps.size(); ++g) {
        if (gaps[g].paperChanges && stretches.size() < size_t(maximumBands)) {
            chosen[g] = true;
            stretches.back().ink = gaps[g].inkAbove - stretches.back().inkBefore;
            stretches.back().wholeLines = gaps[g].wholeLinesAbove - stretches.back().wholeLinesBefore;
            stretches.push_back({gaps[g].inkAbove, 0, {}, 1, gaps[g].wholeLinesAbove, 0});
        } else if (gaps[g].balances) {
            stretches.back().candidates.push_back(g);
        }
    }
    stretches.back().ink = totalInk - stretches.back().inkBefore;
    stretches.back().wholeLines = wholeLines - stretches.back().wholeLinesBefore;
    for (size_t given = stretches.size(); given < size_t(maximumBands); ++given) {
        Stretch* most = nullptr;
        for (auto& stretch : stretches) {
            if (stretch.bands > stretch.candidates.size() ||
                stretch.bands >= size_t(std::max(1, stretch.wholeLines / linesPerBand)))
                continue;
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

std::vector<uint8_t> paperNormalised(const std::vector<uint8_t>& luminance, int width, int height,
                                     const std::vector<uint8_t>* rgb) {
    if (width <= 0 || height <= 0 || luminance.size() < size_t(width) * size_t(height)) return luminance;
    if (rgb && rgb->size() < size_t(width) * size_t(height) * 3) rgb = nullptr;
    const size_t pixels = size_t(width) * size_t(height);
    const auto at = [&](int x, int y) { return int(luminance[size_t(y) * size_t(width) + size_t(x)]); };
    // Neighbouring pixels this close are one shade; a flat run drifts no further than twice it.
    constexpr int sameShade = 4;
    // A flat run this long across a row is paper, never a stroke of text at screen sizes;
    // down a column only much longer ones are (a pane's edge, a shadow, a rule).
    constexpr int paperRunAcross = 16;
    constexpr int paperRunDown = 48;
    std::vector<uint8_t> flat(pixels, 0);
    for (int y = 0; y < height; ++y) {
        for (int start = 0; start < width;) {
            int end = start + 1;
            while (end < width && std::abs(at(end, y) - at(end - 1, y)) <= sameShade &&
                   std::abs(at(end, y) - at(start, y)) <= 2 * sameShade)
                ++end;
            if (end - start >= paperRunAcross)
                std::fill_n(flat.begin() + std::ptrdiff_t(size_t(y) * size_t(width) + size_t(start)),
                            end - start, uint8_t(1));
            start = end;
        }
    }
    {
        std::vector<int> runStart(size_t(width), 0);
        for (int y = 1; y <= height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int start = runStart[size_t(x)];
                if (y < height && std::abs(at(x, y) - at(x, y - 1)) <= sameShade &&
                    std::abs(at(x, y) - at(x, start)) <= 2 * sameShade)
                    continue;
                if (y - start >= paperRunDown) {
                    for (int r = start; r < y; ++r) flat[size_t(r) * size_t(width) + size_t(x)] = 1;
                }
                runStart[size_t(x)] = y;
            }
        }
    }

    // Stretches of flat pixels of one shade in each row, joined with those of the next row that
    // they touch in the same shade: the areas of one paper.
    struct Segment {
        int y, left, right;  // right exclusive
    };
    std::vector<Segment> segments;
    std::vector<size_t> rowStart(size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowStart[size_t(y)] = segments.size();
        const uint8_t* row = flat.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < width && row[end] && std::abs(at(end, y) - at(end - 1, y)) <= sameShade) ++end;
            segments.push_back({y, x, end});
            x = end;
        }
    }
    rowStart[size_t(height)] = segments.size();
    std::vector<uint32_t> parent(segments.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = uint32_t(i);
    const auto root = [&parent](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (int y = 1; y < height; ++y) {
        size_t above = rowStart[size_t(y - 1)];
        for (size_t i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
            const Segment& segment = segments[i];
            while (above < rowStart[size_t(y)] && segments[above].right <= segment.left) ++above;
            for (size_t j = above; j < rowStart[size_t(y)] && segments[j].left < segment.right; ++j) {
                const int x = std::max(segment.left, segments[j].left);
                if (std::abs(at(x, y) - at(x, y - 1)) > sameShade) continue;
                const uint32_t a = root(uint32_t(i)), b = root(uint32_t(j));
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    // An area is paper when it is large both ways, or long enough one way that it cannot be a
    // stroke of text (the margins of a tight selection, a rule, a pane's edge).
    struct Bounds {
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    };
    std::vector<Bounds> bounds(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        Bounds& b = bounds[root(uint32_t(i))];
        b.left = std::min(b.left, segments[i].left);
        b.right = std::max(b.right, segments[i].right);
        b.top = std::min(b.top, segments[i].y);
        b.bottom = std::max(b.bottom, segments[i].y + 1);
    }
    constexpr int paperSide = 24, paperLength = 96;
    const auto isPaper = [&](const Bounds& b) {
        const int w = b.right - b.left, h = b.bottom - b.top;
        return (w >= paperSide && h >= paperSide) || w >= std::min(paperLength, width * 3 / 4) ||
               h >= std::min(paperLength, height * 3 / 4);
    };

    // Each pixel's paper: itself on paper, else the nearest paper pixel (two sweeps of a
    // chamfer distance).
    constexpr uint16_t far = UINT16_MAX;
    std::vector<uint16_t> distance(pixels, far);
    std::vector<uint32_t> paper(pixels, 0);
    bool anyPaper = false;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!isPaper(bounds[root(uint32_t(i))])) continue;
        anyPaper = true;
        const size_t offset = size_t(segments[i].y) * size_t(width);
        for (int x = segments[i].left; x < segments[i].right; ++x) {
            distance[offset + size_t(x)] = 0;
            paper[offset + size_t(x)] = uint32_t(offset + size_t(x));
        }
    }
    if (!anyPaper) {
        // No paper found (a tiny image): the pixel of the commonest shade along the border.
        const int background = bandBackground(luminance, width, {0, height});
        size_t closest = 0;
        for (size_t i = 0; i < pixels; ++i) {
            if (std::abs(luminance[i] - background) < std::abs(luminance[closest] - background)) closest = i;
        }
        std::fill(paper.begin(), paper.end(), uint32_t(closest));
    } else {
        const auto relax = [&](size_t to, int x, int y, uint16_t step) {
            if (x < 0 || x >= width || y < 0 || y >= height) return;
            const size_t from = size_t(y) * size_t(width) + size_t(x);
            if (distance[from] == far || distance[from] + step >= distance[to]) return;
            distance[to] = uint16_t(std::min<int>(distance[from] + step, far - 1));
            paper[to] = paper[from];
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (distance[i] == 0) continue;
                relax(i, x - 1, y, 3);
                relax(i, x - 1, y - 1, 4);
                relax(i, x, y - 1, 3);
                relax(i, x + 1, y - 1, 4);
            }
        }
        for (int y = height - 1; y >= 0; --y) {
            for (int x = width - 1; x >= 0; --x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (distance[i] == 0) continue;
                relax(i, x + 1, y, 3);
                relax(i, x + 1, y + 1, 4);
                relax(i, x, y + 1, 3);
                relax(i, x - 1, y + 1, 4);
            }
        }
    }

    // How far each pixel stands apart from its paper out of the most it could: in luminance,
    // or with the colours, in the channel where it stands out most (coloured text on a dark
    // editor is far apart from it in one channel, less so in luminance).
    std::vector<uint8_t> apartness(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const int shade = luminance[paper[i]];
        int range = std::max(shade, 255 - shade);
        int apartBy = std::abs(int(luminance[i]) - shade);
        if (rgb) {
            const uint8_t *pixel = rgb->data() + 3 * i, *under = rgb->data() + 3 * size_t(paper[i]);
            for (int c = 0; c < 3; ++c) {
                const int channelRange = std::max<int>(under[c], 255 - under[c]);
                const int channelApart = std::abs(int(pixel[c]) - int(under[c]));
                if (channelApart * range > apartBy * channelRange) {
                    apartBy = channelApart;
                    range = channelRange;
                }
            }
        }
        apartness[i] = uint8_t(std::min(255, apartBy * 255 / std::max(1, range)));
    }

    // White paper, and ink as dark as it stands apart from its paper. Text on a dark paper is
    // drawn in light greys and colours, some of them dim: there the strongest stroke near a
    // pixel is brought up to the contrast of the image's strong ink (the ninth tenth of its
    // pixels clearly apart from their paper), so that a pane's text reads with the contrast of
    // the page beside it, and a dim colour like the others (left as they were, the engine
    // misread their faint strokes: a lone "}" as "t", "/usr" as "/ust"). A pane's text that
    // is the image's strong ink keeps its contrast, ink near no stroke of at least half the
    // contrast its paper allows is darkened at most twice, so that faint marks stay light, and
    // a light page's ink stays as it is.
    std::array<size_t, 256> histogram{};
    for (const uint8_t a : apartness) ++histogram[a];
    size_t inkPixels = 0;
    for (int a = clearlyInk; a < 256; ++a) inkPixels += histogram[size_t(a)];
    int strongInk = 255;
    size_t below = 0;
    for (int a = clearlyInk; a < 256; ++a) {
        below += histogram[size_t(a)];
        if (10 * below >= 9 * inkPixels) {
            strongInk = a;
            break;
        }
    }
    const std::vector<uint8_t> strongest = dilated(apartness, width, height, strokeNeighbourhood);
    std::vector<uint8_t> result(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        int darkness = apartness[i];
        if (luminance[paper[i]] < 128) {
            const int stroke = std::max<int>(strongest[i], 128);
            if (stroke < strongInk) darkness = darkness * strongInk / stroke;
        }
        result[i] = uint8_t(255 - std::min(255, darkness));
    }
    return result;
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
