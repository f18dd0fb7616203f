/*
 * Produces the fixed JSON bytes of the diagnostic files, checks UTF-8 and converts dates to and
 * from text. write() descends through appendValue(), which sends each key and string to
 * appendString(). That function and isValidUtf8() share sequenceLength(), so the bytes one of them
 * replaces are the bytes the other rejects. The descent recurses once per nesting level and sets
 * no limit itself, so callers have to bound the depth of foreign input first.
 */
#include "diagnostics/diagnostic_json.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace tarnix::diagnostic_json {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one
// (overlong forms, surrogates and values past U+10FFFF are invalid).
size_t sequenceLength(std::string_view s, size_t i, char32_t& codePoint) {
    // Plain char may be signed; without the cast, a byte such as 0xC3 could turn negative and the
    // comparison with 0x80 would take it for ASCII.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    char32_t minimum = 0;
    // The high bits of the lead byte give the length, its low bits the start of the code point.
    // For C3 A9 the lead leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9. The minimum exposes
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop would read past
    // it. The subtraction cannot wrap, because both callers keep i below the size.
    if (s.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// Writes exactly four hex digits, so the code point must not exceed 0xFFFF. For 0x2028 the shifts
// 12, 8, 4 and 0 pick the digits 2, 0, 2 and 8.
void appendUnicodeEscape(std::string& out, char32_t codePoint) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0xF];
}

// Starts a new line in pretty output, with four spaces at depth 2 for example; compact output gets
// nothing.
void appendIndent(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Returns false at the first value without JSON text. By then `out` may hold half a document,
// which write() discards.
bool appendValue(std::string& out, const nlohmann::json& value, bool pretty, int depth) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            // Keeps an empty object on one line; the code below would put a line break between the
            // braces in pretty output.
            if (value.empty()) return out += "{}", true;
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                appendIndent(out, pretty, depth + 1);
                appendString(out, key);
                out += pretty ? " : " : ":";
                if (!appendValue(out, member, pretty, depth + 1)) return false;
            }
            appendIndent(out, pretty, depth);
            out += '}';
            return true;
        }
        case nlohmann::json::value_t::array: {
            if (value.empty()) return out += "[]", true;
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                appendIndent(out, pretty, depth + 1);
                if (!appendValue(out, element, pretty, depth + 1)) return false;
            }
            appendIndent(out, pretty, depth);
            out += ']';
            return true;
        }
        case nlohmann::json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return true;
        case nlohmann::json::value_t::number_float:
            // dump() would write NaN or an infinity as null, so the value would change unnoticed;
            // the whole write fails instead.
            if (!std::isfinite(value.get<double>())) return false;
            out += value.dump();
            return true;
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            out += value.dump();
            return true;
        // Binary and discarded values arrive here.
        default:
            return false;
    }
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        char32_t codePoint = 0;
        const size_t length = sequenceLength(s, i, codePoint);
        // Only one byte is skipped per replacement, so valid text after a bad byte survives: 'a',
        // FF, 'b' becomes 'a', U+FFFD, 'b'. A three-byte character missing its last byte yields
        // two replacements.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        switch (codePoint) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0x85:
            case 0x2028:
            case 0x2029:
                appendUnicodeEscape(out, codePoint);
                break;
            default:
                // The control characters without a short escape, such as 0x01, get the four-digit
                // form. Everything else is copied with its original bytes.
                if (codePoint < 0x20) {
                    appendUnicodeEscape(out, codePoint);
                } else {
                    out.append(s.substr(i, length));
                }
        }
        i += length;
    }
    out += '"';
}

std::optional<std::string> write(const nlohmann::json& value, bool pretty) {
    std::string out;
    if (!appendValue(out, value, pretty, 0)) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const size_t length = sequenceLength(bytes, i, codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string iso8601Seconds(platform::Date date) {
    using namespace std::chrono;
    // floor rounds towards the past even before 1970: half a second before the epoch becomes
    // 23:59:59 of the previous day. Truncation would move it forward to midnight.
    const auto seconds = floor<std::chrono::seconds>(date);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day ymd{days};
    // Because the day was rounded down too, the difference always lies between 0 and 86399
    // seconds.
    const hh_mm_ss hms{seconds - days};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buffer;
}

std::optional<platform::Date> parseIso8601Seconds(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ, exactly.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto number = [&](size_t offset, size_t length) -> std::optional<int> {
        int value = 0;
        const char* begin = text.data() + offset;
        const char* end = begin + length;
        for (const char* p = begin; p != end; ++p) {
            // from_chars alone would accept "-5" and would stop quietly at the space in "1 ". With
            // digits guaranteed, and four at most, the conversion cannot fail or overflow.
            if (*p < '0' || *p > '9') return std::nullopt;
        }
        std::from_chars(begin, end, value);
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                             std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() checks the day against month and leap year: 2024-02-29 passes, 2025-02-29 does not. A
    // leap second written as 60 is refused.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return platform::dateFromUTC(sys_days{ymd}, hours{*hour} + minutes{*minute} + seconds{*second});
}

}  // namespace tarnix::diagnostic_json
