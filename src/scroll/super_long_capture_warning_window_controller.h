#pragma once
// The floating notice shown once when a scrolling capture grows past 29,000 pixels: from then
// on it can only be saved as a PNG. Its "Continue Capture" button only orders it out; the
// capture never stopped. Escape does nothing in it. Main thread only.
//
// The coordinator places the window with positionSuperLongCaptureWindow() and orders it front
// regardless of the active application.

#include <memory>
#include <optional>

#include "platform/core/geometry.h"
#include "platform/ui/window.h"
#include "settings/app_language.h"

namespace tarnix {

class SuperLongCaptureWarningWindowController {
  public:
    SuperLongCaptureWarningWindowController(AppLanguage language,
                                            std::optional<platform::Rect> selectionFrame);
    ~SuperLongCaptureWarningWindowController();
    SuperLongCaptureWarningWindowController(const SuperLongCaptureWarningWindowController&) = delete;
    SuperLongCaptureWarningWindowController& operator=(const SuperLongCaptureWarningWindowController&) =
        delete;

    platform::Window& window() { return *window_; }
    const std::optional<platform::Rect>& selectionFrame() const { return selectionFrame_; }
    // Places the window over the selection and shows it without activating anything.
    void showRegardless();
    // The continue button's action: orders the window out.
    void continueCapture();

  private:
    class ContentView;
    std::optional<platform::Rect> selectionFrame_;
    std::unique_ptr<platform::Window> window_;
};

}  // namespace tarnix
