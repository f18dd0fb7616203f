/*
 * Turns instants into text by walking a pattern of letters and literals, and builds instants from
 * a UTC day and time. Formatting first floors the instant to milliseconds and converts it once
 * into the requested zone; both values then go to each letter run, so all fields describe the same
 * moment. Names come from fixed English tables, which keeps the output the same under every user
 * locale. The ISO form is the same formatter with a fixed pattern and zone. Nothing mutable is
 * shared between calls.
 */
#include "platform/core/date.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>

namespace tarnix::platform {

namespace {

// Indexed by QDate's month, 1 to 12, minus one. The short form is the first three bytes of a name,
// so entries must stay ASCII and at least three letters long.
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Monday comes first because QDate::dayOfWeek() runs from 1 for Monday to 7 for Sunday.
constexpr const char* kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};

QTimeZone resolve(const TimeZone& zone) {
    if (zone.identifier.empty()) return QTimeZone::systemTimeZone();
    QTimeZone resolved(QByteArray::fromStdString(zone.identifier));
    // An unknown identifier formats in UTC rather than in whatever zone the machine has.
    return resolved.isValid() ? resolved : QTimeZone::utc();
}

// The width is a minimum, not a limit: 7 at width 2 gives "07", while 2026 at width 1 stays
// "2026".
void appendNumber(std::string& out, long long value, int minimumDigits) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*lld", minimumDigits, value);
    out.append(buffer, size_t(n));
}

// Appends one run of a pattern letter (such as "yyyy") for the broken-down time.
void appendField(std::string& out, char letter, int count, const QDateTime& local, int64_t millis) {
    const QDate d = local.date();
    const QTime t = local.time();
    switch (letter) {
        // Adding 100 before the second remainder keeps the two digits non-negative: year -1 gives
        // 99.
        case 'y':
            // "yy" is the year's last two digits; other widths pad the full year.
            if (count == 2)
                appendNumber(out, ((d.year() % 100) + 100) % 100, 2);
            else
                appendNumber(out, d.year(), count);
            return;
        case 'M':
            if (count >= 4)
                out += kMonthNames[d.month() - 1];
            else if (count == 3)
                out.append(kMonthNames[d.month() - 1], 3);
            else
                appendNumber(out, d.month(), count);
            return;
        case 'd':
            appendNumber(out, d.day(), count);
            return;
        case 'E':
            if (count >= 4)
                out += kDayNames[d.dayOfWeek() - 1];
            else
                out.append(kDayNames[d.dayOfWeek() - 1], 3);
            return;
        case 'H':
            appendNumber(out, t.hour(), count);
            return;
        case 'h':
            // Hours 0 and 12 both read 12, and 13 reads 1.
            appendNumber(out, t.hour() % 12 == 0 ? 12 : t.hour() % 12, count);
            return;
        case 'a':
            out += t.hour() < 12 ? "AM" : "PM";
            return;
        case 'm':
            appendNumber(out, t.minute(), count);
            return;
        case 's':
            appendNumber(out, t.second(), count);
            return;
        // Before 1970 the remainder is negative, so it is shifted into 0 to 999: -1 ms gives 999,
        // matching the second 23:59:59 it belongs to.
        case 'S': {
            // Fractional seconds, truncated (not rounded) to `count` digits.
            const long long ms = ((millis % 1000) + 1000) % 1000;
            // Padding to three digits must precede the cut: 7 ms becomes "007", so "S" gives "0"
            // rather than "7". Wider runs gain zeros on the right: 123 ms as "SSSSS" gives
            // "12300".
            std::string digits;
            appendNumber(digits, ms, 3);
            digits.resize(size_t(count), '0');
            out += digits;
            return;
        }
        default:
            // A letter without a meaning here stands for itself.
            out.append(size_t(count), letter);
    }
}

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern, const TimeZone& zone) {
    const int64_t millis = millisecondsSince1970(date);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, resolve(zone));
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            // '' is a quote; otherwise text up to the next quote is literal ('' inside too).
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // An unclosed quote makes the rest of the pattern literal.
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        // Skips one quote of the pair; the loop's own step skips the other.
                        ++i;
                    } else {
                        break;
                    }
                } else {
                    out += pattern[i];
                }
            }
            ++i;  // the closing quote
        } else if (isPatternLetter(c)) {
            size_t run = i;
            while (run < pattern.size() && pattern[run] == c) ++run;
            appendField(out, c, int(run - i), local, millis);
            i = run;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string iso8601UTC(Date date) {
    return formatDate(date, "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", TimeZone::utc());
}

int64_t millisecondsSince1970(Date date) {
    // Floor, unlike a truncating cast, keeps instants just before 1970 negative: -0.5 ms becomes
    // -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

std::optional<Date> dateFromUTC(std::chrono::sys_days day, std::chrono::microseconds timeOfDay) {
    using namespace std::chrono;
    // In microseconds, days of any year a year_month_day can name fit 64 bits.
    const sys_time<microseconds> instant = day + timeOfDay;
    // The casts truncate toward zero, so both limits lie within Date's range and the conversion at
    // the end cannot overflow.
    if (instant.time_since_epoch() > duration_cast<microseconds>(Date::duration::max()) ||
        instant.time_since_epoch() < duration_cast<microseconds>(Date::duration::min()))
        return std::nullopt;
    return time_point_cast<Date::duration>(instant);
}

Date now() {
    return std::chrono::system_clock::now();
}

}  // namespace tarnix::platform
