// The session's use of exact row evidence: every match the append step asks for is first
// settled, where the rows allow it, by which shift explains the frames byte for byte; only
// pairs without enough exact evidence go to the grey matcher. Fixed bands are read off the
// same evidence: rows that hold still in place while the shift explains the rest.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {

namespace {
// A pinned band is at most this share of the frame's height.
constexpr int32_t kPinnedBandShare = 4;
// Exact evidence looks at overlaps down to this share of the frame (at least
// kSmallestOverlapRows rows), below the usual minimum overlap: Page Down in a browser leaves an
// eighth of the window shared, less a fixed footer or sticky header beside it. Such shifts
// need more support (row_evidence.h).
constexpr double kSmallestOverlapShare = 0.05;
constexpr int32_t kSmallestOverlapRows = 16;

EvidenceLimits evidenceLimits(const MatchOptions& o, int32_t h) {
    EvidenceLimits limits;
    limits.rowBegin = o.topInset;
    limits.rowEnd = h - o.bottomInset;
    const int32_t usual = std::max<int32_t>(1, int32_t(std::ceil(o.minimumOverlapFraction * h)));
    const int32_t smallest =
        std::min(usual, std::max(kSmallestOverlapRows, int32_t(std::ceil(kSmallestOverlapShare * h))));
    limits.supportedShift = std::max(0, explorationLimit(o, h));
    limits.largestShift = std::max(limits.supportedShift, h - smallest);
    limits.minimumOverlap = smallest;
    return limits;
}
}  // namespace

void ScrollStitchSession::beginAppendEvidence(const SharedFrame& frame) {
    evidence_.clear();
    auto held = [&](const SharedFrame& f) {
        if (f == reference_ || f == firstFrame_) return true;
        return std::any_of(provisional_.begin(), provisional_.end(),
                           [&](const ProvisionalFrame& p) { return p.frame == f; });
    };
    std::erase_if(signatures_, [&](const SignatureEntry& e) { return !held(e.frame); });
    current_ = frame;
}

std::shared_ptr<const FrameSignature> ScrollStitchSession::signatureOf(const ScrollFrame& frame) const {
    for (const SignatureEntry& e : signatures_) {
        if (e.frame.get() == &frame) return e.signature;
    }
    auto signature = std::make_shared<const FrameSignature>(
        computeSignature(frame, config_.edgeColumnLimit, environment_.parallelism));
    SharedFrame owner;
    for (const SharedFrame& f : {current_, reference_, firstFrame_}) {
        if (f.get() == &frame) owner = f;
    }
    for (const ProvisionalFrame& p : provisional_) {
        if (p.frame.get() == &frame) owner = p.frame;
    }
    // Only frames the session holds are remembered: their addresses cannot be reused while held.
    if (owner) signatures_.push_back({owner, signature});
    return signature;
}

PairEvidence ScrollStitchSession::evidenceFor(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& o) const {
    for (const EvidenceEntry& e : evidence_) {
        if (e.topInset != o.topInset || e.bottomInset != o.bottomInset) continue;
        if (e.first == &first && e.second == &second) return e.evidence;
        if (e.first == &second && e.second == &first) {
            PairEvidence flipped = e.evidence;
            flipped.best.shift = -flipped.best.shift;
            flipped.anchorShift = -flipped.anchorShift;
            return flipped;
        }
    }
    const EvidenceLimits limits = evidenceLimits(o, second.height);
    PairEvidence evidence;
    if (first.width == second.width && first.height == second.height && limits.rowBegin < limits.rowEnd) {
        evidence = analysePair(*signatureOf(first), *signatureOf(second), limits);
    }
    if (current_) evidence_.push_back({&first, &second, o.topInset, o.bottomInset, evidence});
    return evidence;
}

