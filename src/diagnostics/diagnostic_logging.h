#pragma once
// The diagnostic logging seam: every subsystem records structured events (a category, a
// level, a snake_case event name and string metadata) through a DiagnosticLogging it was
// given at construction. Events recorded while a capture session is active carry its id.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/core/uuid.h"

namespace tarnix {

// Written forms: "application", "capture", "scroll_capture", "text_recognition",
// "teaching_pen", "pin", "export". (`export` is a C++ keyword, hence `export_`.)
enum class DiagnosticLogCategory {
    application,
    capture,
    scrollCapture,
    textRecognition,
    teachingPen,
    pin,
    export_
};

// Written forms: "debug", "info", "warning", "error".
enum class DiagnosticLogLevel { debug, info, warning, error };

std::string_view toRaw(DiagnosticLogCategory category);
std::string_view toRaw(DiagnosticLogLevel level);
// Any string other than the written forms gives nothing.
std::optional<DiagnosticLogCategory> diagnosticLogCategoryFromRaw(std::string_view raw);
std::optional<DiagnosticLogLevel> diagnosticLogLevelFromRaw(std::string_view raw);

using DiagnosticMetadata = std::map<std::string, std::string>;

struct DiagnosticCaptureSession {
    platform::Uuid id;
    platform::Date startedAt;
    bool isDetailed = true;

    friend bool operator==(const DiagnosticCaptureSession&, const DiagnosticCaptureSession&) = default;
};

class DiagnosticLogging {
  public:
    virtual ~DiagnosticLogging() = default;

    // Records one event; never fails towards the caller and never waits for the write.
    // `detailedOnly` events are kept only while a detailed capture session is active.
    virtual void log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
                     DiagnosticMetadata metadata, bool detailedOnly) = 0;
    // Starts a session (replacing any active one); later events carry its id.
    virtual DiagnosticCaptureSession beginCaptureSession() = 0;
    // Ends the session if it is the active one (same id); otherwise changes nothing.
    virtual void endCaptureSession(const DiagnosticCaptureSession& session) = 0;
};

}  // namespace tarnix
