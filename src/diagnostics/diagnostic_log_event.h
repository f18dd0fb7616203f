#pragma once
// One stored diagnostic record and its JSON-lines form: a single-line UTF-8 object with
// "schemaVersion" (number), "timestamp" (UTC, whole seconds, "2025-03-04T09:05:07Z"),
// "category", "level", "event", "sessionID" (upper-case canonical UUID, left out when no
// session was active) and "metadata" (an object of strings). A solidus is written "\/".

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/diagnostic_logging.h"

namespace tarnix {

struct DiagnosticLogEvent {
    int schemaVersion = 1;
    platform::Date timestamp;
    DiagnosticLogCategory category = DiagnosticLogCategory::application;
    DiagnosticLogLevel level = DiagnosticLogLevel::info;
    std::string event;
    std::optional<platform::Uuid> sessionID;
    DiagnosticMetadata metadata;

    friend bool operator==(const DiagnosticLogEvent&, const DiagnosticLogEvent&) = default;

    // The record's line without its terminating line feed.
    std::string jsonLine() const;
    // Reads the same form back: every key but "sessionID" is required; a timestamp with
    // fractional seconds, an unknown category or level, or a non-string metadata value fails.
    static std::optional<DiagnosticLogEvent> fromJSONLine(std::string_view line);
};

}  // namespace tarnix
