/*
 * Tests the repair of Korean text that an automatic reading mistook for Han characters and
 * brackets. The helpers are covered first: spotting suspicious text, collecting Hangul runs,
 * finding the characters a run covers, cutting out its image and replacing ranges. The fixture
 * tests then run the whole path: a Korean-only reading of the full image supplies runs, an
 * automatic reading of a crop around each run must confirm Hangul, and only then does the run's
 * text replace the covered characters. Rectangles are fractions of the image with y growing
 * upwards, and offsets count grapheme clusters.
 */
#include "recognition/korean_run_correction.h"

#include <gtest/gtest.h>

#include "fake_text_recognizer.h"
#include "platform/core/text.h"

namespace tarnix {
namespace {

using test::FakeTextRecognizer;
using test::isKoreanOnly;
using test::observedLine;

// Hangul syllables and Han characters used below.
const std::string ga = "\xEA\xB0\x80", na = "\xEB\x82\x98", da = "\xEB\x8B\xA4";        // 가 나 다
const std::string han1 = "\xE4\xB8\x80", han2 = "\xE4\xBA\x8C", han3 = "\xE4\xB8\x89";  // 一 二 三

// The name becomes part of the generated test's name, so it may hold only letters, digits and
// underscores and must be unique in its table.
struct MisreadCase {
    const char* name;
    std::string text;
    bool expected;
};

class LooksLikeMisreadKoreanTest : public testing::TestWithParam<MisreadCase> {};

TEST_P(LooksLikeMisreadKoreanTest, Decides) {
    EXPECT_EQ(looksLikeMisreadKorean(GetParam().text), GetParam().expected);
}

// Text is suspicious when it holds a Han character, no Hangul and both halves of one bracket
// style. The order of the halves does not matter, but their style does: an ASCII opening with a
// full-width closing parenthesis is not a pair.
INSTANTIATE_TEST_SUITE_P(
    Table, LooksLikeMisreadKoreanTest,
    testing::Values(MisreadCase{"HanWithFullWidthParentheses", han1 + "\xEF\xBC\x88" + han2 + "\xEF\xBC\x89",
                                true},
                    MisreadCase{"HanWithSquareBrackets", "[" + han1 + "]", true},
                    MisreadCase{"ClosingBeforeOpeningStillAPair", "]" + han1 + "[", true},
                    MisreadCase{"HanWithLenticularBrackets", "\xE3\x80\x90" + han1 + "\xE3\x80\x91", true},
                    MisreadCase{"HanWithBraces", "{" + han1 + "}", true},
                    MisreadCase{"HanWithoutBrackets", han1 + han2, false},
                    MisreadCase{"HanWithOnlyOpening", "(" + han1, false},
                    MisreadCase{"MixedPairIsNoPair", "(" + han1 + "\xEF\xBC\x89", false},
                    MisreadCase{"AnyHangulRulesItOut", "(" + han1 + ga + ")", false},
                    MisreadCase{"BracketsWithoutHan", "(abc)", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Places a glyph on a common row, y 0.4 to 0.6, so the tests vary only the horizontal position.
RecognizedTextGlyph glyph(int offset, std::string text, double x, double width = 0.1) {
    return {offset, std::move(text), platform::Rect(x, 0.4, width, 0.2)};
}

// The glyphs are listed out of order on purpose, as runs must follow offsets and not list order.
// The line's own text is empty, which shows that a run's text is assembled from its glyphs.
TEST(HangulRuns, SplitAtNonHangulAndAtOffsetGaps) {
    // 가 나 (space) 다 | 가 at offset 5 (offset 4 has no box) | digit | 나
    DetailedRecognizedText line{"",
                                platform::Rect(0, 0.4, 1, 0.2),
                                {glyph(3, da, 0.3), glyph(0, ga, 0.0), glyph(1, na, 0.1), glyph(2, " ", 0.2),
                                 glyph(5, ga, 0.5), glyph(6, "7", 0.6), glyph(7, na, 0.7)}};
    const auto runs = hangulRuns(line);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, ga + na);
    EXPECT_DOUBLE_EQ(runs[0].boundingBox.minX(), 0.0);
    // The run's box is the union of its glyph boxes: 0.0 to 0.1 joined with 0.1 to 0.2.
    EXPECT_DOUBLE_EQ(runs[0].boundingBox.maxX(), 0.2);
    EXPECT_DOUBLE_EQ(runs[0].boundingBox.height(), 0.2);
    EXPECT_EQ(runs[1].text, da);
    EXPECT_EQ(runs[2].text, ga);
    EXPECT_EQ(runs[3].text, na);
}

// Nothing stands at offset 1, not even a space, yet the jump from 0 to 2 is enough to split.
// Joining them would hide a character that has no box.
TEST(HangulRuns, NonConsecutiveHangulOffsetsFormTwoRuns) {
    DetailedRecognizedText line{"", {}, {glyph(0, ga, 0.0), glyph(2, na, 0.2)}};
    EXPECT_EQ(hangulRuns(line).size(), 2u);
}

// Each replacement is an offset range with both ends included, followed by its new text: {1, 2}
// with "X" turns "abcdef" into "aXdef".
struct ReplacementCase {
    const char* name;
    std::vector<TextReplacement> replacements;
    std::string text;
    std::string expected;
};

class ApplyingReplacementsTest : public testing::TestWithParam<ReplacementCase> {};

TEST_P(ApplyingReplacementsTest, Applies) {
    EXPECT_EQ(applyingReplacements(GetParam().replacements, GetParam().text), GetParam().expected);
}

// Ranges are applied from the lowest start, and one whose start has already been passed is
// dropped. In the overlap row A consumes offsets 0 to 3, so B, starting at 2, is not inserted and
// "e" at offset 4 is copied as it was. In the last row "e" plus its combining accent is a single
// character at offset 1, so one X replaces both code points.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyingReplacementsTest,
    testing::Values(
        ReplacementCase{"NoneKeepsText", {}, "abcdef", "abcdef"},
        ReplacementCase{"EmptyText", {{{0, 1}, "X"}}, "", ""},
        ReplacementCase{"OneRange", {{{1, 2}, "X"}}, "abcdef", "aXdef"},
        ReplacementCase{"SortedByLowerEnd", {{{4, 4}, "Y"}, {{0, 1}, "X"}}, "abcdef", "XcdYf"},
        ReplacementCase{"OverlapSmallerLowerEndWins", {{{2, 4}, "B"}, {{0, 3}, "A"}}, "abcdef", "Aef"},
        ReplacementCase{"EqualLowerEndsFirstFoundWins", {{{1, 2}, "P"}, {{1, 4}, "Q"}}, "abcdef", "aPdef"},
        // While position 3 still lies inside Q's range, the cursor stays on Q, so R (3..3)
        // is not applied.
        ReplacementCase{"CursorStaysOnLongerEqualStart",
                        {{{1, 2}, "P"}, {{1, 4}, "Q"}, {{3, 3}, "R"}},
                        "abcdef",
                        "aPdef"},
        ReplacementCase{"UpperEndBeyondTextStopsAtEnd", {{{4, 9}, "Z"}}, "abcdef", "abcdZ"},
        ReplacementCase{"CountsGraphemesNotBytes", {{{1, 1}, "X"}}, ga + "e\xCC\x81" + na, ga + "X" + na}),
    [](const auto& row) { return std::string(row.param.name); });

// Leaves the line's text and box empty, since the target search is expected to work from the
// glyphs alone.
DetailedRecognizedText lineOf(std::vector<RecognizedTextGlyph> glyphs) {
    return {"", {}, std::move(glyphs)};
}

TEST(ReplacementTarget, MatchesLettersWithEnoughOverlap) {
    // Glyph boxes 0.1 wide at 0.0, 0.1, 0.2, 0.3; the run covers 0.05..0.28.
    const std::vector<DetailedRecognizedText> lines{
        lineOf({glyph(0, han1, 0.0), glyph(1, "(", 0.1), glyph(2, han2, 0.2), glyph(3, han3, 0.3)})};
    // Glyph 0 is covered by 0.05 of its 0.1 width and glyph 2 by 0.08, both well above the
    // required fifth.
    const platform::Rect run(0.05, 0.4, 0.23, 0.2);
    const auto target = replacementTarget(run, lines);
    ASSERT_TRUE(target);
    // Glyph 3 overlaps by nothing, glyph 1 is punctuation; glyphs 0 and 2 match.
    EXPECT_EQ(*target, (ReplacementTarget{0, 0, 2}));
}

// The share is measured against the glyph and not the run: the run is 0.5 wide in both checks, and
// an overlap of exactly one fifth of the glyph still counts.
TEST(ReplacementTarget, OverlapBelowOneFifthDoesNotMatch) {
    const std::vector<DetailedRecognizedText> lines{lineOf({glyph(0, han1, 0.0)})};
    EXPECT_FALSE(replacementTarget(platform::Rect(0.081, 0.4, 0.5, 0.2), lines));  // 0.019 of 0.1
    EXPECT_TRUE(replacementTarget(platform::Rect(0.08, 0.4, 0.5, 0.2), lines));    // 0.02 of 0.1
}

// Both lines meet the run over half their height, so the number of covered glyphs decides. One
// glyph against two selects the second line; two against two keeps the first, which makes the
// result independent of later equal candidates.
TEST(ReplacementTarget, LargerTotalOverlapWinsAndTiesKeepTheEarlierLine) {
    auto lineAt = [](double y, std::vector<double> xs) {
        DetailedRecognizedText line;
        for (size_t i = 0; i < xs.size(); ++i)
            line.glyphs.push_back({int(i), han1, platform::Rect(xs[i], y, 0.1, 0.1)});
        return line;
    };
    const platform::Rect run(0.0, 0.45, 0.4, 0.1);  // half of each line's height
    const std::vector<DetailedRecognizedText> unequal{lineAt(0.5, {0.0}), lineAt(0.4, {0.0, 0.1})};
    EXPECT_EQ(replacementTarget(run, unequal)->lineIndex, 1u);
    const std::vector<DetailedRecognizedText> equal{lineAt(0.5, {0.0, 0.1}), lineAt(0.4, {0.0, 0.1})};
    EXPECT_EQ(replacementTarget(run, equal)->lineIndex, 0u);
    EXPECT_FALSE(replacementTarget(platform::Rect(0.8, 0.8, 0.1, 0.1), equal));
}

// The content can be plain white because the scripted recognizers look at the size and languages,
// not at the pixels.
platform::Image blankImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    return platform::Image(image);
}

// Pixel rows count from the top while y counts from the bottom, so y 0.34 to 0.56 in 100 rows
// becomes rows 44 to 66. The vertical margin is 0.06 for both crops below, whereas the horizontal
// one shrinks with the run's height, from 0.025 at height 0.1 to 0.0025 at height 0.01.
TEST(CroppedImage, WidensByMarginsRoundsOutwardAndClips) {
    const auto image = blankImage(200, 100);
    // x 0.1..0.3, y 0.4..0.5 -> left 0.075, right 0.325, bottom 0.34, top 0.56.
    auto crop = croppedImage(image, platform::Rect(0.1, 0.4, 0.2, 0.1));
    ASSERT_TRUE(crop);
    // 15 .. 65 and 44 .. 66, give or take the last bit of the products before rounding outwards.
    EXPECT_GE(crop->pixelWidth(), 50);
    EXPECT_LE(crop->pixelWidth(), 51);
    EXPECT_GE(crop->pixelHeight(), 22);
    EXPECT_LE(crop->pixelHeight(), 23);
    auto corner = croppedImage(image, platform::Rect(0.99, 0.99, 0.01, 0.01));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->pixelWidth(), 7);   // 197.5 -> 197 .. 200 (clipped)
    EXPECT_GE(corner->pixelHeight(), 7);  // 0 .. 7, clipped at the top
    EXPECT_LE(corner->pixelHeight(), 8);
    // A rectangle wholly outside the image, or an image without pixels, yields no crop instead of
    // an empty one.
    EXPECT_FALSE(croppedImage(image, platform::Rect(2, 2, 0.1, 0.1)));
    EXPECT_FALSE(croppedImage(platform::Image(), platform::Rect(0.1, 0.1, 0.1, 0.1)));
}

// The automatic reading: one line "一(二)三" with glyphs 0.1 wide from x 0; Korean reading
// finds runs over some of those characters.
struct CorrectionFixture : testing::Test {
    std::vector<DetailedRecognizedText> automatic{
        {han1 + "(" + han2 + ")" + han3,
         platform::Rect(0, 0.4, 0.5, 0.2),
         {glyph(0, han1, 0.0), glyph(1, "(", 0.1), glyph(2, han2, 0.2), glyph(3, ")", 0.3),
          glyph(4, han3, 0.4)}}};
    // The width of 400 matters: the scripted answers tell a crop from the full image by its being
    // narrower.
    platform::Image image = blankImage(400, 100);
};

TEST_F(CorrectionFixture, ConfirmedRunReplacesCoveredCharactersWithTheKoreanReading) {
    FakeTextRecognizer recognizer(
        [&](const platform::Image& img, const RecognitionLanguages& languages)
            -> std::expected<std::vector<TextObservation>, OCRTextRecognitionError> {
            // Two characters, each 0.15 wide, make one run over x 0 to 0.3, which does not line up
            // with the 0.1 wide glyphs of the automatic reading.
            if (isKoreanOnly(languages)) return std::vector{observedLine(ga + na, 0.0, 0.4, 0.15, 0.2, 2)};
            // The crop's automatic reading holds Hangul, but a different text: only a confirmation.
            if (img.pixelWidth() < 400) return std::vector{observedLine(da, 0, 0, 1, 1, 1)};
            // An automatic request on the full image would find nothing and so confirm nothing;
            // the correction below therefore depends on a crop having been sent.
            return std::vector<TextObservation>{};
        });
    const auto corrected = correctingHangulRuns(recognizer, automatic, image);
    ASSERT_EQ(corrected.size(), 1u);
    // The run covers x 0..0.3: glyphs 0 and 2 match, so offsets 0..2 (with the bracket) go.
    EXPECT_EQ(corrected[0].text, ga + na + ")" + han3);
    // Only the text changes. The glyphs and the box still describe the automatic reading, so after
    // a correction the glyph offsets no longer index the line's text.
    EXPECT_EQ(corrected[0].glyphs, automatic[0].glyphs);
    EXPECT_EQ(corrected[0].boundingBox, automatic[0].boundingBox);
    // One Korean-only request for the whole image comes first, then one request without languages
    // for the single run's crop.
    ASSERT_EQ(recognizer.requests.size(), 2u);
    EXPECT_TRUE(isKoreanOnly(recognizer.requests[0].languages));
    EXPECT_FALSE(recognizer.requests[1].languages);
}

TEST_F(CorrectionFixture, LinesUnchangedWhenKoreanReadingFailsOrFindsNoHangulOrCropDoesNotConfirm) {
    using Reading = std::expected<std::vector<TextObservation>, OCRTextRecognitionError>;
    // The answers fail at successive stages: the Korean reading returns an error, it finds only
    // Han, the crop reads as Han, and the crop's reading returns an error. Each must leave the
    // lines exactly as they were, so an error is absorbed and not passed to the caller.
    const std::vector<std::function<Reading(const platform::Image&, const RecognitionLanguages&)>> answers{
        [](const platform::Image&, const RecognitionLanguages&) -> Reading {
            return std::unexpected(OCRTextRecognitionError::requestFailed);
        },
        [](const platform::Image&, const RecognitionLanguages& languages) -> Reading {
            if (isKoreanOnly(languages))
                return std::vector{observedLine(han1 + han2, 0.0, 0.4, 0.15, 0.2, 2)};
            return std::vector<TextObservation>{};
        },
        [](const platform::Image&, const RecognitionLanguages& languages) -> Reading {
            if (isKoreanOnly(languages)) return std::vector{observedLine(ga + na, 0.0, 0.4, 0.15, 0.2, 2)};
            return std::vector{observedLine(han1, 0, 0, 1, 1, 1)};
        },
        [](const platform::Image&, const RecognitionLanguages& languages) -> Reading {
            if (isKoreanOnly(languages)) return std::vector{observedLine(ga + na, 0.0, 0.4, 0.15, 0.2, 2)};
            return std::unexpected(OCRTextRecognitionError::requestFailed);
        },
    };
    for (const auto& answer : answers) {
        FakeTextRecognizer recognizer(answer);
        EXPECT_EQ(correctingHangulRuns(recognizer, automatic, image), automatic);
    }
}

// Runs 13 and 14 would be corrected if they were examined, because they cover glyph 4 and every
// crop is confirmed. Unchanged lines thus prove that the work stops after twelve.
TEST_F(CorrectionFixture, AtMostTwelveRunsAreExamined) {
    // Fourteen one-character runs, separated by spaces; run 13 and 14 lie over glyph 4.
    std::string koreanText;
    TextObservation korean{"", platform::Rect(0, 0.4, 1, 0.2), {}};
    for (int i = 0; i < 14; ++i) {
        koreanText += (i ? " " : "") + ga;
        // Every character needs its own entry to keep boxes and offsets aligned: 14 syllables and
        // 13 spaces give 27 boxes.
        if (i) korean.characterBoxes.push_back(platform::Rect(0.9, 0.9, 0.01, 0.01));  // the space
        // The automatic glyphs end at x 0.5, so a run at 0.9 has nothing to replace.
        const double x = i < 12 ? 0.9 : 0.4;  // runs 1..12 match no glyph
        korean.characterBoxes.push_back(platform::Rect(x, 0.4, 0.1, 0.2));
    }
    korean.text = koreanText;
    FakeTextRecognizer recognizer(
        [&](const platform::Image&, const RecognitionLanguages& languages)
            -> std::expected<std::vector<TextObservation>, OCRTextRecognitionError> {
            if (isKoreanOnly(languages)) return std::vector{korean};
            return std::vector{observedLine(ga, 0, 0, 1, 1, 1)};
        });
    EXPECT_EQ(correctingHangulRuns(recognizer, automatic, image), automatic);
    // One full reading plus one crop per examined run. The first twelve have no target, yet they
    // still cost a request and count towards the limit.
    EXPECT_EQ(recognizer.requests.size(), 1u + maximumCorrectedRuns);
}

}  // namespace
}  // namespace tarnix
