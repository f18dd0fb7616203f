#include "stitch/overlap_matcher.h"

#include <algorithm>
#include <cmath>

#include "stitch/bounded_search.h"
#include "stitch/frame_scores.h"
#include "stitch/pyramid_search.h"

namespace tarnix::stitch {

namespace {

// Frames taller than this are matched on grey copies this many rows high first, then only
// around the advances found there at full size: the search on a tall frame costs what it costs
// on this height, which still keeps a few rows of every text line.
constexpr int32_t kReducedRows = 512;

// A frame pair scrolled by the expected advance is taken without a search when its luma score
// on this grid of samples is at most kQuickAcceptScore: a near-exact fit at the expected
// advance needs no search, and a sampled grid keeps the check cheap on large frames.
constexpr int32_t kQuickCheckColumns = 256;
constexpr int32_t kQuickCheckRows = 384;
constexpr double kQuickScoreScale = 0.03;
constexpr double kQuickAcceptScore = 0.005;

// Below this many usable pixels a frame is searched whole: restricting it to its changed area
// saves little and leaves too few rows to match.
constexpr int64_t kSmallestRestrictedArea = 262144;
// A changed area under 3/10 of the usable one is too small to place the frame by: only part of
// the view changed, so without an expected advance the answer is ambiguous.
constexpr int64_t kChangedShareNumerator = 3;
constexpr int64_t kChangedShareDenominator = 10;
// An ambiguous answer of the deeper searches is still taken from this confidence up.
constexpr double kAmbiguousAcceptConfidence = 0.8;

// interpolationTap's weights are in 1/256 steps.
constexpr int kTapOne = 256;

// The best reduced-scale candidates besides the reduced match that are looked at again at full
// size: enough to cover the repeats of periodic content without scoring every advance.
constexpr size_t kReducedCandidatesRechecked = 16;
// Each reduced candidate is widened to this many reduced rows either side at full size, at
// least kSmallestWindowRadius rows, since one reduced row stands for several full rows.
constexpr double kWindowReducedRows = 2.0;
constexpr int32_t kSmallestWindowRadius = 2;
// Coarse full-size candidates scored finely: the fine score costs the most, and the right
// advance is among the first few coarse ones.
constexpr size_t kShortListSize = 8;
// Columns sampled by the masked score in its coarse and its refining pass.
constexpr int32_t kCoarseMaskedColumns = 128;
constexpr int32_t kRefinedMaskedColumns = 256;
// The highest masked score (the share of changed pixels that disagree) a match may have.
constexpr double kMaskedScoreLimit = 0.3;

// A masked match is checked in colour on this grid of columns and rows; a colour score up to
// kColourAgreement keeps it.
constexpr int32_t kColourCheckSamples = 128;
constexpr double kColourAgreement = 0.03;
// Otherwise the best colour candidates, at least kPickSpacing rows apart, are scored finely
// within kPickRadius rows; the best replaces the masked match when it scores at most
// kColourReplaceScore and less than half the masked match's colour score.
constexpr size_t kColourPicks = 16;
constexpr int32_t kPickSpacing = 4;
constexpr int32_t kPickRadius = 2;
constexpr double kColourReplaceScore = 0.01;

bool placeable(const MatchResult& r) {
    return r.kind == MatchKind::matched ||
           (r.kind == MatchKind::ambiguous && r.confidence >= kAmbiguousAcceptConfidence);
}

std::optional<MatchResult> expectedAdvanceMatch(const ScrollFrame& first, const ScrollFrame& second,
                                                const MatchOptions& options) {
    const int32_t h = first.height;
    const int32_t e = options.expectedAdvance;
    if (e <= 0 || e > std::min(explorationLimit(options, h), acceptanceLimit(options, h)))
        return std::nullopt;
    double s = lumaScore(first, second, e, options, false, kQuickCheckColumns, kQuickCheckRows, 0);
    double t = std::min(kQuickScoreScale, options.maximumScore);
    if (std::isfinite(s) && s <= std::min(kQuickAcceptScore, t) &&
        scoreConfidence(s, t) >= options.minimumConfidence) {
        return MatchResult{MatchKind::matched, e, h - e, scoreConfidence(s, t), s, 0};
    }
    return std::nullopt;
}

enum class ChangedRegion { wholeFrame, tooSmall, narrowed, unchanged };

// Narrows `options`' insets to the box of changed pixels where that box is worth searching alone.
ChangedRegion narrowToChange(int32_t w, int32_t h, const ChangedBox& box, MatchOptions& options) {
    int64_t usable = int64_t(w - options.leftInset - options.rightInset) *
                     int64_t(h - options.topInset - options.bottomInset);
    if (usable < kSmallestRestrictedArea) return ChangedRegion::wholeFrame;
    int64_t area = int64_t(box.lastColumn - box.firstColumn + 1) * int64_t(box.lastRow - box.firstRow + 1);
    if (kChangedShareDenominator * area < kChangedShareNumerator * usable) return ChangedRegion::tooSmall;
    MatchOptions narrowed = options;
    narrowed.leftInset = std::max(options.leftInset, box.firstColumn);
    narrowed.rightInset = std::max(options.rightInset, w - 1 - box.lastColumn);
    narrowed.topInset = std::max(options.topInset, box.firstRow);
    narrowed.bottomInset = std::max(options.bottomInset, h - 1 - box.lastRow);
    const bool restricted = !(narrowed == options);
    options = narrowed;
    return restricted ? ChangedRegion::narrowed : ChangedRegion::unchanged;
}

}  // namespace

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
    if (auto quick = expectedAdvanceMatch(first, second, options)) return *quick;
    if (first.height > kReducedRows) return reducedScaleMatch(first, second, options);
    if (options.restrictsToChangedRegion) return changedRegionStep(first, second, options);
    return boundedSearch(first, second, options);
}

