/*
 * Sends log lines to syslog and, when stderr is a terminal, writes a copy there. The printf-style
 * function builds its whole string first and passes it to the plain one, so both share one length
 * cap and one mirror. The rectangle helpers only make text for such lines.
 */
#include "platform/core/system_log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace tarnix::platform {

namespace {

int priorityOf(SystemLogLevel level) {
    switch (level) {
        case SystemLogLevel::debug:
            return LOG_DEBUG;
        case SystemLogLevel::info:
            return LOG_INFO;
        case SystemLogLevel::notice:
            return LOG_NOTICE;
        case SystemLogLevel::error:
            return LOG_ERR;
        case SystemLogLevel::fault:
            return LOG_CRIT;
    }
    return LOG_NOTICE;
}

// openlog keeps the ident pointer instead of copying the text, so the ident must outlive all
// logging, as a string literal does.
void openOnce() {
    static std::once_flag once;
    std::call_once(once, [] { ::openlog("tarnix", LOG_PID, LOG_USER); });
}

}  // namespace

void systemLog(std::string_view line, SystemLogLevel level) {
    openOnce();
    // A string_view need not end in a zero byte, so this int precision bounds what syslog reads.
    // The cap does not apply to the stderr copy.
    const int length = line.size() > 65536 ? 65536 : int(line.size());
    // The line is data, never a format.
    ::syslog(priorityOf(level), "%.*s", length, line.data());
    if (::isatty(STDERR_FILENO)) {
        std::string mirrored;
        mirrored.reserve(line.size() + 1);
        mirrored.append(line);
        mirrored.push_back('\n');
        // One write per line so lines from several threads do not interleave.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, mirrored.data(), mirrored.size());
    }
}

void systemLogf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up an argument list, hence the copy. "n=%d" with 42 gives 4: the buffer takes
    // 5 bytes for the final zero, then shrinks to 4.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (needed > 0) {
        line.resize(size_t(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(size_t(needed));
    }
    va_end(args);
    systemLog(line);
}

std::string rectLogText(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

std::string rectFrameLogText(const Rect& r) {
    char text[160];
    // %g keeps six significant digits, so 1234.567 appears as 1234.57.
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

}  // namespace tarnix::platform