std::optional<MatchResult> ScrollStitchSession::evidenceMatch(const ScrollFrame& first,
                                                              const ScrollFrame& second,
                                                              const MatchOptions& o) const {
    const PairEvidence e = evidenceFor(first, second, o);
    const int32_t h = second.height;
    const int32_t s = e.best.shift;
    switch (e.verdict) {
        case EvidenceVerdict::inconclusive:
            if (auto hinted = hintedMatch(first, second, o)) return hinted;
            return std::nullopt;
        case EvidenceVerdict::disjoint:
            return MatchResult::rejection();
        case EvidenceVerdict::ambiguous:
            // Repeating content: several advances fit exactly, so none may be placed, unless
            // the expected scroll step singles one out.
            if (auto hinted = hintedMatch(first, second, o)) return hinted;
            return MatchResult{MatchKind::ambiguous, std::max(0, s), h - std::max(0, s), 0.0, 0.0, 0};
        case EvidenceVerdict::moved:
            break;
    }
    if (s < 0) return MatchResult::rejection();
    // Exact evidence proves an advance up to its own limit, past the grey matcher's: five
    // wheel clicks in a 900-row window scroll 600 rows and Page Down 786, and the evidence
    // holds small overlaps to a stricter standard (row_evidence.h).
    if (s > evidenceLimits(o, h).largestShift) return MatchResult{MatchKind::rejected, s, h - s, 0.0, 0.0, 0};
    const double score = e.best.matched > 0 ? double(e.best.unexplained) / double(e.best.matched) : 0.0;
    return MatchResult{MatchKind::matched, s, h - s, 1.0, score, 0};
}

std::optional<ScrollStitchSession::BandEstimate> ScrollStitchSession::evidenceBands(
    const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o) const {
    const PairEvidence e = evidenceFor(a, b, o);
    if (e.verdict == EvidenceVerdict::inconclusive) return std::nullopt;
    BandEstimate none;
    if (e.verdict != EvidenceVerdict::moved || e.best.shift == 0) return none;
    const int32_t h = b.height;
    const int32_t keep = std::max<int32_t>(1, int32_t(std::ceil(h * config_.match.minimumOverlapFraction)));
    const int32_t limit = h - keep;
    auto sa = signatureOf(a), sb = signatureOf(b);
    const int32_t start = startBand_.locked ? 0 : fixedBandRows(*sa, *sb, e.best, true, limit);
    const int32_t end = endBand_.locked ? 0 : fixedBandRows(*sa, *sb, e.best, false, limit);
    if ((start == 0 && end == 0) || int64_t(start) + end + keep > h) return none;
    const int32_t direction = e.best.shift > 0 ? 1 : 2;
    MatchOptions banded = o;
    banded.topInset = std::max(banded.topInset, start);
    banded.bottomInset = std::max(banded.bottomInset, end);
    BandEstimate out;
    out.direction = direction;
    out.match = matchIn(direction, a, b, banded);
    if (out.match.kind != MatchKind::matched || out.match.advance <= 0) {
        // The plain match would stitch the band's rows among the content (a fixed footer after
        // Page Down, when the rows shared beside it are too few to prove the advance).
        none.unplaceable = true;
        return none;
    }
    out.found = true;
    out.startFound = start > 0;
    out.startHeight = start;
    out.endFound = end > 0;
    out.endHeight = end;
    return out;
}

// On repeating content several advances fit exactly; with an expected advance, the one
// advance within its tolerance that fits is taken when it is the only one there (the repeats
// lie further apart). Nothing when no advance, or several, fit near the expected one.
std::optional<MatchResult> ScrollStitchSession::hintedMatch(const ScrollFrame& first,
                                                            const ScrollFrame& second,
                                                            const MatchOptions& o) const {
    const int32_t e = o.expectedAdvance;
    if (e <= 0 || first.width != second.width || first.height != second.height) return std::nullopt;
    const int32_t h = second.height;
    const EvidenceLimits limits = evidenceLimits(o, h);
    if (limits.rowBegin >= limits.rowEnd) return std::nullopt;
    const int32_t tolerance = std::max(0, o.advanceTolerance);
    const auto near = explainingShiftsIn(*signatureOf(first), *signatureOf(second), limits,
                                         std::max(1, e - tolerance), e + tolerance);
    if (near.empty() || near.back() - near.front() > 1) return std::nullopt;
    const int32_t s = near.front();
    return MatchResult{MatchKind::matched, s, h - s, 1.0, 0.0, 0};
}

