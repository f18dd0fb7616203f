// Output of the stitched picture: the row producer over the spill file's strips and the
// provisional frames, the seam treatment, the composed final pixels and point-sampled previews.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "stitch/checked_math.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {

// One run of consecutive output rows with a single source: a strip in the spill file when strip is
// set, otherwise rows of a held frame. firstRow counts within that source, not in the output. The
// pointers are borrowed, so a list of segments is good only while strips_, provisional_ and
// edgeBand_ stay unchanged.
struct ScrollStitchSession::Segment {
    const StripEntry* strip = nullptr;
    const ScrollFrame* frame = nullptr;
    int32_t firstRow = 0;
    int32_t rowCount = 0;
    int64_t outputStart = 0;  // output index of the segment's first row
};

namespace {

// Alpha has to reach 250 too, so a transparent white pixel does not count. A row without pixels
// gives 0, and repairRow then leaves it alone.
double nearWhiteShare(const uint8_t* row, int32_t width) {
    if (width <= 0) return 0.0;
    int64_t n = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = row + size_t(x) * 4;
        if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250 && p[3] >= 250) ++n;
    }
    return double(n) / double(width);
}

// Replaces a white line with the mean of its neighbours. Both neighbours must be at most 90%
// near-white, so a line inside a mostly white area stays as it is. The mean rounds halves up: 10
// and 13 give (10 + 13 + 1) / 2 = 12.
void repairRow(const uint8_t* before, uint8_t* middle, const uint8_t* after, int32_t width) {
    if (nearWhiteShare(middle, width) >= 0.98 && nearWhiteShare(before, width) <= 0.9 &&
        nearWhiteShare(after, width) <= 0.9) {
        for (size_t i = 0; i < size_t(width) * 4; ++i) middle[i] = uint8_t((before[i] + after[i] + 1) / 2);
    }
}

// Moves the three colour channels towards the pixel's own alpha and keeps alpha itself. With alpha
// 255 and strength 0.5, a value of 55 becomes 155; strength 0 changes nothing.
void highlightRow(uint8_t* row, int32_t width, double strength) {
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = row + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround((double(p[3]) - p[c]) * strength + p[c]));
    }
}

}  // namespace

