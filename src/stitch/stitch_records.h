#pragma once
// The stitching engine's shared records.
//
// Row order: a ScrollFrame stores the picture's bottom row as row 0, so the "start" rows of
// a frame are the picture's bottom rows and its "end" rows the top rows. Pixels are 4 bytes
// in the order blue, green, red, alpha, colour premultiplied by alpha.
//
// Direction 1 (down): the content moved towards row 0 between the reference frame and the
// new frame; the new rows are the new frame's end rows and the picture grows at its top.
// Direction 2 (up): the content moved towards the end rows; the new rows are the new frame's
// start rows and the picture grows at its bottom.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarnix::stitch {

struct ScrollFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    std::vector<uint8_t> bytes;

    bool isValid() const;
    const uint8_t* row(int32_t y) const { return bytes.data() + size_t(y) * size_t(bytesPerRow); }
    uint8_t* mutableRow(int32_t y) { return bytes.data() + size_t(y) * size_t(bytesPerRow); }
    // A compact (4 x width bytes per row) zero-filled frame, or nothing when the size overflows.
    static std::optional<ScrollFrame> make(int32_t width, int32_t height);
};

using SharedFrame = std::shared_ptr<const ScrollFrame>;

enum class ScrollCaptureDirection : int32_t { none = 0, down = 1, up = 2 };

enum class ScrollCaptureAppendKind : int32_t {
    initial = 0,
    appended = 1,
    unchanged = 2,
    alreadyCaptured = 3,
    marginsAdjusted = 4,
    rejected = 5,
    limitReached = 6,
};

struct AppendResult {
    int32_t kind = int32_t(ScrollCaptureAppendKind::rejected);
    int32_t direction = 0;
    int32_t appendedHeight = 0;
    int32_t outputHeight = 0;
    double confidence = 0.0;
    friend bool operator==(const AppendResult&, const AppendResult&) = default;
};

// The options handed to the overlap matcher; they are the head of the configuration.
struct MatchOptions {
    double minimumOverlapFraction = 0.2;
    double maximumAdvanceFraction = 0.85;
    double searchAdvanceFraction = 0.6666666666666666;
    double maximumScore = 0.08;
    double minimumScoreMargin = 0.015;
    double minimumConfidence = 0.3;
    int32_t expectedAdvance = 0;
    int32_t advanceTolerance = 0;
    int32_t leftInset = 0;
    int32_t rightInset = 0;
    int32_t topInset = 0;  // rows from row 0 (the picture's bottom)
    int32_t bottomInset = 0;
    int32_t exactEvaluationBudget = 32;
    uint8_t restrictsToChangedRegion = 1;
    uint8_t thoroughSearch = 0;
    friend bool operator==(const MatchOptions&, const MatchOptions&) = default;
};

struct ScrollStitchConfiguration {
    MatchOptions match;
    double fingerprintMatchDistance = 0.01;
    double seamHighlightStrength = 0.0;
    uint64_t maximumAcceptedBytes = 0;
    bool detectsFixedBands = true;
    int32_t startBandLimit = 0;
    int32_t endBandLimit = 0;
    int32_t bandConfirmationFrames = 3;
    double staticRowMatchFraction = 0.98;
    bool detectsFixedColumns = true;
    double maximumFixedColumnFraction = 0.375;
    double staticColumnMatchFraction = 0.98;
    int32_t edgeColumnLimit = 8;
    int32_t scrollBarConfirmationFrames = 3;
    double scrollBarTrackFraction = 0.75;
    double scrollBarMinimumMove = 0.02;
    double scrollBarConfidence = 0.8;

    bool isValid() const;
};

enum class MatchKind : int32_t { matched = 0, ambiguous = 1, rejected = 2 };

struct MatchResult {
    MatchKind kind = MatchKind::rejected;
    int32_t advance = 0;
    int32_t overlapHeight = 0;
    double confidence = 0.0;
    double score = 1.0;
    uint8_t scoreIsPixelFraction = 0;
    friend bool operator==(const MatchResult&, const MatchResult&) = default;
    static MatchResult rejection() { return {}; }
};

// The largest advance examined and the largest accepted, for frames of height h.
int32_t explorationLimit(const MatchOptions& options, int32_t h);
int32_t acceptanceLimit(const MatchOptions& options, int32_t h);
double scoreConfidence(double score, double scale);
double marginConfidence(double best, double runnerUp, double scale);

struct FrameFingerprint {
    static constexpr int32_t kColumns = 16;
    static constexpr int32_t kRows = 12;
    static constexpr uint64_t kBytes = kColumns * kRows;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint8_t> values;
    friend bool operator==(const FrameFingerprint&, const FrameFingerprint&) = default;
};

std::optional<FrameFingerprint> computeFingerprint(const ScrollFrame& frame);
// Mean absolute cell difference / 255, or nothing when the two are not comparable.
std::optional<double> fingerprintDistance(const FrameFingerprint& a, const FrameFingerprint& b);

// The grey value every comparison in the engine uses.
inline uint8_t greyOf(const uint8_t* bgra) {
    return uint8_t((29u * bgra[0] + 150u * bgra[1] + 77u * bgra[2] + 128u) >> 8);
}

}  // namespace tarnix::stitch
