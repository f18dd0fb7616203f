/*
 * Records each capture request as an info event and starts no capture. The teaching-pen mode goes
 * through toggleTeachingPen, so both ways in write the same event.
 */
#include "app/interim_services.h"

namespace tarnix {

void InterimCaptureCoordinator::startCapture(CaptureOverlayMode mode) {
    switch (mode) {
        case CaptureOverlayMode::region:
            logger_.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "region_capture_requested",
                        {}, false);
            return;
        case CaptureOverlayMode::textRecognition:
            logger_.log(DiagnosticLogCategory::textRecognition, DiagnosticLogLevel::info,
                        "text_recognition_requested", {}, false);
            return;
        case CaptureOverlayMode::teachingPen:
            toggleTeachingPen();
            return;
    }
}

void InterimCaptureCoordinator::startFullScreenCapture() {
    logger_.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "full_screen_capture_requested", {},
                false);
}

// Keeps no on or off state: two calls in a row log the same event twice.
void InterimCaptureCoordinator::toggleTeachingPen() {
    logger_.log(DiagnosticLogCategory::teachingPen, DiagnosticLogLevel::info, "teaching_pen_requested", {},
                false);
}

}  // namespace tarnix