MatchResult OverlapMatcher::changedRegionStep(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& options) const {
    MatchOptions copy = options;
    copy.restrictsToChangedRegion = 0;
    const bool expected = options.expectedAdvance > 0;
    ChangedBox box = changedBounds(first, second, copy, parallelism_);
    bool restricted = false;
    if (box.empty) {
        if (expected) return match(first, second, copy);
    } else {
        switch (narrowToChange(first.width, first.height, box, copy)) {
            case ChangedRegion::wholeFrame:
                return match(first, second, copy);
            case ChangedRegion::tooSmall:
                if (!expected) return {MatchKind::ambiguous, 0, 0, 0.0, 0.0, 0};
                return match(first, second, copy);
            case ChangedRegion::narrowed:
                restricted = true;
                [[fallthrough]];
            case ChangedRegion::unchanged:
                if (expected) return match(first, second, copy);
        }
    }
    return searchChangedRegion(first, second, copy, options.thoroughSearch || restricted);
}

// With `deep`, the pyramid search goes first and the exhaustive scan backs up the plain match.
MatchResult OverlapMatcher::searchChangedRegion(const ScrollFrame& first, const ScrollFrame& second,
                                                const MatchOptions& options, bool deep) const {
    if (deep) {
        auto p = pyramidSearch(first, second, options, parallelism_);
        if (p && placeable(*p)) return *p;
    }
    MatchResult r = match(first, second, options);
    if ((r.kind == MatchKind::matched && r.advance > 0) || !deep) return r;
    auto x = exhaustiveLumaScan(first, second, options);
    if (x && placeable(*x)) return *x;
    return r;
}

ScrollFrame reduceFrame(const ScrollFrame& frame, const Parallelism& parallelism) {
    ScrollFrame reduced;
    try {
        auto made = ScrollFrame::make(frame.width, kReducedRows);
        if (!made) return {};
        reduced = std::move(*made);
    } catch (const std::bad_alloc&) {
        return {};
    }
    parallelFor(parallelism, kReducedRows, kReducedRows, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            InterpolationTap t = interpolationTap(int32_t(i), kReducedRows, frame.height);
            const uint8_t* r0 = frame.row(t.c0);
            const uint8_t* r1 = frame.row(t.c1);
            uint8_t* out = reduced.mutableRow(int32_t(i));
            for (int32_t x = 0; x < frame.width; ++x) {
                int g0 = greyOf(r0 + size_t(x) * 4), g1 = greyOf(r1 + size_t(x) * 4);
                uint8_t v = uint8_t((g0 * (kTapOne - t.w) + g1 * t.w + kTapOne / 2) / kTapOne);
                uint8_t* px = out + size_t(x) * 4;
                px[0] = px[1] = px[2] = v;
                px[3] = 255;
            }
        }
    });
    return reduced;
}

