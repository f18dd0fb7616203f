/*
 * Replaces the time variables in a watermark template by digits. The calendar fields are worked
 * out once from the spec's moment and zone offset, so all variables in one text show the same
 * instant. The text is then scanned from one dollar sign to the next, and what stands between a
 * pair is expanded as a token. Text that cannot be expanded stays as typed and sets a notice on
 * the result.
 */
#include "annotation/watermark_template.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>

namespace tarnix::WatermarkRenderer {

namespace {

struct CalendarFields {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Gregorian fields of the moment at a fixed offset from UTC (no daylight-saving rules). An
// offset that cannot form a zone (beyond what any clock shows, or overflowing) means UTC.
CalendarFields calendarFields(platform::Date moment, int64_t offsetMinutes) {
    using namespace std::chrono;
    // A zone's offset from GMT stays within a day in either direction.
    constexpr int64_t maxOffsetMinutes = 18 * 60;
    // The bound is 1080 minutes: 480 is used as it is, 1081 falls back to 0.
    if (offsetMinutes < -maxOffsetMinutes || offsetMinutes > maxOffsetMinutes) offsetMinutes = 0;
    // floor rounds toward the past even before 1970, where truncation would pick the following
    // second or day and make the time of day negative.
    const auto local = floor<seconds>(moment) + minutes(offsetMinutes);
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{local - day};
    return {int64_t(int(ymd.year())),  int(unsigned(ymd.month())),  int(unsigned(ymd.day())),
            int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count())};
}

std::string twoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// The expansion of a token made only of field names and separators; none for anything else.
std::optional<std::string> expandToken(std::string_view token, const CalendarFields& f) {
    // Matching is case-sensitive, which keeps MM (month) apart from mm (minute). The order must
    // agree with the values array below, which is read by the same index.
    static constexpr std::array<std::string_view, 6> names = {"yyyy", "MM", "dd", "HH", "mm", "ss"};
    static constexpr std::string_view separators = "-/: ._";
    std::string out;
    size_t i = 0;
    while (i < token.size()) {
        bool matched = false;
        for (size_t n = 0; n < names.size(); ++n) {
            // substr stops at the token's end, so a remainder shorter than the name simply does
            // not match.
            if (token.substr(i, names[n].size()) != names[n]) continue;
            if (n == 0) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(f.year));
                out += buffer;
            } else {
                // Slot 0 only fills the place of the year, which is written with four digits
                // above.
                const int values[] = {0, f.month, f.day, f.hour, f.minute, f.second};
                out += twoDigits(values[n]);
            }
            i += names[n].size();
            matched = true;
            break;
        }
        if (matched) continue;
        // One unknown character refuses the whole token and drops what was built so far. In March
        // 2024 "yyyy-MM" gives "2024-03", while "yyy" fails at its first letter.
        if (separators.find(token[i]) == std::string_view::npos) return std::nullopt;
        out += token[i++];
    }
    return out;
}

}  // namespace

ExpandedWatermarkText expandTemplate(const WatermarkSpec& spec) {
    const std::string_view text = spec.template_;
    const CalendarFields fields = calendarFields(spec.timeBasis, spec.timeZoneOffsetMinutes);
    ExpandedWatermarkText result;
    size_t position = 0;
    while (true) {
        const size_t open = text.find('$', position);
        if (open == std::string_view::npos) {
            result.text.append(text.substr(position));
            break;
        }
        result.text.append(text.substr(position, open - position));
        const size_t close = text.find('$', open + 1);
        // A dollar sign without a partner is kept together with all text after it: "Cost $5" comes
        // out unchanged, with the notice set.
        if (close == std::string_view::npos) {
            result.text.append(text.substr(open));
            result.notice = kUnterminatedTimeVariableNotice;
            break;
        }
        const std::string_view token = text.substr(open + 1, close - open - 1);
        // Two dollar signs in a row are the way to write a single one.
        if (token.empty()) {
            result.text += '$';
        } else if (auto expanded = expandToken(token, fields)) {
            result.text += *expanded;
        } else {
            // Copies the token with both its dollar signs. The result holds one notice, so a later
            // problem replaces an earlier one.
            result.text.append(text.substr(open, close - open + 1));
            result.notice = kUnknownTimeVariableNotice;
        }
        // Continues after the closing sign, so it cannot open the next variable.
        position = close + 1;
    }
    return result;
}

}  // namespace tarnix::WatermarkRenderer
