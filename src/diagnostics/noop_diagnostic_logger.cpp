/*
 * Creates sessions with a random id and the current time, keeping none.
 */
#include "diagnostics/noop_diagnostic_logger.h"

namespace tarnix {

DiagnosticCaptureSession NoopDiagnosticLogger::beginCaptureSession() {
    return DiagnosticCaptureSession{platform::Uuid::random(), platform::now(), true};
}

}  // namespace tarnix
