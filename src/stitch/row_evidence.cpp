#include "stitch/row_evidence.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace tarnix::stitch {

namespace {

// Blocks are about this many columns wide, and there are at most kMaximumBlocks of them.
constexpr int32_t kBlockColumns = 48;
constexpr int32_t kMaximumBlocks = 24;
constexpr size_t kRowsPerThread = 540;
// From this many blocks on, the outermost block at each side is left out of the band check.
constexpr int32_t kBandEdgeBlocksFrom = 3;
// A piece whose hash occurs more often than this in the first frame is repeating content and
// votes for no advance.
constexpr int32_t kMostOccurrences = 8;
// Shifts whose votes are checked in full, besides shift 0.
constexpr size_t kCandidates = 6;
// A block column is left out of a shift's check when more than a tenth of its informative
// pieces are unexplained there (a scroll bar's thumb, an animation).
constexpr int64_t kBlockUnexplainedShare = 10;
// ... but the columns left out may hold at most a tenth of the detailed pieces (below), and at
// least three quarters of the columns stay.
constexpr int64_t kLeftOutShare = 10;
// A shift explains the frames when at most one informative piece in twenty is unexplained,
// with at least this much evidence behind it.
constexpr int64_t kUnexplainedShare = 20;
constexpr int64_t kMinimumMatchedPieces = 24;
constexpr int32_t kMinimumMatchedRows = 4;
// Anchors are the second frame's pieces found at most once in the first frame. Frames with
// this many anchors share no rows when no shift gathers even one in kDisjointShare of them:
// shared content puts nearly all of its anchors on one shift, while repeating pieces (a
// table's edges, a recurring word) agree at many shifts and prove nothing.
constexpr int64_t kDisjointAnchors = 64;
constexpr int64_t kDisjointShare = 8;
// A shift past the usual overlap needs this many rows proven equal, and this many times the
// anchor votes of any other shift.
constexpr int32_t kSupportedMatchedRows = 8;
constexpr int64_t kSupportedVoteLead = 3;
// A textureless overlap proves a shift with at least this many rows where the colour changes.
constexpr int32_t kMinimumRunBoundaries = 2;
// Frames with at most one piece in this many textured (or changing from the row above) are
// looked at run by run.
constexpr int64_t kFlatFrameShare = 16;
// More than one flat piece pair in this many of different colours proves a shift wrong.
constexpr int64_t kFlatDisagreementShare = 32;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

struct Piece {
    uint64_t hash;
    bool flat;
};

Piece hashPiece(const uint8_t* p, int32_t pixels) {
    uint32_t first;
    std::memcpy(&first, p, 4);
    const uint64_t pair = uint64_t(first) | (uint64_t(first) << 32);
    uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(pixels);
    uint64_t differs = 0;
    int32_t x = 0;
    for (; x + 2 <= pixels; x += 2) {
        uint64_t w;
        std::memcpy(&w, p + size_t(x) * 4, 8);
        differs |= w ^ pair;
        h = std::rotl((h ^ w) * 0x9e3779b97f4a7c15ull, 29);
    }
    if (x < pixels) {
        uint32_t w;
        std::memcpy(&w, p + size_t(x) * 4, 4);
        differs |= w ^ first;
        h = std::rotl((h ^ w) * 0x9e3779b97f4a7c15ull, 29);
    }
    return {mix(h), differs == 0};
}

// Pieces of the first frame by hash: open addressing over chains of equal keys.
class PieceTable {
  public:
    PieceTable(const FrameSignature& s, int32_t rowBegin, int32_t rowEnd) {
        size_t n = size_t(std::max(0, rowEnd - rowBegin)) * size_t(s.blockCount);
        size_t capacity = std::bit_ceil(std::max<size_t>(16, n * 2));
        mask_ = capacity - 1;
        heads_.assign(capacity, -1);
        keys_.reserve(n);
        rows_.reserve(n);
        next_.reserve(n);
        for (int32_t y = rowBegin; y < rowEnd; ++y) {
            for (int32_t k = 0; k < s.blockCount; ++k) {
                if (s.isFlat(y, k)) continue;
                uint64_t key = keyOf(s.hash(y, k), k);
                int32_t index = int32_t(keys_.size());
                keys_.push_back(key);
                rows_.push_back(y);
                int32_t& head = heads_[slotOf(key)];
                next_.push_back(head);
                head = index;
            }
        }
    }

