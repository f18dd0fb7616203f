#include "stitch/overlap_matcher.h"

#include <algorithm>
#include <cmath>

#include "stitch/bounded_search.h"
#include "stitch/frame_scores.h"
#include "stitch/pyramid_search.h"

namespace tarnix::stitch {

bool matchInputsAreValid(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o) {
    if (!a.isValid() || !b.isValid() || a.width != b.width || a.height != b.height) return false;
    for (double v : {o.minimumOverlapFraction, o.maximumAdvanceFraction, o.searchAdvanceFraction,
                     o.maximumScore, o.minimumScoreMargin, o.minimumConfidence}) {
        if (!std::isfinite(v)) return false;
    }
    auto unit = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!(o.minimumOverlapFraction > 0.0 && o.minimumOverlapFraction <= 1.0)) return false;
    if (!unit(o.maximumAdvanceFraction) || !unit(o.searchAdvanceFraction) || !unit(o.minimumConfidence)) {
        return false;
    }
    if (o.maximumScore < 0 || o.minimumScoreMargin < 0) return false;
    for (int32_t v :
         {o.expectedAdvance, o.advanceTolerance, o.leftInset, o.rightInset, o.topInset, o.bottomInset}) {
        if (v < 0) return false;
    }
    if (int64_t(o.leftInset) >= int64_t(a.width) - o.rightInset) return false;
    if (int64_t(o.topInset) >= int64_t(a.height) - o.bottomInset) return false;
    return o.exactEvaluationBudget >= 1 && o.exactEvaluationBudget <= 1000000;
}

MatchResult OverlapMatcher::match(const ScrollFrame& first, const ScrollFrame& second,
                                  const MatchOptions& options) const {
    if (!matchInputsAreValid(first, second, options)) return MatchResult::rejection();
    const int32_t h = first.height;
    const int32_t e = options.expectedAdvance;
    if (e > 0 && e <= std::min(explorationLimit(options, h), acceptanceLimit(options, h))) {
        double s = lumaScore(first, second, e, options, false, 256, 384, 0);
        double t = std::min(0.03, options.maximumScore);
        if (std::isfinite(s) && s <= std::min(0.005, t) &&
            scoreConfidence(s, t) >= options.minimumConfidence) {
            return {MatchKind::matched, e, h - e, scoreConfidence(s, t), s, 0};
        }
    }
    if (h > 512) return reducedScaleMatch(first, second, options);
    if (options.restrictsToChangedRegion) return changedRegionStep(first, second, options);
    return boundedSearch(first, second, options);
}

MatchResult OverlapMatcher::changedRegionStep(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& options) const {
    MatchOptions copy = options;
    copy.restrictsToChangedRegion = 0;
    const int32_t w = first.width, h = first.height;
    const bool expected = options.expectedAdvance > 0;
    ChangedBox box = changedBounds(first, second, copy, parallelism_);
    bool restricted = false;
    if (box.empty) {
        if (expected) return match(first, second, copy);
    } else {
        int64_t usable =
            int64_t(w - copy.leftInset - copy.rightInset) * int64_t(h - copy.topInset - copy.bottomInset);
        if (usable < 262144) return match(first, second, copy);
        int64_t area =
            int64_t(box.lastColumn - box.firstColumn + 1) * int64_t(box.lastRow - box.firstRow + 1);
        if (10 * area < 3 * usable) {
            if (!expected) return {MatchKind::ambiguous, 0, 0, 0.0, 0.0, 0};
            return match(first, second, copy);
        }
        MatchOptions narrowed = copy;
        narrowed.leftInset = std::max(copy.leftInset, box.firstColumn);
        narrowed.rightInset = std::max(copy.rightInset, w - 1 - box.lastColumn);
        narrowed.topInset = std::max(copy.topInset, box.firstRow);
        narrowed.bottomInset = std::max(copy.bottomInset, h - 1 - box.lastRow);
        restricted = !(narrowed == copy);
        copy = narrowed;
        if (expected) return match(first, second, copy);
    }
    if (options.thoroughSearch || restricted) {
        auto p = pyramidSearch(first, second, copy, parallelism_);
        if (p &&
            (p->kind == MatchKind::matched || (p->kind == MatchKind::ambiguous && p->confidence >= 0.8))) {
            return *p;
        }
    }
    MatchResult r = match(first, second, copy);
    if ((r.kind == MatchKind::matched && r.advance > 0) || !(options.thoroughSearch || restricted)) return r;
    auto x = exhaustiveLumaScan(first, second, copy);
    if (x && (x->kind == MatchKind::matched || (x->kind == MatchKind::ambiguous && x->confidence >= 0.8))) {
        return *x;
    }
    return r;
}

