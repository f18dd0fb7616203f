#include "stitch/scroll_bar_tracker.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tarnix::stitch {

namespace {

uint32_t colourAt(const ScrollFrame& frame, int32_t x, int32_t y) {
    const uint8_t* p = frame.row(y) + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Real scroll bars are wider than the engine's edge margin (15 columns and a border are
// common), so the search looks this far in whatever the margin is.
constexpr int32_t kWidestScrollBar = 32;
// Plain columns allowed outside the thumb's columns (the bar's padding, a window border).
constexpr int32_t kPlainColumns = 6;
// Arrow buttons sit within this many rows of either end of the bar; runs there are not thumbs.
int32_t capRows(int32_t height) {
    return std::max(16, height / 32);
}

enum class ColumnKind { other, plain, thumb };

struct ColumnRun {
    ColumnKind kind = ColumnKind::other;
    uint32_t track = 0;
    int32_t start = 0, end = 0;
    double share = 0;
};

// Colours of one column with their counts, in the order met. A scroll bar's column holds only
// a few colours (track, thumb, the thumb's anti-aliased ends); past kMostColours it is content.
constexpr size_t kMostColours = 48;

struct ColourCounts {
    std::array<uint32_t, kMostColours> colours{};
    std::array<int32_t, kMostColours> counts{};
    size_t size = 0;
    size_t last = 0;

    // false once there are too many colours.
    bool add(uint32_t c) {
        if (size > 0 && colours[last] == c) {
            ++counts[last];
            return true;
        }
        for (size_t i = 0; i < size; ++i) {
            if (colours[i] == c) {
                ++counts[last = i];
                return true;
            }
        }
        if (size == kMostColours) return false;
        colours[size] = c;
        counts[size] = 1;
        last = size++;
        return true;
    }
};

ColumnRun examineColumn(const ScrollFrame& frame, int32_t x, double trackFraction) {
    ColourCounts seen;
    for (int32_t y = 0; y < frame.height; ++y) {
        if (!seen.add(colourAt(frame, x, y))) return {};
    }
    // The most frequent colour; the first one met wins a tie.
    size_t best = 0;
    for (size_t i = 1; i < seen.size; ++i) {
        if (seen.counts[i] > seen.counts[best]) best = i;
    }
    const uint32_t track = seen.colours[best];
    const int32_t trackCount = seen.counts[best];
    ColumnRun run;
    run.track = track;
    run.share = double(trackCount) / double(frame.height);
    if (run.share >= 0.98) run.kind = ColumnKind::plain;
    if (run.share < trackFraction) return run;
    // The thumb is the one run of other colours that is not an arrow button at either end.
    const int32_t cap = capRows(frame.height);
    int32_t first = -1, last = -1, others = 0;
    for (int32_t y = 0; y < frame.height;) {
        if (colourAt(frame, x, y) == track) {
            ++y;
            continue;
        }
        int32_t runEnd = y;
        while (runEnd < frame.height && colourAt(frame, x, runEnd) != track) ++runEnd;
        const bool button = runEnd <= cap || y >= frame.height - cap;
        if (!button) {
            if (first < 0) first = y;
            last = runEnd - 1;
            others += runEnd - y;
        }
        y = runEnd;
    }
    if (others == 0 || others != last - first + 1 || others < 4 || others > frame.height / 2) return run;
    run.kind = ColumnKind::thumb;
    run.start = first;
    run.end = last + 1;
    return run;
}

}  // namespace

// From the edge inwards: a few plain columns (border, padding), the thumb's columns, whose
// thumbs overlap and whose track colour is the same, then plain columns of that track colour.
ScrollBarObservation detectScrollBar(const ScrollFrame& frame, int32_t side,
                                     const ScrollStitchConfiguration& config) {
    ScrollBarObservation obs;
    obs.side = side;
    int32_t n = std::min(frame.width / 8, std::max(config.edgeColumnLimit, kWidestScrollBar));
    if (n < 1) return obs;
    int32_t thumbs = 0, plainBefore = 0, plainAfter = 0;
    uint32_t track = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t x = side < 0 ? i : frame.width - 1 - i;
        ColumnRun run = examineColumn(frame, x, config.scrollBarTrackFraction);
        if (run.kind == ColumnKind::thumb && plainAfter == 0) {
            if (thumbs > 0 && (run.track != track || run.start >= obs.thumbEnd || run.end <= obs.thumbStart))
                break;
            if (thumbs == 0) {
                track = run.track;
                obs.thumbStart = run.start;
                obs.thumbEnd = run.end;
            }
            ++thumbs;
            obs.lowestTrackShare = std::min(obs.lowestTrackShare, run.share);
            obs.columns = i + 1;
        } else if (run.kind == ColumnKind::plain && thumbs == 0 && plainBefore < kPlainColumns) {
            ++plainBefore;
        } else if (run.kind == ColumnKind::plain && thumbs > 0 && run.track == track &&
                   plainAfter < kPlainColumns) {
            ++plainAfter;
            obs.columns = i + 1;
        } else {
            break;
        }
    }
    obs.found = thumbs > 0;
    if (!obs.found) obs.columns = 0;
    return obs;
}