// Builds the picture from top to bottom as a list of row runs. Direction 2 puts the held frames
// above the strips and 1 puts them below; the oldest held frame's direction decides for all of
// them. The order of the pushes is the output order, and the cuts for a pending band depend on
// which segments have been pushed so far.
std::vector<ScrollStitchSession::Segment> ScrollStitchSession::outputSegments(bool includeProvisional) const {
    std::vector<Segment> segments;
    const bool withProvisional =
        includeProvisional && !provisional_.empty() && outputHeight(true) != committedHeight_;
    const int32_t oldestDirection = provisional_.empty() ? 0 : provisional_.front().direction;
    auto startBandOf = [&](const ProvisionalFrame& p) {
        if (p.startState == 0) return 0;
        return startBand_.locked ? startBand_.lockedHeight : startBand_.estimate;
    };
    auto endBandOf = [&](const ProvisionalFrame& p) {
        if (p.endState == 0) return 0;
        return endBand_.locked ? endBand_.lockedHeight : endBand_.estimate;
    };
    // A band still being confirmed on the growing edge (a fixed footer while scrolling down)
    // already sits at the edge of the committed rows, below the held frames' rows. Until it
    // is confirmed and moved for good, the output shows it once at the growing end, from the
    // newest held frame, as it will look then; a capture that ends before the confirmation
    // keeps its footer at the bottom.
    const int32_t pending = withProvisional && !edgeBand_ ? pendingEdgeBand(oldestDirection) : 0;
    const ProvisionalFrame* newest = provisional_.empty() ? nullptr : &provisional_.back();
    // A confirmed band at the growing end shows the newest frame's band rows: those of the
    // newest held frame when its rows are shown (they are cut below the band as well).
    auto edgeBandSegment = [&]() -> Segment {
        const bool held =
            withProvisional && (edgeBandDirection_ == 2 ? newest->startState : newest->endState) == 2;
        if (!held) return {&*edgeBand_, nullptr, 0, edgeBand_->rowCount, 0};
        // The band is read at the frame's growing end: from row 0 for direction 2, else from the
        // last rows, for example 760 to 799 for 40 band rows in a frame of 800.
        const int32_t first = edgeBandDirection_ == 2 ? 0 : newest->frame->height - edgeBand_->rowCount;
        return {nullptr, newest->frame.get(), first, edgeBand_->rowCount, 0};
    };
    if (edgeBand_ && edgeBandDirection_ == 2) segments.push_back(edgeBandSegment());
    if (pending > 0 && oldestDirection == 2)
        segments.push_back({nullptr, newest->frame.get(), 0, pending, 0});
    if (withProvisional && oldestDirection == 2) {
        // Later frames lie further up, so the newest goes first.
        for (auto it = provisional_.rbegin(); it != provisional_.rend(); ++it) {
            segments.push_back({nullptr, it->frame.get(), startBandOf(*it), it->rowCount, 0});
        }
    }
    for (const StripEntry& strip : strips_) segments.push_back({&strip, nullptr, 0, strip.rowCount, 0});
    if (pending > 0 && oldestDirection == 2) {
        // The strips were pushed last, so this index is the first strip. Its top rows are the old
        // copy of the band; skipping them removes as many rows as the newest frame added above,
        // which keeps the total height.
        Segment& front = segments[segments.size() - strips_.size()];
        front.firstRow = pending;
        front.rowCount -= pending;
    }
    // Must run before the held frames are appended, while back() is still the last strip. With 500
    // strip rows, 60 held rows and a pending band of 40, the output is 460 + 60 + 40 = 560 rows,
    // the same as 500 + 60.
    if (pending > 0 && oldestDirection == 1) segments.back().rowCount -= pending;
    if (withProvisional && oldestDirection == 1) {
        for (const ProvisionalFrame& p : provisional_) {
            // Takes the rows directly above the end band: a frame height of 800, a band of 40 and
            // 60 rows give first row 700.
            segments.push_back(
                {nullptr, p.frame.get(), p.frame->height - endBandOf(p) - p.rowCount, p.rowCount, 0});
        }
    }
    if (pending > 0 && oldestDirection == 1)
        segments.push_back({nullptr, newest->frame.get(), newest->frame->height - pending, pending, 0});
    if (edgeBand_ && edgeBandDirection_ == 1) segments.push_back(edgeBandSegment());
    int64_t start = 0;
    for (Segment& s : segments) {
        s.outputStart = start;
        // A negative count adds nothing, so the starts never decrease, as the binary search in
        // samplePreview needs.
        start += std::max(0, s.rowCount);
    }
    return segments;
}

// Gives the height of the band to show at the growing end, or 0 when there is nothing to move. The
// growing strip must be taller than the estimate, so that outputSegments can cut it and still
// leave at least one row.
int32_t ScrollStitchSession::pendingEdgeBand(int32_t direction) const {
    const EdgeBand& edge = direction == 2 ? startBand_ : endBand_;
    if (edge.locked || edge.estimate <= 0 || provisional_.empty() || strips_.empty()) return 0;
    const ProvisionalFrame& newest = provisional_.back();
    if ((direction == 2 ? newest.startState : newest.endState) != 1) return 0;
    const StripEntry& growing = direction == 2 ? strips_.front() : strips_.back();
    if (growing.rowCount <= edge.estimate || edge.estimate >= newest.frame->height) return 0;
    return edge.estimate;
}

// A strip row is read into scratch, which must hold a full uncropped row, while a frame row is
// returned in place without a copy. Use *out before the next call, which may overwrite scratch.
bool ScrollStitchSession::readSegmentRow(const Segment& segment, int32_t row, uint8_t* scratch,
                                         const uint8_t** out) const {
    if (segment.strip) {
        if (!spill_->readRow(*segment.strip, segment.firstRow + row, frameWidth_, scratch)) return false;
        *out = scratch;
        return true;
    }
    int64_t y = int64_t(segment.firstRow) + row;
    if (segment.firstRow < 0 || y >= segment.frame->height) return false;
    *out = segment.frame->row(int32_t(y));
    return true;
}