ScrollFrame reduceFrame(const ScrollFrame& frame, const Parallelism& parallelism) {
    constexpr int32_t kRows = 512;
    ScrollFrame reduced;
    try {
        auto made = ScrollFrame::make(frame.width, kRows);
        if (!made) return {};
        reduced = std::move(*made);
    } catch (const std::bad_alloc&) {
        return {};
    }
    parallelFor(parallelism, kRows, kRows, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            InterpolationTap t = interpolationTap(int32_t(i), kRows, frame.height);
            const uint8_t* r0 = frame.row(t.c0);
            const uint8_t* r1 = frame.row(t.c1);
            uint8_t* out = reduced.mutableRow(int32_t(i));
            for (int32_t x = 0; x < frame.width; ++x) {
                int g0 = greyOf(r0 + size_t(x) * 4), g1 = greyOf(r1 + size_t(x) * 4);
                uint8_t v = uint8_t((g0 * (256 - t.w) + g1 * t.w + 128) >> 8);
                uint8_t* px = out + size_t(x) * 4;
                px[0] = px[1] = px[2] = v;
                px[3] = 255;
            }
        }
    });
    return reduced;
}

namespace {

int32_t scaledOption(int32_t value, double f) {
    if (value == 0) return 0;
    return std::max<int32_t>(1, int32_t(std::round(double(value) * f)));
}

MatchResult verifyMasked(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o, int32_t advance,
                         double confidence, double score, const Parallelism& parallelism) {
    const int32_t h = a.height;
    MatchResult kept{MatchKind::matched, advance, h - advance, confidence, score, 1};
    double c = channelScore(a, b, advance, o, 128, 128);
    if (c <= 0.03) return kept;
    const int32_t accept = acceptanceLimit(o, h);
    std::vector<int32_t> all;
    for (int32_t d = 1; d <= accept; ++d) all.push_back(d);
    auto coarse = scoreCandidates(a, b, o, all, ScoreVariant::coarseColour, 0, parallelism);
    sortByScore(coarse);
    std::vector<int32_t> picks;
    for (const CandidateScore& cs : coarse) {
        if (picks.size() >= 16) break;
        bool near =
            std::any_of(picks.begin(), picks.end(), [&](int32_t p) { return std::abs(p - cs.advance) <= 4; });
        if (!near) picks.push_back(cs.advance);
    }
    std::vector<int32_t> around;
    for (int32_t p : picks) {
        for (int32_t d = std::max(p - 2, 1); d <= std::min(p + 2, accept); ++d) around.push_back(d);
    }
    auto fine = scoreCandidates(a, b, o, around, ScoreVariant::fineColour, 0, parallelism);
    std::stable_sort(fine.begin(), fine.end(), [](const CandidateScore& x, const CandidateScore& y) {
        if (x.score != y.score) return x.score < y.score;
        return x.advance < y.advance;
    });
    if (!fine.empty() && fine.front().score <= 0.01 && c > 2 * fine.front().score) {
        auto [d, s] = fine.front();
        return {MatchKind::matched, d, h - d, scoreConfidence(s, 0.03), s, 1};
    }
    return kept;
}

}  // namespace

