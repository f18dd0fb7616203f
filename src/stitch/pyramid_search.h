#pragma once
// The matcher's searches that score every advance of their range: the column-pyramid search
// on changed pixels, the exhaustive grey scan and the exact-duplicate search.

#include <optional>
#include <vector>

#include "stitch/frame_scores.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch {

std::optional<MatchResult> pyramidSearch(const ScrollFrame& first, const ScrollFrame& second,
                                         const MatchOptions& options, const Parallelism& parallelism);
// Fills candidates (when given) with the sorted finite scores.
std::optional<MatchResult> exhaustiveLumaScan(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& options,
                                              std::vector<CandidateScore>* candidates = nullptr);
std::optional<MatchResult> exactDuplicateSearch(const ScrollFrame& first, const ScrollFrame& second,
                                                const MatchOptions& options);

}  // namespace tarnix::stitch
