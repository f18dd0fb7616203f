/*
 * Orders recognised pieces for reading and joins them into one text, and classifies text by its
 * Unicode scalars. joinedText trims the pieces, drops empty ones, derives a row tolerance from the
 * heights of the rest, sorts by it and uses the same tolerance to choose between a space and a
 * line break. The classifiers decode UTF-8 to UTF-32 first, so they test scalars rather than bytes
 * or grapheme clusters.
 */
#include "recognition/line_assembly.h"

#include <QChar>
#include <algorithm>
#include <cmath>

#include "platform/core/text.h"

namespace tarnix {

namespace {

// Unicode categories through Qt's tables.
bool isLetterOrMark(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            return false;
    }
}

bool isDecimalDigit(char32_t c) {
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// Wider than isDecimalDigit: Roman numeral characters and circled digits count here as well.
bool isNumber(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Number_DecimalDigit || category == QChar::Number_Letter ||
           category == QChar::Number_Other;
}

template <typename Predicate>
bool containsScalar(std::string_view text, Predicate predicate) {
    for (char32_t c : platform::toUtf32(text)) {
        if (predicate(c)) return true;
    }
    return false;
}

bool inRange(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// A stable top-down merge sort: where the rule separates neither way, the left piece stays
// first. std::stable_sort needs a strict weak order, which the row rule is not.
void mergeSort(std::vector<RecognizedTextCandidate>& items, size_t begin, size_t end,
               std::vector<RecognizedTextCandidate>& scratch, double tolerance) {
    if (end - begin < 2) return;
    const size_t middle = begin + (end - begin) / 2;
    mergeSort(items, begin, middle, scratch, tolerance);
    mergeSort(items, middle, end, scratch, tolerance);
    // Both halves are sorted by now, so the one scratch buffer can be reused at every level of the
    // recursion.
    scratch.clear();
    size_t left = begin, right = middle;
    while (left < middle && right < end) {
        // The right piece goes first only when the rule puts it strictly before the left one,
        // which keeps ties in their input order.
        if (comesBeforeInReadingOrder(items[right], items[left], tolerance)) {
            scratch.push_back(std::move(items[right++]));
        } else {
            scratch.push_back(std::move(items[left++]));
        }
    }
    while (left < middle) scratch.push_back(std::move(items[left++]));
    while (right < end) scratch.push_back(std::move(items[right++]));
    std::move(scratch.begin(), scratch.end(), items.begin() + std::ptrdiff_t(begin));
}

}  // namespace

// Half the median height, capped at rowTolerance, which also serves when no piece has a positive
// height. Heights 0.01, 0.02, 0.03 and 0.04 pick 0.03 and give 0.015, unless the cap is lower.
double rowToleranceFor(const std::vector<RecognizedTextCandidate>& candidates) {
    std::vector<double> heights;
    heights.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        const double height = candidate.boundingBox.height();
        if (height > 0) heights.push_back(height);
    }
    if (heights.empty()) return rowTolerance;
    // The upper median: of two heights, the larger, so two lines of different sizes keep
    // the tolerance of the larger one.
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return std::min(rowTolerance, *middle / 2);
}

bool comesBeforeInReadingOrder(const RecognizedTextCandidate& a, const RecognizedTextCandidate& b,
                               double tolerance) {
    const double midA = a.boundingBox.midY(), midB = b.boundingBox.midY();
    if (std::fabs(midA - midB) > tolerance) return midA > midB;
    return a.boundingBox.minX() < b.boundingBox.minX();
}

std::string joinedText(const std::vector<RecognizedTextCandidate>& candidates) {
    std::vector<RecognizedTextCandidate> pieces;
    for (const auto& candidate : candidates) {
        auto text = platform::trimmed(candidate.text);
        if (!text.empty()) pieces.push_back({std::move(text), candidate.boundingBox});
    }
    const double tolerance = rowToleranceFor(pieces);
    std::vector<RecognizedTextCandidate> scratch;
    scratch.reserve(pieces.size());
    mergeSort(pieces, 0, pieces.size(), scratch, tolerance);

    std::string result;
    double rowMidY = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const double midY = pieces[i].boundingBox.midY();
        if (i == 0) {
            rowMidY = midY;
        } else if (std::fabs(midY - rowMidY) <= tolerance) {
            // rowMidY stays at the row's first piece, so a slow drift cannot chain rows together:
            // after 0.50 and 0.485 with tolerance 0.02, a piece at 0.47 starts a new line.
            result += ' ';
        } else {
            result += '\n';
            rowMidY = midY;
        }
        result += pieces[i].text;
    }
    return result;
}

std::string joinedText(const std::vector<DetailedRecognizedText>& lines) {
    std::vector<RecognizedTextCandidate> candidates;
    candidates.reserve(lines.size());
    for (const auto& line : lines) candidates.push_back({line.text, line.boundingBox});
    return joinedText(candidates);
}

bool containsHanIdeograph(std::string_view text) {
    return containsScalar(text, [](char32_t c) {
        return inRange(c, 0x3400, 0x4DBF) || inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0xF900, 0xFAFF);
    });
}

// Single jamo count as well as whole syllables, and one such scalar is enough.
bool containsHangul(std::string_view text) {
    return containsScalar(text, [](char32_t c) {
        return inRange(c, 0x1100, 0x11FF) || inRange(c, 0x3130, 0x318F) || inRange(c, 0xA960, 0xA97F) ||
               inRange(c, 0xAC00, 0xD7AF) || inRange(c, 0xD7B0, 0xD7FF);
    });
}

bool containsLetterOrDigit(std::string_view text) {
    return containsScalar(text, [](char32_t c) { return isLetterOrMark(c) || isDecimalDigit(c); });
}

int recognitionScore(std::string_view text) {
    int score = 0;
    for (char32_t c : platform::toUtf32(text)) {
        // From U+2E80 up every scalar scores, including CJK punctuation and emoji; below that,
        // spaces, punctuation and symbols score nothing. "a1 - b" scores 3. A letter followed by a
        // separate combining accent scores 2.
        if (isLetterOrMark(c) || isNumber(c) || c >= 0x2E80) ++score;
    }
    return score;
}

}  // namespace tarnix
