/*
 * Finds how many rows the second frame has advanced past the first, where advance d lines up row y
 * + d of the first with row y of the second. Candidates around the expected advance are tried
 * directly on the frames, and only if none is good enough is a BoundedSearch built. It gives each
 * advance a bound from column-band sums, then spends a limited number of exact scores in bound
 * order until the remaining bounds lie too far above the best score. The lowest score and its
 * closest distinct competitor then decide between matched, ambiguous and rejected.
 */
#include "stitch/bounded_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "stitch/frame_scores.h"

namespace tarnix::stitch {

namespace {

// These two steps widen a comparison by one representable double, so that rounding alone cannot
// rule out a candidate sitting exactly on a limit.
double nextUp(double x) {
    return std::nextafter(x, kInfinity);
}
double nextDown(double x) {
    return std::nextafter(x, -kInfinity);
}

// One byte per pixel with no row padding, so row y starts at y * width.
struct GreyImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grey;
    const uint8_t* row(int32_t y) const { return grey.data() + size_t(y) * size_t(width); }
};

GreyImage makeGrey(const ScrollFrame& frame) {
    GreyImage g{frame.width, frame.height, std::vector<uint8_t>(size_t(frame.width) * size_t(frame.height))};
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint8_t* src = frame.row(y);
        uint8_t* dst = g.grey.data() + size_t(y) * size_t(frame.width);
        for (int32_t x = 0; x < frame.width; ++x) dst[x] = greyOf(src + size_t(x) * 4);
    }
    return g;
}

// Per-row totals for each column band, stored at y * bands + band. `alternating` adds even columns
// and subtracts odd ones, which exposes fine patterns that a plain sum cancels out. Pixels 10, 0
// against 0, 10 have equal sums, but alternating totals of 10 and -10.
struct BandSums {
    int32_t bands = 0;
    std::vector<int64_t> widths;
    std::vector<uint64_t> sums;
    std::vector<int64_t> alternating;
};

BandSums buildBandSums(const GreyImage& image, int32_t leftInset, int32_t rightInset, int32_t requested) {
    BandSums b;
    int32_t u = image.width - leftInset - rightInset;
    if (u <= 0) return b;
    // Never more bands than usable columns, so each band has at least one. If the insets leave no
    // columns, bands stays 0 and lowerBound answers infinity.
    int32_t n = std::min(u, requested);
    b.bands = n;
    b.widths.resize(size_t(n));
    b.sums.assign(size_t(n) * size_t(image.height), 0);
    b.alternating.assign(size_t(n) * size_t(image.height), 0);
    for (int32_t m = 0; m < n; ++m) {
        // Bands differ by at most one column: 100 columns in 64 bands start at 0, 1, 3, 4 and so
        // on. The 64-bit product keeps the multiplication from overflowing.
        int32_t c0 = leftInset + int32_t(int64_t(m) * u / n);
        int32_t c1 = leftInset + int32_t(int64_t(m + 1) * u / n);
        b.widths[size_t(m)] = c1 - c0;
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t* row = image.row(y);
            uint64_t sum = 0;
            int64_t alt = 0;
            for (int32_t x = c0; x < c1; ++x) {
                sum += row[x];
                // The sign follows the column in the whole image, not in the band, so both frames
                // use the same sign for the same column.
                alt += (x % 2 == 0) ? int64_t(row[x]) : -int64_t(row[x]);
            }
            b.sums[size_t(y) * size_t(n) + size_t(m)] = sum;
            b.alternating[size_t(y) * size_t(n) + size_t(m)] = alt;
        }
    }
    return b;
}

// Bound order: finite before non-finite, ascending, ties by smaller advance.
bool boundLess(const CandidateScore& a, const CandidateScore& b) {
    // Testing for finite values first keeps this a valid sort order even for NaN, which would
    // break a plain < comparison.
    bool fa = std::isfinite(a.score), fb = std::isfinite(b.score);
    if (fa != fb) return fa;
    if (fa && a.score != b.score) return a.score < b.score;
    return a.advance < b.advance;
}