namespace {

// What the reduced-scale match found, in full-size rows where `advance` says so.
struct ReducedMatch {
    MatchResult match;
    int32_t advance = 0;  // full-size rows
    bool masked = false;
    std::vector<CandidateScore> candidates;  // reduced rows, best first
    double scale = 1.0;                      // reduced rows per full-size row
};

int32_t scaledOption(int32_t value, double f) {
    if (value == 0) return 0;
    return std::max<int32_t>(1, int32_t(std::round(double(value) * f)));
}

MatchOptions reducedOptions(const MatchOptions& o, double f) {
    MatchOptions reduced = o;
    reduced.expectedAdvance = scaledOption(o.expectedAdvance, f);
    reduced.advanceTolerance = scaledOption(o.advanceTolerance, f);
    reduced.topInset = scaledOption(o.topInset, f);
    reduced.bottomInset = scaledOption(o.bottomInset, f);
    return reduced;
}

MatchResult unrefined(const ReducedMatch& reduced, int32_t h) {
    const MatchResult& r = reduced.match;
    return {r.kind, reduced.advance, h - reduced.advance, r.confidence, r.score, r.scoreIsPixelFraction};
}

std::vector<int32_t> colourPicks(const std::vector<CandidateScore>& sorted) {
    std::vector<int32_t> picks;
    for (const CandidateScore& cs : sorted) {
        if (picks.size() >= kColourPicks) break;
        bool near = std::any_of(picks.begin(), picks.end(),
                                [&](int32_t p) { return std::abs(p - cs.advance) <= kPickSpacing; });
        if (!near) picks.push_back(cs.advance);
    }
    return picks;
}

MatchResult verifyMasked(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o, int32_t advance,
                         double confidence, double score, const Parallelism& parallelism) {
    const int32_t h = a.height;
    MatchResult kept{MatchKind::matched, advance, h - advance, confidence, score, 1};
    double c = channelScore(a, b, advance, o, kColourCheckSamples, kColourCheckSamples);
    if (c <= kColourAgreement) return kept;
    const int32_t accept = acceptanceLimit(o, h);
    std::vector<int32_t> all;
    for (int32_t d = 1; d <= accept; ++d) all.push_back(d);
    auto coarse = scoreCandidates(a, b, o, all, ScoreVariant::coarseColour, 0, parallelism);
    sortByScore(coarse);
    std::vector<int32_t> around;
    for (int32_t p : colourPicks(coarse)) {
        for (int32_t d = std::max(p - kPickRadius, 1); d <= std::min(p + kPickRadius, accept); ++d) {
            around.push_back(d);
        }
    }
    auto fine = scoreCandidates(a, b, o, around, ScoreVariant::fineColour, 0, parallelism);
    std::stable_sort(fine.begin(), fine.end(), [](const CandidateScore& x, const CandidateScore& y) {
        if (x.score != y.score) return x.score < y.score;
        return x.advance < y.advance;
    });
    if (!fine.empty() && fine.front().score <= kColourReplaceScore && c > 2 * fine.front().score) {
        auto [d, s] = fine.front();
        return {MatchKind::matched, d, h - d, scoreConfidence(s, kColourAgreement), s, 1};
    }
    return kept;
}

// Full-size advances around the reduced match and its best reduced candidates, each once.
std::vector<int32_t> fullSizeAdvances(const MatchOptions& o, int32_t h, const ReducedMatch& reduced) {
    const int32_t accept = acceptanceLimit(o, h);
    const int32_t upper = std::min(accept, explorationLimit(o, h));
    const double f = reduced.scale;
    const int32_t radius =
        std::max<int32_t>(kSmallestWindowRadius, int32_t(std::ceil(kWindowReducedRows / f)));
    std::vector<bool> taken(size_t(std::max(0, accept) + 1), false);
    std::vector<int32_t> advances;
    auto window = [&](int64_t c) {
        for (int64_t d = std::max<int64_t>(1, c - radius); d <= std::min<int64_t>(c + radius, upper); ++d) {
            if (taken[size_t(d)]) continue;
            taken[size_t(d)] = true;
            advances.push_back(int32_t(d));
        }
    };
    window(reduced.advance);
    for (size_t i = 0; i < std::min(kReducedCandidatesRechecked, reduced.candidates.size()); ++i) {
        window(int64_t(std::round(double(reduced.candidates[i].advance) / f)));
    }
    return advances;
}

std::vector<CandidateScore> refineCandidates(const ScrollFrame& first, const ScrollFrame& second,
                                             const MatchOptions& o, const std::vector<CandidateScore>& coarse,
                                             bool masked, const Parallelism& parallelism) {
    std::vector<int32_t> shortList;
    for (size_t i = 0; i < std::min(kShortListSize, coarse.size()); ++i)
        shortList.push_back(coarse[i].advance);
    std::vector<CandidateScore> refined;
    if (masked) {
        if (!coarse.empty() && coarse.front().score == 0.0) {
            refined = {coarse.front()};
        } else {
            refined = scoreCandidates(first, second, o, shortList, ScoreVariant::masked,
                                      kRefinedMaskedColumns, parallelism);
        }
    } else {
        refined = scoreCandidates(first, second, o, shortList, ScoreVariant::fineGrey, 0, parallelism);
    }
    sortByScore(refined);
    return refined;
}

// The score of the best candidate that is not a near neighbour of the winner `d`.
double runnerUpScore(const std::vector<CandidateScore>& refined, int32_t d, int32_t separation) {
    for (size_t i = 1; i < refined.size(); ++i) {
        if (std::abs(refined[i].advance - d) > separation) return refined[i].score;
    }
    return kInfinity;
}

MatchResult judgeBest(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& o,
                      const std::vector<CandidateScore>& refined, const ReducedMatch& reduced,
                      const Parallelism& parallelism) {
    const int32_t h = first.height;
    const MatchResult& r = reduced.match;
    const bool masked = reduced.masked;
    auto [d, s] = refined.front();
    const double t = masked ? kMaskedScoreLimit : o.maximumScore;
    const double c1 = scoreConfidence(s, t);
    const double s2 = runnerUpScore(refined, d, std::max(2, h / kReducedRows));
    const double confidence = masked ? c1 : c1 * marginConfidence(s, s2, o.minimumScoreMargin);
    MatchKind kind;
    if ((!masked && o.minimumScoreMargin > s2 - s) ||
        (reduced.candidates.empty() && r.kind == MatchKind::ambiguous && r.score <= o.maximumScore)) {
        kind = MatchKind::ambiguous;
    } else if (s < t) {
        if (masked) return verifyMasked(first, second, o, d, c1, s, parallelism);
        kind = confidence >= o.minimumConfidence ? MatchKind::matched : MatchKind::rejected;
    } else {
        kind = MatchKind::rejected;
    }
    return {kind, d, h - d, confidence, s, r.scoreIsPixelFraction};
}

MatchResult refineAtFullSize(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& o,
                             const ReducedMatch& reduced, const Parallelism& parallelism) {
    const int32_t h = first.height;
    const MatchResult& r = reduced.match;
    const int32_t m = reduced.advance;
    auto coarse = scoreCandidates(first, second, o, fullSizeAdvances(o, h, reduced),
                                  reduced.masked ? ScoreVariant::masked : ScoreVariant::coarseGrey,
                                  kCoarseMaskedColumns, parallelism);
    sortByScore(coarse);
    if (o.thoroughSearch &&
        !(r.kind == MatchKind::matched &&
          channelScore(first, second, m, o, kColourCheckSamples, kColourCheckSamples) == 0.0)) {
        if (auto dup = exactDuplicateSearch(first, second, o)) return *dup;
    }
    const auto refined = refineCandidates(first, second, o, coarse, reduced.masked, parallelism);
    if (refined.empty()) {
        if (reduced.masked && r.kind == MatchKind::matched && m > 0) {
            return verifyMasked(first, second, o, m, r.confidence, r.score, parallelism);
        }
        return unrefined(reduced, h);
    }
    return judgeBest(first, second, o, refined, reduced, parallelism);
}

}  // namespace

