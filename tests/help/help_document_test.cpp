/*
 * Feeds JSON text held in memory to decodeHelpDocument and checks either the decoded value or the
 * error that comes back. One table of rows covers single content blocks, each wrapped in a minimal
 * one-chapter document, and another covers whole documents that must be refused. A plain test
 * between them checks document and chapter fields that the block table never looks at. The helpers
 * splice their arguments into JSON unescaped, so a row has to supply text that is already valid
 * inside a JSON string or array.
 */
#include "help/help_document.h"

#include <gtest/gtest.h>

#include "help_test_support.h"

namespace tarnix {
namespace {

using testing::chapterJSON;
using testing::documentJSON;

// The span covers exactly size() characters, so the decoder gets no terminating NUL and has to
// stop at the length it is given.
std::expected<HelpDocument, HelpContentError> decode(const std::string& text) {
    return decodeHelpDocument(std::span<const char>(text.data(), text.size()));
}

// One block decoded through a whole document.
std::expected<HelpContentBlock, HelpContentError> decodeBlock(const std::string& block) {
    // The block becomes the sole element of chapter "a", so the decoder's checks on chapters run
    // as well. The wrapper itself is valid, which leaves the block as the only source of an error.
    auto document = decode(documentJSON(chapterJSON("a", "[" + block + "]")));
    if (!document) return std::unexpected(document.error());
    // at() throws if the decoder returns no chapter or no block, and GoogleTest reports that as a
    // failure where plain indexing would be undefined behaviour.
    return document->chapters.at(0).blocks.at(0);
}

// The name becomes part of the test's name, so it must be unique within the table and use only
// letters, digits and underscores.
struct BlockCase {
    const char* name;
    std::string json;
    HelpContentBlock expected;
};

class HelpBlockDecoding : public ::testing::TestWithParam<BlockCase> {};

// The ASSERT has to come before the dereference, because reading the value of an expected that
// holds an error is undefined.
TEST_P(HelpBlockDecoding, DecodesTheBlock) {
    auto block = decodeBlock(GetParam().json);
    ASSERT_TRUE(block.has_value()) << describe(block.error());
    EXPECT_EQ(*block, GetParam().expected);
}

using namespace help_block;
// Several rows fix how lenient the decoder is. Heading levels 0, -1 and 99 come through unchanged,
// with no clamping. A step's keys are nullopt both when the field is absent and when it is null,
// while [] stays an empty vector, so the two states must not be merged. Fields that belong to
// another block type are ignored even if their content would be wrong there, as with "items":[1]
// on a paragraph.
INSTANTIATE_TEST_SUITE_P(
    EveryType, HelpBlockDecoding,
    ::testing::Values(
        BlockCase{"heading", R"({"type":"heading","level":2,"text":"T"})", Heading{2, "T"}},
        BlockCase{"headingLevelZero", R"({"type":"heading","level":0,"text":""})", Heading{0, ""}},
        BlockCase{"headingNegative", R"({"type":"heading","level":-1,"text":"x"})", Heading{-1, "x"}},
        BlockCase{"headingLevel99", R"({"type":"heading","level":99,"text":"x"})", Heading{99, "x"}},
        BlockCase{"paragraph", R"({"type":"paragraph","text":"你好"})", Paragraph{"你好"}},
        BlockCase{"paragraphIgnoresItems", R"({"type":"paragraph","text":"p","items":[1]})", Paragraph{"p"}},
        BlockCase{"steps",
                  R"({"type":"steps","items":[{"text":"a"},{"text":"b","keys":null},{"text":"c","keys":[]},)"
                  R"({"text":"d","keys":["Ctrl","C"]}]})",
                  Steps{{HelpStep{"a", std::nullopt}, HelpStep{"b", std::nullopt},
                         HelpStep{"c", std::vector<std::string>{}}, HelpStep{"d", {{"Ctrl", "C"}}}}}},
        BlockCase{"bullets", R"({"type":"bullets","items":["a",""]})", Bullets{{"a", ""}}},
        BlockCase{"shortcuts",
                  R"({"type":"shortcuts","items":[{"action":"Copy","keys":["Ctrl","C"]},)"
                  R"({"action":"None","keys":[]}]})",
                  Shortcuts{{HelpShortcut{"Copy", {"Ctrl", "C"}}, HelpShortcut{"None", {}}}}},
        BlockCase{"image", R"({"type":"image","name":"tray-menu","caption":"c","accessibilityLabel":"l"})",
                  Image{"tray-menu", "c", "l"}},
        BlockCase{"imageIgnoresLevel",
                  R"({"type":"image","name":"a.b","caption":"","accessibilityLabel":"","level":3})",
                  Image{"a.b", "", ""}},
        BlockCase{"note", R"({"type":"note","title":"T","text":"x"})", Note{"T", "x"}},
        BlockCase{"warning", R"({"type":"warning","title":"T","text":"x"})", Warning{"T", "x"}},
        BlockCase{"faq", R"({"type":"faq","items":[{"question":"Q","answer":"A"}]})",
                  FAQ{{HelpFAQItem{"Q", "A"}}}}),
    [](const auto& row) { return std::string(row.param.name); });

// Ids are neither trimmed nor normalised: " a", "a" and "a " count as three different chapters, so
// this document passes the duplicate check. The unknown "extra" field is skipped without an error.
TEST(HelpDocumentDecoding, KeepsTheDocumentAsWritten) {
    // The first chapter is written out by hand because chapterJSON leaves tableOfContents and
    // shortcuts empty.
    const std::string text =
        R"({"version":7,"language":"zh-Hans","windowTitle":"W","extra":true,"chapters":[)"
        R"({"id":" a","navigationTitle":"N","title":"T","introduction":"I","tableOfContents":["x"],)"
        R"("shortcuts":[{"action":"A","keys":["K"]}],"blocks":[]},)" +
        chapterJSON("a") + "," + chapterJSON("a ") + "]}";
    auto document = decode(text);
    ASSERT_TRUE(document.has_value()) << describe(document.error());
    EXPECT_EQ(document->version, 7);
    EXPECT_EQ(document->language, "zh-Hans");
    EXPECT_EQ(document->windowTitle, "W");
    // Stops the test here if the count is off, since the lines below index up to chapter 2.
    ASSERT_EQ(document->chapters.size(), 3u);
    EXPECT_EQ(document->chapters[0].id, " a");
    EXPECT_EQ(document->chapters[0].tableOfContents, std::vector<std::string>{"x"});
    EXPECT_EQ(document->chapters[0].shortcuts, (std::vector<HelpShortcut>{{"A", {"K"}}}));
    EXPECT_EQ(document->chapters[2].id, "a ");
}

// The code must match exactly, but detailContains is only searched for inside the error's detail,
// so the wording around it can change without breaking a row.
struct FailureCase {
    const char* name;
    std::string json;
    HelpContentErrorCode code;
    std::string detailContains;
};

class HelpDocumentFailure : public ::testing::TestWithParam<FailureCase> {};

// Decoding reports one error, the first in document order. With ids "a", "a", "" the second
// chapter fails as a duplicate before the blank one is reached; with "", "a", "a" the blank one is
// reported instead.
TEST_P(HelpDocumentFailure, FailsWithTheFirstError) {
    auto document = decode(GetParam().json);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().code, GetParam().code) << describe(document.error());
    EXPECT_NE(document.error().detail.find(GetParam().detailContains), std::string::npos)
        << document.error().detail;
}

// Returns a complete blocks array for chapterJSON's second argument. The name goes in raw, so a
// row writes JSON escapes itself: the C++ literal "a\\\\b" is a\\b in the JSON and decodes to a\b.
std::string imageBlock(const std::string& name) {
    return "[" + std::string(R"({"type":"image","name":")") + name +
           R"(","caption":"","accessibilityLabel":""})" + "]";
}

