#pragma once
// OverlaySelection: the overlay's selection and its own gestures. It holds the rubber band, the
// locked selection, the window under the pointer that is offered as a selection (with its
// highlight animation), the moves and resizes of the locked selection, the wheel and pinch zoom
// (animated), the selection's corner radius and aspect-ratio lock, the layout areas of the
// screens, and the selection's side of a scrolling capture.
//
// The view routes the pointer here when no toolbar and no tool took an event; what a gesture
// means for the rest of the overlay (the annotations that keep their place on the desktop, the
// pointer state, the redisplay) goes through OverlaySelectionHost.
//
// Coordinates: the view's, y-up from its bottom-left corner, in points. Main thread only; the
// animations are 1/60 s timers, stopped by stopAnimations() and when the object goes.

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "overlay/core/overlay_cursors.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/scroll_capture_overlay_state.h"
#include "overlay/core/selection_overlay.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/selection/window_selection_candidate.h"
#include "platform/core/geometry.h"
#include "platform/x11/window_list.h"

namespace tarnix {

// What the selection needs of the view that holds it.
class OverlaySelectionHost {
  public:
    virtual ~OverlaySelectionHost() = default;
    // The view's bounds, and its window's frame on the screens (none before the view is in one).
    virtual platform::Rect viewBounds() const = 0;
    virtual std::optional<platform::Rect> windowFrame() const = 0;
    virtual platform::Point convertPointToScreen(platform::Point point) const = 0;
    virtual platform::Point convertPointFromScreen(platform::Point point) const = 0;
    virtual double backingScale() const = 0;
    // Whether an annotation is erased: the masks are selection-local and never re-placed, so the
    // selection then keeps its place and size.
    virtual bool hasErasedAnnotation() const = 0;
    virtual bool isPointInToolbarArea(platform::Point point) const = 0;
    virtual OverlayInteractionMode interactionMode() const = 0;
    // What the log line of a move's beginning tells of the view: its selected annotation and
    // whether the text tool is on.
    virtual std::optional<size_t> selectedAnnotationIndex() const = 0;
    virtual bool isTextToolActive() const = 0;
    // The locked selection changed from `from` to `to`: the document (annotations, masks and
    // the history's copies) keeps its place on the desktop.
    virtual void selectionDidMove(const std::optional<platform::Rect>& from, const platform::Rect& to) = 0;
    // A move or resize of the selection begins: it puts the overlay in `mode`.
    virtual void selectionGestureDidBegin(OverlayInteractionMode mode) = 0;
    // A resize ended: the document records the change of its frame.
    virtual void selectionResizeDidEnd() = 0;
    virtual void setCursor(const platform::Cursor& cursor) = 0;
    virtual void updateCursorAt(platform::Point point) = 0;
    virtual void redisplay() = 0;
    // Runs `change` and redisplays what it altered of the selection's appearance.
    virtual void changeRedisplayingSelection(const std::function<void()>& change) = 0;
};

class OverlaySelection {
  public:
    using WindowListProvider = std::function<std::optional<std::vector<platform::WindowListEntry>>()>;
    using ScreensProvider = std::function<std::vector<ScreenFrames>()>;
    using ScrollCaptureTargetVisualState = SelectionOverlaying::ScrollCaptureTargetVisualState;

    OverlaySelection(OverlaySelectionHost& host, const SelectionOverlayConfiguration& configuration,
                     WindowListProvider windowListProvider, ScreensProvider screensProvider,
                     int32_t processIdentifier);
    ~OverlaySelection();
    OverlaySelection(const OverlaySelection&) = delete;
    OverlaySelection& operator=(const OverlaySelection&) = delete;

    // Seams: where window candidates and screens come from.
    void setWindowListProvider(WindowListProvider provider) { windowListProvider_ = std::move(provider); }
    void setScreensProvider(ScreensProvider provider) { screensProvider_ = std::move(provider); }
    void setProcessIdentifier(int32_t pid) { processIdentifier_ = pid; }

    // The locked selection, else the rubber band, else (window selection allowed) the
    // highlighted window.
    std::optional<platform::Rect> currentRect() const;
    const std::optional<platform::Rect>& lockedRect() const { return lockedRect_; }
    // Makes `rect` the locked selection (standardised), with the rubber band spanning it; the
    // zoom animation stops. The document is not re-placed.
    void lock(const platform::Rect& rect);
    // Installs `to` as the selection and re-places the document so that it keeps its place on
    // the desktop.
    void remapAnnotations(const platform::Rect& to);
    // The rubber band spans `rect` (an editor's selection, or one a scrolling capture aligned).
    void spanRubberBand(const platform::Rect& rect);

