/*
 * Builds a file name from a template in two phases: it first checks the trimmed template, then
 * fills it in. The brace check works on a copy with the known variables removed, so any brace
 * still there belongs to something unsupported. Only a template that passes has its variables
 * replaced, its leading dots dropped and its extension added.
 */
#include "settings/filename_template_renderer.h"

#include <optional>

#include "platform/core/text.h"

namespace tarnix {

namespace {

void removeAll(std::string& text, std::string_view what) {
    // The search resumes where the text was cut, so a variable formed by joining the two sides is
    // not removed: "{yyyyMM{yyyyMMdd}dd}" leaves "{yyyyMMdd}", which render then refuses.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // Resumes after the inserted text, so a replacement that contained the searched text could not
    // loop forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

bool hasPathSeparator(std::string_view text) {
    // The length 5 is given because the set holds a NUL; without it the view would end after "/:".
    return text.find_first_of(std::string_view("/:\0\n\r", 5)) != std::string_view::npos;
}

// The leftmost brace pair with no brace inside ("{name}", "{}"), as the pattern \{[^{}]*\}
// finds it.
std::optional<std::string> firstBracePair(std::string_view text) {
    for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        // If the next brace opens again, this one has no plain pair and the search moves on:
        // "{a{b}" yields "{b}".
        const size_t next = text.find_first_of("{}", open + 1);
        if (next != std::string_view::npos && text[next] == '}')
            return std::string(text.substr(open, next - open + 1));
    }
    return std::nullopt;
}

bool endsWithPngIgnoringCase(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return tail == ".png";
}

}  // namespace

std::string FilenameTemplateError::description() const {
    switch (kind) {
        case Kind::unknownVariable:
            return "不支持的变量：" + text;
        case Kind::empty:
            return "文件名模板不能为空";
        case Kind::pathSeparator:
            return "文件名模板不能包含路径分隔符";
    }
    // Reached only when kind holds a value outside the enumeration.
    return {};
}

std::expected<std::string, FilenameTemplateError> FilenameTemplateRenderer::render(
    std::string_view filenameTemplate, platform::Date date, const platform::TimeZone& timeZone) const {
    std::string t = platform::trimmed(filenameTemplate);
    if (t.empty()) return std::unexpected(FilenameTemplateError::empty());
    if (hasPathSeparator(t)) return std::unexpected(FilenameTemplateError::pathSeparator());

    std::string rest = t;
    removeAll(rest, dateVariable);
    removeAll(rest, timeVariable);
    if (auto pair = firstBracePair(rest))
        return std::unexpected(FilenameTemplateError::unknownVariable(*pair));
    // No pair is left here, so a lone brace is reported by itself: "a{b" gives "{".
    if (size_t brace = rest.find_first_of("{}"); brace != std::string::npos) {
        return std::unexpected(FilenameTemplateError::unknownVariable(std::string(1, rest[brace])));
    }

    replaceAll(t, dateVariable, platform::formatDate(date, "yyyyMMdd", timeZone));
    replaceAll(t, timeVariable, platform::formatDate(date, "HHmmss", timeZone));
    // A name that begins with a dot would be a hidden file, which a file manager does not
    // show: the leading dots are dropped, and a name of dots alone is no name.
    t.erase(0, t.find_first_not_of('.'));
    // Checked a second time because a template such as "..." passes the first test and is erased
    // completely by the line above.
    if (t.empty()) return std::unexpected(FilenameTemplateError::empty());
    // Runs after the dots are dropped: ".png" has become "png" by now and ends up as "png.png",
    // while "a.PNG" stays as it is.
    if (!endsWithPngIgnoringCase(t)) t += ".png";
    return t;
}

}  // namespace tarnix
