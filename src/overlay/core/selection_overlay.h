#pragma once
// The selection overlay as its hosts see it: the capture coordinator, and the pin's and the
// long-image editor's windows that embed it for editing. They build the overlay into its
// window (installSelectionOverlay), reach it through the window (SelectionOverlayWindow::overlay)
// and call only what is declared here; the view that implements it
// (overlay/selection/selection_overlay_view.h) stays inside the overlay.
//
// Coordinates: the view's, y-up from its bottom-left corner, in points. Main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/capture_annotation.h"
#include "overlay/core/scroll_capture_overlay_state.h"
#include "overlay/core/scroll_capture_seed.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "platform/core/geometry.h"
#include "platform/core/task.h"
#include "platform/drawing/image.h"
#include "settings/app_settings.h"

namespace tarnix {

class SelectionOverlayWindow;

class SelectionOverlaying {
  public:
    // The background refresh: awaited on the main thread; a new desktop picture, none to
    // keep the old one, or an error description.
    using RefreshResult = std::expected<std::optional<platform::Image>, std::string>;
    using RefreshHandler = std::function<platform::Task<RefreshResult>()>;

    // Redraws the whole overlay on the next frame.
    virtual void setNeedsDisplay() = 0;
    // Gives the overlay the keyboard focus.
    virtual void setFocus() = 0;
    virtual void updateLanguage(AppLanguage language) = 0;

    // ---- the document of an editor that embeds the overlay ----
    struct Document {
        std::vector<CaptureAnnotation> annotations;
        std::vector<EraserMask> eraserMasks;
        uint64_t revision = 0;
    };
    // The canvas of a long-image editor's document: its rect in annotation coordinates and
    // its size in pixels.
    struct WatermarkCanvas {
        platform::Rect rect;
        platform::Size pixelSize;
    };
    virtual std::optional<platform::Rect> lockedSelectionRect() const = 0;
    // Annotation geometry is relative to the minimum corner of the locked selection.
    virtual const std::vector<CaptureAnnotation>& annotations() const = 0;
    virtual const std::vector<EraserMask>& eraserMasks() const = 0;
    virtual void replaceDocument(std::optional<platform::Image> background,
                                 std::vector<CaptureAnnotation> annotations,
                                 std::vector<EraserMask> eraserMasks,
                                 std::unordered_set<platform::Uuid> suppressedIDs,
                                 const platform::Rect& selectionRect) = 0;
    // Ends a text or watermark edit and answers the document with its revision.
    virtual Document commitDocument() = 0;
    // Advances with every change of the document.
    virtual uint64_t editorDocumentRevision() const = 0;
    virtual bool isEditingTextOrWatermark() const = 0;
    virtual void setWatermarkCanvasOverride(std::optional<WatermarkCanvas> canvas) = 0;

    // ---- the scrolling-capture hand-off ----
    // How the selection border shows the search for the scrollable area under it.
    enum class ScrollCaptureTargetVisualState { inactive, resolving, resolved, fallback };
    virtual ScrollCaptureTargetVisualState scrollCaptureTargetVisualState() const = 0;
    virtual void setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state) = 0;
    // The standardised selection when the scroll button was pressed.
    virtual std::optional<platform::Rect> scrollCaptureOriginalSelectionRect() const = 0;
    // Aligns the selection to the detected scrollable area and answers the exact seed over it;
    // none (selection unchanged) when that is not possible.
    virtual std::optional<ScrollCaptureSeed> applyResolvedScrollCaptureTarget(
        const platform::Rect& target) = 0;
    // The main toolbar's frame and its finish button's, in view coordinates.
    virtual std::optional<std::pair<platform::Rect, platform::Rect>> toolbarAndFinishButtonFrames() const = 0;
    virtual ScrollCaptureOverlayState scrollCaptureOverlayState() const = 0;
    // The height of the stitched output so far, shown beside the selection.
    virtual void setScrollCaptureOutputHeight(std::optional<int64_t> height) = 0;

  protected:
    ~SelectionOverlaying() = default;
};

// Builds the overlay's view over frame (its rectangle in the window) and installs it as the
// window's content view. backgroundImage is what the view shows under the overlay;
// samplingImage the full-resolution picture that colours and exact crops are read from.
SelectionOverlaying& installSelectionOverlay(SelectionOverlayWindow& window,
                                             std::optional<platform::Image> backgroundImage,
                                             std::optional<platform::Image> samplingImage,
                                             AppSettings settings,
                                             SelectionOverlayConfiguration configuration,
                                             const platform::Rect& frame,
                                             AnnotationToolPreferencesStoring& toolPreferencesStore,
                                             SelectionOverlaying::RefreshHandler refreshHandler);

}  // namespace tarnix
