#pragma once
// Exact row evidence: screen captures of scrolled content show the same content rows byte for
// byte at a new height, so hashes of row pieces tell, before any pixel is compared, which
// advances are possible at all, and a full check of every piece at an advance tells whether
// the two frames really share those rows. Each row is hashed in column blocks, so a narrow
// column that changes on its own (a scroll bar's thumb, an animation) spoils only its block.
//
// Shifts are signed: at shift s, row y of the second frame shows what row y + s of the first
// frame shows. Rows are in the engine's order (row 0 = the picture's bottom row).

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "stitch/parallel_for.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch {

struct FrameSignature {
    int32_t width = 0;
    int32_t height = 0;
    int32_t blockCount = 0;
    std::vector<uint64_t> hashes;  // height x blockCount
    std::vector<uint8_t> flat;     // 1 when the block's row piece is one colour

    uint64_t hash(int32_t y, int32_t block) const {
        return hashes[size_t(y) * size_t(blockCount) + size_t(block)];
    }
    bool isFlat(int32_t y, int32_t block) const {
        return flat[size_t(y) * size_t(blockCount) + size_t(block)] != 0;
    }
};

// edgeColumns at each side are left out (the frame's own border, where scroll bars live).
FrameSignature computeSignature(const ScrollFrame& frame, int32_t edgeColumns,
                                const Parallelism& parallelism);

// How well one shift explains the second frame's rows [rowBegin, rowEnd).
struct ShiftCheck {
    int32_t shift = 0;
    int64_t matched = 0;      // non-flat pieces equal at the shift
    int64_t unexplained = 0;  // pieces equal neither at the shift nor in place
    int64_t compared = 0;     // pieces of the kept blocks with a counterpart at the shift
    int32_t matchedRows = 0;  // rows whose non-flat pieces in kept blocks are all equal at the shift
    std::vector<uint8_t> keptBlocks;
    bool verified = false;
};

enum class EvidenceVerdict {
    inconclusive,  // too little exact evidence either way: the frames need the grey matcher
    moved,         // exactly one shift explains the shared rows
    ambiguous,     // several shifts explain them (repeating content)
    disjoint,      // the frames have plenty of distinct rows and share none of them
};

struct PairEvidence {
    EvidenceVerdict verdict = EvidenceVerdict::inconclusive;
    ShiftCheck best;
    std::vector<int32_t> explaining;  // every shift found to explain the frames
    // The shift that the distinct pieces (found once in the first frame) agree on, when there
    // are plenty of them and one shift leads all others clearly, even if no shift could be
    // proven (a video playing over the shared rows).
    bool anchorsAgree = false;
    int32_t anchorShift = 0;
};

struct EvidenceLimits {
    int32_t rowBegin = 0;  // rows of both frames taken into account
    int32_t rowEnd = 0;
    int32_t largestShift = 0;  // the largest |shift| examined
    int32_t minimumOverlap = 1;
    // Shifts above this (overlaps under the usual minimum) need more support: more rows
    // proven equal and no other shift gathering a fair share of the votes.
    int32_t supportedShift = INT32_MAX;
};

PairEvidence analysePair(const FrameSignature& first, const FrameSignature& second,
                         const EvidenceLimits& limits);

// The shifts in [fromShift, toShift] that explain the frames exactly, whatever the votes say:
// on repeating content, the one that agrees with an expected scroll step.
std::vector<int32_t> explainingShiftsIn(const FrameSignature& first, const FrameSignature& second,
                                        const EvidenceLimits& limits, int32_t fromShift, int32_t toShift);

// Whether the frames, at this shift, show one-colour row pieces of different colours in the
// same place of the overlap more often than chance rendering differences allow: a flat piece
// is drawn byte for byte alike wherever it appears, so such pieces prove the shift wrong.
bool flatColoursDisagree(const FrameSignature& first, const FrameSignature& second, int32_t shift,
                         int32_t rowBegin, int32_t rowEnd);

// Rows at one edge of a frame that its counterpart does not show at the shift most anchors
// vote for, while the rows inward of them do: a header that was part of the page in one frame
// and is pinned at the window's edge in the other. highEdgeOfFirst picks the first frame's
// rows from rowEnd down (their counterparts are the second frame's rows at -shift); otherwise
// the second frame's rows from rowBegin up. 0 when no positive shift gathers the anchors or the
// rows inward do not agree.
int32_t pinnedEdgeRows(const FrameSignature& first, const FrameSignature& second,
                       const EvidenceLimits& limits, bool highEdgeOfFirst, int32_t limit);

// Rows of the second frame at one edge that hold still while the content moves by the
// evidence's shift: the same in place in both frames, not explained by the shift, and not one
// colour. Rows that are the same either way (blank rows) may lie between them.
int32_t fixedBandRows(const FrameSignature& first, const FrameSignature& second, const ShiftCheck& check,
                      bool startEdge, int32_t limit);

}  // namespace tarnix::stitch
