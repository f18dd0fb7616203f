/*
 * Rates how well two frames line up when row y of the second is laid on row y + d of the first, d
 * being a candidate advance; lower scores are better and kInfinity means no usable comparison. A
 * list of advances is scored in parallel with one metric per call, picked by the variant, and
 * advances without a finite score are dropped before the list is returned unsorted. The masked
 * metric first builds one set of reduced grey planes and change flags, which every advance then
 * only reads. Separately, a box can be computed around the pixels that differ between the frames
 * with no shift applied.
 */
#include "stitch/frame_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace tarnix::stitch {

void sortByScore(std::vector<CandidateScore>& list) {
    // Equal scores fall back to the smaller advance, so the order does not depend on how the list
    // was filled. A NaN score would break the ordering std::sort requires.
    std::sort(list.begin(), list.end(), [](const CandidateScore& a, const CandidateScore& b) {
        if (a.score != b.score) return a.score < b.score;
        return a.advance < b.advance;
    });
}

namespace {

struct Grid {
    int32_t x0 = 0, xEnd = 0, xStep = 1;
    int32_t y0 = 0, yEnd = 0, yStep = 1;
    bool empty = true;
};

// Bounds come from the first frame alone, so the second must be at least as large. The steps round
// up to keep within the sample caps: a range of 1000 with 256 columns gives (999 + 256) / 256 = 4,
// hence 250 samples.
Grid sampleGrid(const ScrollFrame& first, int32_t d, const MatchOptions& o, int32_t columns, int32_t rows) {
    Grid g;
    int64_t xEnd = int64_t(first.width) - o.rightInset;
    // Taking d off the end keeps row y + d of the first frame above its bottom inset.
    int64_t yEnd = int64_t(first.height) - o.bottomInset - d;
    int64_t xRange = xEnd - o.leftInset, yRange = yEnd - o.topInset;
    if (xRange <= 0 || yRange <= 0 || d < 0) return g;
    g.x0 = o.leftInset;
    g.xEnd = int32_t(xEnd);
    g.xStep = int32_t(std::max<int64_t>(1, (xRange - 1 + columns) / columns));
    g.y0 = o.topInset;
    g.yEnd = int32_t(yEnd);
    g.yStep = int32_t(std::max<int64_t>(1, (yRange - 1 + rows) / rows));
    g.empty = false;
    return g;
}

}  // namespace

double lumaScore(const ScrollFrame& first, const ScrollFrame& second, int32_t d, const MatchOptions& insets,
                 bool skipsBright, int32_t columns, int32_t rows, int32_t minimumSamples) {
    Grid g = sampleGrid(first, d, insets, columns, rows);
    if (g.empty) return kInfinity;
    uint64_t sum = 0, count = 0;
    for (int32_t y = g.y0; y < g.yEnd; y += g.yStep) {
        const uint8_t* ra = first.row(y + d);
        const uint8_t* rb = second.row(y);
        for (int32_t x = g.x0; x < g.xEnd; x += g.xStep) {
            int a = greyOf(ra + size_t(x) * 4), b = greyOf(rb + size_t(x) * 4);
            // Two bright pixels agree at almost any shift, so on a mostly white page they would
            // pull every score towards zero. A bright pixel against a dark one still counts.
            if (skipsBright && a >= 224 && b >= 224) continue;
            ++count;
            sum += uint64_t(std::abs(a - b));
        }
    }
    if (count == 0) return kInfinity;
    // Too few samples left after skipping give no score, which lets scoreOne retry with the bright
    // pixels included.
    if (skipsBright && count < uint64_t(std::max(0, minimumSamples))) return kInfinity;
    return double(sum) / (double(count) * 255.0);
}

double channelScore(const ScrollFrame& first, const ScrollFrame& second, int32_t d,
                    const MatchOptions& insets, int32_t columns, int32_t rows) {
    Grid g = sampleGrid(first, d, insets, columns, rows);
    if (g.empty) return kInfinity;
    uint64_t sum = 0, count = 0;
    for (int32_t y = g.y0; y < g.yEnd; y += g.yStep) {
        const uint8_t* ra = first.row(y + d);
        const uint8_t* rb = second.row(y);
        for (int32_t x = g.x0; x < g.xEnd; x += g.xStep) {
            const uint8_t* a = ra + size_t(x) * 4;
            const uint8_t* b = rb + size_t(x) * 4;
            // The largest channel difference is used, so a change of hue at equal grey still
            // shows: differences of 4, 0 and 60 count as 60. The fourth byte is ignored.
            int m = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
            sum += uint64_t(m);
            ++count;
        }
    }
    if (count == 0) return kInfinity;
    return double(sum) / (double(count) * 255.0);
}

