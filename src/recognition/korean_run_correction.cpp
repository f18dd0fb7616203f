/*
 * Patches Hangul from a Korean-only reading into the lines of an earlier reading.
 * correctingHangulRuns drives the work: hangulRuns cuts the Korean lines into runs,
 * isConfirmedByCrop tests each one, replacementTarget finds the line and character range beneath
 * it, and applyingReplacements rewrites each affected text once all runs are examined. Character
 * offsets tie these steps together, so they must all count grapheme clusters of the same,
 * unmodified text. looksLikeMisreadKorean is a separate test that correctingHangulRuns does not
 * apply itself.
 */
#include "recognition/korean_run_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/core/text.h"
#include "recognition/line_assembly.h"

namespace tarnix {

namespace {

struct BracketPair {
    std::string_view opening;
    std::string_view closing;
};

constexpr std::array<BracketPair, 5> bracketPairs{{
    {"(", ")"},
    {"\xEF\xBC\x88", "\xEF\xBC\x89"},  // U+FF08, U+FF09
    {"[", "]"},
    {"\xE3\x80\x90", "\xE3\x80\x91"},  // U+3010, U+3011
    {"{", "}"},
}};

double area(const platform::Rect& box) {
    return box.width() * box.height();
}

const RecognitionLanguages koreanOnly{std::vector<std::string>{"ko-KR"}};

// The runs of all Korean lines, in order.
std::vector<RecognizedTextRun> koreanRuns(const std::vector<DetailedRecognizedText>& koreanLines) {
    std::vector<RecognizedTextRun> runs;
    for (const auto& line : koreanLines) {
        auto lineRuns = hangulRuns(line);
        runs.insert(runs.end(), lineRuns.begin(), lineRuns.end());
    }
    return runs;
}

// An automatic reading of a tight crop around the run that holds Hangul.
bool isConfirmedByCrop(TextRecognizer& recognizer, const platform::Image& image,
                       const RecognizedTextRun& run) {
    auto crop = croppedImage(image, run.boundingBox);
    if (!crop) return false;
    // No language list here: a Korean-only request produced the run, so repeating that restriction
    // would not be an independent check.
    auto cropLines = recognizeHorizontalLines(recognizer, *crop, std::nullopt);
    if (!cropLines) return false;
    // Any Hangul in the crop is enough; its text is not compared with the run's.
    return containsHangul(joinedText(*cropLines));
}

}  // namespace

bool looksLikeMisreadKorean(std::string_view text) {
    if (!containsHanIdeograph(text) || containsHangul(text)) return false;
    const auto characters = platform::graphemes(text);
    auto contains = [&](std::string_view character) {
        return std::find(characters.begin(), characters.end(), character) != characters.end();
    };
    // Both halves must come from the same pair, so "(" with a fullwidth closing bracket does not
    // count. Their order and position are not checked.
    return std::any_of(bracketPairs.begin(), bracketPairs.end(), [&](const BracketPair& pair) {
        return contains(pair.opening) && contains(pair.closing);
    });
}

std::vector<DetailedRecognizedText> correctingHangulRuns(TextRecognizer& recognizer,
                                                         const std::vector<DetailedRecognizedText>& lines,
                                                         const platform::Image& image) {
    auto koreanLines = recognizeHorizontalLines(recognizer, image, koreanOnly);
    if (!koreanLines) return lines;
    const auto runs = koreanRuns(*koreanLines);

    std::map<size_t, std::vector<TextReplacement>> replacements;
    // The limit counts runs examined, not runs confirmed, which is what bounds the number of crop
    // requests.
    const size_t examined = std::min(runs.size(), maximumCorrectedRuns);
    for (size_t i = 0; i < examined; ++i) {
        const auto& run = runs[i];
        if (!isConfirmedByCrop(recognizer, image, run)) continue;
        // Matched against the lines as first read, so that a replacement found earlier cannot
        // shift the offsets of a later one.
        auto target = replacementTarget(run.boundingBox, lines);
        if (!target) continue;
        replacements[target->lineIndex].push_back({{target->firstOffset, target->lastOffset}, run.text});
    }

    std::vector<DetailedRecognizedText> corrected = lines;
    for (auto& [index, list] : replacements) {
        // Only the text changes. The glyphs keep the characters and offsets of the first reading
        // and may no longer match it.
        if (!list.empty()) corrected[index].text = applyingReplacements(list, corrected[index].text);
    }
    return corrected;
}

std::vector<RecognizedTextRun> hangulRuns(const DetailedRecognizedText& line) {
    auto glyphs = line.glyphs;
    std::stable_sort(
        glyphs.begin(), glyphs.end(),
        [](const RecognizedTextGlyph& a, const RecognizedTextGlyph& b) { return a.offset < b.offset; });
    std::vector<RecognizedTextRun> runs;
    std::optional<RecognizedTextRun> current;
    int previousOffset = 0;
    auto close = [&] {
        if (current && !current->text.empty()) runs.push_back(std::move(*current));
        current.reset();
    };
    for (const auto& glyph : glyphs) {
        if (!containsHangul(glyph.text)) {
            close();
            continue;
        }
        // A run needs consecutive offsets. Hangul glyphs at 0, 1 and 3 make two runs, because
        // character 2 has no glyph and its content is unknown here.
        if (current && glyph.offset == previousOffset + 1) {
            current->text += glyph.text;
            current->boundingBox = current->boundingBox.unionWith(glyph.boundingBox);
        } else {
            close();
            current = RecognizedTextRun{glyph.text, glyph.boundingBox};
        }
        previousOffset = glyph.offset;
    }
    close();
    return runs;
}

std::optional<platform::Image> croppedImage(const platform::Image& image, const platform::Rect& box) {
    const double width = image.pixelWidth(), height = image.pixelHeight();
    if (image.isNull() || width <= 0 || height <= 0 || box.isNull()) return std::nullopt;
    const double left = std::max(0.0, box.minX() - cropHorizontalMargin);
    const double bottom = std::max(0.0, box.minY() - cropVerticalMargin);
    const double right = std::min(1.0, box.maxX() + cropHorizontalMargin);
    const double top = std::min(1.0, box.maxY() + cropVerticalMargin);
    // Pixel rows count from the top, so the crop starts at 1 - top. For a 1000 by 500 image and a
    // box spanning x 0.1 to 0.3 and y 0.5 to 0.6, the margins give 0.075 to 0.325 and 0.44 to
    // 0.66: about x 75, y 170, 250 wide and 110 high.
    const platform::Rect pixels =
        platform::Rect(width * left, height * (1 - top), width * (right - left), height * (top - bottom))
            .integral()
            .intersection({0, 0, width, height});
    if (pixels.isEmpty() || pixels.width() <= 0 || pixels.height() <= 0) return std::nullopt;
    auto crop =
        image.cropped({int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height())});
    if (!crop) return std::nullopt;
    return std::move(*crop);
}