// Good for one run: the budget, the flags and the best score are not reset. bounds_, exact_ and
// evaluated_ are all indexed by advance.
class BoundedSearch {
  public:
    BoundedSearch(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& options)
        : o_(options), h_(first.height), w_(first.width), a_(makeGrey(first)), b_(makeGrey(second)) {
        limit_ = explorationLimit(options, h_);
        // Entry d must stay at index d, because findOther reads bounds_[i] by advance. Sorting is
        // therefore done on copies.
        for (int32_t d = 0; d <= limit_; ++d) bounds_.push_back({d, 0.0});
        // The 1.0 is a filler; a score is read only where evaluated_ is true.
        exact_.assign(bounds_.size(), 1.0);
        evaluated_.assign(bounds_.size(), false);
        budget_ = options.exactEvaluationBudget;
    }

    MatchResult run(const std::optional<MatchResult>& nearExpected);

  private:
    std::optional<double> exactScore(int32_t d);
    double lowerBound(const BandSums& a, const BandSums& b, int32_t d) const;
    // True while a candidate could still beat the best score or come within the margin of it.
    // Before there is a finite best, each finite bound passes.
    bool promising(double bound, double bestValue) const {
        return std::isfinite(bound) &&
               (!std::isfinite(bestValue) || bound < nextUp(bestValue + o_.minimumScoreMargin));
    }
    std::vector<CandidateScore> sortedBounds() const {
        auto copy = bounds_;
        std::sort(copy.begin(), copy.end(), boundLess);
        return copy;
    }
    std::vector<CandidateScore> evaluatedList() const;
    const CandidateScore* nextUnevaluated(const std::vector<CandidateScore>& sorted) const;
    bool refinementPass(int32_t bands);
    void mainLoop();
    std::optional<CandidateScore> findOther(const std::vector<CandidateScore>& list, bool rival);

    MatchOptions o_;
    int32_t h_, w_, limit_ = 0;
    GreyImage a_, b_;
    std::vector<CandidateScore> bounds_;
    std::vector<double> exact_;
    std::vector<bool> evaluated_;
    int32_t budget_ = 0;
    // Set when a score not yet computed is asked for with no budget left. From then on the best
    // score may not be the true one, so run reports no match of its own.
    bool exhausted_ = false;
    bool ambiguous_ = false;
    double best_ = kInfinity;
};

// Mean absolute grey difference over the overlap, from 0 to 1. Repeated requests come from exact_
// and cost no budget. No value means the budget is spent, while infinity means the overlap is
// empty.
std::optional<double> BoundedSearch::exactScore(int32_t d) {
    if (evaluated_[size_t(d)]) return exact_[size_t(d)];
    if (budget_ == 0) {
        exhausted_ = true;
        return std::nullopt;
    }
    --budget_;
    int64_t rows = int64_t(h_) - d - o_.bottomInset - o_.topInset;
    int64_t cols = int64_t(w_) - o_.rightInset - o_.leftInset;
    double score = kInfinity;
    if (rows > 0 && cols > 0) {
        // Up to 384 overlapping rows are read in full, columns included. Beyond that both are
        // thinned: 500 rows by 1000 columns use steps 2 and 4, giving 250 by 250 samples.
        int64_t rowStep = std::max<int64_t>(1, (rows + 383) / 384);
        int64_t colStep = rows <= 384 ? 1 : std::max<int64_t>(1, (cols + 255) / 256);
        uint64_t sum = 0, count = 0;
        for (int64_t y = o_.topInset; y < o_.topInset + rows; y += rowStep) {
            const uint8_t* ra = a_.row(int32_t(y + d));
            const uint8_t* rb = b_.row(int32_t(y));
            for (int64_t x = o_.leftInset; x < o_.leftInset + cols; x += colStep) {
                sum += uint64_t(std::abs(int(ra[x]) - int(rb[x])));
                ++count;
            }
        }
        score = double(sum) / (double(count) * 255.0);
    }
    exact_[size_t(d)] = score;
    evaluated_[size_t(d)] = true;
    return score;
}

