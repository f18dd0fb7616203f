#pragma once
// The inert logger, for places where no log is wanted: records nothing, but still hands out
// fresh detailed sessions so callers need not special-case it.

#include "diagnostics/diagnostic_logging.h"

namespace tarnix {

class NoopDiagnosticLogger final : public DiagnosticLogging {
  public:
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view, DiagnosticMetadata, bool) override {
    }
    DiagnosticCaptureSession beginCaptureSession() override;
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
};

}  // namespace tarnix
