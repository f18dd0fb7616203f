// The scroll wheel and the pinch zoom the locked selection about the pointer, animated over
// 0.16 s; the right button anchors the presentation pen's toolbar or asks an editor for its
// context menu.

#include <cmath>

#include "overlay/layers/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kZoomSeconds = 0.16;
// Least progress shown, applied at once so that the zoom answers before the first timer tick. The
// easing passes 0.35 only after about 21 ms, so a tick at 16 ms, where the curve gives 0.27, still
// shows 0.35.
constexpr double kFirstStep = 0.35;
constexpr double kMinimumZoomSide = 64;
constexpr int kZoomFrameIntervalMs = 16;

}  // namespace

// The first taker wins: an open text list, then the long-image handler, then the pinned image's
// scale handler, and last the zoom of the selection. The long-image handler also gets a delta of
// zero, while the pinned image's handler is passed over for it.
void SelectionOverlayView::scrollWheel(const platform::ScrollWheelEvent& event) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    const Point p = event.locationInWindow;
    const double delta = event.deltaY;
    // options: the wheel over an open text list scrolls the list.
    if (optionsToolbar_->scrollTextDropdown(delta, p)) return;
    if (configuration_.longImageScrollHandler) {
        configuration_.longImageScrollHandler(delta);
        return;
    }
    if (configuration_.pinnedImageScaleHandler && delta != 0) {
        configuration_.pinnedImageScaleHandler(delta > 0 ? 1.08 : 0.92, pointOnScreen(p));
        return;
    }
    zoomSelection(delta, p);
}

void SelectionOverlayView::magnify(double magnification, Point location) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    zoomSelection(magnification * 60, location);
}

bool SelectionOverlayView::zoomSelection(double delta, Point p) {
    // False means that zooming is not allowed now. Erased annotations forbid it because eraser
    // masks are not placed anew when the selection changes.
    if (!configuration_.allowsSelectionGeometryEditing || !lockedSelectionRect_ || hasErasedAnnotation() ||
        isPointInToolbarArea(p) || interactionMode_ != InteractionMode::annotating) {
        return false;
    }
    const Rect c = lockedSelectionRect_->standardized();
    // The point under the pointer stays in place; with the pointer outside the selection, the
    // centre does.
    const Point anchor = c.contains(p) ? p : c.center();
    const Rect b = layoutBounds(c);
    Rect f = c;
    if (c.width() > 0 && c.height() > 0) {
        const double factor = delta == 0 ? 1 : std::pow(1.02, std::clamp(delta, -6.0, 6.0));
        // The larger ratio wins, so that both sides reach 64: 128 by 100 gives 0.5 and 0.64, and
        // the factor can't fall below 0.64. A selection 40 wide gives 1.6 and so grows even when
        // zooming out.
        const double minimum = std::max(kMinimumZoomSide / std::max(c.width(), 1.0),
                                        kMinimumZoomSide / std::max(c.height(), 1.0));
        Rect t = rectScaledAbout(c, anchor, std::max(factor, minimum));
        // What reaches past the bounds is cut off, which may change the proportions. If nothing
        // usable is left, the uncut rectangle goes to clampedRect.
        const Rect inside = t.intersection(b);
        if (!inside.isNull() && inside.width() > 0 && inside.height() > 0) t = inside;
        f = clampedRect(t, b);
    }
    if (f == c) return true;
    // A further wheel step replaces the running animation and starts from the locked rectangle as
    // it is at this moment.
    stopTimer(selectionWheelAnimationTimer_);
    selectionWheelAnimationStartTime_ = uptimeSeconds();
    selectionWheelAnimationStartRect_ = c;
    selectionWheelAnimationTargetRect_ = f;
    applySelectionWheelAnimation(kFirstStep);
    selectionWheelAnimationTimer_ = std::make_unique<QTimer>();
    selectionWheelAnimationTimer_->setInterval(kZoomFrameIntervalMs);
    // The timer's callback holds only a weak pointer, so a tick that comes after the view's end
    // does nothing.
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(selectionWheelAnimationTimer_.get(), &QTimer::timeout, [weak] {
        if (auto alive = weak.lock()) (*alive)->selectionWheelAnimationTick();
    });
    selectionWheelAnimationTimer_->start();
    setNeedsDisplay();
    updateCursor(p);
    return true;
}

void SelectionOverlayView::applySelectionWheelAnimation(double progress) {
    if (!selectionWheelAnimationStartRect_ || !selectionWheelAnimationTargetRect_) return;
    const double t = std::clamp(progress, 0.0, 1.0);
    // Each step is measured from the fixed start rectangle, not from the step before, so late or
    // missed ticks don't alter the path or its end.
    const Rect step =
        interpolatedRect(*selectionWheelAnimationStartRect_, *selectionWheelAnimationTargetRect_, t);
    remapAnnotations(step);
    setNeedsDisplay();
}

void SelectionOverlayView::selectionWheelAnimationTick() {
    if (!selectionWheelAnimationStartTime_) {
        stopTimer(selectionWheelAnimationTimer_);
        return;
    }
    const double t = std::min((uptimeSeconds() - *selectionWheelAnimationStartTime_) / kZoomSeconds, 1.0);
    // Cubic ease-out: halfway, at 80 ms, progress is 1 - 0.5^3 = 0.875. At t = 1 it is exactly 1,
    // so the last step lands on the target before the animation's state is cleared.
    applySelectionWheelAnimation(std::max(1 - std::pow(1 - t, 3), kFirstStep));
    if (t >= 1) {
        stopTimer(selectionWheelAnimationTimer_);
        stopSelectionWheelAnimation();
    }
}

void SelectionOverlayView::stopSelectionWheelAnimation() {
    // A timer still queued finds no start time and stops itself.
    selectionWheelAnimationStartTime_.reset();
    selectionWheelAnimationStartRect_.reset();
    selectionWheelAnimationTargetRect_.reset();
}

void SelectionOverlayView::rightMouseDown(const platform::MouseEvent& event) {
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    // toolbar: a right click summons the presentation pen's palette, or sends it away.
    if (configuration_.isTeachingPen) {
        mainToolbar_->setTeachingPenAnchor(mainToolbar_->teachingPenAnchor()
                                               ? std::nullopt
                                               : std::optional<platform::Point>(event.locationInWindow));
        mainToolbar_->setHoveredTooltip(std::nullopt);
        optionsToolbar_->closePopups();
        refreshCursor();
        setNeedsDisplay();
        return;
    }
    if (configuration_.pinnedImageContextMenuHandler) {
        // A copy: the menu's action may end the overlay and its configuration with it.
        const auto handler = configuration_.pinnedImageContextMenuHandler;
        // Must stay the last step, since the view may no longer exist when the handler returns.
        handler(pointOnScreen(event.locationInWindow));
    }
}

}  // namespace tarnix
