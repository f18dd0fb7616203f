/*
 * Checks frames and settings, turns match options and scores into limits and confidences, and
 * compares frames by small grey fingerprints. computeFingerprint averages a few samples in each
 * cell of a fixed grid, and fingerprintDistance reduces two such grids to one number from 0 to 1.
 * The functions share no state, and unusable frames or mismatched fingerprints give an empty
 * result.
 */
#include "stitch/stitch_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "stitch/checked_math.h"

namespace tarnix::stitch {

// Rows may be padded and the buffer may be longer than needed, but not shorter. The products are
// checked, so huge dimensions fail instead of wrapping round to a small size.
bool ScrollFrame::isValid() const {
    if (width <= 0 || height <= 0 || bytesPerRow <= 0) return false;
    auto minimumRow = checkedMul<int64_t>(int64_t{width}, int64_t{4});
    if (!minimumRow || bytesPerRow < *minimumRow) return false;
    auto needed = checkedMul<uint64_t>(uint64_t(bytesPerRow), uint64_t(height));
    return needed && bytes.size() >= *needed;
}

std::optional<ScrollFrame> ScrollFrame::make(int32_t width, int32_t height) {
    // The width limit keeps width * 4 within int32_t: 536870911 * 4 = 2147483644.
    if (width <= 0 || height <= 0 || width > 536870911) return std::nullopt;
    auto total = pixelBytes(width, height);
    if (!total) return std::nullopt;
    ScrollFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerRow = width * 4;
    frame.bytes.assign(size_t(*total), 0);
    return frame;
}

namespace {

bool finite(double v) {
    return std::isfinite(v);
}
bool unit(double v) {
    return finite(v) && v >= 0.0 && v <= 1.0;
}

}  // namespace

bool ScrollStitchConfiguration::isValid() const {
    const MatchOptions& m = match;
    for (double v : {m.minimumOverlapFraction, m.maximumAdvanceFraction, m.searchAdvanceFraction,
                     m.maximumScore, m.minimumScoreMargin, m.minimumConfidence}) {
        if (!finite(v)) return false;
    }
    if (!unit(fingerprintMatchDistance) || !unit(seamHighlightStrength)) return false;
    if (maximumAcceptedBytes == 0) return false;
    if (startBandLimit < 0 || endBandLimit < 0) return false;
    if (bandConfirmationFrames < 3 || bandConfirmationFrames > 32) return false;
    if (!unit(staticRowMatchFraction) || !unit(staticColumnMatchFraction)) return false;
    // NaN fails both comparisons below, so it has to be caught by finite first.
    if (!finite(maximumFixedColumnFraction) || maximumFixedColumnFraction <= 0.0 ||
        maximumFixedColumnFraction >= 0.5) {
        return false;
    }
    if (edgeColumnLimit < 0 || scrollBarConfirmationFrames <= 0) return false;
    return unit(scrollBarTrackFraction) && unit(scrollBarMinimumMove) && unit(scrollBarConfidence);
}

// The largest advance that still leaves the minimum overlap. Both roundings go towards a smaller
// advance: h = 1001 with overlap 0.25 and advance 0.875 gives min(1001 - 251, 875) = 750.
int32_t explorationLimit(const MatchOptions& options, int32_t h) {
    double overlap = std::ceil(options.minimumOverlapFraction * h);
    double advance = std::floor(options.maximumAdvanceFraction * h);
    return int32_t(std::min(double(h) - overlap, advance));
}

int32_t acceptanceLimit(const MatchOptions& options, int32_t h) {
    return int32_t(std::floor(std::min(options.maximumAdvanceFraction, options.searchAdvanceFraction) * h));
}

// A lower score is better: 5 on a scale of 20 gives 0.75. Without a positive scale only a score of
// exactly 0 counts as certain.
double scoreConfidence(double score, double scale) {
    if (scale > 0) return std::clamp(1.0 - score / scale, 0.0, 1.0);
    return score == 0.0 ? 1.0 : 0.0;
}

double marginConfidence(double best, double runnerUp, double scale) {
    if (!(scale > 0)) return 1.0;
    double v = (runnerUp - best) / scale;
    // Two infinite scores subtract to NaN, which clamp would pass on.
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

namespace {

struct CellSpan {
    int32_t first = 0;
    int32_t end = 0;
    int32_t step = 1;
};

// Gives at least one pixel even when the extent is smaller than the grid, and a step that takes at
// most four samples. For extent 100, 16 cells and index 1 the span is 6 to 13 with step 2, so 6,
// 8, 10 and 12 are read. Neighbouring cells may overlap by a pixel.
CellSpan cellSpan(int32_t index, int32_t cells, int32_t extent) {
    int64_t c0 = std::min<int64_t>(extent - 1, int64_t(index) * extent / cells);
    int64_t upper = (int64_t(index + 1) * extent + cells - 1) / cells;
    int64_t c1 = std::min<int64_t>(extent, std::max<int64_t>(upper, c0 + 1));
    int64_t step = std::max<int64_t>(1, (c1 - c0 + 3) / 4);
    return {int32_t(c0), int32_t(c1), int32_t(step)};
}

}  // namespace

std::optional<FrameFingerprint> computeFingerprint(const ScrollFrame& frame) {
    if (!frame.isValid()) return std::nullopt;
    FrameFingerprint fp;
    fp.columns = FrameFingerprint::kColumns;
    fp.rows = FrameFingerprint::kRows;
    fp.values.resize(FrameFingerprint::kBytes);
    for (int32_t cy = 0; cy < fp.rows; ++cy) {
        CellSpan rows = cellSpan(cy, fp.rows, frame.height);
        for (int32_t cx = 0; cx < fp.columns; ++cx) {
            CellSpan cols = cellSpan(cx, fp.columns, frame.width);
            uint64_t sum = 0, count = 0;
            for (int32_t y = rows.first; y < rows.end; y += rows.step) {
                const uint8_t* row = frame.row(y);
                for (int32_t x = cols.first; x < cols.end; x += cols.step) {
                    sum += greyOf(row + size_t(x) * 4);
                    ++count;
                }
            }
            // Adding half the count rounds to nearest: a sum of 11 over 4 samples gives 13 / 4 =
            // 3.
            fp.values[size_t(cy * fp.columns + cx)] = count ? uint8_t((sum + count / 2) / count) : 0;
        }
    }
    return fp;
}

std::optional<double> fingerprintDistance(const FrameFingerprint& a, const FrameFingerprint& b) {
    if (a.columns <= 0 || a.rows <= 0 || a.columns != b.columns || a.rows != b.rows) return std::nullopt;
    size_t cells = size_t(a.columns) * size_t(a.rows);
    if (a.values.size() != cells || b.values.size() != cells) return std::nullopt;
    uint64_t sum = 0;
    for (size_t i = 0; i < cells; ++i) sum += uint64_t(std::abs(int(a.values[i]) - int(b.values[i])));
    // The mean difference per cell, scaled by the largest possible one: a single difference of 51
    // among 4 cells gives 51 / 4 / 255 = 0.05.
    return double(sum) / double(cells) / 255.0;
}

}  // namespace tarnix::stitch
