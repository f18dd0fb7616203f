// Fixed top and bottom bands (toolbars, footers) and the provisional frames held while a
// band is being confirmed; unchanging side columns only widen the matcher's side insets.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "stitch/checked_math.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {

namespace {

constexpr int64_t kFingerprintBytes = int64_t(FrameFingerprint::kBytes);

// Channels up to this far apart count as the same pixel: slight redraw noise in a band that
// stays put is ignored, while scrolled content still differs by far more.
constexpr int kCloseChannelDifference = 3;
// At most this many samples are taken along a row or a column: enough to tell an unchanged
// line from a changed one, while the checks stay cheap on large frames.
constexpr int64_t kSamplesPerLine = 256;
// The edge margin left out of band sampling is at most this fraction (1/8) of the width.
constexpr int32_t kEdgeMarginDivisor = 8;
// Without a configured limit an edge band may reach this share of the frame height, at least
// kDefaultBandFloorRows rows; the overlap the matcher needs bounds it further.
constexpr double kDefaultBandShare = 0.75;
constexpr int64_t kDefaultBandFloorRows = 96;
// A band whose luma spans at most this range is flat: a plain area looks the same fixed or
// scrolled, so it proves nothing.
constexpr int kFlatBandLumaRange = 7;
// Neighbouring samples must differ in at least this share of pairs for the same reason.
constexpr double kMinimumDetailShare = 0.05;
// A fixed band differs from the shifted content by at least this much more (a share of full
// luma scale) than from itself in place.
constexpr double kFixedBandLead = 0.01;
// A band height further from the estimate than this share of it (and at least
// kBandChangeFloorRows rows) is a different band, and its count starts again.
constexpr double kBandChangeShare = 0.15;
constexpr int32_t kBandChangeFloorRows = 2;
// A band is confirmed after at least this many frames in a row show it, whatever is
// configured, so that two frames that happen to agree never fix a band.
constexpr int32_t kMinimumConfirmationFrames = 3;

bool pixelsClose(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) <= kCloseChannelDifference &&
           std::abs(a[1] - b[1]) <= kCloseChannelDifference &&
           std::abs(a[2] - b[2]) <= kCloseChannelDifference;
}

int32_t ceilDiv(int64_t a, int64_t b) {
    return int32_t((a + b - 1) / b);
}

struct ColumnSampling {
    int32_t first = 0, end = 0, step = 1;
};

// Columns sampled across a band: the edge margin at each side, widened to the unchanging side
// columns of this append, which would otherwise make every blank row look like a fixed band.
ColumnSampling bandColumns(int32_t width, int32_t edgeColumnLimit, int32_t leftSkip, int32_t rightSkip) {
    int32_t s = std::min(width / kEdgeMarginDivisor, edgeColumnLimit);
    int32_t first = std::max(s, leftSkip), end = width - std::max(s, rightSkip);
    if (end <= first) first = s, end = width - s;
    return {first, end, std::max(1, ceilDiv(std::max(end - first, 1), kSamplesPerLine))};
}

}  // namespace

int32_t ScrollStitchSession::staticRows(const ScrollFrame& a, const ScrollFrame& b, bool startEdge) const {
    if (!config_.detectsFixedBands) return 0;
    if ((startEdge ? startBand_ : endBand_).locked) return 0;
    const int32_t h = a.height;
    int32_t configured = startEdge ? config_.startBandLimit : config_.endBandLimit;
    int64_t limit =
        configured > 0 ? configured
                       : std::max<int64_t>(kDefaultBandFloorRows, int64_t(std::floor(kDefaultBandShare * h)));
    int64_t keep = std::max<int64_t>(1, int64_t(std::ceil(config_.match.minimumOverlapFraction * h)));
    limit = std::min<int64_t>(limit, int64_t(h) - keep);
    ColumnSampling cols = bandColumns(a.width, config_.edgeColumnLimit, sideColumns_[0], sideColumns_[1]);
    int32_t rows = 0;
    for (int64_t i = 0; i < limit; ++i) {
        int32_t y = startEdge ? int32_t(i) : int32_t(h - 1 - i);
        int64_t same = 0, total = 0;
        for (int32_t x = cols.first; x < cols.end; x += cols.step) {
            ++total;
            if (pixelsClose(a.row(y) + size_t(x) * 4, b.row(y) + size_t(x) * 4)) ++same;
        }
        if (total == 0 || double(same) / double(total) < config_.staticRowMatchFraction) break;
        ++rows;
    }
    return rows;
}