bool ScrollStitchSession::overlapIsExact(const ScrollFrame& reference, const ScrollFrame& frame,
                                         int32_t direction, int32_t advance) const {
    const int32_t shift = direction == 1 ? advance : -advance;
    return std::any_of(evidence_.begin(), evidence_.end(), [&](const EvidenceEntry& e) {
        const bool forward = e.first == &reference && e.second == &frame;
        const bool backward = e.first == &frame && e.second == &reference;
        const int32_t s = forward ? e.evidence.best.shift : -e.evidence.best.shift;
        return (forward || backward) && e.topInset == 0 && e.bottomInset == 0 &&
               e.evidence.verdict == EvidenceVerdict::moved && s == shift &&
               e.evidence.best.unexplained == 0 &&
               std::all_of(e.evidence.best.keptBlocks.begin(), e.evidence.best.keptBlocks.end(),
                           [](uint8_t k) { return k != 0; });
    });
}

MatchResult ScrollStitchSession::matchIn(int32_t direction, const ScrollFrame& a, const ScrollFrame& b,
                                         const MatchOptions& o) const {
    const ScrollFrame& first = direction == 1 ? a : b;
    const ScrollFrame& second = direction == 1 ? b : a;
    const auto exact = evidenceMatch(first, second, o);
    if (exact && exact->kind != MatchKind::rejected) return *exact;
    if (auto pinned = pinnedBandMatch(direction, first, second, o)) return *pinned;
    if (exact) return *exact;
    MatchResult grey = matcher_.match(first, second, o);
    // The grey matcher compares brightness: bands of one colour give many advances nearly the
    // same score, and one of them may win by chance. One-colour pieces of different colours
    // meeting at the advance prove it wrong.
    if (grey.kind != MatchKind::rejected && grey.advance > 0 &&
        flatColoursDisagree(*signatureOf(first), *signatureOf(second), grey.advance, o.topInset,
                            first.height - o.bottomInset)) {
        grey.kind = MatchKind::rejected;
    }
    // On a striped table the stripes outweigh the text in brightness, and an advance a few
    // stripes off can score best. Where the distinct pieces agree on one shift that could not be
    // proven exactly (rows changing in place, a playing video), a grey answer elsewhere is wrong.
    const PairEvidence evidence = evidenceFor(first, second, o);
    if (grey.kind != MatchKind::rejected && grey.advance > 0 && evidence.anchorsAgree &&
        std::abs(grey.advance - evidence.anchorShift) > 1) {
        grey.kind = MatchKind::rejected;
    }
    return grey;
}

// A sticky header that scrolled with the page in the reference frame and is pinned at the
// window's edge in the new one (or a sticky footer scrolling up) is seen nowhere at the shift:
// it spoils the exact evidence of an overlap that is otherwise the same byte for byte. The
// new frame's rows at its edge on the side of the overlap that disagree are left out, and the
// rest must then prove the shift exactly. The band lies inside the overlap, never among the
// new rows, and the shortened overlap keeps the seam refresh off it.
std::optional<MatchResult> ScrollStitchSession::pinnedBandMatch(int32_t direction, const ScrollFrame& first,
                                                                const ScrollFrame& second,
                                                                const MatchOptions& o) const {
    if (!config_.detectsFixedBands || first.width != second.width || first.height != second.height) {
        return std::nullopt;
    }
    const int32_t h = second.height;
    const EvidenceLimits limits = evidenceLimits(o, h);
    if (limits.rowBegin >= limits.rowEnd) return std::nullopt;
    // Direction 2 compares the new frame as the first one: its edge is its highest rows.
    const int32_t rows = pinnedEdgeRows(*signatureOf(first), *signatureOf(second), limits, direction == 2,
                                        h / kPinnedBandShare);
    if (rows <= 0) return std::nullopt;
    MatchOptions trimmed = o;
    if (direction == 2) {
        trimmed.bottomInset += rows;
    } else {
        trimmed.topInset += rows;
    }
    if (int64_t(trimmed.topInset) + trimmed.bottomInset >= h) return std::nullopt;
    auto m = evidenceMatch(first, second, trimmed);
    if (!m || m->kind != MatchKind::matched || m->advance <= 0) return std::nullopt;
    m->overlapHeight = std::max(0, h - m->advance - rows);
    return m;
}

}  // namespace tarnix::stitch
