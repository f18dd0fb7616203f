/*
 * Checks how release notes text turns into styled lines, and how inline marks turn into runs. The
 * block test feeds a table of notes to parseReleaseNotes and compares style and flattened text
 * line by line. The inline test calls parseInlineMarkdown directly, so that flags, links and the
 * merging of runs are compared exactly.
 */
#include "update/release_notes_renderer.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

using Style = ReleaseNoteLine::Style;

// Joins prefix and runs, so a list marker counts in the comparison: the bullet plus the run "a"
// gives "• a".
std::string textOf(const ReleaseNoteLine& line) {
    std::string text = line.prefix;
    for (const auto& run : line.runs) text += run.text;
    return text;
}

TEST(ReleaseNotes, Blocks) {
    // The cases pin line and fence rules. "a\r\nb\rc" gives three lines, so a CRLF pair is one
    // break, and "~~~" is closed by the longer "~~~~" while "```" between them stays code.
    const struct {
        const char* notes;
        std::vector<std::pair<Style, std::string>> lines;
    } cases[] = {
        {"a\r\nb\rc", {{Style::paragraph, "a"}, {Style::paragraph, "b"}, {Style::paragraph, "c"}}},
        {"```swift\n  code\n    more\n```", {{Style::codeBlock, "  code"}, {Style::codeBlock, "    more"}}},
        {"~~~\nx\n```\ny\n~~~~",
         {{Style::codeBlock, "x"}, {Style::codeBlock, "```"}, {Style::codeBlock, "y"}}},
        {"```a`b", {{Style::paragraph, "```a`b"}}},
        {"```\nnever closed", {{Style::codeBlock, "never closed"}}},
        {"## Title ##", {{Style::heading, "Title ##"}}},
        {"#word", {{Style::paragraph, "#word"}}},
        {"####### seven", {{Style::paragraph, "####### seven"}}},
        {"- a\n* b\n+ c\n-d",
         {{Style::listItem, "• a"},
          {Style::listItem, "• b"},
          {Style::listItem, "• c"},
          {Style::paragraph, "-d"}}},
        {"3) third\n1.5 x", {{Style::listItem, "3. third"}, {Style::paragraph, "1.5 x"}}},
        {"a\n\n\n\nb",
         {{Style::paragraph, "a"},
          {Style::paragraph, ""},
          {Style::paragraph, ""},
          {Style::paragraph, ""},
          {Style::paragraph, "b"}}},
    };
    for (const auto& c : cases) {
        auto lines = parseReleaseNotes(c.notes);
        // Stops the test on a count mismatch, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.notes;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].style, c.lines[i].first) << c.notes;
            EXPECT_EQ(textOf(lines[i]), c.lines[i].second) << c.notes;
        }
    }
    EXPECT_TRUE(parseReleaseNotes("").empty());
    EXPECT_EQ(parseReleaseNotes("## x")[0].headingLevel, 2);
}

TEST(ReleaseNotes, InlineMarks) {
    // The mailto and relative links keep their words but lose their targets, so they merge with
    // the plain spaces around them into the single run " m r".
    auto runs = parseInlineMarkdown("a *i* **b** `c` [w](https://x.test) [m](mailto:a@b) [r](/rel)");
    std::vector<ReleaseNoteRun> expected = {
        {"a ", false, false, false, ""},   {"i", false, true, false, ""},
        {" ", false, false, false, ""},    {"b", true, false, false, ""},
        {" ", false, false, false, ""},    {"c", false, false, true, ""},
        {" ", false, false, false, ""},    {"w", false, false, false, "https://x.test"},
        {" m r", false, false, false, ""},
    };
    EXPECT_EQ(runs, expected);
}

}  // namespace
}  // namespace tarnix
