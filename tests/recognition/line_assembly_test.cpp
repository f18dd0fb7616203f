#include "recognition/line_assembly.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

// A piece whose vertical midpoint is midY and whose left edge is minX: a line of a small
// selection, a tenth of the image high, where the fixed row fraction holds.
RecognizedTextCandidate piece(std::string text, double minX, double midY) {
    return {std::move(text), platform::Rect(minX, midY - 0.05, 0.1, 0.1)};
}

// A piece given in pixels of a width x height image (top-down, as on screen), normalised with
// the origin at the lower left as the recogniser gives it.
RecognizedTextCandidate pixels(std::string text, double left, double top, double w, double h, double width,
                               double height) {
    return {std::move(text),
            platform::Rect(left / width, (height - top - h) / height, w / width, h / height)};
}

// At full screen: 1920x1080.
RecognizedTextCandidate screen(std::string text, double left, double top, double w, double h) {
    return pixels(std::move(text), left, top, w, h, 1920, 1080);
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

// Rows of real layouts: lines closer than the fixed fraction of the image's height (dense
// text at full screen) stay apart, rows are told by the pieces' own height there.
INSTANTIATE_TEST_SUITE_P(
    Layouts, JoinedTextTest,
    testing::Values(
        // Monospaced lines 16 px high, 22 px apart (2 % of 1080), each read in two pieces,
        // listed column by column.
        JoinCase{"DenseTerminalLinesAt1080",
                 {screen("$ ls", 10, 100, 40, 16), screen("$ git status", 10, 122, 110, 16),
                  screen("make -j3", 10, 144, 80, 16), screen("-la /tmp", 60, 100, 80, 16),
                  screen("--short", 130, 122, 70, 16), screen("2>&1", 100, 144, 40, 16)},
                 "$ ls -la /tmp\n$ git status --short\nmake -j3 2>&1"},
        // A 400x60 selection of two 20 px lines; the pieces of the first lie 1.5 px apart.
        JoinCase{"SmallSelectionOfTwoLines",
                 {pixels("second", 10, 34, 120, 20, 400, 60), pixels("world", 140, 9.5, 80, 20, 400, 60),
                  pixels("hello", 10, 8, 100, 20, 400, 60)},
                 "hello world\nsecond"},
        // A 40 px heading read in two pieces 6 px apart, over 16 px body lines 22 px apart.
        JoinCase{"LinesOfDifferentHeights",
                 {screen("body one", 10, 160, 90, 16), screen("Release", 10, 100, 200, 40),
                  screen("notes", 230, 106, 140, 40), screen("body two", 10, 182, 90, 16),
                  screen("body three", 10, 204, 110, 16)},
                 "Release notes\nbody one\nbody two\nbody three"},
        // Lines falling 3 px from piece to piece, 22 px apart.
        JoinCase{"SlightlySkewedLines",
                 {screen("c2", 400, 128, 150, 16), screen("a1", 10, 100, 150, 16),
                  screen("b1", 200, 103, 150, 16), screen("c1", 400, 106, 150, 16),
                  screen("a2", 10, 122, 150, 16), screen("b2", 200, 125, 150, 16)},
                 "a1 b1 c1\na2 b2 c2"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LineAssembly, RowToleranceIsTheFixedFractionOrHalfTheMedianHeight) {
    EXPECT_DOUBLE_EQ(rowToleranceFor({}), rowTolerance);
    EXPECT_DOUBLE_EQ(rowToleranceFor({piece("a", 0, 0.5), piece("b", 0, 0.2)}), rowTolerance);
    EXPECT_DOUBLE_EQ(
        rowToleranceFor({screen("a", 0, 0, 9, 16), screen("b", 0, 22, 9, 16), screen("c", 0, 44, 9, 40)}),
        8.0 / 1080);
    EXPECT_DOUBLE_EQ(rowToleranceFor({{"flat", platform::Rect(0, 0.5, 0.2, 0)}}), rowTolerance);
}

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
