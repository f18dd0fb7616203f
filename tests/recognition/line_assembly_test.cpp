#include "recognition/line_assembly.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

// A piece whose vertical midpoint is midY and whose left edge is minX.
RecognizedTextCandidate piece(std::string text, double minX, double midY) {
    return {std::move(text), platform::Rect(minX, midY - 0.01, 0.1, 0.02)};
}

struct JoinCase {
    const char* name;
    std::vector<RecognizedTextCandidate> pieces;
    std::string expected;
};

class JoinedTextTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinedTextTest, OrdersAndJoinsPieces) {
    EXPECT_EQ(joinedText(GetParam().pieces), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinedTextTest,
    testing::Values(JoinCase{"Empty", {}, ""},
                    JoinCase{"BlankPiecesOnly", {piece("   ", 0, 0.5), piece("\n\t", 0.2, 0.5)}, ""},
                    JoinCase{"TrimsEndsKeepsInnerSpaces", {piece("  a  b \n", 0, 0.5)}, "a  b"},
                    JoinCase{"SameRowWithin002OrderedByLeftEdge",
                             {piece("right", 0.5, 0.50), piece("left", 0.1, 0.52)},
                             "left right"},
                    JoinCase{"MidpointsApart004AreTwoRowsHigherFirst",
                             {piece("low", 0.1, 0.50), piece("high", 0.5, 0.54)},
                             "high\nlow"},
                    JoinCase{"RowComparedWithItsFirstPiece",
                             {piece("a", 0.1, 0.50), piece("b", 0.2, 0.48), piece("c", 0.3, 0.46)},
                             "a b\nc"},
                    JoinCase{"LinesInAnyOrderComeOutTopToBottom",
                             {piece("third", 0, 0.2), piece("first", 0, 0.8), piece("second", 0, 0.5)},
                             "first\nsecond\nthird"},
                    JoinCase{"BlankPieceDroppedBetweenRows",
                             {piece("one", 0, 0.9), piece(" ", 0, 0.7), piece("two", 0, 0.5)},
                             "one\ntwo"},
                    JoinCase{"FragmentsOfRowsJoinedBySpace",
                             {piece("world", 0.4, 0.7), piece("next", 0.0, 0.3), piece("hello", 0.0, 0.7)},
                             "hello world\nnext"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineAssembly, DetailedLinesJoinByTheirBoxesNotTheirGlyphs) {
    std::vector<DetailedRecognizedText> lines{
        {"below", platform::Rect(0, 0.1, 0.5, 0.05), {{0, "b", platform::Rect(0, 0.9, 0.1, 0.05)}}},
        {"above", platform::Rect(0, 0.8, 0.5, 0.05), {}},
    };
    EXPECT_EQ(joinedText(lines), "above\nbelow");
}

TEST(LineAssembly, ReadingOrderRule) {
    EXPECT_TRUE(comesBeforeInReadingOrder(piece("x", 0.9, 0.60), piece("y", 0.1, 0.50)));
    EXPECT_FALSE(comesBeforeInReadingOrder(piece("x", 0.1, 0.50), piece("y", 0.9, 0.60)));
    EXPECT_TRUE(comesBeforeInReadingOrder(piece("x", 0.1, 0.50), piece("y", 0.2, 0.52)));
    EXPECT_FALSE(comesBeforeInReadingOrder(piece("x", 0.2, 0.50), piece("y", 0.2, 0.50)));
}

struct ClassifierCase {
    const char* text;
    bool han;
    bool hangul;
    bool letterOrDigit;
    int score;
};

class TextClassifierTest : public testing::TestWithParam<ClassifierCase> {};

TEST_P(TextClassifierTest, Classifies) {
    const auto& c = GetParam();
    EXPECT_EQ(containsHanIdeograph(c.text), c.han) << c.text;
    EXPECT_EQ(containsHangul(c.text), c.hangul) << c.text;
    EXPECT_EQ(containsLetterOrDigit(c.text), c.letterOrDigit) << c.text;
    EXPECT_EQ(recognitionScore(c.text), c.score) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextClassifierTest,
    testing::Values(ClassifierCase{"", false, false, false, 0},
                    ClassifierCase{"abc 123", false, false, true, 6},
                    ClassifierCase{"中文", true, false, true, 2},
                    ClassifierCase{"\xEF\xBC\x8C\xE3\x80\x82", false, false, false,
                                   2},  // full-width comma, 。
                    ClassifierCase{",.", false, false, false, 0},
                    ClassifierCase{"ab\xEA\xB0\x80"
                                   "cd",
                                   false, true, true, 5},                    // U+AC00 among Latin
                    ClassifierCase{"ab\xE3\x84\xB1", false, true, true, 3},  // U+3131 compatibility jamo
                    ClassifierCase{"\xE3\x81\x8B\xE3\x81\xAA", false, false, true, 2},  // kana only: no Han
                    ClassifierCase{"\xE3\x90\x80", true, false, true, 1},               // U+3400
                    ClassifierCase{"\xEF\xA4\x80", true, false, true, 1},               // U+F900
                    ClassifierCase{"e\xCC\x81", false, false, true, 2},                 // e + combining acute
                    ClassifierCase{"\xC2\xBD", false, false, false, 1},      // ½: a number, not Nd
                    ClassifierCase{"\xE2\xBA\x80", false, false, false, 1},  // U+2E80 counts
                    ClassifierCase{"!?#", false, false, false, 0}));

}  // namespace
}  // namespace tarnix