const auto kDecoding = HelpContentErrorCode::decodingFailed;
// The version 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, and
// must fail instead of wrapping. Block types are case-sensitive, so "Heading" is unknown. The
// detail for a missing block field carries its path with the index, as in
// blocks[0].accessibilityLabel. Image names with a slash, a backslash or a NUL are refused, as is
// "..", though the block table shows that a single dot inside a name, "a.b", is accepted.
INSTANTIATE_TEST_SUITE_P(
    BadDocuments, HelpDocumentFailure,
    ::testing::Values(
        FailureCase{"notJSON", "{\"version\":1,", kDecoding, ""}, FailureCase{"empty", "", kDecoding, ""},
        FailureCase{"topLevelArray", "[]", kDecoding, ""},
        FailureCase{"noChapters", documentJSON(""), HelpContentErrorCode::emptyChapters, ""},
        FailureCase{"chaptersKeyMissing", R"({"version":1,"language":"en","windowTitle":"W"})", kDecoding,
                    "chapters"},
        FailureCase{"versionAsString", R"({"version":"1","language":"en","windowTitle":"W","chapters":[]})",
                    kDecoding, "version"},
        FailureCase{"versionTooLarge",
                    R"({"version":9223372036854775808,"language":"en","windowTitle":"W","chapters":[]})",
                    kDecoding, "version"},
        FailureCase{"nullTitle", R"({"version":1,"language":"en","windowTitle":null,"chapters":[]})",
                    kDecoding, "windowTitle"},
        FailureCase{"blankID", documentJSON(chapterJSON(" ")), HelpContentErrorCode::emptyChapterID, ""},
        FailureCase{"emptyID", documentJSON(chapterJSON("")), HelpContentErrorCode::emptyChapterID, ""},
        FailureCase{"lineBreakID", documentJSON(chapterJSON("\\n")), HelpContentErrorCode::emptyChapterID,
                    ""},
        FailureCase{"duplicateBeforeBlank",
                    documentJSON(chapterJSON("a") + "," + chapterJSON("a") + "," + chapterJSON("")),
                    HelpContentErrorCode::duplicateChapterID, "a"},
        FailureCase{"blankBeforeDuplicate",
                    documentJSON(chapterJSON("") + "," + chapterJSON("a") + "," + chapterJSON("a")),
                    HelpContentErrorCode::emptyChapterID, ""},
        FailureCase{"unknownType",
                    documentJSON(chapterJSON("a", R"([{"type":"Heading","level":1,"text":"x"}])")), kDecoding,
                    "Unknown help content block type: Heading"},
        FailureCase{"imageWithoutLabel",
                    documentJSON(chapterJSON("a", R"([{"type":"image","name":"x","caption":""}])")),
                    kDecoding, "blocks[0].accessibilityLabel"},
        FailureCase{"headingLevelAsText",
                    documentJSON(chapterJSON("a", R"([{"type":"heading","level":"1","text":"x"}])")),
                    kDecoding, "level"},
        FailureCase{"stepsItemsNotArray", documentJSON(chapterJSON("a", R"([{"type":"steps","items":{}}])")),
                    kDecoding, "items"},
        FailureCase{"imageNameWithSlash", documentJSON(chapterJSON("a", imageBlock("../x"))),
                    HelpContentErrorCode::invalidImageName, "../x"},
        FailureCase{"imageNameAbsolute", documentJSON(chapterJSON("a", imageBlock("/etc/passwd"))),
                    HelpContentErrorCode::invalidImageName, "/etc/passwd"},
        FailureCase{"imageNameBackslash", documentJSON(chapterJSON("a", imageBlock("a\\\\b"))),
                    HelpContentErrorCode::invalidImageName, "a\\b"},
        FailureCase{"imageNameDotDot", documentJSON(chapterJSON("a", imageBlock(".."))),
                    HelpContentErrorCode::invalidImageName, ".."},
        FailureCase{"imageNameNul", documentJSON(chapterJSON("a", imageBlock("a\\u0000b"))),
                    HelpContentErrorCode::invalidImageName, "a"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnix
