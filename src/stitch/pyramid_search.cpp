/*
 * Finds the advance between two frames in three independent ways that share no state. The pyramid
 * search scores candidates on a coarse column grid, drops the worse half and repeats on a finer
 * grid up to full width. The grey scan scores every advance once and weighs the best against its
 * nearest distinct rival. The duplicate search accepts only byte-equal rows at a single advance.
 * Lower scores are better, and an empty result means no usable answer, while a rejected one still
 * carries its advance and score.
 */
#include "stitch/pyramid_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarnix::stitch {

namespace {

// One cell per pixel between the side insets, for all rows. It is filled once per search, and
// every level is resampled from it rather than from the level before.
struct FullWidthMaps {
    int32_t u = 0, h = 0;
    std::vector<uint8_t> g1, g2, diff;
};

ChangeFeatures levelMaps(const FullWidthMaps& m, int32_t q, const Parallelism& parallelism) {
    ChangeFeatures f;
    f.columns = q;
    f.rows = m.h;
    size_t cells = size_t(q) * size_t(m.h);
    f.firstGrey.assign(cells, 0);
    f.secondGrey.assign(cells, 0);
    f.changed.assign(cells, 0);
    std::vector<InterpolationTap> taps(static_cast<size_t>(q));
    for (int32_t j = 0; j < q; ++j) taps[size_t(j)] = interpolationTap(j, q, m.u);
    parallelFor(parallelism, size_t(m.h), size_t(m.h), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* g1 = &m.g1[i * size_t(m.u)];
            const uint8_t* g2 = &m.g2[i * size_t(m.u)];
            const uint8_t* d = &m.diff[i * size_t(m.u)];
            for (int32_t j = 0; j < q; ++j) {
                const InterpolationTap& t = taps[size_t(j)];
                size_t k = i * size_t(q) + size_t(j);
                f.firstGrey[k] = uint8_t((g1[t.c0] * (256 - t.w) + g1[t.c1] * t.w + 128) >> 8);
                f.secondGrey[k] = uint8_t((g2[t.c0] * (256 - t.w) + g2[t.c1] * t.w + 128) >> 8);
                // The weights add up to 256, so passing 2815 after adding 128 means an
                // interpolated difference of at least 10.5 grey steps, which rounds to 11.
                f.changed[k] = (d[t.c0] * (256 - t.w) + d[t.c1] * t.w + 128) > 2815 ? 1 : 0;
            }
        }
    });
    return f;
}

}  // namespace

std::optional<MatchResult> pyramidSearch(const ScrollFrame& first, const ScrollFrame& second,
                                         const MatchOptions& o, const Parallelism& parallelism) {
    // Both frames are read with the first one's size, so the caller must pass frames of equal
    // size.
    int32_t h = first.height;
    int64_t t = int64_t(h) - o.topInset - o.bottomInset;
    // With 1000 rows, insets of 100 in total and fractions of 0.5 (search), 0.8 (maximum) and 0.1
    // (overlap), the bounds are 450, 800 and 810, so advances 1 to 450 are tried.
    int64_t limit = std::min<int64_t>({int64_t(std::floor(double(t) * o.searchAdvanceFraction)),
                                       int64_t(std::floor(double(h) * o.maximumAdvanceFraction)),
                                       t - int64_t(std::ceil(o.minimumOverlapFraction * double(t)))});
    if (limit < 1) return std::nullopt;
    std::vector<int32_t> candidates;
    for (int64_t d = 1; d <= limit; ++d) candidates.push_back(int32_t(d));

    FullWidthMaps maps;
    maps.u = first.width - o.leftInset - o.rightInset;
    maps.h = h;
    if (maps.u <= 0) return std::nullopt;
    size_t cells = size_t(maps.u) * size_t(h);
    maps.g1.resize(cells);
    maps.g2.resize(cells);
    maps.diff.resize(cells);
    parallelFor(parallelism, size_t(h), size_t(h), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* ra = first.row(int32_t(i)) + size_t(o.leftInset) * 4;
            const uint8_t* rb = second.row(int32_t(i)) + size_t(o.leftInset) * 4;
            for (int32_t j = 0; j < maps.u; ++j) {
                uint8_t a = greyOf(ra + size_t(j) * 4), b = greyOf(rb + size_t(j) * 4);
                size_t k = i * size_t(maps.u) + size_t(j);
                maps.g1[k] = a;
                maps.g2[k] = b;
                // The difference is taken before any resampling, so opposite changes in
                // neighbouring columns cannot cancel out on a coarse level.
                maps.diff[k] = uint8_t(std::abs(int(a) - int(b)));
            }
        }
    });

    // A width of 1000 gives levels of 31, 62, 124, 248, 496, 992 and 1000 columns. If all scores
    // are finite, 400 candidates shrink to 7 before the last level ranks them.
    int32_t p = std::max(1, maps.u / 32);
    for (;;) {
        int32_t q = std::clamp(p, 1, maps.u);
        ChangeFeatures level = levelMaps(maps, q, parallelism);
        std::vector<CandidateScore> scored(candidates.size());
        parallelFor(parallelism, candidates.size(), 8, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                scored[i] = {candidates[i], maskedScore(level, candidates[i], o.topInset, o.bottomInset)};
            }
        });
        std::erase_if(scored, [](const CandidateScore& c) { return !std::isfinite(c.score); });
        sortByScore(scored);
        if (scored.empty()) return std::nullopt;
        if (p < maps.u) {
            size_t keep = std::max<size_t>(1, (scored.size() + 1) / 2);
            candidates.clear();
            for (size_t i = 0; i < keep; ++i) candidates.push_back(scored[i].advance);
            // Capping at the full width makes the last level land on it exactly, which is what
            // ends the loop.
            p = std::min(2 * p, maps.u);
            continue;
        }
        auto [d, s] = scored.front();
        // Confidence falls in a straight line to 0 at the rejection score: 0.06 gives 0.8.
        MatchKind kind = s >= 0.3 ? MatchKind::rejected : MatchKind::matched;
        return MatchResult{kind, d, h - d, std::clamp(1.0 - s / 0.3, 0.0, 1.0), s, 1};
    }
}