    static uint64_t keyOf(uint64_t hash, int32_t block) { return hash ^ mix(uint64_t(block) + 1); }

    // Rows of the first frame holding this key; false when there are too many.
    bool rowsOf(uint64_t key, std::vector<int32_t>& out) const {
        out.clear();
        // Chains hold every key that lands in the slot; only equal keys count.
        for (int32_t i = heads_[slotOf(key)]; i >= 0; i = next_[size_t(i)]) {
            if (keys_[size_t(i)] != key) continue;
            if (int32_t(out.size()) == kMostOccurrences) return false;
            out.push_back(rows_[size_t(i)]);
        }
        return true;
    }

  private:
    size_t slotOf(uint64_t key) const {
        // Linear chains per slot; a slot collision only lengthens the chain.
        return size_t(key) & mask_;
    }

    size_t mask_ = 0;
    std::vector<int32_t> heads_;
    std::vector<uint64_t> keys_;
    std::vector<int32_t> rows_;
    std::vector<int32_t> next_;
};

struct Votes {
    std::vector<int32_t> counts;        // index shift + largest
    std::vector<int32_t> anchorCounts;  // votes of pieces found once in the first frame
    int64_t informative = 0;            // non-flat pieces of the second frame
    int64_t anchors = 0;                // of those, the ones found at most once in the first frame

