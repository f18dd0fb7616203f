#pragma once
// Line assembly: recognised pieces into reading order (top to bottom, then left to right),
// pieces of one row joined by a space, rows by a line feed; and the text classifiers the
// passes decide by. Boxes are normalised with the origin at the lower left.

#include <string>
#include <string_view>
#include <vector>

#include "recognition/detailed_recognized_text.h"

namespace tarnix {

struct RecognizedTextCandidate {
    std::string text;
    platform::Rect boundingBox;
    friend bool operator==(const RecognizedTextCandidate&, const RecognizedTextCandidate&) = default;
};

// Pieces whose vertical midpoints lie this close (in normalised height) share a row.
inline constexpr double rowTolerance = 0.03;

std::string joinedText(const std::vector<RecognizedTextCandidate>& candidates);
// The lines' texts and boxes as candidates (glyphs unused).
std::string joinedText(const std::vector<DetailedRecognizedText>& lines);

// Higher rows first; within the row tolerance, the smaller left edge first. Not transitive
// over drifting chains; joinedText() orders with a stable merge sort under it.
bool comesBeforeInReadingOrder(const RecognizedTextCandidate& a, const RecognizedTextCandidate& b);

bool containsHanIdeograph(std::string_view text);
bool containsHangul(std::string_view text);
// A letter or mark (categories L, M) or a decimal digit (Nd).
bool containsLetterOrDigit(std::string_view text);
// Scalars that are alphanumeric (L, M, N) or at U+2E80 and above.
int recognitionScore(std::string_view text);

}  // namespace tarnix
