#pragma once
// The capture coordinator's interface to the scrolling-capture panels: the control panel whose
// transparent finish button lies over the overlay toolbar's finish button, the preview panel
// beside the selection, and the warning notice. Every operation runs on the main thread.
//
// Rectangles are in screen space (points, y-up from the primary screen's bottom-left corner).

#include <functional>
#include <memory>
#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "scroll/scroll_capture_presentation_records.h"
#include "settings/app_language.h"

namespace tarnix {

// The overlay toolbar and its finish button (inside the toolbar), converted to the screen.
struct ScrollCaptureControlGeometry {
    platform::Rect toolbarFrame;
    platform::Rect finishButtonFrame;
    friend bool operator==(const ScrollCaptureControlGeometry&,
                           const ScrollCaptureControlGeometry&) = default;
};

struct ScrollCapturePresentationContext {
    ScrollCaptureControlGeometry geometry;
    platform::Rect selectionFrame;  // the captured region
    platform::Rect visibleFrame;    // the usable area of the screen holding the selection
    AppLanguage language = AppLanguage::zhHans;
    std::function<void()> onFinish;  // the finish button was clicked; main thread
};

class ScrollCapturePresenting {
  public:
    virtual ~ScrollCapturePresenting() = default;
    // Switches every panel text to the language.
    virtual void applyLanguage(AppLanguage language) = 0;
    // Places the panels beside the selection and, the first time, puts the control and preview
    // panels on screen; later calls only re-place them.
    virtual void show(const platform::Rect& selectionFrame, const platform::Rect& visibleFrame) = 0;
    // A new downscaled stitched image with the edge that grows and the heights of the viewport.
    virtual void applyPreview(const platform::Image& image, ScrollCapturePreviewEdge edge,
                              const ScrollCapturePreviewViewport& viewport) = 0;
    // Moves the viewport box for one user scroll between two previews.
    virtual void applyViewportScroll(const ScrollCaptureScrollActivity& activity) = 0;
    virtual void showWarning(const std::string& message) = 0;
    virtual void clearWarning() = 0;
    // Takes every panel off screen while a save runs, remembering whether the warning showed.
    virtual void hidePanelsForSaving() = 0;
    virtual void restorePanelsAfterSaving() = 0;
    // Lets the finish button work again after a finish that did not end the capture.
    virtual void rearmTerminalAction() = 0;
    // Ends the presentation for good: every panel is taken down once; later calls do nothing.
    virtual void stop() = 0;
};

using ScrollCapturePresentationFactory =
    std::function<std::unique_ptr<ScrollCapturePresenting>(const ScrollCapturePresentationContext&)>;

// The production factory: a ScrollCapturePresentationController over real panels.
std::unique_ptr<ScrollCapturePresenting> makeScrollCapturePresentationController(
    const ScrollCapturePresentationContext& context);

}  // namespace tarnix
