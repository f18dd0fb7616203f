#include "scroll/super_long_capture_warning_window_controller.h"

#include "scroll/super_long_capture_window_placement.h"

namespace tarnix {

SuperLongCaptureWarningWindowController::SuperLongCaptureWarningWindowController(
    AppLanguage, std::optional<platform::Rect> selectionFrame)
    : selectionFrame_(std::move(selectionFrame)) {
    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    style.level = platform::WindowLevel::overlay;
    style.identifier = "tarnix-super-long-capture-warning";
    window_ = std::make_unique<platform::Window>(platform::Rect{0, 0, 348, 300}, style);
}

SuperLongCaptureWarningWindowController::~SuperLongCaptureWarningWindowController() = default;

void SuperLongCaptureWarningWindowController::showRegardless() {
    positionSuperLongCaptureWindow(*window_, selectionFrame_);
    window_->orderFrontRegardless();
}

void SuperLongCaptureWarningWindowController::continueCapture() {
    window_->orderOut();
}

}  // namespace tarnix