    int32_t mostAnchorVotes() const {
        return anchorCounts.empty() ? 0 : *std::max_element(anchorCounts.begin(), anchorCounts.end());
    }
};

Votes castVotes(const FrameSignature& a, const FrameSignature& b, const EvidenceLimits& l) {
    PieceTable table(a, l.rowBegin, l.rowEnd);
    Votes v;
    v.counts.assign(size_t(2 * l.largestShift + 1), 0);
    v.anchorCounts.assign(v.counts.size(), 0);
    std::vector<int32_t> rows;
    for (int32_t y = l.rowBegin; y < l.rowEnd; ++y) {
        for (int32_t k = 0; k < b.blockCount; ++k) {
            if (b.isFlat(y, k)) continue;
            ++v.informative;
            if (!table.rowsOf(PieceTable::keyOf(b.hash(y, k), k), rows)) continue;
            if (rows.size() <= 1) ++v.anchors;
            for (int32_t ya : rows) {
                int32_t s = ya - y;
                if (s < -l.largestShift || s > l.largestShift) continue;
                ++v.counts[size_t(s + l.largestShift)];
                if (rows.size() == 1) ++v.anchorCounts[size_t(s + l.largestShift)];
            }
        }
    }
    return v;
}

std::vector<int32_t> candidateShifts(const Votes& v, int32_t largest) {
    std::vector<int32_t> shifts;
    for (int32_t s = -largest; s <= largest; ++s) {
        if (s != 0 && v.counts[size_t(s + largest)] > 0) shifts.push_back(s);
    }
    auto votesOf = [&](int32_t s) { return v.counts[size_t(s + largest)]; };
    size_t keep = std::min(kCandidates, shifts.size());
    std::partial_sort(
        shifts.begin(), shifts.begin() + std::ptrdiff_t(keep), shifts.end(),
        [&](int32_t x, int32_t y) { return votesOf(x) != votesOf(y) ? votesOf(x) > votesOf(y) : x < y; });
    shifts.resize(keep);
    shifts.push_back(0);
    return shifts;
}

ShiftCheck checkShift(const FrameSignature& a, const FrameSignature& b, int32_t shift,
                      const EvidenceLimits& l) {
    ShiftCheck c;
    c.shift = shift;
    const int32_t begin = std::max(l.rowBegin, l.rowBegin - shift);
    const int32_t end = std::min(l.rowEnd, l.rowEnd - shift);
    if (end - begin < l.minimumOverlap) return c;
    const int32_t blocks = b.blockCount;
    std::vector<int64_t> matched(size_t(blocks), 0), unexplained(size_t(blocks), 0),
        detailed(size_t(blocks), 0);
    for (int32_t y = begin; y < end; ++y) {
        for (int32_t k = 0; k < blocks; ++k) {
            // A piece equal in place holds still (a fixed band); one whose counterpart at the
            // shift holds still was covered by a fixed band in the first frame.
            const uint64_t hb = b.hash(y, k), ha = a.hash(y + shift, k);
            if (!b.isFlat(y, k) && (y == 0 || b.hash(y - 1, k) != hb)) ++detailed[size_t(k)];
            if (ha == hb) {
                if (!b.isFlat(y, k)) ++matched[size_t(k)];
            } else if (a.hash(y, k) != hb && ha != b.hash(y + shift, k)) {
                ++unexplained[size_t(k)];
            }
        }
    }
    c.keptBlocks.assign(size_t(blocks), 0);
    int32_t kept = 0;
    int64_t detail = 0, leftOut = 0;
    for (int32_t k = 0; k < blocks; ++k) {
        const int64_t u = unexplained[size_t(k)], m = matched[size_t(k)];
        detail += detailed[size_t(k)];
        if (u * kBlockUnexplainedShare > m + u) {
            leftOut += detailed[size_t(k)];
            continue;
        }
        c.keptBlocks[size_t(k)] = 1;
        ++kept;
        c.matched += m;
        c.unexplained += u;
        c.compared += end - begin;
    }
    for (int32_t y = begin; y < end; ++y) {
        bool any = false, all = true;
        for (int32_t k = 0; k < blocks; ++k) {
            if (!c.keptBlocks[size_t(k)] || b.isFlat(y, k)) continue;
            any = true;
            all = all && a.hash(y + shift, k) == b.hash(y, k);
        }
        if (any && all) ++c.matchedRows;
    }
    // An overlap under the usual minimum must show more rows proven equal.
    const int32_t rowsNeeded =
        std::abs(shift) > l.supportedShift ? kSupportedMatchedRows : kMinimumMatchedRows;
    // Leaving columns out may not be what makes a shift fit: at a wrong shift the columns with
    // the distinct content (a table's numbers) are the ones that disagree. Detail is counted
    // in pieces that differ from the piece above them: a scroll bar's track beside a striped
    // table is two colours in every row, yet the same all down each stripe, and its moving
    // thumb must not outweigh the text.
    c.verified = kept * 4 >= blocks * 3 && leftOut * kLeftOutShare <= detail &&
                 c.matched >= kMinimumMatchedPieces && c.matchedRows >= rowsNeeded &&
                 c.unexplained * kUnexplainedShare <= c.matched;
    return c;
}

// A shift past the usual overlap also needs a clear lead in anchor votes (pieces found once in
// the first frame) over every other shift more than a row away from it: with few rows shared,
// a recurring line must not be what places the frame.
bool leadsTheVotes(const Votes& v, int32_t shift, int32_t largest) {
    const int32_t own = v.anchorCounts[size_t(shift + largest)];
    for (int32_t s = -largest; s <= largest; ++s) {
        // Shift 0 is what a fixed band votes for, and it is explained as one.
        if (s != 0 && std::abs(s - shift) > 1 &&
            int64_t(v.anchorCounts[size_t(s + largest)]) * kSupportedVoteLead > own)
            return false;
    }
    return own > 0;
}

// Whether the kept block columns of the second frame change between rows somewhere in
// [begin, end): rows of one run prove no height.
int32_t runBoundaries(const FrameSignature& b, const std::vector<uint8_t>& kept, int32_t begin, int32_t end) {
    int32_t boundaries = 0;
    for (int32_t y = begin + 1; y < end; ++y) {
        for (int32_t k = 0; k < b.blockCount; ++k) {
            if (kept[size_t(k)] && b.hash(y, k) != b.hash(y - 1, k)) {
                ++boundaries;
                break;
            }
        }
    }
    return boundaries;
}

// Frames without texture (bands of one colour, a gradient): row pieces are flat and vote for
// nothing, but where one colour meets the next the rows do tell heights apart. A shift explains
// the frames when at least three quarters of the block columns are equal in every row of the
// overlap and the overlap holds colour changes; every shift is tried, so that two shifts that
// both fit (stripes of a repeating pattern) are seen.
PairEvidence analyseRowRuns(const FrameSignature& a, const FrameSignature& b, const EvidenceLimits& l,
                            int32_t fromShift, int32_t toShift) {
    PairEvidence out;
    const int32_t blocks = b.blockCount;
    std::vector<uint8_t> all(size_t(blocks), 1);
    if (runBoundaries(b, all, l.rowBegin, l.rowEnd) == 0) return out;
    std::vector<uint8_t> kept(size_t(blocks), 0);
    for (int32_t shift = std::max(fromShift, -l.largestShift); shift <= std::min(toShift, l.largestShift);
         ++shift) {
        const int32_t begin = std::max(l.rowBegin, l.rowBegin - shift);
        const int32_t end = std::min(l.rowEnd, l.rowEnd - shift);
        if (end - begin < l.minimumOverlap) continue;
        int32_t keptCount = 0, failed = 0;
        for (int32_t k = 0; k < blocks && failed * 4 <= blocks; ++k) {
            bool equal = true;
            for (int32_t y = begin; y < end && equal; ++y) equal = a.hash(y + shift, k) == b.hash(y, k);
            kept[size_t(k)] = equal ? 1 : 0;
            keptCount += equal ? 1 : 0;
            failed += equal ? 0 : 1;
        }
        if (failed * 4 > blocks || keptCount * 4 < blocks * 3) continue;
        const int32_t boundaries = runBoundaries(b, kept, begin, end);
        if (boundaries < kMinimumRunBoundaries) continue;
        out.explaining.push_back(shift);
        if (out.explaining.size() == 1) {
            ShiftCheck& c = out.best;
            c.shift = shift;
            c.keptBlocks = kept;
            c.matchedRows = boundaries;
            c.matched = int64_t(boundaries) * keptCount;
            c.compared = int64_t(end - begin) * keptCount;
            c.verified = true;
        } else {
            break;  // two shifts fit: nothing more to learn
        }
    }
    if (out.explaining.size() == 1) out.verdict = EvidenceVerdict::moved;
    if (out.explaining.size() > 1) out.verdict = EvidenceVerdict::ambiguous;
    return out;
}

// Whether at most one piece in kFlatFrameShare of the second frame's rows examined is textured,
// or differs from the piece above it: a page of flat colour, or of bands whose rows repeat
// down each band (a band beside the page's margin is two colours, but the same in every row).
bool mostlyFlat(const FrameSignature& b, int32_t begin, int32_t end) {
    int64_t textured = 0, changing = 0, total = 0;
    for (int32_t y = begin; y < end; ++y) {
        for (int32_t k = 0; k < b.blockCount; ++k) {
            textured += b.isFlat(y, k) ? 0 : 1;
            changing += y > begin && b.hash(y, k) != b.hash(y - 1, k) ? 1 : 0;
        }
        total += b.blockCount;
    }
    return std::min(textured, changing) * kFlatFrameShare <= total;
}

}  // namespace

