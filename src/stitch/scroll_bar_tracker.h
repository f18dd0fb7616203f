#pragma once
// Watches both side edges of committed frames for a scroll bar (a narrow band of columns in
// one track colour with one short, moving run of other pixels, the thumb). Once the same bar
// has been seen moving often enough its columns are cropped from every output.

#include <cstdint>

#include "stitch/stitch_records.h"

namespace tarnix::stitch {

struct ScrollBarObservation {
    int32_t side = 0;  // -1 left edge, +1 right edge
    int32_t columns = 0;
    int32_t thumbStart = 0;
    int32_t thumbEnd = 0;  // exclusive
    double lowestTrackShare = 1.0;
    bool found = false;
};

ScrollBarObservation detectScrollBar(const ScrollFrame& frame, int32_t side,
                                     const ScrollStitchConfiguration& config);

class ScrollBarTracker {
  public:
    void update(const ScrollFrame& previous, const ScrollFrame& next,
                const ScrollStitchConfiguration& config);
    void stopTracking() { tracking_ = false; }

    int32_t cropSide() const { return cropSide_; }
    int32_t cropColumns() const { return cropColumns_; }

  private:
    void restartWith(const ScrollBarObservation& observation);

    ScrollBarObservation tracked_;
    bool tracking_ = false;
    int32_t observations_ = 0;
    int32_t moves_ = 0;
    double lowestShare_ = 1.0;
    int32_t cropSide_ = 0;
    int32_t cropColumns_ = 0;
};

}  // namespace tarnix::stitch
