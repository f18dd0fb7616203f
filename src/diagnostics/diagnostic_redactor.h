#pragma once
// Removes personal data and credentials from diagnostic events before they are written
// (event names, metadata) and again from every line copied into a support archive.
// All functions are pure; the rule list is compiled once, on first use, from any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic_logging.h"
#include "platform/core/text.h"

namespace tarnix {

class DiagnosticRedactor {
  public:
    DiagnosticRedactor() = delete;

    // One scrubbing rule; "$1" in the replacement stands for the first capture group.
    struct Rule {
        platform::Regex expression;
        std::string replacement;
    };

    // Applied in order: e-mail addresses, bearer credentials, three-part dotted tokens,
    // 64-digit hexadecimal strings, named secret values (key word, separator, value).
    static const std::vector<Rule>& rules();
    // Lower-case fragments that make a (normalised) metadata key sensitive.
    static const std::vector<std::string>& sensitiveKeyFragments();

    static std::string redactText(std::string_view text);
    // Lower-cased, keeping only letters and numbers.
    static std::string normalizedKey(std::string_view key);
    static bool isSensitiveKey(std::string_view key);
    // Scrubbed, lower-cased, every character other than a letter, number or "_" made "_".
    static std::string redactEventName(std::string_view event);
    // Line breaks made blanks, scrubbed, cut to 256 user-perceived characters.
    static std::string redactMetadataValue(std::string_view value);
    // Sensitive keys dropped, the other values redacted.
    static DiagnosticMetadata redactMetadata(const DiagnosticMetadata& metadata);
    // Nothing means: leave this value out. Object members with sensitive names, or names
    // the rules would change, are removed; strings are scrubbed; numbers, booleans and null
    // pass unchanged.
    static std::optional<nlohmann::json> redactJSONValue(const nlohmann::json& value,
                                                         const std::optional<std::string>& key);

    static constexpr size_t maximumValueLength = 256;
};

}  // namespace tarnix