FrameSignature computeSignature(const ScrollFrame& frame, int32_t edgeColumns,
                                const Parallelism& parallelism) {
    FrameSignature s;
    s.width = frame.width;
    s.height = frame.height;
    const int32_t first = std::clamp(edgeColumns, 0, (frame.width - 1) / 2);
    const int32_t usable = frame.width - 2 * first;
    s.blockCount = std::clamp(usable / kBlockColumns, 1, kMaximumBlocks);
    const size_t cells = size_t(frame.height) * size_t(s.blockCount);
    s.hashes.resize(cells);
    s.flat.resize(cells);
    std::vector<int32_t> bounds(size_t(s.blockCount) + 1);
    for (int32_t k = 0; k <= s.blockCount; ++k)
        bounds[size_t(k)] = first + int32_t(int64_t(k) * usable / s.blockCount);
    // A thread per kRowsPerThread rows: starting threads costs more than hashing fewer rows.
    const size_t threadCap = std::max<size_t>(1, size_t(frame.height) / kRowsPerThread);
    parallelFor(parallelism, size_t(frame.height), threadCap, [&](size_t rowBegin, size_t rowEnd) {
        for (size_t y = rowBegin; y < rowEnd; ++y) {
            const uint8_t* row = frame.row(int32_t(y));
            for (int32_t k = 0; k < s.blockCount; ++k) {
                const int32_t x0 = bounds[size_t(k)];
                Piece piece = hashPiece(row + size_t(x0) * 4, bounds[size_t(k) + 1] - x0);
                s.hashes[y * size_t(s.blockCount) + size_t(k)] = piece.hash;
                s.flat[y * size_t(s.blockCount) + size_t(k)] = piece.flat ? 1 : 0;
            }
        }
    });
    return s;
}