int32_t ScrollStitchSession::staticColumns(const ScrollFrame& a, const ScrollFrame& b, bool leftEdge) const {
    if (!config_.detectsFixedColumns) return 0;
    const int32_t w = a.width, h = a.height;
    int32_t limit = std::min(int32_t(std::floor(w * config_.maximumFixedColumnFraction)), w / 2 - 1);
    int32_t y0 = std::min(h / 4, config_.startBandLimit);
    int32_t y1 = h - std::min(h / 4, config_.endBandLimit);
    if (y1 <= y0) return 0;
    int32_t step = std::max(1, ceilDiv(y1 - y0, kSamplesPerLine));
    int32_t columns = 0;
    for (int32_t i = 0; i < limit; ++i) {
        int32_t x = leftEdge ? i : w - 1 - i;
        int64_t same = 0, total = 0;
        for (int32_t y = y0; y < y1; y += step) {
            ++total;
            if (pixelsClose(a.row(y) + size_t(x) * 4, b.row(y) + size_t(x) * 4)) ++same;
        }
        if (double(same) / double(total) < config_.staticColumnMatchFraction) break;
        ++columns;
    }
    return columns;
}

bool ScrollStitchSession::frameChanged(const ScrollFrame& a, const ScrollFrame& b) const {
    int32_t y0 = config_.startBandLimit, y1 = a.height - config_.endBandLimit;
    if (y1 <= y0) return false;
    int32_t rowStep = std::max(1, ceilDiv(y1 - y0, kSamplesPerLine));
    int32_t colStep = std::max(1, ceilDiv(a.width, kSamplesPerLine));
    int64_t same = 0, total = 0;
    for (int32_t y = y0; y < y1; y += rowStep) {
        for (int32_t x = 0; x < a.width; x += colStep) {
            ++total;
            if (pixelsClose(a.row(y) + size_t(x) * 4, b.row(y) + size_t(x) * 4)) ++same;
        }
    }
    return double(same) / double(total) < config_.staticRowMatchFraction;
}

namespace {

struct BandSamples {
    int minLuma = 255, maxLuma = 0;
    int64_t pairs = 0, differingPairs = 0, perRow = 0;
    int64_t inPlaceSum = 0, inPlaceCount = 0, shiftedSum = 0, shiftedCount = 0;
};

BandSamples sampleBand(const ScrollFrame& a, const ScrollFrame& b, int32_t first, int32_t rows, int32_t shift,
                       ColumnSampling cols) {
    BandSamples t;
    int32_t rowStep = std::max(1, ceilDiv(rows, kSamplesPerLine));
    for (int32_t y = first; y < first + rows; y += rowStep) {
        int previous = -1;
        int64_t samples = 0;
        for (int32_t x = cols.first; x < cols.end; x += cols.step) {
            int l = greyOf(b.row(y) + size_t(x) * 4);
            t.minLuma = std::min(t.minLuma, l);
            t.maxLuma = std::max(t.maxLuma, l);
            if (previous >= 0) {
                ++t.pairs;
                if (l != previous) ++t.differingPairs;
            }
            previous = l;
            ++samples;
            t.inPlaceSum += std::abs(l - int(greyOf(a.row(y) + size_t(x) * 4)));
            ++t.inPlaceCount;
            int64_t ys = int64_t(y) + shift;
            if (ys >= 0 && ys < b.height) {
                t.shiftedSum += std::abs(l - int(greyOf(a.row(int32_t(ys)) + size_t(x) * 4)));
                ++t.shiftedCount;
            }
        }
        t.perRow = std::max(t.perRow, samples);
    }
    return t;
}

}  // namespace

bool ScrollStitchSession::verifyBand(const ScrollFrame& a, const ScrollFrame& b, bool startEdge,
                                     int32_t bandRows, const MatchResult& m, int32_t direction) const {
    if (bandRows <= 0) return false;
    const int32_t first = startEdge ? 0 : b.height - bandRows;
    // Content in the new frame's row y shows the reference frame's row y + shift.
    const int32_t shift = direction == 1 ? m.advance : -m.advance;
    const ColumnSampling cols =
        bandColumns(b.width, config_.edgeColumnLimit, sideColumns_[0], sideColumns_[1]);
    BandSamples t = sampleBand(a, b, first, bandRows, shift, cols);
    if (t.shiftedCount <= t.perRow) {
        // A band on the edge where new content enters has no shifted counterpart in the
        // reference frame; compare it against the content shifted the other way instead,
        // which tells a fixed band from scrolling content just as well.
        t = sampleBand(a, b, first, bandRows, -shift, cols);
    }
    if (t.maxLuma - t.minLuma <= kFlatBandLumaRange) return false;
    if (t.pairs == 0 || double(t.differingPairs) < kMinimumDetailShare * double(t.pairs)) return false;
    if (t.shiftedCount <= t.perRow || t.inPlaceCount == 0) return false;
    double inPlace = double(t.inPlaceSum) / double(t.inPlaceCount) / 255.0;
    double shifted = double(t.shiftedSum) / double(t.shiftedCount) / 255.0;
    return shifted - inPlace >= kFixedBandLead;
}

ScrollStitchSession::BandEstimate ScrollStitchSession::estimateBands(const ScrollFrame& a,
                                                                     const ScrollFrame& b,
                                                                     const MatchOptions& o, int32_t direction,
                                                                     const DirectionChoice* prior) const {
    if (auto exact = evidenceBands(a, b, o)) return *exact;
    BandSearch search{a, b, o, direction, staticRows(a, b, true), staticRows(a, b, false)};
    const int32_t h = b.height;
    int64_t keep = std::max<int64_t>(1, int64_t(std::ceil(h * config_.match.minimumOverlapFraction)));
    if (int64_t(h) - search.startRows - search.endRows < keep ||
        (search.startRows == 0 && search.endRows == 0)) {
        return {};
    }
    if (!frameChanged(a, b)) return {};
    search.startFound = search.startRows > 0;
    search.endFound = search.endRows > 0;
    std::optional<DirectionChoice> chosen = bandedChoice(search, prior);
    if (!chosen) return {};
    return verifiedBands(search, *chosen, prior == nullptr);
}

MatchOptions ScrollStitchSession::bandOptions(const BandSearch& s, bool start, bool end) const {
    MatchOptions banded = s.o;
    if (start) banded.topInset = std::max({banded.topInset, s.startRows, startBand_.estimate});
    if (end) banded.bottomInset = std::max({banded.bottomInset, s.endRows, endBand_.estimate});
    return banded;
}

std::optional<ScrollStitchSession::DirectionChoice> ScrollStitchSession::bandMatch(
    const BandSearch& s, const MatchOptions& opts) const {
    if (s.direction != 0) {
        MatchResult r = matchIn(s.direction, s.a, s.b, opts);
        if (r.kind == MatchKind::matched && r.advance > 0)
            return DirectionChoice{s.direction, r, r.confidence, false};
        return std::nullopt;
    }
    DirectionChoice c = chooseDirection(s.a, s.b, opts, 0, 0);
    if (c.direction == 0) return std::nullopt;
    return c;
}

// The match with the bands left out, or the usable prior choice. Where both edges show a band
// and leaving both out finds nothing, each is tried alone; the edge whose match loses (or finds
// nothing) is no longer taken for a band, and two matches going opposite ways find none.
std::optional<ScrollStitchSession::DirectionChoice> ScrollStitchSession::bandedChoice(
    BandSearch& s, const DirectionChoice* prior) const {
    if (prior && !prior->contradiction && prior->direction != 0) return *prior;
    std::optional<DirectionChoice> chosen = bandMatch(s, bandOptions(s, s.startFound, s.endFound));
    if (chosen || !s.startFound || !s.endFound) return chosen;
    auto onlyStart = bandMatch(s, bandOptions(s, true, false));
    auto onlyEnd = bandMatch(s, bandOptions(s, false, true));
    if (onlyStart && onlyEnd) {
        if (onlyStart->direction != onlyEnd->direction) return std::nullopt;
        bool startWins = onlyStart->match.confidence >= onlyEnd->match.confidence;
        (startWins ? s.endFound : s.startFound) = false;
        return startWins ? onlyStart : onlyEnd;
    }
    if (onlyStart || onlyEnd) {
        (onlyStart ? s.endFound : s.startFound) = false;
        return onlyStart ? onlyStart : onlyEnd;
    }
    return std::nullopt;
}

