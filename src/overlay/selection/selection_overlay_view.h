#pragma once
// SelectionOverlayView: the one content view of every overlay window, and the holder of the
// overlay's whole state from opening to closing: the frozen desktop, the selection, the
// pointer state (InteractionMode), the annotation document, the cursors and the callbacks
// through which the result goes back to the host.
//
// Coordinates: the view is not flipped; every point and rectangle is y-up from the view's
// bottom-left corner, in points, unless a comment says otherwise. Annotation geometry is
// relative to the minimum corner of the locked selection.
//
// Main thread only. Animations are 1/60 s timers, all stopped by tearDown() and again
// when the view is destroyed.

#include <QTimer>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/capture_annotation.h"
#include "overlay/selection/capture_selection_result.h"
#include "overlay/selection/scroll_capture_overlay_state.h"
#include "overlay/selection/scroll_capture_seed.h"
#include "overlay/selection/selection_overlay_configuration.h"
#include "platform/events.h"
#include "platform/image.h"
#include "platform/task.h"
#include "platform/view.h"
#include "settings/app_settings.h"

namespace tarnix {

class SelectionOverlayWindow;

class SelectionOverlayView : public platform::View {
  public:
    // The pointer state; written only by setInteractionMode().
    enum class InteractionMode {
        selecting,
        annotating,
        drawingShape,
        draggingToolbar,
        draggingCornerRadius,
        draggingTextOutlineWidth,
        draggingMosaicValue,
        movingShape,
        movingSelection,
        resizingShape,
        resizingArrowLine,
        resizingMarkerLine,
        rotatingBrush,
        rotatingMosaicRectangle,
        resizingSelection,
        placingNumberMark,
        erasingAnnotation,
        drawingEraserRectangle,
    };

    // The background refresh: awaited on the main thread; a new desktop picture, none to
    // keep the old one, or an error description.
    using RefreshResult = std::expected<std::optional<platform::Image>, std::string>;
    using RefreshHandler = std::function<platform::Task<RefreshResult>()>;

    // backgroundImage is what the view shows under the overlay; samplingImage the
    // full-resolution picture that colours and exact crops are read from. frame is the
    // view's rectangle in its window.
    SelectionOverlayView(std::optional<platform::Image> backgroundImage,
                         std::optional<platform::Image> samplingImage, AppSettings settings,
                         SelectionOverlayConfiguration configuration, const platform::Rect& frame,
                         AnnotationToolPreferencesStoring& toolPreferencesStore,
                         RefreshHandler refreshHandler);
    ~SelectionOverlayView() override;

    // Set by the window (SelectionOverlayWindow::setContentView).
    std::function<void(std::optional<CaptureSelectionResult>)> selectionDidFinish;
    std::function<void(ScrollCaptureSeed)> scrollCaptureDidRequest;
    std::function<void()> scrollCaptureCancelDidRequest;
    std::function<void()> scrollCaptureFinishDidRequest;

    // Releases timers, caches and the way back to the window before the window goes.
    void tearDown();

    // Selection state.
    InteractionMode interactionMode() const { return interactionMode_; }
    void setInteractionMode(InteractionMode mode);
    // The locked selection, else the rubber band, else (window selection allowed) the
    // highlighted window.
    std::optional<platform::Rect> currentSelectionRect() const;
    std::optional<platform::Rect> lockedSelectionRect() const { return lockedSelectionRect_; }
    void lockSelection(const platform::Rect& rect);
    // Builds the result from the locked selection and hands it to selectionDidFinish.
    void finishSelection(CaptureCompletionAction action);

    // Key dispatch: answers whether the key was used.
    bool handleKeyDown(const platform::KeyEvent& event);

    // Scrolling-capture mode, mirrored from the window.
    ScrollCaptureOverlayState scrollCaptureOverlayState() const { return scrollCaptureOverlayState_; }
    void setScrollCaptureOverlayState(ScrollCaptureOverlayState state) {
        scrollCaptureOverlayState_ = std::move(state);
    }
    void scrollCaptureOverlayStateDidChange();
    void clearScrollCaptureOverlayState();
    void restoreSelectionAfterScrollCapture();
    // After a scrolling capture ended for good: forgets the pre-capture selection.
    void forgetScrollCaptureTarget();

    const SelectionOverlayConfiguration& configuration() const { return configuration_; }
    const std::vector<CaptureAnnotation>& annotations() const { return annotations_; }
    const std::vector<EraserMask>& eraserMasks() const { return eraserMasks_; }
    const std::optional<platform::Image>& backgroundImage() const { return backgroundImage_; }

    // The window the view is installed in (set by SelectionOverlayWindow), or none.
    SelectionOverlayWindow* overlayWindow() const { return overlayWindow_; }
    void setOverlayWindow(SelectionOverlayWindow* window) { overlayWindow_ = window; }

  protected:
    void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  private:
    SelectionOverlayConfiguration configuration_;
    AppSettings settings_;
    AnnotationToolPreferencesStoring& toolPreferencesStore_;
    RefreshHandler refreshHandler_;
    SelectionOverlayWindow* overlayWindow_ = nullptr;

    std::optional<platform::Image> backgroundImage_;
    std::optional<platform::Image> backgroundSamplingImage_;
    platform::Size backgroundSamplingImageSize_;

    std::optional<platform::Point> selectionStartPoint_;
    std::optional<platform::Point> selectionCurrentPoint_;
    std::optional<platform::Rect> lockedSelectionRect_;
    std::optional<platform::Rect> hoveredWindowRect_;
    std::optional<platform::Rect> displayedWindowRect_;
    double selectionCornerRadius_ = 10;
    InteractionMode interactionMode_ = InteractionMode::selecting;
    ScrollCaptureOverlayState scrollCaptureOverlayState_;
    std::optional<platform::Rect> scrollCaptureOriginalSelectionRect_;

    std::vector<CaptureAnnotation> annotations_;
    std::vector<EraserMask> eraserMasks_;
};

}  // namespace tarnix
