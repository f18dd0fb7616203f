/*
 * Parses release notes into styled lines and writes them to a QTextDocument. parseReleaseNotes
 * normalises line ends, tracks whether it is inside a fenced block, and passes the lines outside
 * fences to blockLine, which picks the style and hands the text to the inline parser. parseInline
 * and parseConstruct call each other, so nested emphasis and links inherit the style around them.
 * renderReleaseNotes then makes one text block per line, combining a block format, a base font and
 * a character format per run.
 */
#include "update/release_notes_renderer.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace tarnix {

namespace {

// The sizes are in the interface's points, one to a device-independent pixel; Qt's point
// sizes are typographic (1/72 inch).
qreal pointSizeFor(qreal size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At 96 dots per inch, also the fallback without a screen, a size of 13.5 becomes 13.5 * 72 /
    // 96 = 10.125 points.
    return size * 72.0 / (screen ? screen->logicalDotsPerInch() : 96.0);
}

using Style = ReleaseNoteLine::Style;

struct Fence {
    char marker = 0;
    size_t length = 0;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view line) {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
    return line;
}

size_t runLength(std::string_view text, char c) {
    size_t n = 0;
    while (n < text.size() && text[n] == c) ++n;
    return n;
}

// Recognises an opening fence of three or more equal markers; text after them, such as a language
// name, is accepted and dropped. A backtick fence may have no further backtick on its line, so
// ```x``` is left to the inline parser as a code span.
std::optional<Fence> fenceMarker(std::string_view trimmed) {
    if (trimmed.empty() || (trimmed[0] != '`' && trimmed[0] != '~')) return std::nullopt;
    const size_t length = runLength(trimmed, trimmed[0]);
    if (length < 3) return std::nullopt;
    if (trimmed[0] == '`' && trimmed.substr(length).find('`') != std::string_view::npos) return std::nullopt;
    return Fence{trimmed[0], length};
}

// The closing run may be longer than the opening one but may have nothing except blanks after it:
// ````` closes a fence of three, while ``` cpp doesn't. A different marker gives a run of 0, below
// the minimum of 3.
bool isClosingFence(std::string_view trimmed, const Fence& fence) {
    const size_t length = runLength(trimmed, fence.marker);
    return length >= fence.length && trim(trimmed.substr(length)).empty();
}

// Unicode white space after a marker: ASCII blanks or the ideographic space (U+3000).
size_t whiteSpaceLength(std::string_view text) {
    if (!text.empty() && isSpace(text[0])) return 1;
    // The result is a byte count for substr, and U+3000 takes three bytes in UTF-8.
    if (text.starts_with("\u3000")) return 3;
    return 0;
}

// The views point into text, which must outlive them. A final line end yields a last empty line:
// "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string normalizedLineEnds(std::string_view notes) {
    std::string text;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == '\r') {
            text += '\n';
            // The line feed of a CR LF pair is skipped, so the pair counts as one line end; a lone
            // CR counts as one too.
            if (i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
        } else {
            text += notes[i];
        }
    }
    return text;
}

// Tries heading, bullet and numbered item in turn and falls back to a paragraph. Markers are
// matched on the trimmed line, but a paragraph is built from the untrimmed one and keeps its
// indentation. "#tag" and a run of seven hashes end up as paragraphs.
ReleaseNoteLine blockLine(std::string_view trimmed, std::string_view line) {
    if (const size_t hashes = runLength(trimmed, '#'); hashes >= 1 && hashes <= 6) {
        if (const size_t space = whiteSpaceLength(trimmed.substr(hashes)); space > 0)
            return {Style::heading, int(hashes), "", parseInlineMarkdown(trimmed.substr(hashes + space))};
    }
    // The blank after the marker is part of the match, so a line starting with **bold** isn't
    // taken for a bullet.
    for (std::string_view bullet : {"- ", "* ", "+ "}) {
        if (trimmed.starts_with(bullet))
            return {Style::listItem, 0, "• ", parseInlineMarkdown(trimmed.substr(2))};
    }
    size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') ++digits;
    // The number is kept as written and the delimiter becomes a full stop: "3) Fix" gets the
    // prefix "3. ". White space must follow the delimiter, so "2.5 times" stays a paragraph.
    if (digits > 0 && digits < trimmed.size() && (trimmed[digits] == '.' || trimmed[digits] == ')')) {
        if (const size_t space = whiteSpaceLength(trimmed.substr(digits + 1)); space > 0)
            return {Style::listItem, 0, std::string(trimmed.substr(0, digits)) + ". ",
                    parseInlineMarkdown(trimmed.substr(digits + 1 + space))};
    }
    return {Style::paragraph, 0, "", parseInlineMarkdown(line)};
}