std::optional<ReplacementTarget> replacementTarget(const platform::Rect& runBox,
                                                   const std::vector<DetailedRecognizedText>& lines) {
    std::optional<ReplacementTarget> best;
    double bestScore = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        std::optional<ReplacementTarget> match;
        double score = 0;
        for (const auto& glyph : lines[index].glyphs) {
            // Brackets and other punctuation cannot start or end the range, so those around the
            // run survive; any between its first and last matching character are replaced with the
            // rest.
            if (!containsLetterOrDigit(glyph.text)) continue;
            const platform::Rect overlap = glyph.boundingBox.intersection(runBox);
            const double smaller = std::min(area(runBox), area(glyph.boundingBox));
            // Measured against the smaller box because a run is usually far larger than one
            // character. With areas 0.04 and 0.004, an overlap of 0.001 is 0.25 of the character
            // and counts, though it is just 0.025 of the run. Boxes without area are skipped
            // before the division.
            if (overlap.isEmpty() || !(smaller > 0) || area(overlap) / smaller < minimumRunOverlap) continue;
            if (!match) match = ReplacementTarget{index, glyph.offset, glyph.offset};
            match->firstOffset = std::min(match->firstOffset, glyph.offset);
            match->lastOffset = std::max(match->lastOffset, glyph.offset);
            score += area(overlap);
        }
        // One line wins, by total overlap area; on a tie the earlier line stays.
        if (match && (!best || score > bestScore)) {
            best = match;
            bestScore = score;
        }
    }
    return best;
}

std::string applyingReplacements(std::vector<TextReplacement> replacements, std::string_view text) {
    const auto characters = platform::graphemes(text);
    const int count = int(characters.size());
    if (count == 0) return {};
    // Among replacements with the same start, the one given first stays first and is the one
    // applied.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const TextReplacement& a, const TextReplacement& b) {
                         return a.offsets.lowerBound < b.offsets.lowerBound;
                     });
    std::string result;
    size_t cursor = 0;
    int position = 0;
    while (position < count) {
        while (cursor < replacements.size() && replacements[cursor].offsets.upperBound < position) ++cursor;
        // A replacement applies only when the copy reaches its exact start. After 1 to 3 is
        // replaced, position is 4, so one for 2 to 4 is passed over and character 4 is copied as
        // read.
        if (cursor < replacements.size() && replacements[cursor].offsets.lowerBound == position) {
            result += replacements[cursor].text;
            position = std::min(replacements[cursor].offsets.upperBound + 1, count);
            ++cursor;
        } else {
            result += characters[size_t(position)];
            ++position;
        }
    }
    return result;
}

}  // namespace tarnix
