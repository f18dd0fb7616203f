/*
 * Scrubs text with a fixed list of regular expressions and drops metadata entries and JSON members
 * whose names look sensitive. Event names, metadata values and JSON strings all pass through
 * redactText, which applies the compiled rules one after another. Names are judged apart from
 * that, by normalising them and searching for known fragments. The functions share only the two
 * constant tables, each built on first use.
 */
#include "diagnostics/diagnostic_redactor.h"

#include <nlohmann/json.hpp>

namespace tarnix {

namespace {

// Builds one expression out of all key words. Group 1 takes the word, its optional quotes and the
// separator, while the value stays outside the group, so "$1[REDACTED]" keeps the name:
// "auth_code: 1234, ok" becomes "auth_code: [REDACTED], ok".
std::string namedSecretPattern() {
    static constexpr const char* kKeyWords[] = {
        "credential[_-]?code", "auth[_-]?code",   "recovery[_-]?code",
        "secret[_-]?code",     "\\bcode\\b",      "[A-Za-z0-9_-]*payload[A-Za-z0-9_-]*",
        "signature",           "device[_-]?hash", "credential[_-]?id",
        "\\bcredential\\b",    "authorization",   "[A-Za-z0-9_-]*token[A-Za-z0-9_-]*",
    };
    std::string alternatives;
    for (const char* word : kKeyWords) {
        // No bar goes before the first word, since an empty alternative would let the rule match a
        // bare separator and the word after it.
        if (!alternatives.empty()) alternatives += '|';
        alternatives += word;
    }
    // A quoted value is taken whole, blanks included; an unquoted one ends at white space, a comma
    // or a closing brace. A blank alone also counts as the separator, so "token abc" loses its
    // "abc".
    return "(?i)([\"']?(?:" + alternatives + R"()["']?\s*(?::|=|\s)\s*)(?:"[^"]*"|'[^']*'|[^\s,}]+))";
}

}  // namespace

// The tables are never destroyed: the last event of a process ended by exit() (Qt does so
// when the X server goes away) is still redacted after static destructors have run.
const std::vector<DiagnosticRedactor::Rule>& DiagnosticRedactor::rules() {
    static const std::vector<Rule>* const compiled = new std::vector<Rule>([] {
        // The order matters. "Authorization: Bearer abc" first becomes "Authorization: [REDACTED]"
        // through the bearer rule. If the named rule ran earlier, it would take just "Bearer" as
        // the value and leave "abc" in the text.
        const std::pair<std::string, std::string> sources[] = {
            {R"((?i)\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)", "[REDACTED]"},
            {R"((?i)\bBearer\s+[A-Za-z0-9._~+/=-]+)", "[REDACTED]"},
            {R"(\b[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{2,}\b)", "[REDACTED]"},
            {R"((?i)\b[a-f0-9]{64}\b)", "[REDACTED]"},
            {namedSecretPattern(), "$1[REDACTED]"},
        };
        std::vector<Rule> result;
        for (const auto& [pattern, replacement] : sources) {
            platform::Regex expression(pattern);
            // A pattern that does not compile is left out; the others still apply.
            if (expression.isValid()) result.push_back(Rule{std::move(expression), replacement});
        }
        return result;
    }());
    return *compiled;
}

// Fragments are compared with normalised keys, so they must be lower case and without separators;
// "device_hash" written here would never match. Short ones reach far: "text" also drops a key
// named "context".
const std::vector<std::string>& DiagnosticRedactor::sensitiveKeyFragments() {
    static const std::vector<std::string>* const fragments = new std::vector<std::string>{
        "access", "credential",   "device",     "account",    "authorization", "clipboard",
        "code",   "credentialid", "devicehash", "email",      "filename",      "image",
        "ocr",    "path",         "payload",    "screenshot", "signature",     "signedpayload",
        "text",   "title",        "token",      "url",        "userinput",
    };
    return *fragments;
}

std::string DiagnosticRedactor::redactText(std::string_view text) {
    std::string result(text);
    // Each rule works on the output of the one before it, so markers already put in are searched
    // again.
    for (const auto& rule : rules()) result = rule.expression.replaceAll(result, rule.replacement);
    return result;
}

std::string DiagnosticRedactor::normalizedKey(std::string_view key) {
    std::u32string kept;
    // Works on code points, so a letter outside ASCII is tested whole instead of byte by byte.
    for (const char32_t c : platform::toUtf32(platform::lowercased(key))) {
        if (platform::isLetter(c) || platform::isNumber(c)) kept += c;
    }
    return platform::toUtf8(kept);
}

bool DiagnosticRedactor::isSensitiveKey(std::string_view key) {
    const std::string normalized = normalizedKey(key);
    for (const auto& fragment : sensitiveKeyFragments()) {
        // A fragment counts anywhere in the key: "Source-File-Name" normalises to "sourcefilename"
        // and is caught by "filename".
        if (normalized.find(fragment) != std::string::npos) return true;
    }
    return false;
}

std::string DiagnosticRedactor::redactEventName(std::string_view event) {
    // Scrubbing has to come first, because turning "@" and "." into underscores would hide an
    // address from the rules. The marker is then rewritten like other text and ends up as
    // "_redacted_".
    const std::string lowered = platform::lowercased(redactText(event));
    std::string result;
    result.reserve(lowered.size());
    // One underscore per user-perceived character, judged by its first code point, so a
    // letter with a combining accent stays a letter.
    for (const auto& character : platform::graphemes(lowered)) {
        const std::u32string codePoints = platform::toUtf32(character);
        const char32_t first = codePoints.empty() ? U'_' : codePoints.front();
        if (first == U'_' || platform::isLetter(first) || platform::isNumber(first)) {
            result += character;
        } else {
            result += '_';
        }
    }
    return result;
}

std::string DiagnosticRedactor::redactMetadataValue(std::string_view value) {
    std::string flattened(value);
    for (char& c : flattened) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // The cut comes after scrubbing. Cutting first could shorten a 64-digit string or an address
    // at the limit until no rule matches it, and its beginning would stay.
    return platform::prefixGraphemes(redactText(flattened), maximumValueLength);
}

DiagnosticMetadata DiagnosticRedactor::redactMetadata(const DiagnosticMetadata& metadata) {
    DiagnosticMetadata result;
    for (const auto& [key, value] : metadata) {
        if (!isSensitiveKey(key)) result.emplace(key, redactMetadataValue(value));
    }
    return result;
}

std::optional<nlohmann::json> DiagnosticRedactor::redactJSONValue(const nlohmann::json& value,
                                                                  const std::optional<std::string>& key) {
    // The key is the name of the member holding this value; it is absent for array elements, which
    // are therefore not dropped here.
    if (key && isSensitiveKey(*key)) return std::nullopt;
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            auto result = nlohmann::json::object();
            for (const auto& [name, member] : value.items()) {
                if (isSensitiveKey(name) || redactText(name) != name) continue;
                if (auto redacted = redactJSONValue(member, name)) result[name] = std::move(*redacted);
            }
            return result;
        }
        case nlohmann::json::value_t::array: {
            auto result = nlohmann::json::array();
            for (const auto& element : value) {
                auto redacted = redactJSONValue(element, std::nullopt);
                result.push_back(redacted ? std::move(*redacted) : nlohmann::json());
            }
            return result;
        }
        case nlohmann::json::value_t::string:
            return nlohmann::json(redactText(value.get_ref<const std::string&>()));
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return value;
        default:
            // Binary and discarded values are what remains; they are turned into their dumped text
            // and scrubbed as a string.
            return nlohmann::json(redactText(value.dump()));
    }
}

}  // namespace tarnix
