#pragma once
// The overlap matcher: by how many rows the content moved between two frames of the same
// scrolling content, and how sure that answer is. Row y + advance of the first frame shows
// what row y of the second frame shows. A call keeps no state; it only reads the frames and
// joins every worker thread it starts before it returns.

#include "stitch/parallel_for.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch {

class OverlapMatcher {
  public:
    explicit OverlapMatcher(Parallelism parallelism = {}) : parallelism_(std::move(parallelism)) {}

    // Bad input gives the rejection record. Throws std::system_error when a worker thread
    // cannot be started (after joining the ones that were) and std::bad_alloc on exhaustion.
    MatchResult match(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& options) const;

    const Parallelism& parallelism() const { return parallelism_; }

  private:
    MatchResult changedRegionStep(const ScrollFrame& first, const ScrollFrame& second,
                                  const MatchOptions& options) const;
    MatchResult searchChangedRegion(const ScrollFrame& first, const ScrollFrame& second,
                                    const MatchOptions& options, bool deep) const;
    MatchResult reducedScaleMatch(const ScrollFrame& first, const ScrollFrame& second,
                                  const MatchOptions& options) const;

    Parallelism parallelism_;
};

bool matchInputsAreValid(const ScrollFrame& first, const ScrollFrame& second, const MatchOptions& options);

// A 512-row grey copy of a taller frame, or an empty frame when its memory is not available.
ScrollFrame reduceFrame(const ScrollFrame& frame, const Parallelism& parallelism);

}  // namespace tarnix::stitch