// In each sampled row, neither the difference of two band sums nor that of two alternating sums
// can exceed the summed pixel differences of that band. The larger of the two is therefore taken
// as the band's contribution.
double BoundedSearch::lowerBound(const BandSums& a, const BandSums& b, int32_t d) const {
    int64_t e = int64_t(h_) - o_.bottomInset - d;
    if (o_.topInset >= e || a.bands == 0) return kInfinity;
    // At most 192 rows are sampled: an overlap of 300 rows gives step 2 and 150 rows.
    int64_t step = std::max<int64_t>(1, (e - o_.topInset + 191) / 192);
    unsigned __int128 acc = 0;
    uint64_t widthTotal = 0;
    size_t n = size_t(a.bands);
    for (int64_t y = o_.topInset; y < e; y += step) {
        size_t ia = size_t(y + d) * n, ib = size_t(y) * n;
        for (size_t m = 0; m < n; ++m) {
            uint64_t sa = a.sums[ia + m], sb = b.sums[ib + m];
            uint64_t sumDiff = sa > sb ? sa - sb : sb - sa;
            int64_t altDiff = a.alternating[ia + m] - b.alternating[ib + m];
            uint64_t altAbs = uint64_t(altDiff < 0 ? -altDiff : altDiff);
            acc += std::max(sumDiff, altAbs);
            widthTotal += uint64_t(a.widths[m]);
        }
    }
    // Returned as exactly 0, since nextDown would make it negative.
    if (acc == 0) return 0.0;
    long double bound = (long double)acc / ((long double)widthTotal * 255.0L);
    return nextDown(double(bound));
}

std::vector<CandidateScore> BoundedSearch::evaluatedList() const {
    std::vector<CandidateScore> list;
    for (size_t d = 0; d < evaluated_.size(); ++d) {
        if (evaluated_[d]) list.push_back({int32_t(d), exact_[d]});
    }
    std::sort(list.begin(), list.end(), boundLess);
    return list;
}

// The list ascends, so the first bound past the cutoff ends the search. The pointer refers into
// `sorted` and is valid only as long as that vector is. The cutoff uses the current best_, so a
// call after a better score may find nothing.
const CandidateScore* BoundedSearch::nextUnevaluated(const std::vector<CandidateScore>& sorted) const {
    for (const CandidateScore& c : sorted) {
        if (!std::isfinite(c.score)) return nullptr;
        if (std::isfinite(best_) && !(c.score < nextUp(o_.minimumScoreMargin + best_))) return nullptr;
        if (!evaluated_[size_t(c.advance)]) return &c;
    }
    return nullptr;
}

// Returns true when a second, finer pass is worth running.
bool BoundedSearch::refinementPass(int32_t bands) {
    BandSums sa = buildBandSums(a_, o_.leftInset, o_.rightInset, bands);
    BandSums sb = buildBandSums(b_, o_.leftInset, o_.rightInset, bands);
    // Kept fixed so that all candidates in this pass are judged against the same best score. It is
    // infinite in the first pass, which therefore refines each finite bound.
    double startBest = best_;
    int counted = 0;
    for (CandidateScore& c : bounds_) {
        if (!promising(c.score, startBest)) continue;
        double lb = lowerBound(sa, sb, c.advance);
        // A bound only ever rises; a pass that happens to give a weaker value cannot undo an
        // earlier one.
        c.score = std::isfinite(lb) ? std::max(lb, c.score) : kInfinity;
        if (promising(c.score, startBest)) ++counted;
    }
    bool few = counted <= 16;
    auto sorted = sortedBounds();
    // One exact score is taken here so that best_ can become finite; the second pass can then skip
    // candidates that are already too far off.
    if (const CandidateScore* next = nextUnevaluated(sorted)) {
        auto s = exactScore(next->advance);
        if (!s) return false;
        best_ = std::min(best_, *s);
    }
    const CandidateScore* again = nextUnevaluated(sorted);
    // Settled when even the lowest unscored bound, nudged up, is no better than the best score.
    bool settled = again == nullptr || nextUp(again->score) >= best_;
    return !few && !settled;
}

