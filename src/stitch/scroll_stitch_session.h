#pragma once
// ScrollStitchSession: the stitching engine for one scrolling capture. Each appended frame
// is matched against the frame held as reference; newly revealed rows go to the spill file,
// or the frame is held provisionally while fixed top or bottom bands are settled. Memory is
// bounded by maximumAcceptedBytes: only the first, reference and provisional frames and a
// bounded fingerprint history live in memory. Row order is the engine's (row 0 = bottom).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stitch/overlap_matcher.h"
#include "stitch/row_evidence.h"
#include "stitch/scroll_bar_tracker.h"
#include "stitch/spill_file.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch {

struct SessionEnvironment {
    // Where the spill file lives; should be disk-backed.
    std::filesystem::path temporaryDirectory;
    Parallelism parallelism;
};

// Receives output rows in the engine's row order: (row bytes, byte count, output index, total).
using RowSink = std::function<bool(const uint8_t*, size_t, int32_t, int32_t)>;

class ScrollStitchSession {
  public:
    ScrollStitchSession(const ScrollStitchConfiguration& configuration, SessionEnvironment environment);

    AppendResult append(SharedFrame frame, int32_t preferredDirection, int32_t expectedAdvance);
    AppendResult append(const ScrollFrame& frame, int32_t preferredDirection = 0,
                        int32_t expectedAdvance = 0) {
        return append(std::make_shared<const ScrollFrame>(frame), preferredDirection, expectedAdvance);
    }
    bool rebase(const ScrollFrame& frame);

    bool isValid() const { return valid_; }
    // The spill file could not be made, or the file system refused a write to it (a full
    // disk): an append that then reports no progress failed for want of storage.
    bool spillUnavailable() const { return !spill_->isOpen(); }
    bool spillWriteFailed() const { return spill_->writeFailed(); }
    int32_t outputWidth() const;
    int32_t outputHeight(bool includeProvisional) const;
    uint64_t usedBytes() const { return usedBytes_; }
    size_t fingerprintCount() const { return history_.size(); }
    size_t provisionalCount() const { return provisional_.size(); }
    int32_t cropColumns() const { return tracker_.cropColumns(); }

    bool produceRows(bool includeProvisional, const RowSink& sink) const;
    bool copyFinalPixels(uint8_t* destination, uint64_t byteCount, int64_t bytesPerRow,
                         bool includeProvisional, bool flipped) const;
    // Point-sampled previews in the engine's row order; nothing on failure.
    std::optional<ScrollFrame> previewByHeight(int32_t maximumHeight) const;
    std::optional<ScrollFrame> previewByWidth(int32_t maximumWidth) const;

  private:
    struct EdgeBand {
        bool locked = false;
        int32_t lockedHeight = 0;
        int32_t count = 0;
        int32_t estimate = 0;
    };
    struct ProvisionalFrame {
        SharedFrame frame;
        FrameFingerprint fingerprint;
        int32_t rowCount = 0;
        double confidence = 0;
        int64_t byteCost = 0;
        int32_t direction = 0;
        int32_t startState = 0;  // 0 no band, 1 observed, 2 confirmed
        int32_t endState = 0;
    };
    struct DirectionChoice {
        int32_t direction = 0;
        MatchResult match = MatchResult::rejection();
        double bestConfidence = 0;
        bool contradiction = false;
    };
    struct BandEstimate {
        bool found = false;
        int32_t direction = 0;
        MatchResult match = MatchResult::rejection();
        bool startFound = false;
        int32_t startHeight = 0;
        bool endFound = false;
        int32_t endHeight = 0;
        // Rows held still at an edge while the rest moved, but the rows left beside them do not
        // prove the advance: the frame cannot be placed without stitching the band.
        bool unplaceable = false;
    };
    struct Replacement {
        int32_t kind = 0;
        bool active = false;
        AppendResult appliedTo(AppendResult r) const;
    };
    // The frames and unchanging edge rows one band estimate works on.
    struct BandSearch {
        const ScrollFrame& a;
        const ScrollFrame& b;
        const MatchOptions& o;
        int32_t direction = 0;
        int32_t startRows = 0, endRows = 0;
        bool startFound = false, endFound = false;
    };
    // One append's matching state, handed along its steps.
    struct AppendAttempt {
        int32_t preferred = 0;
        int32_t expectedAdvance = 0;
        bool provisional = false;  // provisional frames were held when the append began
        MatchOptions options;
        DirectionChoice choice;
        DirectionChoice unbanded;  // the choice with the bands still being settled left out
        std::optional<BandEstimate> decidedBands;
        BandEstimate bands;
        // A band estimate's match is taken unless it goes against the preferred direction, or
        // only an expected advance was given.
        bool usable(const BandEstimate& b) const {
            return b.found && ((preferred == 0 && expectedAdvance <= 0) || b.direction == preferred);
        }
    };
    struct Segment;
    // What one frame shows of a band edge still being settled.
    struct EdgeUpdate {
        bool shows = false, changed = false, confirmedNow = false;
        int32_t count = 0, estimate = 0;
    };
    struct EdgeUpdates {
        EdgeUpdate start, end;
    };
    struct SettleBudget {
        uint64_t grown = 0;  // bytes used with the new provisional frame held
        int64_t pixels = 0;  // pixel bytes of one frame
    };

