/*
 * Exercises the UTF-8 text helpers and Regex, mostly through tables of cases that one loop runs
 * and that print their input on failure, so a new case is one more row. graphemes, graphemeCount
 * and prefixGraphemes have to agree on where a cluster ends, since cutting inside one would change
 * what the user sees. Regex takes and returns UTF-8, reports positions in bytes, and treats an
 * invalid pattern as a value that matches nothing.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace tarnix::platform {
namespace {

TEST(Text, GraphemeCountsUserPerceivedCharacters) {
    // Counting code points would give 2 for the accented e, 5 for the family (three people and two
    // joiners) and 4 for the flags, whose regional indicators pair up two by two.
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"截图工具", 4},   // CJK
        {"e\xCC\x81", 1},  // e + combining acute
        {"a\xCC\x81\xCC\xA7"
         "b",
         2},                                      // two combining marks on one base
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},  // thumbs up + skin tone
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},  // family (ZWJ)
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 2},          // two flags
        {"\r\n", 1},
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},  // Hangul jamo L V T
        {"한국어", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
}

TEST(Text, GraphemesAndPrefixKeepClustersWhole) {
    const std::string text =
        "e\xCC\x81"
        "中\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!";
    EXPECT_EQ(graphemes(text),
              (std::vector<std::string>{"e\xCC\x81", "中", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "!"}));
    EXPECT_EQ(prefixGraphemes(text, 0), "");
    EXPECT_EQ(prefixGraphemes(text, 1), "e\xCC\x81");
    // Three clusters are five code points and 14 bytes here: 3 for the accented e, 3 for the
    // ideograph and 8 for the thumb with its skin tone.
    EXPECT_EQ(prefixGraphemes(text, 3),
              "e\xCC\x81"
              "中\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // A count beyond the end gives the whole text.
    EXPECT_EQ(prefixGraphemes(text, 10), text);
}

TEST(Text, LetterNumberAndSpaceFollowUnicodeCategories) {
    // Number is wider than decimal digit: the Arabic-Indic three, the Roman numeral twelve and the
    // fraction one half all count, so a true result does not mean the character can be parsed as a
    // digit.
    struct Case {
        char32_t c;
        bool letter, number, space;
    } cases[] = {
        {U'a', true, false, false},           {U'Z', true, false, false},
        {U'中', true, false, false},          {U'é', true, false, false},
        {U'한', true, false, false},          {U'7', false, true, false},
        {U'٣', false, true, false},           {U'Ⅻ', false, true, false},
        {U'½', false, true, false},           {U' ', false, false, true},
        {U'\u3000', false, false, true},      {U'\n', false, false, true},
        {U'_', false, false, false},          {U'，', false, false, false},
        {U'\U0001F44D', false, false, false}, {U'\U00020000', true, false, false},  // outside the basic plane
    };
    for (const auto& c : cases) {
        // The cast prints the code point as a number, because char32_t has no usable stream
        // output.
        EXPECT_EQ(isLetter(c.c), c.letter) << uint32_t(c.c);
        EXPECT_EQ(isNumber(c.c), c.number) << uint32_t(c.c);
        EXPECT_EQ(isWhitespace(c.c), c.space) << uint32_t(c.c);
    }
}

TEST(Text, ConversionsCaseAndTrimming) {
    EXPECT_EQ(toUtf32("a中\xF0\x9F\x91\x8D"), (std::u32string{U'a', U'中', U'\U0001F44D'}));
    EXPECT_EQ(toUtf8(U"a中\U0001F44D"), "a中\xF0\x9F\x91\x8D");
    // Uppercasing can lengthen the text: one sharp s becomes two letters, so it cannot be done
    // character by character in place.
    EXPECT_EQ(uppercased("straße ÉCOLE"), "STRASSE ÉCOLE");
    EXPECT_EQ(lowercased("ÀB中"), "àb中");
    // The inner space stays, and the ideographic space U+3000 is trimmed like an ASCII one.
    EXPECT_EQ(trimmed(" \t\n 截图 x \r\n\u3000"), "截图 x");
    EXPECT_EQ(trimmed("   "), "");
}

TEST(Regex, InlineOptionsWordBoundariesAndUnicodeClasses) {
    EXPECT_TRUE(Regex("(?i)hello").matches("say HeLLo"));
    EXPECT_FALSE(Regex("hello").matches("say HeLLo"));
    EXPECT_TRUE(Regex("hello", Regex::Option::caseInsensitive).matches("HELLO"));
    EXPECT_TRUE(Regex("\\bcat\\b").matches("a cat sat"));
    EXPECT_FALSE(Regex("\\bcat\\b").matches("concatenate"));
    EXPECT_TRUE(Regex("\\bcafé\\b").matches("un café noir"));  // word characters beyond ASCII
    // With ASCII word characters there would be a boundary between f and the accented e, and this
    // would match.
    EXPECT_FALSE(Regex("\\bcaf\\b").matches("café"));
    EXPECT_TRUE(Regex("^\\p{L}+$").matches("截图Straße"));
    // Digits of other scripts match \d, so matched text may still be unfit for a parser of ASCII
    // numbers.
    EXPECT_TRUE(Regex("^\\d+$").matches("١٢٣"));
    EXPECT_TRUE(Regex("^\\p{Han}{2}$").matches("截图"));
    EXPECT_TRUE(Regex("(?i)ÉCOLE").matches("école"));
}

TEST(Regex, MatchesReportByteOffsetsAndGroups) {
    const Regex regex("(\\d+)(x)?");
    const std::string text = "截图 12x 345";
    auto first = regex.firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->offset, 7u);  // after two 3-byte characters and a space
    EXPECT_EQ(first->length, 3u);
    // The whole match comes first, followed by one entry per group in the pattern, whether or not
    // the group took part.
    ASSERT_EQ(first->groups.size(), 3u);
    EXPECT_EQ(first->groups[0], "12x");
    EXPECT_EQ(first->groups[1], "12");
    EXPECT_EQ(first->groups[2], "x");

    auto all = regex.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(text.substr(all[1].offset, all[1].length), "345");
    EXPECT_EQ(all[1].groups[2], std::nullopt);           // the optional group took no part
    // The three empty matches are at offsets 0, 1 and 2, the last at the end of the text.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3u);  // empty matches advance
}

TEST(Regex, ReplaceAllExpandsGroupReferences) {
    // In a template $0 is the whole match, a group that took no part expands to nothing, a
    // backslash makes the dollar literal, and a dollar with no digit after it stands for itself.
    struct Case {
        const char* pattern;
        const char* text;
        const char* tmpl;
        const char* expected;
    } cases[] = {
        {"(\\w+)@(\\w+)", "ann@host bob@box", "$2:$1", "host:ann box:bob"},
        {"(a)(b)?", "a ab", "[$2|$0]", "[|a] [b|ab]"},
        {"(\\d)", "a1b2", "$1$1", "a11b22"},
        {"(\\d)", "a1", "$10", "a10"},  // only one group: "$1" then a literal 0
        {"(\\d)", "a1", "\\$1 costs $", "a$1 costs $"},
        {"(?i)TARNIX", "tarnix Tarnix", "X", "X X"},
        {"\\bis\\b", "this is it", "IS", "this IS it"},
        {"图", "截图截图", "像", "截像截像"},
        {"(", "unchanged", "x", "unchanged"},  // invalid pattern
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Regex(c.pattern).replaceAll(c.text, c.tmpl), c.expected) << c.pattern << " / " << c.tmpl;
    }
    EXPECT_FALSE(Regex("(").isValid());
    // Even the text equal to the broken pattern does not match.
    EXPECT_FALSE(Regex("(").matches("("));
}

TEST(Regex, TwoDigitGroupReferencesWhenThatManyGroupsExist) {
    const Regex regex("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
    // With ten groups $10 is the tenth, j, and $1 adds a. With a single group the same $10 means
    // group one and a literal 0.
    EXPECT_EQ(regex.replaceAll("abcdefghij", "$10$1"), "ja");
}

}  // namespace
}  // namespace tarnix::platform