// Maps output column centres onto input centres, with a weight for c1 in 1/256 steps. Index 0 of 4
// outputs over 8 inputs lies at 8 * 0.5 / 4 - 0.5 = 0.5, giving columns 0 and 1 with weight 128.
InterpolationTap interpolationTap(int32_t index, int32_t outCount, int32_t inCount) {
    double pos = double(inCount) * (index + 0.5) / double(outCount) - 0.5;
    int32_t c0 = std::clamp(int32_t(std::floor(pos)), 0, inCount - 1);
    int32_t c1 = std::min(c0 + 1, inCount - 1);
    int32_t w = int32_t(std::round(std::clamp(pos - c0, 0.0, 1.0) * 256.0));
    return {c0, c1, w};
}

ChangeFeatures buildChangeFeatures(const ScrollFrame& first, const ScrollFrame& second,
                                   const MatchOptions& insets, int32_t columnCap,
                                   const Parallelism& parallelism) {
    ChangeFeatures f;
    int32_t u = first.width - insets.leftInset - insets.rightInset;
    if (u <= 0 || first.height <= 0) return f;
    // Columns are only ever reduced, while rows keep full resolution so that an advance of d is
    // exactly d rows in the planes.
    int32_t g = std::min(u, columnCap);
    f.columns = g;
    f.rows = first.height;
    size_t cells = size_t(g) * size_t(f.rows);
    f.firstGrey.assign(cells, 0);
    f.secondGrey.assign(cells, 0);
    f.changed.assign(cells, 0);
    std::vector<InterpolationTap> taps(static_cast<size_t>(g));
    for (int32_t j = 0; j < g; ++j) taps[size_t(j)] = interpolationTap(j, g, u);
    parallelFor(parallelism, size_t(f.rows), size_t(f.rows), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* ra = first.row(int32_t(i)) + size_t(insets.leftInset) * 4;
            const uint8_t* rb = second.row(int32_t(i)) + size_t(insets.leftInset) * 4;
            for (int32_t j = 0; j < g; ++j) {
                const InterpolationTap& t = taps[size_t(j)];
                int o = greyOf(ra + size_t(t.c0) * 4), v = greyOf(ra + size_t(t.c1) * 4);
                int p = greyOf(rb + size_t(t.c0) * 4), q = greyOf(rb + size_t(t.c1) * 4);
                size_t k = i * size_t(g) + size_t(j);
                f.firstGrey[k] = uint8_t((o * (256 - t.w) + v * t.w + 128) >> 8);
                f.secondGrey[k] = uint8_t((p * (256 - t.w) + q * t.w + 128) >> 8);
                // Differences are weighted before blending so that opposite ones cannot cancel:
                // +20 and -20 at equal weights blend to equal greys, yet sum to 5120 and mark the
                // cell. The limit corresponds to a weighted difference that rounds to 11 or more.
                f.changed[k] = ((256 - t.w) * std::abs(o - p) + t.w * std::abs(v - q)) > 2687 ? 1 : 0;
            }
        }
    });
    return f;
}

// The score is the share of counted cells whose greys differ by more than 10, so 30 differing out
// of 200 gives 0.15. An advance below 1 is refused.
double maskedScore(const ChangeFeatures& f, int32_t d, int32_t topInset, int32_t bottomInset) {
    int64_t end = int64_t(f.rows) - d - bottomInset;
    if (d < 1 || topInset >= end) return kInfinity;
    uint64_t counted = 0, differing = 0;
    size_t g = size_t(f.columns);
    for (int64_t k = topInset; k < end; ++k) {
        const uint8_t* ck = &f.changed[size_t(k) * g];
        const uint8_t* cd = &f.changed[size_t(k + d) * g];
        const uint8_t* a = &f.firstGrey[size_t(k + d) * g];
        const uint8_t* b = &f.secondGrey[size_t(k) * g];
        for (size_t j = 0; j < g; ++j) {
            // A cell counts if it changed in place at either of the two rows being compared.
            // Content that stayed put at both says nothing about the scroll and would only blur
            // the result.
            if (!(ck[j] | cd[j])) continue;
            ++counted;
            if (std::abs(int(a[j]) - int(b[j])) > 10) ++differing;
        }
    }
    if (counted == 0) return kInfinity;
    return double(differing) / double(counted);
}