std::optional<MatchResult> exhaustiveLumaScan(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& o,
                                              std::vector<CandidateScore>* candidates) {
    int32_t h = first.height;
    int64_t limit =
        std::min<int64_t>({int64_t(std::floor(double(h) * o.searchAdvanceFraction)),
                           int64_t(std::floor(o.maximumAdvanceFraction * double(h))),
                           int64_t(h) - int64_t(std::ceil(o.minimumOverlapFraction * double(h)))});
    if (limit < 1) return std::nullopt;
    std::vector<CandidateScore> list;
    for (int64_t d = 1; d <= limit; ++d) {
        double s = lumaScore(first, second, int32_t(d), o, true, 64, 64, 16);
        if (std::isfinite(s)) list.push_back({int32_t(d), s});
    }
    if (list.empty()) return std::nullopt;
    sortByScore(list);
    // Filled only once a score exists; the earlier returns leave the caller's list untouched.
    if (candidates) *candidates = list;
    auto [d0, s0] = list.front();
    // Advances this close to the best count as the same answer. At 1024 rows the distance is 8, so
    // for a best of 100 the nearest possible rivals are 91 and 109.
    int32_t separation = std::max(2, h / 128);
    // Stays infinite when no rival is found, so the margin test below cannot call the result
    // ambiguous.
    double s2 = kInfinity;
    for (size_t i = 1; i < list.size(); ++i) {
        if (std::abs(int64_t(list[i].advance) - d0) > separation) {
            s2 = list[i].score;
            break;
        }
    }
    double confidence = scoreConfidence(s0, o.maximumScore) * marginConfidence(s0, s2, o.minimumScoreMargin);
    MatchKind kind = MatchKind::matched;
    // Tested first, so a poor score with a close rival is reported as ambiguous, not rejected.
    if (o.minimumScoreMargin > s2 - s0) {
        kind = MatchKind::ambiguous;
    } else if (s0 > o.maximumScore || confidence < o.minimumConfidence) {
        kind = MatchKind::rejected;
    }
    return MatchResult{kind, d0, h - d0, confidence, s0, 0};
}

std::optional<MatchResult> exactDuplicateSearch(const ScrollFrame& first, const ScrollFrame& second,
                                                const MatchOptions& o) {
    int32_t h = first.height;
    int32_t limit = explorationLimit(o, h);
    if (limit < 1) return std::nullopt;
    int32_t found = 0;
    size_t offset = size_t(o.leftInset) * 4;
    size_t length = size_t(std::max(0, first.width - o.rightInset - o.leftInset)) * 4;
    for (int32_t m = 1; m <= limit; ++m) {
        // A nonzero score rules an advance out before the full row comparison; a zero is not yet
        // proof.
        if (channelScore(first, second, m, o, 64, 64) != 0.0) continue;
        bool equal = true;
        // With 1000 rows, insets of 50 and 30 and an advance of 200, rows 50 to 769 of the second
        // frame meet rows 250 to 969 of the first.
        for (int64_t j = o.topInset; j < int64_t(h) - o.bottomInset - m && equal; ++j) {
            equal =
                std::memcmp(first.row(int32_t(j + m)) + offset, second.row(int32_t(j)) + offset, length) == 0;
        }
        if (!equal) continue;
        // A second exact fit, as with a pattern repeating every 40 rows that fits at 40 and 80,
        // leaves the advance undecided.
        if (found) return std::nullopt;
        found = m;
    }
    if (!found) return std::nullopt;
    return MatchResult{MatchKind::matched, found, h - found, 1.0, 0.0, 0};
}

}  // namespace tarnix::stitch
