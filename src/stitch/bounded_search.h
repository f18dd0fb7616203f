#pragma once
// The matcher's default search for frames of at most 512 rows: the advance with the lowest
// mean grey difference over 0..exploration limit, found with cheap lower bounds from
// per-row column-band sums and a small budget of exact evaluations.

#include <optional>

#include "stitch/stitch_records.h"

namespace tarnix::stitch {

MatchResult boundedSearch(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& options);

// A match close to options.expectedAdvance, or nothing when none is good enough.
std::optional<MatchResult> nearExpectedSearch(const ScrollFrame& first, const ScrollFrame& second,
                                              const MatchOptions& options);

}  // namespace tarnix::stitch