    bool fitsConfiguration(const ScrollFrame& frame) const;
    AppendResult appendMatched(SharedFrame frame, const FrameFingerprint& fingerprint, AppendAttempt& a,
                               AppendResult result, Replacement replacement);
    void matchAgainstNewest(const ScrollFrame& frame, AppendAttempt& a);
    DirectionChoice unbandedChoice(const ScrollFrame& against, const ScrollFrame& frame,
                                   const AppendAttempt& a, int32_t held) const;
    std::optional<AppendResult> restartOnContradiction(const ScrollFrame& frame, AppendAttempt& a,
                                                       AppendResult result);
    void recheckAgainstFirstFrame(const ScrollFrame& frame, AppendAttempt& a) const;
    void applyBandEstimate(const ScrollFrame& bandsAgainst, const ScrollFrame& frame, AppendAttempt& a) const;
    void rematchWithoutUnsettledBands(const ScrollFrame& bandsAgainst, const ScrollFrame& frame,
                                      AppendAttempt& a) const;
    std::optional<AppendResult> heldFrameShows(const ScrollFrame& frame, const MatchOptions& options,
                                               AppendResult result);
    AppendResult placeFrame(SharedFrame frame, const FrameFingerprint& fingerprint, const AppendAttempt& a,
                            AppendResult result, Replacement replacement);
    AppendResult storeFirstFrame(SharedFrame frame, FrameFingerprint fingerprint, int64_t frameBytes);
    Replacement repeatedContent(const ScrollFrame& frame, const FrameFingerprint& fingerprint,
                                std::optional<AppendResult>& identical) const;
    MatchOptions appendOptions(const ScrollFrame& against, const ScrollFrame& frame,
                               int32_t expectedAdvance) const;
    MatchResult matchIn(int32_t direction, const ScrollFrame& a, const ScrollFrame& b,
                        const MatchOptions& o) const;
    std::optional<MatchResult> pinnedBandMatch(int32_t direction, const ScrollFrame& first,
                                               const ScrollFrame& second, const MatchOptions& o) const;

    // Exact row evidence (row_evidence.h), computed once per frame and per frame pair.
    struct SignatureEntry {
        SharedFrame frame;
        std::shared_ptr<const FrameSignature> signature;
    };
    struct EvidenceEntry {
        const ScrollFrame* first = nullptr;
        const ScrollFrame* second = nullptr;
        int32_t topInset = 0, bottomInset = 0;
        PairEvidence evidence;
    };
    std::shared_ptr<const FrameSignature> signatureOf(const ScrollFrame& frame) const;
    // The evidence with its shift as seen from (first, second).
    PairEvidence evidenceFor(const ScrollFrame& first, const ScrollFrame& second,
                             const MatchOptions& o) const;
    std::optional<MatchResult> evidenceMatch(const ScrollFrame& first, const ScrollFrame& second,
                                             const MatchOptions& o) const;
    std::optional<MatchResult> hintedMatch(const ScrollFrame& first, const ScrollFrame& second,
                                           const MatchOptions& o) const;
    std::optional<BandEstimate> evidenceBands(const ScrollFrame& a, const ScrollFrame& b,
                                              const MatchOptions& o) const;
    void beginAppendEvidence(const SharedFrame& frame);
    bool overlapIsExact(const ScrollFrame& reference, const ScrollFrame& frame, int32_t direction,
                        int32_t advance) const;
    bool counts(const MatchResult& r) const;
    DirectionChoice chooseDirection(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o,
                                    int32_t held, int32_t preferred) const;
    DirectionChoice preferredChoice(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o,
                                    int32_t held, int32_t preferred) const;
    static void take(DirectionChoice& out, int32_t direction, const MatchResult& r, int32_t held);
    AppendResult commitDirect(SharedFrame frame, const FrameFingerprint& fingerprint,
                              const DirectionChoice& choice, AppendResult result);
    void placeStrip(StripEntry strip, int32_t direction);
    uint64_t trimHistory();
    int32_t seamAgreeingRows(const ScrollFrame& reference, const ScrollFrame& frame, int32_t direction,
                             int32_t newFirstRow, int32_t advance, int64_t count) const;
    bool refreshSeam(const ScrollFrame& frame, int32_t direction, int32_t newFirstRow, int32_t advance,
                     int32_t overlapHeight);

    // Fixed bands.
    int32_t staticRows(const ScrollFrame& a, const ScrollFrame& b, bool startEdge) const;
    int32_t staticColumns(const ScrollFrame& a, const ScrollFrame& b, bool leftEdge) const;
    bool frameChanged(const ScrollFrame& a, const ScrollFrame& b) const;
    bool verifyBand(const ScrollFrame& a, const ScrollFrame& b, bool startEdge, int32_t h,
                    const MatchResult& m, int32_t direction) const;
    BandEstimate estimateBands(const ScrollFrame& a, const ScrollFrame& b, const MatchOptions& o,
                               int32_t direction, const DirectionChoice* prior) const;
    MatchOptions bandOptions(const BandSearch& s, bool start, bool end) const;
    std::optional<DirectionChoice> bandMatch(const BandSearch& s, const MatchOptions& opts) const;
    std::optional<DirectionChoice> bandedChoice(BandSearch& s, const DirectionChoice* prior) const;
    BandEstimate verifiedBands(const BandSearch& s, DirectionChoice chosen, bool refit) const;
    AppendResult acceptProvisional(SharedFrame frame, const FrameFingerprint& fingerprint,
                                   const DirectionChoice& choice, const BandEstimate& bands,
                                   AppendResult result);
    EdgeUpdate updateEdge(const EdgeBand& edge, bool shows, int32_t n) const;
    std::vector<ProvisionalFrame> provisionalWith(ProvisionalFrame added, const EdgeUpdates& edges) const;
    static size_t settledPrefix(const std::vector<ProvisionalFrame>& list);
    AppendResult holdProvisional(std::vector<ProvisionalFrame> list, const EdgeUpdates& edges, uint64_t grown,
                                 const DirectionChoice& choice);
    AppendResult commitSettled(std::vector<ProvisionalFrame> list, size_t prefix, const EdgeUpdates& edges,
                               SettleBudget budget, const DirectionChoice& choice);
    bool writeSettled(const std::vector<ProvisionalFrame>& list, size_t prefix, int32_t startHeight,
                      int32_t endHeight, std::vector<StripEntry>& written);
    std::optional<uint64_t> usedAfterSettling(SettleBudget budget, size_t prefix) const;
    void storeEdges(const EdgeUpdates& edges);
    void dropProvisional();
    bool canDetachEdgeBand(int32_t direction, int32_t rows) const;
    void detachEdgeBand(int32_t direction, int32_t rows);
    std::optional<StripEntry> writeEdgeBand(const ScrollFrame& frame, int32_t direction, int32_t rows);
    void showEdgeBand(StripEntry rows);
    int32_t bandHeight(const EdgeBand& edge, int32_t confirmedNowEstimate, bool confirmedNow) const;

    // Output.
    std::vector<Segment> outputSegments(bool includeProvisional) const;
    int32_t pendingEdgeBand(int32_t direction) const;
    bool readSegmentRow(const Segment& segment, int32_t row, uint8_t* scratch, const uint8_t** out) const;
    std::optional<ScrollFrame> samplePreview(int32_t width, int32_t height) const;

    ScrollStitchConfiguration config_;
    bool valid_ = false;
    SessionEnvironment environment_;
    OverlapMatcher matcher_;
    std::unique_ptr<SpillFile> spill_;
    std::deque<StripEntry> strips_;
    // Band rows shown once at the growing end: the newest committed frame's, so that the picture
    // ends as that frame does. They are written to the spare rows and the two swap, so that a
    // failed write leaves the shown rows whole.
    std::optional<StripEntry> edgeBand_;
    std::optional<StripEntry> edgeBandSpare_;
    int32_t edgeBandDirection_ = 0;
    std::deque<FrameFingerprint> history_;
    std::vector<ProvisionalFrame> provisional_;
    SharedFrame firstFrame_;
    SharedFrame reference_;
    bool referenceIsSeparate_ = false;
    uint64_t usedBytes_ = 0;
    int32_t establishedDirection_ = 0;
    int32_t committedHeight_ = 0;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    int32_t sideColumns_[2] = {0, 0};  // unchanging left and right columns of the current append
    EdgeBand startBand_;
    EdgeBand endBand_;
    ScrollBarTracker tracker_;
    SharedFrame current_;  // the frame being appended, while its append runs
    mutable std::vector<SignatureEntry> signatures_;
    mutable std::vector<EvidenceEntry> evidence_;
};

}  // namespace tarnix::stitch