void BoundedSearch::mainLoop() {
    auto sorted = sortedBounds();
    for (size_t i = 0; i < sorted.size(); ++i) {
        const CandidateScore& c = sorted[i];
        if (!std::isfinite(c.score)) return;
        // The cutoff is the best score plus the margin, not the best alone, because rivals inside
        // the margin must be scored to notice ambiguity. With best 0.010 and margin 0.005, bounds
        // up to 0.015 are still evaluated.
        if (std::isfinite(best_) && c.score >= nextUp(best_ + o_.minimumScoreMargin)) return;
        auto s = exactScore(c.advance);
        if (!s) return;
        best_ = std::min(best_, *s);
        auto list = evaluatedList();
        if (list.size() < 2 || !(o_.minimumScoreMargin > 0)) continue;
        double nextBound = i + 1 < sorted.size() ? sorted[i + 1].score : kInfinity;
        // Once the leader is no higher than the next bound, later candidates are not expected to
        // displace it, and a rival within the margin settles the result as ambiguous without
        // further scoring.
        if (list.front().score <= nextUp(nextBound) && findOther(list, true)) {
            ambiguous_ = true;
            return;
        }
    }
}

// Finds the best entry that is a separate minimum rather than the slope of the leader's own dip.
// With `rival` set, only entries within the margin of the leader qualify. It may spend budget, so
// callers have to look at exhausted_ afterwards.
std::optional<CandidateScore> BoundedSearch::findOther(const std::vector<CandidateScore>& list, bool rival) {
    if (list.empty()) return std::nullopt;
    const CandidateScore head = list.front();
    double margin = o_.minimumScoreMargin;
    for (size_t k = 1; k < list.size(); ++k) {
        const CandidateScore entry = list[k];
        if (rival && !(margin > entry.score - head.score)) continue;
        if (entry.advance == head.advance) continue;
        // Two perfect scores are distinct matches even at neighbouring advances, so this test
        // comes before the neighbour test.
        if (entry.score == 0 && head.score == 0) return entry;
        if (std::abs(int64_t(entry.advance) - head.advance) <= 1) continue;
        // Two dips are separate if some advance between them scores above t. With margin 0.01 and
        // scores 0.010 and 0.012, the rise is capped at 1/255, so t is about 0.0159.
        double t = nextUp(std::max(std::min(margin, 1.0 / 255.0), 1e-12) + std::max(entry.score, head.score));
        int32_t lo = std::min(head.advance, entry.advance), hi = std::max(head.advance, entry.advance);
        bool valley = false;
        for (int32_t i = lo + 1; i < hi; ++i) {
            // A bound above t already proves the rise and saves an exact score.
            if (bounds_[size_t(i)].score > t) {
                valley = true;
                break;
            }
            auto s = exactScore(i);
            if (!s) break;
            if (*s > t) {
                valley = true;
                break;
            }
        }
        if (valley) return entry;
    }
    return std::nullopt;
}