// Keeps the bands that look fixed beside the chosen match; with `refit`, the match is made again
// without a band that failed that check.
ScrollStitchSession::BandEstimate ScrollStitchSession::verifiedBands(const BandSearch& s,
                                                                     DirectionChoice chosen,
                                                                     bool refit) const {
    const int32_t startRows = std::max(s.startRows, startBand_.estimate);
    const int32_t endRows = std::max(s.endRows, endBand_.estimate);
    bool startOk = s.startFound && verifyBand(s.a, s.b, true, startRows, chosen.match, chosen.direction);
    bool endOk = s.endFound && verifyBand(s.a, s.b, false, endRows, chosen.match, chosen.direction);
    if (!startOk && !endOk) return {};
    if ((startOk != s.startFound || endOk != s.endFound) && refit) {
        MatchResult r = matchIn(chosen.direction, s.a, s.b, bandOptions(s, startOk, endOk));
        if (r.kind == MatchKind::matched && r.advance > 0) chosen.match = r;
    }
    BandEstimate out;
    out.found = true;
    out.direction = chosen.direction;
    out.match = chosen.match;
    out.startFound = startOk;
    out.startHeight = startOk ? s.startRows : 0;
    out.endFound = endOk;
    out.endHeight = endOk ? s.endRows : 0;
    return out;
}

void ScrollStitchSession::dropProvisional() {
    for (const auto& p : provisional_) usedBytes_ -= uint64_t(p.byteCost);
    provisional_.clear();
    for (EdgeBand* edge : {&startBand_, &endBand_}) {
        if (!edge->locked) {
            edge->count = 0;
            edge->estimate = 0;
        }
    }
}

int32_t ScrollStitchSession::bandHeight(const EdgeBand& edge, int32_t newEstimate, bool confirmedNow) const {
    if (edge.locked) return edge.lockedHeight;
    return confirmedNow ? newEstimate : 0;
}

AppendResult ScrollStitchSession::acceptProvisional(SharedFrame framePtr, const FrameFingerprint& fingerprint,
                                                    const DirectionChoice& choice, const BandEstimate& bands,
                                                    AppendResult result) {
    const ScrollFrame& frame = *framePtr;
    const int64_t pixels = *pixelBytes(frame.width, frame.height);
    const int64_t cost = pixels + kFingerprintBytes;
    auto grown = checkedAdd<uint64_t>(usedBytes_, uint64_t(cost));
    if (!grown || *grown >= config_.maximumAcceptedBytes) {
        result.kind = int32_t(ScrollCaptureAppendKind::limitReached);
        return result;
    }
    const EdgeUpdates edges{updateEdge(startBand_, bands.startFound, bands.startHeight),
                            updateEdge(endBand_, bands.endFound, bands.endHeight)};
    std::vector<ProvisionalFrame> list = provisionalWith(
        {framePtr, fingerprint, choice.match.advance, choice.match.confidence, cost, choice.direction, 0, 0},
        edges);
    const size_t prefix = settledPrefix(list);
    if (prefix == 0) return holdProvisional(std::move(list), edges, *grown, choice);
    return commitSettled(std::move(list), prefix, edges, {*grown, pixels}, choice);
}

// What this frame shows of a band edge: whether the band changed height, how many frames in a
// row showed it, and whether that count confirms it now.
ScrollStitchSession::EdgeUpdate ScrollStitchSession::updateEdge(const EdgeBand& edge, bool shows,
                                                                int32_t n) const {
    EdgeUpdate u;
    u.shows = shows;
    if (shows && edge.estimate > 0 && edge.count > 0) {
        int32_t threshold =
            std::max(kBandChangeFloorRows, int32_t(std::ceil(kBandChangeShare * std::max(1, edge.estimate))));
        u.changed = std::abs(n - edge.estimate) > threshold;
    }
    u.count = !shows ? 0 : (u.changed ? 1 : edge.count + 1);
    u.estimate = !shows ? 0 : ((edge.count == 0 || u.changed) ? n : std::min(n, edge.estimate));
    u.confirmedNow =
        !edge.locked && u.count >= std::max(kMinimumConfirmationFrames, config_.bandConfirmationFrames);
    return u;
}

// The provisional frames with their band states moved on by this frame, and the new frame added.
std::vector<ScrollStitchSession::ProvisionalFrame> ScrollStitchSession::provisionalWith(
    ProvisionalFrame added, const EdgeUpdates& edges) const {
    auto nextState = [](int32_t state, const EdgeUpdate& u) {
        if (state != 1) return state;
        if (u.confirmedNow) return 2;
        return (u.shows && !u.changed) ? 1 : 0;
    };
    auto ownState = [](const EdgeBand& edge, const EdgeUpdate& u) {
        return (edge.locked || u.confirmedNow) ? 2 : (u.shows ? 1 : 0);
    };
    std::vector<ProvisionalFrame> list = provisional_;
    for (auto& p : list) {
        p.startState = nextState(p.startState, edges.start);
        p.endState = nextState(p.endState, edges.end);
    }
    added.startState = ownState(startBand_, edges.start);
    added.endState = ownState(endBand_, edges.end);
    list.push_back(std::move(added));
    return list;
}

