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

// Pieces whose vertical midpoints lie this close (in normalised height) share a row, unless
// the text is so small against the image that its lines stand closer than this: then the
// tolerance is half the pieces' median height (see rowToleranceFor()).
inline constexpr double rowTolerance = 0.03;

// The row tolerance of a set of pieces: the smaller of rowTolerance and half the median
// height of their boxes, so that dense lines (a terminal at full screen, 2 % of the height
// apart) stay apart while the lines of a small selection keep the fixed fraction. Boxes
// without height give rowTolerance.
double rowToleranceFor(const std::vector<RecognizedTextCandidate>& candidates);

std::string joinedText(const std::vector<RecognizedTextCandidate>& candidates);
// The lines' texts and boxes as candidates (glyphs unused).
std::string joinedText(const std::vector<DetailedRecognizedText>& lines);

// Higher rows first; within the row tolerance, the smaller left edge first. Not transitive
// over drifting chains; joinedText() orders with a stable merge sort under it, with the
// tolerance of its pieces.
bool comesBeforeInReadingOrder(const RecognizedTextCandidate& a, const RecognizedTextCandidate& b,
                               double tolerance = rowTolerance);

bool containsHanIdeograph(std::string_view text);
bool containsHangul(std::string_view text);
// A letter or mark (categories L, M) or a decimal digit (Nd).
bool containsLetterOrDigit(std::string_view text);
// Scalars that are alphanumeric (L, M, N) or at U+2E80 and above.
int recognitionScore(std::string_view text);

}  // namespace tarnix
