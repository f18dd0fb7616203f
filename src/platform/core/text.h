#pragma once
// Text helpers with the Unicode semantics the system's rules rely on (ICU through Qt):
// grapheme clusters, letter and number tests, case mapping, trimming, and regular
// expressions with inline options ((?i)), \b, Unicode classes and $1 replacements.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::platform {

// Number of user-perceived characters (extended grapheme clusters).
size_t graphemeCount(std::string_view utf8);
// The grapheme clusters of a string, in order.
std::vector<std::string> graphemes(std::string_view utf8);
// The first `count` graphemes.
std::string prefixGraphemes(std::string_view utf8, size_t count);

// Unicode scalar tests, on one code point.
bool isLetter(char32_t c);
bool isNumber(char32_t c);
bool isWhitespace(char32_t c);
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
// Trims white space and newlines at both ends.
std::string trimmed(std::string_view utf8);

class Regex {
  public:
    enum class Option { none = 0, caseInsensitive = 1 };
    // An invalid pattern gives a regex that matches nothing (isValid() false).
    explicit Regex(std::string_view pattern, Option options = Option::none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool isValid() const;
    bool matches(std::string_view text) const;  // anywhere in the text
    struct Match {
        // Byte offsets into the UTF-8 input (input that is not valid UTF-8 is read with one
        // U+FFFD per bad sequence, and offsets then count that character's three bytes).
        size_t offset = 0;
        size_t length = 0;
        std::vector<std::optional<std::string>> groups;  // group 0 is the whole match
    };
    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text) const;
    // Replaces every match; "$1".."$9" in the template stand for groups, "$0" the whole match.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix::platform
