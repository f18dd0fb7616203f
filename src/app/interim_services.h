#pragma once
// Stand-ins for the subsystems the shell wires before they exist: the capture coordinator
// only records that a capture was requested.
// Each is replaced by its subsystem's own implementation, never kept beside it.

#include <functional>

#include "diagnostics/diagnostic_logging.h"
#include "settings/capture_coordinating.h"

namespace tarnix {

// Records "region_capture_requested", "full_screen_capture_requested",
// "text_recognition_requested" and "teaching_pen_requested"; starts nothing.
class InterimCaptureCoordinator final : public CaptureCoordinating {
  public:
    explicit InterimCaptureCoordinator(DiagnosticLogging& diagnosticLogger) : logger_(diagnosticLogger) {}

    void startCapture(CaptureOverlayMode mode) override;
    void startFullScreenCapture() override;
    void toggleTeachingPen() override;
    void applyLanguage(AppLanguage) override {}
    void setShortcutFeedbackDidRequest(std::function<void(const platform::KeyEvent&)> handler) override {
        shortcutFeedbackDidRequest_ = std::move(handler);
    }
    void setCaptureOverlayDidPresent(std::function<void()> handler) override {
        captureOverlayDidPresent_ = std::move(handler);
    }
    void setCaptureSessionDidEnd(std::function<void()> handler) override {
        captureSessionDidEnd_ = std::move(handler);
    }
    bool hasOverlayWindow() const override { return false; }
    std::shared_ptr<HiddenPinnedWindow> takeMostRecentlyHiddenPinnedWindow() override { return nullptr; }

  private:
    DiagnosticLogging& logger_;
    std::function<void(const platform::KeyEvent&)> shortcutFeedbackDidRequest_;
    std::function<void()> captureOverlayDidPresent_;
    std::function<void()> captureSessionDidEnd_;
};

}  // namespace tarnix
