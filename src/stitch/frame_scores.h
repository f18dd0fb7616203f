#pragma once
// Scores of one candidate advance d between two frames of equal size: row y + d of the first
// frame is compared with row y of the second. Lower is better; +infinity means the advance
// cannot be scored. Insets come from MatchOptions.

#include <cstdint>
#include <limits>
#include <vector>

#include "stitch/parallel_for.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct CandidateScore {
    int32_t advance = 0;
    double score = kInfinity;
    friend bool operator==(const CandidateScore&, const CandidateScore&) = default;
};

// Ascending score, then smaller advance.
void sortByScore(std::vector<CandidateScore>& list);

double lumaScore(const ScrollFrame& first, const ScrollFrame& second, int32_t d, const MatchOptions& insets,
                 bool skipsBright, int32_t columns, int32_t rows, int32_t minimumSamples);
double channelScore(const ScrollFrame& first, const ScrollFrame& second, int32_t d,
                    const MatchOptions& insets, int32_t columns, int32_t rows);

struct ChangeFeatures {
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint8_t> firstGrey, secondGrey, changed;
};

ChangeFeatures buildChangeFeatures(const ScrollFrame& first, const ScrollFrame& second,
                                   const MatchOptions& insets, int32_t columnCap,
                                   const Parallelism& parallelism);
double maskedScore(const ChangeFeatures& features, int32_t d, int32_t topInset, int32_t bottomInset);

enum class ScoreVariant { coarseGrey, fineGrey, coarseColour, fineColour, masked };

std::vector<CandidateScore> scoreCandidates(const ScrollFrame& first, const ScrollFrame& second,
                                            const MatchOptions& insets, const std::vector<int32_t>& advances,
                                            ScoreVariant variant, int32_t maskedColumnCap,
                                            const Parallelism& parallelism);

struct ChangedBox {
    bool empty = true;
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    friend bool operator==(const ChangedBox&, const ChangedBox&) = default;
};

ChangedBox changedBounds(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& insets,
                         const Parallelism& parallelism);

// Linear interpolation weights used by the column and row reductions.
struct InterpolationTap {
    int32_t c0 = 0, c1 = 0, w = 0;
};
InterpolationTap interpolationTap(int32_t index, int32_t outCount, int32_t inCount);

}  // namespace tarnix::stitch