// The oldest frames whose bands are settled (none still only observed) can be committed.
size_t ScrollStitchSession::settledPrefix(const std::vector<ProvisionalFrame>& list) {
    size_t prefix = 0;
    while (prefix < list.size() && list[prefix].startState != 1 && list[prefix].endState != 1) ++prefix;
    return prefix;
}

AppendResult ScrollStitchSession::holdProvisional(std::vector<ProvisionalFrame> list,
                                                  const EdgeUpdates& edges, uint64_t grown,
                                                  const DirectionChoice& choice) {
    provisional_ = std::move(list);
    for (auto [edge, u] : {std::pair{&startBand_, &edges.start}, std::pair{&endBand_, &edges.end}}) {
        edge->count = u->count;
        edge->estimate = u->estimate;
    }
    usedBytes_ = grown;
    return {int32_t(ScrollCaptureAppendKind::marginsAdjusted), choice.direction, choice.match.advance,
            outputHeight(true), choice.match.confidence};
}

// Commits the settled prefix of `list`, oldest first; the rest stays provisional.
AppendResult ScrollStitchSession::commitSettled(std::vector<ProvisionalFrame> list, size_t prefix,
                                                const EdgeUpdates& edges, SettleBudget budget,
                                                const DirectionChoice& choice) {
    auto fail = [&] {
        provisional_ = std::move(list);
        usedBytes_ = budget.grown;
        dropProvisional();
        return AppendResult{int32_t(ScrollCaptureAppendKind::limitReached), 0, 0, committedHeight_, 0.0};
    };
    const int32_t startHeight = bandHeight(startBand_, edges.start.estimate, edges.start.confirmedNow);
    const int32_t endHeight = bandHeight(endBand_, edges.end.estimate, edges.end.confirmedNow);
    std::vector<StripEntry> written;
    if (!writeSettled(list, prefix, startHeight, endHeight, written)) return fail();
    int64_t rows = 0;
    for (const StripEntry& strip : written) rows += strip.rowCount;
    if (int64_t(committedHeight_) + rows > INT32_MAX) return fail();
    auto newUsed = usedAfterSettling(budget, prefix);
    if (!newUsed) return fail();

    // A band on the growing edge confirmed now leaves the older rows and is shown once at the
    // growing end; from then on that end shows the newest committed frame's band rows.
    const int32_t direction = list.front().direction;
    const bool growingConfirmed = direction == 2 ? edges.start.confirmedNow : edges.end.confirmedNow;
    const int32_t growingHeight = direction == 2 ? startHeight : endHeight;
    const bool detaches = growingConfirmed && canDetachEdgeBand(direction, growingHeight);
    const ProvisionalFrame& newest = list[prefix - 1];
    const bool newestCut = (direction == 2 ? newest.startState : newest.endState) == 2;
    std::optional<StripEntry> tail;
    if (newestCut && (detaches || (edgeBand_ && edgeBandDirection_ == direction))) {
        tail = writeEdgeBand(*newest.frame, direction, detaches ? growingHeight : edgeBand_->rowCount);
        if (!tail) return fail();
    }
    if (detaches) detachEdgeBand(direction, growingHeight);
    if (tail) showEdgeBand(*tail);
    for (const StripEntry& strip : written) placeStrip(strip, direction);
    for (size_t i = 0; i < prefix; ++i) history_.push_back(list[i].fingerprint);
    const uint64_t trimmed = trimHistory();
    reference_ = list[prefix - 1].frame;
    referenceIsSeparate_ = true;
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(prefix));
    provisional_ = std::move(list);
    storeEdges(edges);
    usedBytes_ = *newUsed - trimmed;
    committedHeight_ += int32_t(rows);
    if (establishedDirection_ == 0) establishedDirection_ = direction;
    return {int32_t(ScrollCaptureAppendKind::appended), establishedDirection_, int32_t(rows),
            committedHeight_, choice.match.confidence};
}