PairEvidence analysePair(const FrameSignature& a, const FrameSignature& b, const EvidenceLimits& limits) {
    PairEvidence out;
    if (a.height != b.height || a.blockCount != b.blockCount || limits.rowBegin < 0 ||
        limits.rowEnd > b.height || limits.rowBegin >= limits.rowEnd || limits.largestShift < 0) {
        return out;
    }
    const Votes votes = castVotes(a, b, limits);
    if (votes.anchors >= kDisjointAnchors && limits.largestShift > 0) {
        int32_t top = 0, topVotes = 0;
        for (int32_t s = -limits.largestShift; s <= limits.largestShift; ++s) {
            const int32_t n = votes.anchorCounts[size_t(s + limits.largestShift)];
            if (s != 0 && n > topVotes) top = s, topVotes = n;
        }
        out.anchorShift = top;
        out.anchorsAgree = topVotes > 0 && int64_t(topVotes) * kDisjointShare >= votes.anchors &&
                           leadsTheVotes(votes, top, limits.largestShift);
    }
    std::vector<ShiftCheck> verified;
    for (int32_t shift : candidateShifts(votes, limits.largestShift)) {
        ShiftCheck c = checkShift(a, b, shift, limits);
        if (c.verified && std::abs(shift) > limits.supportedShift &&
            !leadsTheVotes(votes, shift, limits.largestShift))
            c.verified = false;
        if (c.verified) verified.push_back(std::move(c));
    }
    if (verified.empty()) {
        // Bands beside a margin are pieces found in many rows: new bands look like anchors that
        // vote for nothing, so the runs are looked at before the frames are called disjoint.
        if (mostlyFlat(b, limits.rowBegin, limits.rowEnd)) {
            out = analyseRowRuns(a, b, limits, -limits.largestShift, limits.largestShift);
            if (out.verdict != EvidenceVerdict::inconclusive) return out;
        }
        if (votes.anchors >= kDisjointAnchors && votes.mostAnchorVotes() * kDisjointShare < votes.anchors) {
            out.verdict = EvidenceVerdict::disjoint;
        }
        return out;
    }
    auto best =
        std::max_element(verified.begin(), verified.end(),
                         [](const ShiftCheck& x, const ShiftCheck& y) { return x.matched < y.matched; });
    const bool rival = std::any_of(verified.begin(), verified.end(),
                                   [&](const ShiftCheck& c) { return std::abs(c.shift - best->shift) > 1; });
    out.verdict = rival ? EvidenceVerdict::ambiguous : EvidenceVerdict::moved;
    for (const ShiftCheck& c : verified) out.explaining.push_back(c.shift);
    out.best = std::move(*best);
    return out;
}

