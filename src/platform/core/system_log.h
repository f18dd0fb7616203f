#pragma once
// The system log: syslog(3) with the ident "tarnix" (journald picks it up), mirrored to
// stderr when stderr is a terminal. Lines are the human-readable channel
// ("tarnix startCapture mode=region"); structured events go to the diagnostic log.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"

namespace tarnix::platform {

enum class SystemLogLevel { debug, info, notice, error, fault };

void systemLog(std::string_view line, SystemLogLevel level = SystemLogLevel::notice);
// printf-style convenience.
void systemLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Rectangles in log lines, both of the standardised rectangle: "(x,y WxH)" rounded to whole
// points, and "{{x, y}, {w, h}}" with %g's digits.
std::string rectLogText(const Rect& rect);
std::string rectFrameLogText(const Rect& rect);
inline const char* yesNo(bool value) {
    return value ? "yes" : "no";
}
// An optional index in log lines: its decimal form, or "none".
inline std::string indexLogText(const std::optional<size_t>& index) {
    return index ? std::to_string(*index) : "none";
}

}  // namespace tarnix::platform