MatchResult BoundedSearch::run(const std::optional<MatchResult>& nearExpected) {
    // The finer pass runs only when the first one left many candidates and no clear winner.
    if (refinementPass(64)) refinementPass(127);
    if (!exhausted_) mainLoop();
    auto fallback = [&](MatchResult r) { return nearExpected ? *nearExpected : r; };
    auto list = evaluatedList();
    if (list.empty() || !std::isfinite(list.front().score)) return fallback(MatchResult::rejection());
    auto [d, s] = list.front();
    // With the budget spent, a better advance may remain unscored, so the best one so far is
    // reported as ambiguous with confidence 0.
    if (exhausted_) return fallback({MatchKind::ambiguous, d, h_ - d, 0.0, s, 0});
    if (s > o_.maximumScore) return fallback({MatchKind::rejected, d, h_ - d, 0.0, s, 0});
    auto runnerUp = findOther(list, false);
    double s2 = runnerUp ? runnerUp->score : kInfinity;
    // Checked again because findOther can use up the last of the budget.
    if (exhausted_) return fallback({MatchKind::ambiguous, d, h_ - d, 0.0, s, 0});
    double confidence = scoreConfidence(s, o_.maximumScore) * marginConfidence(s, s2, o_.minimumScoreMargin);
    MatchKind kind = MatchKind::matched;
    // Ambiguity outranks rejection. Advances past the acceptance limit are searched as well, so a
    // best match out there is rejected instead of a worse one in range being accepted.
    if (ambiguous_ || o_.minimumScoreMargin > s2 - s) {
        kind = MatchKind::ambiguous;
    } else if (d > acceptanceLimit(o_, h_) || confidence < o_.minimumConfidence) {
        kind = MatchKind::rejected;
    }
    if (o_.expectedAdvance > 0 && nearExpected &&
        (kind != MatchKind::matched || d == 0 ||
         std::abs(int64_t(o_.expectedAdvance) - d) > o_.advanceTolerance)) {
        return *nearExpected;
    }
    return {kind, d, h_ - d, confidence, s, 0};
}

}  // namespace

std::optional<MatchResult> nearExpectedSearch(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& o) {
    int32_t e = o.expectedAdvance;
    if (e <= 0) return std::nullopt;
    int32_t h = first.height;
    // The window starts at 1 or later, so the scan never proposes a standstill. Expecting 3 with
    // tolerance 5 scans 1 to 8 when the limits allow it.
    int64_t lo = std::max<int64_t>(1, int64_t(e) - o.advanceTolerance);
    int64_t hi =
        std::min<int64_t>({explorationLimit(o, h), acceptanceLimit(o, h), int64_t(e) + o.advanceTolerance});
    if (lo > hi) return std::nullopt;
    double t = std::min(0.03, o.maximumScore);
    CandidateScore candidate{e, lumaScore(first, second, e, o, false, 256, 384, 0)};
    // A score of 0.005 or less at the expected advance is taken at once, which skips scoring the
    // whole window twice.
    if (!(std::isfinite(candidate.score) && candidate.score <= std::min(0.005, t))) {
        CandidateScore included{0, kInfinity}, skipped{0, kInfinity};
        auto consider = [e](CandidateScore& best, int32_t d, double s) {
            if (!std::isfinite(s)) return;
            // Equal scores go to the advance nearer the expected one.
            bool better = s < best.score ||
                          (s == best.score && std::abs(int64_t(d) - e) < std::abs(int64_t(best.advance) - e));
            if (better) best = {d, s};
        };
        for (int64_t d = lo; d <= hi; ++d) {
            consider(included, int32_t(d), lumaScore(first, second, int32_t(d), o, false, 256, 384, 0));
            consider(skipped, int32_t(d), lumaScore(first, second, int32_t(d), o, true, 256, 384, 256));
        }
        // A finite `skipped` result is preferred even when `included` scored lower.
        candidate = std::isfinite(skipped.score) ? skipped : included;
    }
    if (!std::isfinite(candidate.score) || candidate.score > t) return std::nullopt;
    // Confidence is measured against the tighter limit t, and no runner-up is considered here.
    double confidence = scoreConfidence(candidate.score, t);
    if (confidence < o.minimumConfidence) return std::nullopt;
    return MatchResult{MatchKind::matched, candidate.advance, h - candidate.advance,
                       confidence,         candidate.score,   0};
}

MatchResult boundedSearch(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& options) {
    auto nearExpected = nearExpectedSearch(first, second, options);
    if (nearExpected) return *nearExpected;
    return BoundedSearch(first, second, options).run(nearExpected);
}

}  // namespace tarnix::stitch