void ScrollBarTracker::restartWith(const ScrollBarObservation& observation) {
    tracked_ = observation;
    tracking_ = observation.found;
    observations_ = 0;
    moves_ = 0;
    lowestShare_ = 1.0;
}

namespace {

bool thumbMoved(const ScrollBarObservation& before, const ScrollBarObservation& after, int32_t height,
                const ScrollStitchConfiguration& config) {
    return before.found && after.found && before.columns == after.columns &&
           double(std::abs(before.thumbStart - after.thumbStart)) / double(height) >=
               config.scrollBarMinimumMove;
}

}  // namespace

void ScrollBarTracker::update(const ScrollFrame& previous, const ScrollFrame& next,
                              const ScrollStitchConfiguration& config) {
    if (config.edgeColumnLimit < 1 || cropColumns_ > 0) return;
    auto beforeLeft = detectScrollBar(previous, -1, config);
    auto beforeRight = detectScrollBar(previous, +1, config);
    auto left = detectScrollBar(next, -1, config);
    auto right = detectScrollBar(next, +1, config);
    if (left.found && right.found) {
        // Something bar-like at both edges (a fixed footer that reaches one edge looks like a
        // thumb in each of its columns): the side whose thumb moved with the scroll is the bar.
        const bool leftMoved = thumbMoved(beforeLeft, left, next.height, config);
        const bool rightMoved = thumbMoved(beforeRight, right, next.height, config);
        if (leftMoved == rightMoved) {
            restartWith({});
            return;
        }
        (leftMoved ? right : left).found = false;
        (leftMoved ? beforeRight : beforeLeft).found = false;
    }
    if (!tracking_) {
        if (left.found && beforeLeft.found) restartWith(beforeLeft);
        if (right.found && beforeRight.found) restartWith(beforeRight);
        if (!left.found && !right.found && beforeLeft.found != beforeRight.found)
            restartWith(beforeLeft.found ? beforeLeft : beforeRight);
    }
    ScrollBarObservation seen = left.found ? left : right;
    if (seen.found && tracking_ && tracked_.side == seen.side && tracked_.columns == seen.columns) {
        ++observations_;
        if (double(std::abs(tracked_.thumbStart - seen.thumbStart)) / double(next.height) >=
            config.scrollBarMinimumMove) {
            ++moves_;
        }
        lowestShare_ = std::min({lowestShare_, tracked_.lowestTrackShare, seen.lowestTrackShare});
        tracked_ = seen;
        if (observations_ >= config.scrollBarConfirmationFrames &&
            lowestShare_ * double(moves_) / double(observations_) >= config.scrollBarConfidence) {
            cropSide_ = tracked_.side;
            cropColumns_ = tracked_.columns;
        }
        return;
    }
    restartWith(seen);
}

}  // namespace tarnix::stitch