    // Read-only state for the view's frame and for tests.
    std::optional<platform::Point> selectionStartPoint() const { return startPoint_; }
    std::optional<platform::Point> selectionCurrentPoint() const { return currentPoint_; }
    std::optional<platform::Rect> hoveredWindowRect() const { return hoveredWindowRect_; }
    std::optional<platform::Rect> displayedWindowRect() const { return displayedWindowRect_; }
    std::optional<platform::Rect> pendingWindowSelectionRect() const { return pendingWindowRect_; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool isAspectRatioLocked() const { return aspectRatioLocked_; }
    void setAspectRatioLocked(bool locked) { aspectRatioLocked_ = locked; }

    // The rubber band and the window selection: a press starts a band, or (on an offered window)
    // a pending window selection; a drag stretches the band; a release locks either.
    void pressWhileSelecting(platform::Point point);
    void dragRubberBand(platform::Point point);
    // The release: locks the offered window (cut to the screens) or the band, answering the log
    // line of the lock; none, with nothing locked, when neither makes a usable rectangle.
    const char* lockOnRelease(platform::Point point);

    // The offered window under the pointer (while selecting without a band) and its highlight
    // animation; answers whether the offered window changed.
    bool updateWindowHover(platform::Point point);
    void animateDisplayedWindowRect(std::optional<platform::Rect> target);
    // The pointer left the view: no window is offered.
    void clearWindowHover();

    // Moving and resizing the locked selection; every step computes from the press.
    void beginMove(platform::Point point);
    void dragMove(platform::Point point);
    void endMove();
    void beginResize(OverlayResizeHandle handle);
    void dragResize(platform::Point point);
    void endResize();

    // Wheel and pinch zoom of the locked selection about a point: whether the selection took it.
    bool zoom(double wheelDelta, platform::Point point);
    void applyZoomAnimation(double progress);
    // Stops the zoom animation; the selection stays where it is.
    void stopZoomAnimation();
    bool isZoomAnimating() const { return static_cast<bool>(zoomTimer_); }
    // Stops every animation (the overlay goes).
    void stopAnimations();

    // Layout areas (view coordinates). layoutBounds: where toolbars and the moved or zoomed
    // selection stay, the screen holding the rectangle's centre (the view's bounds for
    // window-bounds layout).
    platform::Rect layoutBounds(const platform::Rect& rect) const;
    // The union of the screens' visible frames.
    platform::Rect windowScreenBounds() const;
    // The visible frames of the screens.
    std::vector<platform::Rect> screenAreasInView() const;
    // The visible frame of the screen under a rectangle's centre, else of the screen nearest to
    // it; windowScreenBounds() without screens. Surfaces placed beside the rectangle stay on
    // that real screen, never in a gap of the screens' bounding box.
    platform::Rect screenAreaAround(const platform::Rect& rect) const;
    platform::Rect toolbarScreenBounds(platform::Point point) const;
    // Where a pointer position puts an edge of the rubber band or of a resized selection: on
    // the last pixel column or row of its screen, that screen's edge.
    platform::Point selectionEdgePointer(platform::Point pointer) const;
    // The part of a rectangle that lies on the screens.
    platform::Rect clippedToScreens(const platform::Rect& rect) const;
    platform::Point pointOnScreen(platform::Point point) const;
    std::vector<ScreenFrames> currentScreens() const;

    // Scrolling-capture mode, mirrored from the window, and the search for the scrollable area.
    const ScrollCaptureOverlayState& scrollCaptureOverlayState() const { return scrollCaptureState_; }
    void setScrollCaptureOverlayState(ScrollCaptureOverlayState state) {
        scrollCaptureState_ = std::move(state);
    }
    ScrollCaptureTargetVisualState scrollCaptureTargetVisualState() const { return scrollCaptureTarget_; }
    // Whether the state changed.
    bool setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state);
    std::optional<platform::Rect> scrollCaptureOriginalSelectionRect() const {
        return scrollCaptureOriginal_;
    }
    // The scroll button: remembers the standardised selection and starts resolving.
    void beginScrollCaptureTargetSearch(const platform::Rect& selection);
    // Forgets the pre-capture selection and the search.
    void forgetScrollCaptureTarget();

  private:
    void loadWindowCandidates();
    void windowHoverAnimationTick();
    void zoomAnimationTick();
    void resetZoomAnimation();

    OverlaySelectionHost& host_;
    const SelectionOverlayConfiguration& configuration_;
    WindowListProvider windowListProvider_;
    ScreensProvider screensProvider_;
    int32_t processIdentifier_ = 0;

    std::optional<platform::Point> startPoint_;
    std::optional<platform::Point> currentPoint_;
    std::optional<platform::Rect> lockedRect_;
    std::optional<platform::Rect> hoveredWindowRect_;
    std::optional<platform::Rect> displayedWindowRect_;
    std::optional<platform::Rect> pendingWindowRect_;
    std::vector<WindowSelectionCandidate> windowCandidates_;
    bool windowCandidatesLoaded_ = false;
    std::unique_ptr<QTimer> hoverTimer_;
    double hoverStart_ = 0;
    platform::Rect hoverFrom_, hoverTo_;
    double cornerRadius_ = 10;
    bool aspectRatioLocked_ = false;

    // Moving and resizing.
    std::optional<platform::Rect> moveStartRect_;
    platform::Point movePointerOffset_;
    std::optional<platform::Rect> moveBounds_;
    std::optional<OverlayResizeHandle> resizeHandle_;
    std::optional<platform::Rect> resizeStartRect_;

    // Wheel zoom animation.
    std::unique_ptr<QTimer> zoomTimer_;
    std::optional<double> zoomStartTime_;
    std::optional<platform::Rect> zoomStartRect_, zoomTargetRect_;

    ScrollCaptureOverlayState scrollCaptureState_;
    std::optional<platform::Rect> scrollCaptureOriginal_;
    ScrollCaptureTargetVisualState scrollCaptureTarget_ = ScrollCaptureTargetVisualState::inactive;

    // Expires with the object, for the timers' callbacks.
    std::shared_ptr<OverlaySelection*> lifetime_ = std::make_shared<OverlaySelection*>(this);
};

}  // namespace tarnix
