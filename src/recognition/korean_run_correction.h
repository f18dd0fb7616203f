#pragma once
// Korean run correction. With automatic language detection, Korean can come back as Han
// ideographs; a reading with Han, no Hangul and a complete bracket pair is taken as that
// sign. The image is then read again restricted to Korean, each Hangul run of that reading
// is confirmed by an automatic reading of a tight crop, and the characters of the automatic
// reading under the run are replaced by the run. Boxes are normalised with the origin at
// the lower left.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/detailed_recognized_text.h"

namespace tarnix {

struct RecognizedTextRun {
    std::string text;
    platform::Rect boundingBox;
    friend bool operator==(const RecognizedTextRun&, const RecognizedTextRun&) = default;
};

// A closed range of character offsets: both ends included.
struct OffsetRange {
    int lowerBound = 0;
    int upperBound = 0;
    friend bool operator==(const OffsetRange&, const OffsetRange&) = default;
};

struct TextReplacement {
    OffsetRange offsets;
    std::string text;
    friend bool operator==(const TextReplacement&, const TextReplacement&) = default;
};

struct ReplacementTarget {
    size_t lineIndex = 0;
    int firstOffset = 0;
    int lastOffset = 0;
    friend bool operator==(const ReplacementTarget&, const ReplacementTarget&) = default;
};

// Runs beyond this many are left as read.
inline constexpr size_t maximumCorrectedRuns = 12;
// A crop widens the run's box by these fractions of the image on each side.
inline constexpr double cropHorizontalMargin = 0.025;
inline constexpr double cropVerticalMargin = 0.06;
// A character belongs to a run from this overlap, relative to the smaller box.
inline constexpr double minimumRunOverlap = 0.2;

bool looksLikeMisreadKorean(std::string_view text);

// The same lines in the same order with the same boxes and glyphs; texts corrected where a
// confirmed Korean run covers them. Never fails: what cannot be done is left as it was. At
// most 1 + maximumCorrectedRuns recognizer requests, one after another.
std::vector<DetailedRecognizedText> correctingHangulRuns(TextRecognizer& recognizer,
                                                         const std::vector<DetailedRecognizedText>& lines,
                                                         const platform::Image& image);

std::vector<RecognizedTextRun> hangulRuns(const DetailedRecognizedText& line);
// The pixels under the box widened by the crop margins; nothing when that is empty.
std::optional<platform::Image> croppedImage(const platform::Image& image, const platform::Rect& box);
std::optional<ReplacementTarget> replacementTarget(const platform::Rect& runBox,
                                                   const std::vector<DetailedRecognizedText>& lines);
std::string applyingReplacements(std::vector<TextReplacement> replacements, std::string_view text);

}  // namespace tarnix