namespace {

double scoreOne(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o, int32_t d,
                ScoreVariant v) {
    switch (v) {
        case ScoreVariant::coarseGrey: {
            // Bright areas are skipped first; if that leaves under 64 samples, the score is taken
            // over all of them instead.
            double s = lumaScore(a, b, d, o, true, 128, 128, 64);
            return std::isfinite(s) ? s : lumaScore(a, b, d, o, false, 128, 128, 0);
        }
        case ScoreVariant::fineGrey: {
            double s = lumaScore(a, b, d, o, true, 256, 384, 256);
            return std::isfinite(s) ? s : lumaScore(a, b, d, o, false, 256, 384, 0);
        }
        case ScoreVariant::coarseColour:
            return channelScore(a, b, d, o, 64, 64);
        case ScoreVariant::fineColour:
            return channelScore(a, b, d, o, 256, 384);
        // This metric needs the shared features, so scoreCandidates handles it before getting
        // here.
        case ScoreVariant::masked:
            break;
    }
    return kInfinity;
}

}  // namespace

std::vector<CandidateScore> scoreCandidates(const ScrollFrame& first, const ScrollFrame& second,
                                            const MatchOptions& insets, const std::vector<int32_t>& advances,
                                            ScoreVariant variant, int32_t maskedColumnCap,
                                            const Parallelism& parallelism) {
    // One slot per advance lets the workers write without a lock and keeps the input order.
    std::vector<CandidateScore> slots(advances.size());
    ChangeFeatures features;
    if (variant == ScoreVariant::masked) {
        features = buildChangeFeatures(first, second, insets, maskedColumnCap, parallelism);
    }
    parallelFor(parallelism, advances.size(), 8, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            int32_t d = advances[i];
            // Only the top and bottom insets are passed on, because the side insets were already
            // cut away when the features were built.
            double s = variant == ScoreVariant::masked
                           ? maskedScore(features, d, insets.topInset, insets.bottomInset)
                           : scoreOne(first, second, insets, d, variant);
            slots[i] = {d, s};
        }
    });
    // The result can be shorter than the advances or empty, so entries must be identified by their
    // advance, not by index.
    std::erase_if(slots, [](const CandidateScore& c) { return !std::isfinite(c.score); });
    return slots;
}

// The box uses whole-frame coordinates with inclusive last row and column, and stays empty when
// nothing differs or the insets leave no area.
ChangedBox changedBounds(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& insets,
                         const Parallelism& parallelism) {
    int32_t x0 = insets.leftInset, xEnd = first.width - insets.rightInset;
    int32_t y0 = insets.topInset, yEnd = first.height - insets.bottomInset;
    if (xEnd <= x0 || yEnd <= y0) return {};
    size_t rows = size_t(yEnd - y0);
    std::mutex lock;
    std::vector<ChangedBox> boxes;
    parallelFor(parallelism, rows, rows, [&](size_t begin, size_t end) {
        ChangedBox box;
        for (size_t r = begin; r < end; ++r) {
            int32_t y = y0 + int32_t(r);
            const uint8_t* ra = first.row(y);
            const uint8_t* rb = second.row(y);
            for (int32_t x = x0; x < xEnd; ++x) {
                const uint8_t* a = ra + size_t(x) * 4;
                const uint8_t* b = rb + size_t(x) * 4;
                if (std::abs(a[0] - b[0]) <= 10 && std::abs(a[1] - b[1]) <= 10 &&
                    std::abs(a[2] - b[2]) <= 10) {
                    continue;
                }
                if (box.empty) {
                    box = {false, x, x, y, y};
                } else {
                    box.firstColumn = std::min(box.firstColumn, x);
                    box.lastColumn = std::max(box.lastColumn, x);
                    // Rows are visited in ascending order, so the first row set above never needs
                    // lowering within a range.
                    box.lastRow = y;
                }
            }
        }
        // Each range takes the lock once, after its scan. The order in which boxes arrive does not
        // matter, since merging takes only minima and maxima: rows 3 to 9 and 40 to 52 become 3 to
        // 52.
        std::lock_guard guard(lock);
        boxes.push_back(box);
    });
    ChangedBox merged;
    for (const ChangedBox& b : boxes) {
        if (b.empty) continue;
        if (merged.empty) {
            merged = b;
            continue;
        }
        merged.firstColumn = std::min(merged.firstColumn, b.firstColumn);
        merged.lastColumn = std::max(merged.lastColumn, b.lastColumn);
        merged.firstRow = std::min(merged.firstRow, b.firstRow);
        merged.lastRow = std::max(merged.lastRow, b.lastRow);
    }
    return merged;
}

}  // namespace tarnix::stitch
