#pragma once
// The JSON text of the diagnostic files, written by hand because the bytes are fixed:
// a solidus is escaped as "\/", control characters use the standard escapes, other
// non-ASCII characters stay raw UTF-8 except U+0085, U+2028 and U+2029, which are escaped
// so that no reader that splits at Unicode line breaks ever cuts a record in two.
// Invalid UTF-8 in a string is written as U+FFFD, so every file stays valid UTF-8.
// Object members are written sorted by key (byte order).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace tarnix::diagnostic_json {

void appendString(std::string& out, std::string_view utf8);
// Compact, or indented two spaces with one member per line. Nothing for a value that has
// no JSON text (a non-finite number).
std::optional<std::string> write(const nlohmann::json& value, bool pretty = false);

bool isValidUtf8(std::string_view bytes);

// "2025-03-04T09:05:07Z": UTC, whole seconds (the fraction is dropped), the letter Z.
std::string iso8601Seconds(platform::Date date);
std::optional<platform::Date> parseIso8601Seconds(std::string_view text);

}  // namespace tarnix::diagnostic_json