std::vector<int32_t> explainingShiftsIn(const FrameSignature& a, const FrameSignature& b,
                                        const EvidenceLimits& limits, int32_t fromShift, int32_t toShift) {
    std::vector<int32_t> out;
    if (a.height != b.height || a.blockCount != b.blockCount || limits.rowBegin < 0 ||
        limits.rowEnd > b.height || limits.rowBegin >= limits.rowEnd) {
        return out;
    }
    fromShift = std::max(fromShift, -limits.largestShift);
    toShift = std::min(toShift, limits.largestShift);
    for (int32_t shift = fromShift; shift <= toShift; ++shift) {
        if (checkShift(a, b, shift, limits).verified) out.push_back(shift);
    }
    if (out.empty() && mostlyFlat(b, limits.rowBegin, limits.rowEnd)) {
        // Every shift of the range is tried, so the list holds all that fit.
        EvidenceLimits all = limits;
        all.largestShift = std::max(std::abs(fromShift), std::abs(toShift));
        PairEvidence runs = analyseRowRuns(a, b, all, fromShift, toShift);
        out = runs.explaining;
    }
    return out;
}

bool flatColoursDisagree(const FrameSignature& a, const FrameSignature& b, int32_t shift, int32_t rowBegin,
                         int32_t rowEnd) {
    if (a.height != b.height || a.blockCount != b.blockCount) return false;
    const int32_t begin = std::max({0, rowBegin, rowBegin - shift});
    const int32_t end = std::min({b.height, rowEnd, rowEnd - shift});
    int64_t pairs = 0, differing = 0;
    for (int32_t y = begin; y < end; ++y) {
        for (int32_t k = 0; k < b.blockCount; ++k) {
            if (!a.isFlat(y + shift, k) || !b.isFlat(y, k)) continue;
            ++pairs;
            // Pieces equal in place (a fixed band), or whose counterpart was covered by one,
            // prove nothing either way.
            const uint64_t ha = a.hash(y + shift, k), hb = b.hash(y, k);
            differing += ha != hb && a.hash(y, k) != hb && ha != b.hash(y + shift, k) ? 1 : 0;
        }
    }
    return differing * kFlatDisagreementShare > pairs;
}

int32_t pinnedEdgeRows(const FrameSignature& a, const FrameSignature& b, const EvidenceLimits& limits,
                       bool highEdgeOfFirst, int32_t limit) {
    if (a.height != b.height || a.blockCount != b.blockCount || limits.rowBegin < 0 ||
        limits.rowEnd > b.height || limits.rowBegin >= limits.rowEnd || limits.largestShift <= 0) {
        return 0;
    }
    const Votes votes = castVotes(a, b, limits);
    const auto& anchors = votes.anchorCounts;
    const auto top = std::max_element(anchors.begin() + limits.largestShift + 1, anchors.end());
    const int32_t shift = int32_t(top - anchors.begin()) - limits.largestShift;
    if (*top < kMinimumMatchedPieces || shift <= 0) return 0;
    // Rows of the frame whose edge is examined, walking inward, with their counterparts.
    const int32_t begin = std::max(limits.rowBegin, limits.rowBegin - shift);
    const int32_t end = std::min(limits.rowEnd, limits.rowEnd - shift);
    const int32_t overlap = end - begin;
    // The band ends where this many informative rows in a row agree at the shift.
    constexpr int32_t kAgreeingRows = 8;
    // A scroll bar's thumb moves in the outermost blocks whatever the band does.
    const int32_t firstBlock = b.blockCount >= 3 ? 1 : 0;
    int32_t band = 0, agreeing = 0;
    for (int32_t i = 0; i < std::min(limit, overlap); ++i) {
        const int32_t yb = highEdgeOfFirst ? end - 1 - i : begin + i;  // the second frame's row
        bool informative = false, agrees = true;
        for (int32_t k = firstBlock; k < b.blockCount - firstBlock; ++k) {
            const bool flatPair = a.isFlat(yb + shift, k) && b.isFlat(yb, k);
            informative = informative || !flatPair;
            agrees = agrees && a.hash(yb + shift, k) == b.hash(yb, k);
        }
        if (!informative) continue;
        if (agrees) {
            if (++agreeing == kAgreeingRows) return band;
        } else {
            agreeing = 0;
            band = i + 1;
        }
    }
    return 0;
}

