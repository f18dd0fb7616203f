#pragma once
// The window shown while a super-long capture is written straight to a PNG file: title, stage,
// percentage, progress bar, the file's path, a note that Escape does not cancel, and a
// "Cancel Saving" button that asks the coordinator once to stop the write. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/window.h"
#include "scroll/super_long_save_progress_presenting.h"

namespace tarnix {

class SuperLongCaptureSaveProgressWindowController final : public SuperLongSaveProgressPresenting {
  public:
    explicit SuperLongCaptureSaveProgressWindowController(SuperLongSaveProgressContext context);
    ~SuperLongCaptureSaveProgressWindowController() override;
    SuperLongCaptureSaveProgressWindowController(const SuperLongCaptureSaveProgressWindowController&) =
        delete;
    SuperLongCaptureSaveProgressWindowController& operator=(
        const SuperLongCaptureSaveProgressWindowController&) = delete;

    void present() override;
    void updateProgress(double fraction) override;
    void close() override;
    // The cancel button's action: the first press disables the button, retitles it and runs the
    // cancel handler; later presses do nothing.
    void cancelSaving();

    platform::Window& window() { return *window_; }
    double displayedProgress() const { return displayedProgress_; }
    // "40%" and the like.
    const std::string& percentageText() const { return percentageText_; }
    const std::string& cancelButtonTitle() const { return cancelTitle_; }
    bool isCancelButtonEnabled() const { return !didRequestCancel_; }
    const std::string& pathText() const { return pathText_; }

  private:
    class ContentView;
    SuperLongSaveProgressContext context_;
    std::optional<platform::Rect> selectionFrame_;
    std::function<void()> onCancel_;
    bool didRequestCancel_ = false;
    double displayedProgress_ = 0;
    std::string percentageText_ = "0%";
    std::string cancelTitle_;
    std::string pathText_;
    std::unique_ptr<platform::Window> window_;
    ContentView* view_ = nullptr;
};

}  // namespace tarnix