bool isWebAddress(std::string_view address) {
    std::string lower(address.substr(0, 8));
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// Joins text to the previous run when both have the same emphasis, so text split at an escape
// becomes one run again. Code spans and links aren't joined, which keeps their boundaries.
void appendText(std::vector<ReleaseNoteRun>& runs, std::string_view text, const ReleaseNoteRun& style) {
    if (text.empty()) return;
    if (!runs.empty()) {
        ReleaseNoteRun& last = runs.back();
        if (last.bold == style.bold && last.italic == style.italic && !last.code && !style.code &&
            last.link.empty() && style.link.empty()) {
            last.text += text;
            return;
        }
    }
    ReleaseNoteRun run = style;
    run.text = std::string(text);
    runs.push_back(std::move(run));
}

void parseInline(std::string_view text, ReleaseNoteRun style, std::vector<ReleaseNoteRun>& runs);

// Tries a construct at the start of text; returns the characters it consumed, or 0.
size_t parseConstruct(std::string_view text, const ReleaseNoteRun& style, std::vector<ReleaseNoteRun>& runs) {
    // The text must not be empty; parseInline calls this at positions before its end. Runs are
    // added only when a construct matches, so a result of 0 leaves the list unchanged.
    const char c = text[0];
    if (c == '`') {
        // A code span closes with a run of exactly as many backticks as opened it.
        const size_t length = runLength(text, '`');
        // Runs of another length are stepped over whole: in ``a`b`` the single backtick at 3 is
        // skipped and the pair at 5 closes the span, giving a`b. The content is copied as it is,
        // with no escapes or emphasis applied.
        for (size_t at = text.find('`', length); at != std::string_view::npos;) {
            const size_t closing = runLength(text.substr(at), '`');
            if (closing == length && at > length) {
                ReleaseNoteRun code = style;
                code.code = true;
                code.text = std::string(text.substr(length, at - length));
                runs.push_back(code);
                return at + closing;
            }
            at = text.find('`', at + closing);
        }
        return 0;
    }
    // Doubled markers are tried before single ones, because the single form would find its closing
    // marker right at 1 and give up. Without a closing pair the result is 0 and parseInline
    // retries one character later: "**a*" becomes a plain "*" and an italic "a".
    if ((c == '*' || c == '_') && text.size() > 2 && text[1] == c) {
        const size_t end = text.find(std::string(2, c), 2);
        if (end == std::string_view::npos || end == 2) return 0;
        ReleaseNoteRun strong = style;
        strong.bold = true;
        parseInline(text.substr(2, end - 2), strong, runs);
        return end + 2;
    }
    if (c == '*' || c == '_') {
        const size_t end = text.find(c, 1);
        // Empty emphasis and a marker followed by a blank are refused, so "2 * 3 * 4" stays plain
        // text.
        if (end == std::string_view::npos || end == 1 || isSpace(text[1])) return 0;
        ReleaseNoteRun emphasis = style;
        emphasis.italic = true;
        parseInline(text.substr(1, end - 1), emphasis, runs);
        return end + 1;
    }
    if (c == '[') {
        const size_t close = text.find("](");
        const size_t end = close == std::string_view::npos ? close : text.find(')', close + 2);
        if (end == std::string_view::npos) return 0;
        const std::string_view address = text.substr(close + 2, end - close - 2);
        ReleaseNoteRun link = style;
        // The label is parsed with the link in its style, so a bold word in it becomes a bold
        // linked run. For another kind of address the label is still parsed and the address is
        // dropped.
        if (isWebAddress(address)) link.link = std::string(address);
        parseInline(text.substr(1, close - 1), link, runs);
        return end + 1;
    }
    return 0;
}

void parseInline(std::string_view text, ReleaseNoteRun style, std::vector<ReleaseNoteRun>& runs) {
    size_t plainStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        // The backslash is left out and the character after it starts the next plain stretch
        // without being tried as a construct: "\*a*" gives "*a*" unstyled. A backslash at the very
        // end stays as text.
        if (text[i] == '\\' && i + 1 < text.size()) {
            appendText(runs, text.substr(plainStart, i - plainStart), style);
            plainStart = i + 1;
            i += 2;
            continue;
        }
        // The construct goes into its own list because the plain text before it, still pending
        // since plainStart, has to be appended first.
        std::vector<ReleaseNoteRun> construct;
        const size_t used = parseConstruct(text.substr(i), style, construct);
        if (used == 0) {
            // An unmatched backtick run stays text as a whole.
            i += text[i] == '`' ? runLength(text.substr(i), '`') : 1;
            continue;
        }
        appendText(runs, text.substr(plainStart, i - plainStart), style);
        for (auto& run : construct) {
            if (run.code)
                runs.push_back(std::move(run));
            else
                appendText(runs, run.text, run);
        }
        i += used;
        plainStart = i;
    }
    appendText(runs, text.substr(plainStart), style);
}

