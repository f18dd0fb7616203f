#pragma once
// Release notes in a light Markdown, line by line: fenced code blocks, headings, bullet and
// numbered items, paragraphs; within a line emphasis, strong emphasis, code spans and web
// links (http and https only; other links keep their text). Other block syntax stays as
// written. The same for every language.

#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace tarnix {

struct ReleaseNoteRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    std::string link;  // an http or https address, or empty

    friend bool operator==(const ReleaseNoteRun&, const ReleaseNoteRun&) = default;
};

struct ReleaseNoteLine {
    enum class Style { paragraph, heading, listItem, codeBlock };
    Style style = Style::paragraph;
    int headingLevel = 0;
    std::string prefix;  // "• " or "3. " for items
    std::vector<ReleaseNoteRun> runs;
};

std::vector<ReleaseNoteLine> parseReleaseNotes(std::string_view notes);
std::vector<ReleaseNoteRun> parseInlineMarkdown(std::string_view text);

// Fills the document with the styled lines (fonts and spacing of each block style).
void renderReleaseNotes(std::string_view notes, QTextDocument& document);

}  // namespace tarnix