// Writes the new rows of each settled frame to the spill file, leaving out the rows of its
// confirmed bands, and follows the scroll bar across them.
bool ScrollStitchSession::writeSettled(const std::vector<ProvisionalFrame>& list, size_t prefix,
                                       int32_t startHeight, int32_t endHeight,
                                       std::vector<StripEntry>& written) {
    const int32_t h = frameHeight_;
    const ScrollFrame* previous = reference_.get();
    for (size_t i = 0; i < prefix; ++i) {
        const ProvisionalFrame& p = list[i];
        int64_t first = p.direction == 2 ? (p.startState == 2 ? startHeight : 0)
                                         : int64_t(h) - p.rowCount - (p.endState == 2 ? endHeight : 0);
        if (first < 0 || first + p.rowCount > h) return false;
        auto strip = spill_->writeRows(*p.frame, int32_t(first), p.rowCount);
        if (!strip) return false;
        written.push_back(*strip);
        tracker_.update(*previous, *p.frame, config_);
        previous = p.frame.get();
    }
    return true;
}

// The committed frames give up their pixel copies, and so does a separate reference frame; the
// newest committed frame stays as the reference.
std::optional<uint64_t> ScrollStitchSession::usedAfterSettling(SettleBudget budget, size_t prefix) const {
    const uint64_t releasedPixels = uint64_t(budget.pixels) * prefix;
    const uint64_t referencePixels = referenceIsSeparate_ ? uint64_t(budget.pixels) : 0;
    auto afterRelease = checkedSub<uint64_t>(budget.grown, releasedPixels + referencePixels);
    auto newUsed = afterRelease ? checkedAdd<uint64_t>(*afterRelease, uint64_t(budget.pixels)) : std::nullopt;
    if (!newUsed || *newUsed >= config_.maximumAcceptedBytes) return std::nullopt;
    return newUsed;
}

void ScrollStitchSession::storeEdges(const EdgeUpdates& edges) {
    for (auto [edge, u] : {std::pair{&startBand_, &edges.start}, std::pair{&endBand_, &edges.end}}) {
        if (u->confirmedNow) {
            edge->locked = true;
            edge->lockedHeight = u->estimate;
        }
        edge->count = edge->locked ? 0 : u->count;
        edge->estimate = edge->locked ? 0 : u->estimate;
    }
}

bool ScrollStitchSession::canDetachEdgeBand(int32_t direction, int32_t rows) const {
    if (edgeBand_ || rows <= 0 || strips_.empty()) return false;
    return (direction == 2 ? strips_.front() : strips_.back()).rowCount > rows;
}

// The rows committed before a band on the growing edge was confirmed still hold that band
// (the first frame shows the footer below its content when scrolling down). Those band rows
// are moved to the growing end of the picture, so the band appears once, at its own edge,
// instead of between the older and the newer content.
void ScrollStitchSession::detachEdgeBand(int32_t direction, int32_t rows) {
    if (!canDetachEdgeBand(direction, rows)) return;
    const int64_t rowBytes = int64_t(frameWidth_) * 4;
    StripEntry& edge = direction == 2 ? strips_.front() : strips_.back();
    if (direction == 2) {
        edgeBand_ = StripEntry{edge.spillOffset, rows, edge.outputStart};
        edge.spillOffset += rows * rowBytes;
        edge.outputStart += rows;
    } else {
        edgeBand_ = StripEntry{edge.spillOffset + (edge.rowCount - rows) * rowBytes, rows, 0};
    }
    edge.rowCount -= rows;
    edgeBandDirection_ = direction;
}

// The band rows of a frame whose own rows were cut below (or above) them: the rows the growing
// end shows while that frame is the newest. Rows that merely looked fixed for a few frames (the
// same padding and column borders of a striped table after every step) are the frame's own
// content there, and the picture must end as the frame does. Written into the spare rows when
// there are some, else appended to the spill file.
std::optional<StripEntry> ScrollStitchSession::writeEdgeBand(const ScrollFrame& frame, int32_t direction,
                                                             int32_t rows) {
    if (rows <= 0 || rows > frame.height) return std::nullopt;
    const int32_t first = direction == 2 ? 0 : frame.height - rows;
    if (edgeBandSpare_ && edgeBandSpare_->rowCount == rows) {
        if (!spill_->overwriteRows(*edgeBandSpare_, 0, frame, first, rows)) return std::nullopt;
        return edgeBandSpare_;
    }
    return spill_->writeRows(frame, first, rows);
}

// Shows `rows` at the growing end; the rows shown until now become the spare.
void ScrollStitchSession::showEdgeBand(StripEntry rows) {
    rows.outputStart = 0;
    if (edgeBand_ && edgeBand_->rowCount == rows.rowCount && edgeBand_->spillOffset != rows.spillOffset)
        edgeBandSpare_ = edgeBand_;
    edgeBand_ = rows;
}

}  // namespace tarnix::stitch