// Sends the cropped rows to sink in ascending order and returns true only if exactly total rows
// were accepted. A read error or a refusal by the sink ends it at once, with earlier rows already
// delivered. The row pointer refers to a reused buffer, so the sink has to copy what it wants to
// keep.
bool ScrollStitchSession::produceRows(bool includeProvisional, const RowSink& sink) const {
    if (strips_.empty() || !sink) return false;
    const int32_t crop = tracker_.cropColumns();
    const int32_t cropOffset = tracker_.cropSide() == -1 ? crop : 0;
    const int32_t width = frameWidth_ - crop;
    const int32_t total = outputHeight(includeProvisional);
    if (width < 0 || total <= 0) return false;
    const size_t rowBytes = size_t(width) * 4;

    const std::vector<Segment> segments = outputSegments(includeProvisional);
    std::vector<int64_t> seams;
    for (const Segment& s : segments) {
        // An empty segment shares its start with the one after it. Listing both would leave
        // nextSeam stuck on the duplicate, and no later seam would be highlighted.
        if (s.rowCount > 0 && s.outputStart > 0 && s.outputStart < total) seams.push_back(s.outputStart);
    }
    std::vector<uint8_t> scratch(size_t(frameWidth_) * 4);
    std::vector<std::vector<uint8_t>> window(3, std::vector<uint8_t>(rowBytes));
    std::vector<uint8_t> highlight(rowBytes);
    const double strength = config_.seamHighlightStrength;
    size_t nextSeam = 0;
    int32_t index = 0, held = 0, accepted = 0;
    auto deliver = [&](const uint8_t* row, int32_t at) {
        if (!sink(row, rowBytes, at, total)) return false;
        ++accepted;
        return true;
    };

    for (const Segment& segment : segments) {
        for (int32_t r = 0; r < segment.rowCount; ++r) {
            const uint8_t* source = nullptr;
            if (!readSegmentRow(segment, r, scratch.data(), &source)) return false;
            if (index >= total) return false;
            const uint8_t* row = source + size_t(cropOffset) * 4;
            if (strength > 0) {
                std::memcpy(highlight.data(), row, rowBytes);
                if (nextSeam < seams.size() && seams[nextSeam] == index) {
                    highlightRow(highlight.data(), width, strength);
                    ++nextSeam;
                }
                if (!deliver(highlight.data(), index)) return false;
            } else {
                // Repair needs the row after the seam, so delivery lags behind and three rows are
                // kept, oldest first. At index 2 the window holds rows 0 to 2: row 1 is repaired
                // if it is a seam, row 0 is delivered, and the rotation frees its buffer for row
                // 3.
                std::memcpy(window[size_t(std::min(held, 2))].data(), row, rowBytes);
                if (held < 2) {
                    ++held;
                } else {
                    const int32_t middle = index - 1;
                    if (std::binary_search(seams.begin(), seams.end(), int64_t(middle))) {
                        repairRow(window[0].data(), window[1].data(), window[2].data(), width);
                    }
                    if (!deliver(window[0].data(), index - 2)) return false;
                    std::rotate(window.begin(), window.begin() + 1, window.end());
                }
            }
            ++index;
        }
    }
    // Delivers what the window still holds: two rows, or one for a picture of a single row. The
    // last row has no row after it and is never repaired.
    if (strength <= 0 && held >= 1) {
        if (!deliver(window[0].data(), index - held)) return false;
        if (held == 2 && !deliver(window[1].data(), index - 1)) return false;
    }
    return accepted == total;
}

// The buffer must cover bytesPerRow for every output row, including the padding of the last one;
// the padding itself is not written. A false result can leave part of the rows filled in, because
// produceRows writes as it goes.
bool ScrollStitchSession::copyFinalPixels(uint8_t* destination, uint64_t byteCount, int64_t bytesPerRow,
                                          bool includeProvisional, bool flipped) const {
    const int32_t height = outputHeight(includeProvisional);
    if (!destination || bytesPerRow < 0) return false;
    auto needed = checkedMul<uint64_t>(uint64_t(bytesPerRow), uint64_t(std::max(height, 0)));
    if (!needed || bytesPerRow < int64_t(outputWidth()) * 4 || byteCount < *needed) return false;
    return produceRows(includeProvisional, [&](const uint8_t* row, size_t n, int32_t index, int32_t total) {
        // With 5 rows, flipped sends row 0 to destination row 4.
        int64_t r = flipped ? int64_t(total) - 1 - index : index;
        std::memcpy(destination + size_t(r) * size_t(bytesPerRow), row, n);
        return true;
    });
}