QFont blockFont(const ReleaseNoteLine& line) {
    QFont font = QGuiApplication::font();
    switch (line.style) {
        case Style::heading:
            // Levels 4 to 6 share the body size of 13.5 and stand out by weight alone.
            font.setPointSizeF(pointSizeFor(line.headingLevel == 1   ? 18
                                            : line.headingLevel == 2 ? 16
                                            : line.headingLevel == 3 ? 14.5
                                                                     : 13.5));
            font.setWeight(QFont::DemiBold);
            return font;
        case Style::codeBlock: {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(pointSizeFor(12.5));
            return mono;
        }
        default:
            font.setPointSizeF(pointSizeFor(13.5));
            return font;
    }
}

QTextBlockFormat blockFormat(const ReleaseNoteLine& line) {
    QTextBlockFormat format;
    format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    switch (line.style) {
        case Style::heading:
            format.setTopMargin(5);
            format.setBottomMargin(8);
            break;
        case Style::paragraph:
            format.setBottomMargin(6);
            break;
        case Style::listItem:
            format.setBottomMargin(3);
            format.setLeftMargin(16);
            // The negative indent cancels the left margin for the first line, so the prefix starts
            // at 0 and wrapped lines start at 16.
            format.setTextIndent(-16);
            break;
        case Style::codeBlock:
            format.setBottomMargin(1);
            format.setLeftMargin(8);
            format.setRightMargin(8);
            format.setBackground(QGuiApplication::palette().color(QPalette::AlternateBase));
            break;
    }
    return format;
}

QTextCharFormat runFormat(const ReleaseNoteRun& run, const QFont& base, const ReleaseNoteLine& line) {
    QTextCharFormat format;
    QFont font = base;
    if (run.code && line.style != Style::codeBlock) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A code span is 0.5 smaller than the text around it: 13 in a paragraph, 17.5 in a
        // first-level heading. Bold and italic are applied after the font is replaced, or the span
        // would lose them.
        font.setPointSizeF(base.pointSizeF() - pointSizeFor(0.5));
        format.setBackground(QGuiApplication::palette().color(QPalette::AlternateBase));
    }
    if (run.bold) font.setWeight(QFont::Bold);
    if (run.italic) font.setItalic(true);
    format.setFont(font);
    if (!run.link.empty()) {
        format.setAnchor(true);
        format.setAnchorHref(QString::fromStdString(run.link));
        format.setForeground(QGuiApplication::palette().color(QPalette::Link));
        format.setFontUnderline(true);
    }
    return format;
}

}  // namespace

std::vector<ReleaseNoteRun> parseInlineMarkdown(std::string_view text) {
    std::vector<ReleaseNoteRun> runs;
    parseInline(text, {}, runs);
    return runs;
}

std::vector<ReleaseNoteLine> parseReleaseNotes(std::string_view notes) {
    std::vector<ReleaseNoteLine> lines;
    // Without this return, empty notes would give one empty paragraph, since splitLines yields at
    // least one line.
    if (notes.empty()) return lines;
    const std::string text = normalizedLineEnds(notes);
    // Set while inside a fenced block. A fence without a closing line runs to the end of the
    // notes.
    std::optional<Fence> fence;
    for (std::string_view line : splitLines(text)) {
        const std::string_view trimmed = trim(line);
        if (fence) {
            if (isClosingFence(trimmed, *fence)) {
                fence.reset();
                continue;
            }
            ReleaseNoteRun code;
            // The untrimmed line keeps the indentation of the code. The run's code flag stays
            // false because the block style already supplies the fixed font.
            code.text = std::string(line);
            lines.push_back({Style::codeBlock, 0, "", {code}});
            continue;
        }
        if ((fence = fenceMarker(trimmed))) continue;
        lines.push_back(blockLine(trimmed, line));
    }
    return lines;
}

void renderReleaseNotes(std::string_view notes, QTextDocument& document) {
    document.clear();
    QTextCursor cursor(&document);
    bool first = true;
    for (const auto& line : parseReleaseNotes(notes)) {
        // A cleared document already holds one empty block, which the first line uses; inserting
        // another would leave a blank line on top.
        if (!first) cursor.insertBlock();
        first = false;
        // A new block takes over the format of the one before it, so the format is set for each
        // line, or a heading's margins would carry on into the text below.
        cursor.setBlockFormat(blockFormat(line));
        const QFont base = blockFont(line);
        if (!line.prefix.empty())
            cursor.insertText(QString::fromStdString(line.prefix), runFormat({}, base, line));
        for (const auto& run : line.runs)
            cursor.insertText(QString::fromStdString(run.text), runFormat(run, base, line));
    }
}

}  // namespace tarnix
