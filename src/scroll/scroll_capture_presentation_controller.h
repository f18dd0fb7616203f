#pragma once
// The panels of one scrolling capture: the control panel (an invisible hit panel over the
// overlay toolbar whose transparent finish button lies exactly over the toolbar's own), the
// preview panel beside the selection (the stitched image so far with the viewport box), and the
// warning notice (a dark toast with an icon, one line of text and a close button).
//
// Lifecycle: created (nothing on screen) -> show() puts the control and preview panels up ->
// optionally hidden for saving and restored -> stop() takes everything down, once; a stopped
// controller shows nothing again. The finish target is armed until clicked, then ignores clicks
// until rearmTerminalAction(). Main thread only. Screen space throughout (points, y-up).
//
// The frame stream reads the screen itself, so no panel is put over the captured region: the
// notice and the preview move beside the selection, or stay off screen when there is no room.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/window.h"
#include "scroll/scroll_capture_presenting.h"
#include "scroll/scroll_capture_preview_layout.h"

namespace tarnix {

struct ScrollCaptureSavingVisibility {
    bool warningWasVisible = false;
    friend bool operator==(const ScrollCaptureSavingVisibility&,
                           const ScrollCaptureSavingVisibility&) = default;
};

class ScrollCapturePresentationController final : public ScrollCapturePresenting {
  public:
    explicit ScrollCapturePresentationController(const ScrollCapturePresentationContext& context);
    ~ScrollCapturePresentationController() override;
    ScrollCapturePresentationController(const ScrollCapturePresentationController&) = delete;
    ScrollCapturePresentationController& operator=(const ScrollCapturePresentationController&) = delete;

    void applyLanguage(AppLanguage language) override;
    void show(const platform::Rect& selectionFrame, const platform::Rect& visibleFrame) override;
    void applyPreview(const platform::Image& image, ScrollCapturePreviewEdge edge,
                      const ScrollCapturePreviewViewport& viewport) override;
    void applyViewportScroll(const ScrollCaptureScrollActivity& activity) override;
    void showWarning(const std::string& message) override;
    void clearWarning() override;
    void hidePanelsForSaving() override;
    void restorePanelsAfterSaving() override;
    void rearmTerminalAction() override;
    void stop() override;

    // The buttons' actions: the finish button and the notice's close button.
    void finishPressed();
    void dismissWarningPressed();

    // What is on screen, for the coordinator's logs and for tests. The panels are null once stopped.
    const platform::Window* controlPanel() const { return controlPanel_.get(); }
    const platform::Window* previewPanel() const { return previewPanel_.get(); }
    const platform::Window* warningPanel() const { return warningPanel_.get(); }
    // The finish button inside the control panel (panel coordinates, y-up).
    platform::Rect finishButtonFrame() const;
    bool isFinishButtonEnabled() const { return !terminalActionTriggered_; }
    const std::string& finishButtonTitle() const { return finishTitle_; }
    const std::string& warningMessage() const { return warningMessage_; }
    bool isWarningLabelHidden() const { return warningMessage_.empty(); }
    const ScrollCapturePreviewLayout& previewLayout() const { return preview_; }
    const platform::Rect& previewGrowthFrame() const { return previewGrowthFrame_; }
    const std::optional<ScrollCaptureSavingVisibility>& savingVisibility() const { return savingVisibility_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return stopped_; }
    AppLanguage language() const { return language_; }

  private:
    class ControlView;
    class PreviewView;
    class WarningView;

    void updatePlacement(const platform::Rect& selectionFrame, const platform::Rect& visibleFrame);
    platform::Rect growthFrameFor(const platform::Rect& selectionFrame,
                                  const platform::Rect& visibleFrame) const;
    void applyPreviewFrames();
    void applyTexts();
    void sizeWarningPanel(const std::string& message);
    void positionWarningPanel();
    void orderPreviewFront();
    void tearDownPanels();

    ScrollCaptureControlGeometry geometry_;
    std::function<void()> onFinish_;
    AppLanguage language_;
    platform::Rect controlFrame_;
    platform::Size maximumPreviewContentSize_;
    platform::Rect placementSelectionFrame_;
    platform::Rect placementVisibleFrame_;
    platform::Rect previewGrowthFrame_;
    ScrollCapturePreviewLayout preview_;
    std::string finishTitle_;
    std::string warningMessage_;
    platform::Size warningSize_;
    bool warningHasPlace_ = true;
    bool terminalActionTriggered_ = false;
    bool hasStarted_ = false;
    bool stopped_ = false;
    std::optional<ScrollCaptureSavingVisibility> savingVisibility_;

    std::unique_ptr<platform::Window> controlPanel_;
    std::unique_ptr<platform::Window> previewPanel_;
    std::unique_ptr<platform::Window> warningPanel_;
    ControlView* controlView_ = nullptr;
    PreviewView* previewView_ = nullptr;
    WarningView* warningView_ = nullptr;
};

}  // namespace tarnix