// Shrinks to the height limit but never enlarges. A picture of 800 x 10000 with a limit of 500
// gives a width of 500 * 800 / 10000 = 40; a very tall picture still gets one column.
std::optional<ScrollFrame> ScrollStitchSession::previewByHeight(int32_t maximumHeight) const {
    const int64_t total = outputHeight(true), width = outputWidth();
    if (maximumHeight <= 0 || total <= 0 || width <= 0) return std::nullopt;
    int64_t h = std::min<int64_t>(total, maximumHeight);
    int64_t w = width;
    if (maximumHeight < total)
        w = std::max<int64_t>(1, std::llround(double(h) * double(width) / double(total)));
    if (w < 1 || w > 536870911 || h < 1) return std::nullopt;
    return samplePreview(int32_t(w), int32_t(h));
}

std::optional<ScrollFrame> ScrollStitchSession::previewByWidth(int32_t maximumWidth) const {
    const int64_t total = outputHeight(true), width = outputWidth();
    if (maximumWidth <= 0 || total <= 0 || width <= 0) return std::nullopt;
    int64_t w = std::min<int64_t>(width, maximumWidth);
    int64_t h = total;
    if (maximumWidth < width) {
        double v = std::round(double(w) * double(total) / double(width));
        // Checked before the conversion, since a double outside the integer's range must not be
        // cast, and samplePreview takes a 32-bit height.
        if (!std::isfinite(v) || v > double(INT32_MAX)) return std::nullopt;
        h = std::max<int64_t>(1, int64_t(v));
    }
    if (w < 1 || w > 536870911 || h < 1) return std::nullopt;
    return samplePreview(int32_t(w), int32_t(h));
}

// Picks one source pixel for each preview pixel and reads only the rows it needs, so the cost
// follows the preview's height and not the length of the capture.
std::optional<ScrollFrame> ScrollStitchSession::samplePreview(int32_t w, int32_t h) const {
    const int64_t total = outputHeight(true);
    const int32_t width = outputWidth();
    const int32_t cropOffset = tracker_.cropSide() == -1 ? tracker_.cropColumns() : 0;
    auto preview = ScrollFrame::make(w, h);
    if (!preview) return std::nullopt;
    const std::vector<Segment> segments = outputSegments(true);
    std::vector<uint8_t> scratch(size_t(frameWidth_) * 4);
    std::vector<int32_t> columns(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) columns[size_t(x)] = cropOffset + int32_t(int64_t(x) * width / w);
    for (int32_t y = 0; y < h; ++y) {
        int64_t source = int64_t(y) * total / h;
        // Finds the first segment that starts after the source row; the one before it holds the
        // row. Where an empty segment shares a start with its successor, this lands on the
        // successor.
        auto it = std::upper_bound(segments.begin(), segments.end(), source,
                                   [](int64_t v, const Segment& s) { return v < s.outputStart; });
        if (it == segments.begin()) return std::nullopt;
        const Segment& segment = *(it - 1);
        if (source - segment.outputStart >= segment.rowCount) return std::nullopt;
        const uint8_t* row = nullptr;
        if (!readSegmentRow(segment, int32_t(source - segment.outputStart), scratch.data(), &row))
            return std::nullopt;
        uint8_t* out = preview->mutableRow(y);
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(out + size_t(x) * 4, row + size_t(columns[size_t(x)]) * 4, 4);
    }
    std::vector<int32_t> seamRows;
    for (const Segment& s : segments) {
        if (s.rowCount <= 0 || s.outputStart <= 0 || s.outputStart >= total) continue;
        int32_t r = int32_t(std::min<int64_t>(h - 1, s.outputStart * h / total));
        // Several seams can fall on one preview row: at 10000 rows shrunk to 500, seams 4001 and
        // 4010 both give 200. Keeping the row once prevents it from being highlighted twice. The
        // starts ascend, so comparing with the last entry is enough.
        if (seamRows.empty() || seamRows.back() != r) seamRows.push_back(r);
    }
    const double strength = config_.seamHighlightStrength;
    for (int32_t r : seamRows) {
        if (strength > 0) {
            highlightRow(preview->mutableRow(r), w, strength);
        } else if (h > 2 && r > 0 && r < h - 1) {
            repairRow(preview->row(r - 1), preview->mutableRow(r), preview->row(r + 1), w);
        }
    }
    return preview;
}

}  // namespace tarnix::stitch