MatchResult OverlapMatcher::reducedScaleMatch(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& o) const {
    const int32_t h = first.height;
    ReducedMatch reduced;
    reduced.scale = double(kReducedRows) / double(h);
    ScrollFrame smallFirst = reduceFrame(first, parallelism_);
    if (!smallFirst.isValid()) return MatchResult::rejection();
    ScrollFrame smallSecond = reduceFrame(second, parallelism_);
    if (!smallSecond.isValid()) return MatchResult::rejection();

    const MatchOptions smallOptions = reducedOptions(o, reduced.scale);
    reduced.match = match(smallFirst, smallSecond, smallOptions);
    reduced.masked = reduced.match.scoreIsPixelFraction != 0;
    if (!reduced.masked) exhaustiveLumaScan(smallFirst, smallSecond, smallOptions, &reduced.candidates);
    reduced.advance =
        std::clamp<int32_t>(int32_t(std::round(double(reduced.match.advance) / reduced.scale)), 0, h);
    if (reduced.match.advance < 1) {
        if (o.thoroughSearch) {
            if (auto dup = exactDuplicateSearch(first, second, o)) return *dup;
        }
        return unrefined(reduced, h);
    }
    return refineAtFullSize(first, second, o, reduced, parallelism_);
}

}  // namespace tarnix::stitch