MatchResult OverlapMatcher::reducedScaleMatch(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& o) const {
    const int32_t h = first.height;
    const double f = 512.0 / double(h);
    ScrollFrame smallFirst = reduceFrame(first, parallelism_);
    if (!smallFirst.isValid()) return MatchResult::rejection();
    ScrollFrame smallSecond = reduceFrame(second, parallelism_);
    if (!smallSecond.isValid()) return MatchResult::rejection();

    MatchOptions reduced = o;
    reduced.expectedAdvance = scaledOption(o.expectedAdvance, f);
    reduced.advanceTolerance = scaledOption(o.advanceTolerance, f);
    reduced.topInset = scaledOption(o.topInset, f);
    reduced.bottomInset = scaledOption(o.bottomInset, f);

    const MatchResult r = match(smallFirst, smallSecond, reduced);
    const bool masked = r.scoreIsPixelFraction != 0;
    std::vector<CandidateScore> smallCandidates;
    if (!masked) exhaustiveLumaScan(smallFirst, smallSecond, reduced, &smallCandidates);

    const int32_t m = std::clamp<int32_t>(int32_t(std::round(double(r.advance) / f)), 0, h);
    if (r.advance < 1) {
        if (o.thoroughSearch) {
            if (auto dup = exactDuplicateSearch(first, second, o)) return *dup;
        }
        return {r.kind, m, h - m, r.confidence, r.score, r.scoreIsPixelFraction};
    }

    const int32_t accept = acceptanceLimit(o, h);
    const int32_t upper = std::min(accept, explorationLimit(o, h));
    const int32_t radius = std::max<int32_t>(2, int32_t(std::ceil(2.0 / f)));
    std::vector<bool> taken(size_t(std::max(0, accept) + 1), false);
    std::vector<int32_t> advances;
    auto window = [&](int64_t c) {
        for (int64_t d = std::max<int64_t>(1, c - radius); d <= std::min<int64_t>(c + radius, upper); ++d) {
            if (taken[size_t(d)]) continue;
            taken[size_t(d)] = true;
            advances.push_back(int32_t(d));
        }
    };
    window(m);
    for (size_t i = 0; i < std::min<size_t>(16, smallCandidates.size()); ++i) {
        window(int64_t(std::round(double(smallCandidates[i].advance) / f)));
    }

    auto coarse =
        scoreCandidates(first, second, o, advances, masked ? ScoreVariant::masked : ScoreVariant::coarseGrey,
                        128, parallelism_);
    sortByScore(coarse);
    std::vector<int32_t> shortList;
    for (size_t i = 0; i < std::min<size_t>(8, coarse.size()); ++i) shortList.push_back(coarse[i].advance);

    if (o.thoroughSearch &&
        !(r.kind == MatchKind::matched && channelScore(first, second, m, o, 128, 128) == 0.0)) {
        if (auto dup = exactDuplicateSearch(first, second, o)) return *dup;
    }

    std::vector<CandidateScore> refined;
    if (masked) {
        if (!coarse.empty() && coarse.front().score == 0.0) {
            refined = {coarse.front()};
        } else {
            refined = scoreCandidates(first, second, o, shortList, ScoreVariant::masked, 256, parallelism_);
        }
    } else {
        refined = scoreCandidates(first, second, o, shortList, ScoreVariant::fineGrey, 0, parallelism_);
    }
    sortByScore(refined);

    if (refined.empty()) {
        if (masked && r.kind == MatchKind::matched && m > 0) {
            return verifyMasked(first, second, o, m, r.confidence, r.score, parallelism_);
        }
        return {r.kind, m, h - m, r.confidence, r.score, r.scoreIsPixelFraction};
    }
    auto [d, s] = refined.front();
    const double t = masked ? 0.3 : o.maximumScore;
    const double c1 = scoreConfidence(s, t);
    const int32_t separation = std::max(2, h / 512);
    double s2 = kInfinity;
    for (size_t i = 1; i < refined.size(); ++i) {
        if (std::abs(refined[i].advance - d) > separation) {
            s2 = refined[i].score;
            break;
        }
    }
    const double confidence = masked ? c1 : c1 * marginConfidence(s, s2, o.minimumScoreMargin);
    MatchKind kind;
    if ((!masked && o.minimumScoreMargin > s2 - s) ||
        (smallCandidates.empty() && r.kind == MatchKind::ambiguous && r.score <= o.maximumScore)) {
        kind = MatchKind::ambiguous;
    } else if (s < t) {
        if (masked) return verifyMasked(first, second, o, d, c1, s, parallelism_);
        kind = confidence >= o.minimumConfidence ? MatchKind::matched : MatchKind::rejected;
    } else {
        kind = MatchKind::rejected;
    }
    return {kind, d, h - d, confidence, s, r.scoreIsPixelFraction};
}

}  // namespace tarnix::stitch
