#pragma once
// Dates are instants (system clock). Formatting uses fixed POSIX patterns (the Unicode date
// field symbols yyyy MM dd HH mm ss SSS, quoted literals in '...') in a given time zone,
// independent of the user's locale.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::platform {

using Date = std::chrono::system_clock::time_point;

struct TimeZone {
    std::string identifier;  // IANA name ("Asia/Shanghai", "UTC"); empty = the system's zone
    static TimeZone current() { return {}; }
    static TimeZone utc() { return {"UTC"}; }
    friend bool operator==(const TimeZone&, const TimeZone&) = default;
};

std::string formatDate(Date date, std::string_view pattern, const TimeZone& zone = TimeZone::current());
// ISO 8601 with milliseconds and a Z suffix: "2026-12-16T02:49:58.123Z".
std::string iso8601UTC(Date date);
int64_t millisecondsSince1970(Date date);
// The instant of a UTC day and time of day; none when it lies outside what a Date holds
// (nanoseconds from 1970 in 64 bits: the years 1678 to 2261), as a date read from a file or
// a document may.
std::optional<Date> dateFromUTC(std::chrono::sys_days day, std::chrono::microseconds timeOfDay);
Date now();

}  // namespace tarnix::platform
