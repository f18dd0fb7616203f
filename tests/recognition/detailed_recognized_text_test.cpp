/*
 * Checks how a recognizer's observations become lines of text with positioned glyphs. Each
 * character box is paired with one grapheme cluster of the text, and the cluster's index becomes
 * the glyph's offset, so offsets stay valid positions in the text even where boxes are missing.
 * The later tests run a scripted recognizer through recognizeHorizontalLines to check which
 * observations survive and how errors and languages travel.
 */
#include "recognition/detailed_recognized_text.h"

#include <gtest/gtest.h>

#include "fake_text_recognizer.h"

namespace tarnix {
namespace {

using Result = std::expected<std::vector<TextObservation>, OCRTextRecognitionError>;

platform::Rect box(double x) {
    return {x, 0.5, 0.1, 0.1};
}

TEST(DetailedRecognizedText, GlyphOffsetsCountGraphemeClusters) {
    // A Hangul syllable written as conjoining jamo (3 code points), an emoji with a skin-tone
    // modifier (2 code points), then "x": offsets 0, 1, 2.
    const std::string text =
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
        "x";
    // Three boxes serve 18 bytes and 6 code points. Counting either of those instead of clusters
    // would give "x" an offset other than 2 and pair it with the wrong box.
    auto line = detailedText({text, box(0), {box(0), box(0.1), box(0.2)}});
    ASSERT_TRUE(line);
    ASSERT_EQ(line->glyphs.size(), 3u);
    EXPECT_EQ(line->glyphs[2].offset, 2);
    EXPECT_EQ(line->glyphs[2].text, "x");
    EXPECT_EQ(line->glyphs[1].text, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
}

TEST(DetailedRecognizedText, CharacterWithoutBoxLeavesAGap) {
    // The text has six characters but only five box entries. Offsets 0, 2 and 3 are explicitly
    // empty and offset 5 has no entry, so only "a" at 1 and "c" at 4 become glyphs, with their
    // offsets not closed up.
    auto line =
        detailedText({" ab c ", box(0), {std::nullopt, box(0.1), std::nullopt, std::nullopt, box(0.4)}});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, " ab c ");  // not trimmed
    ASSERT_EQ(line->glyphs.size(), 2u);
    EXPECT_EQ(line->glyphs[0], (RecognizedTextGlyph{1, "a", box(0.1)}));
    EXPECT_EQ(line->glyphs[1], (RecognizedTextGlyph{4, "c", box(0.4)}));
    EXPECT_EQ(line->boundingBox, box(0));
}

TEST(DetailedRecognizedText, ObservationWithoutReadingIsSkippedOthersKept) {
    test::FakeTextRecognizer recognizer([](const platform::Image&, const RecognitionLanguages&) -> Result {
        // Empty box lists do not disqualify an observation; only the missing text of the second
        // one does.
        return std::vector<TextObservation>{
            {"one", box(0), {}}, {std::nullopt, box(0.2), {}}, {"two", box(0.4), {}}};
    });
    auto lines = recognizeHorizontalLines(recognizer, platform::Image(), std::nullopt);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].text, "one");
    EXPECT_EQ((*lines)[1].text, "two");
}

TEST(DetailedRecognizedText, RecognizerFailureIsRequestFailedAndLanguagesPassUnchanged) {
    test::FakeTextRecognizer recognizer([](const platform::Image&, const RecognitionLanguages&) -> Result {
        return std::unexpected(OCRTextRecognitionError::requestFailed);
    });
    const RecognitionLanguages korean{std::vector<std::string>{"ko-KR"}};
    auto lines = recognizeHorizontalLines(recognizer, platform::Image(), korean);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), OCRTextRecognitionError::requestFailed);
    // The recorded request shows that the language list reached the recognizer as given, even
    // though the request failed.
    EXPECT_EQ(recognizer.requests.at(0).languages, korean);
}

}  // namespace
}  // namespace tarnix