int32_t fixedBandRows(const FrameSignature& a, const FrameSignature& b, const ShiftCheck& check,
                      bool startEdge, int32_t limit) {
    const int32_t h = b.height;
    // Headers and footers span the width; the outermost blocks, where a scroll bar's thumb
    // moves beside them, do not decide, unless both frames show them in one colour each there
    // (a thumb always shares its block with the track or the page): a line's coloured lead
    // block may be all that tells apart two lines whose text rows above a footer look alike.
    const int32_t firstBlock = b.blockCount >= kBandEdgeBlocksFrom ? 1 : 0;
    auto considered = [&](int32_t k) { return check.keptBlocks.empty() || check.keptBlocks[size_t(k)]; };
    auto outermostMoved = [&](int32_t y) {
        for (int32_t k : {0, b.blockCount - 1}) {
            if (firstBlock == 0 || !considered(k)) continue;
            if (a.isFlat(y, k) && b.isFlat(y, k) && a.hash(y, k) != b.hash(y, k)) return true;
        }
        return false;
    };
    auto rowAt = [&](int32_t i) { return startEdge ? i : h - 1 - i; };
    int32_t band = 0, held = 0;
    for (int32_t i = 0; i < std::min(limit, h); ++i) {
        const int32_t y = rowAt(i);
        const int32_t ys = y + check.shift;
        const bool shiftInside = ys >= 0 && ys < h;
        bool inPlace = true, atShift = shiftInside, informative = false;
        for (int32_t k = firstBlock; k < b.blockCount - firstBlock; ++k) {
            if (!considered(k)) continue;
            const uint64_t hb = b.hash(y, k);
            inPlace = inPlace && a.hash(y, k) == hb;
            atShift = atShift && a.hash(ys, k) == hb;
            informative = informative || !b.isFlat(y, k);
        }
        if (!inPlace || outermostMoved(y)) break;
        held = i + 1;
        if (informative && !atShift) band = i + 1;
    }
    // A band's plain rows beyond its last line of text (a footer's dark margin above its
    // caption) hold still too: plain rows that repeat a plain row of the band itself belong to
    // it. Plain rows of another colour (the page's own margin) stay out.
    auto sameRow = [&](int32_t y0, int32_t y1) {
        for (int32_t k = firstBlock; k < b.blockCount - firstBlock; ++k) {
            if (considered(k) && b.hash(y0, k) != b.hash(y1, k)) return false;
        }
        return true;
    };
    auto plainRow = [&](int32_t y) {
        for (int32_t k = firstBlock; k < b.blockCount - firstBlock; ++k) {
            if (considered(k) && !b.isFlat(y, k)) return false;
        }
        return true;
    };
    if (band == 0 || band >= held || !plainRow(rowAt(band))) return band;
    // The band's distinct plain rows (a band has few colours; runs of one are kept once).
    constexpr size_t kMostPlainRows = 8;
    std::vector<int32_t> plain;
    for (int32_t i = 0; i < band && plain.size() < kMostPlainRows; ++i) {
        const int32_t y = rowAt(i);
        if (!plainRow(y)) continue;
        if (std::none_of(plain.begin(), plain.end(), [&](int32_t p) { return sameRow(p, y); }))
            plain.push_back(y);
    }
    while (band < held) {
        const int32_t y = rowAt(band);
        if (!plainRow(y) ||
            std::none_of(plain.begin(), plain.end(), [&](int32_t p) { return sameRow(p, y); }))
            break;
        ++band;
    }
    return band;
}

}  // namespace tarnix::stitch
