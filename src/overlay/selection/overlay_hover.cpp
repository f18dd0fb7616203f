// Pointer motion: the window under the pointer as the offered selection, its highlight
// animation, the cursor, the pointer leaving the view and modifier changes.

#include <algorithm>

#include "overlay/layers/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Follows the pointer over the overlay and keeps what depends on its position up to date. Each
// move goes to the number controls and the active tool, then to the window highlight, the cursor,
// the tooltip and the colour sample. The highlight has two rectangles: hoveredWindowRect_ is the
// target and displayedWindowRect_ is what a timer eases towards it. Leaving the view clears both
// and stops the timer. Modifier changes are tracked between calls, so that a press of Shift can be
// told from Shift being held.
constexpr double kHoverAnimationSeconds = 0.14;
constexpr int kHoverFrameIntervalMs = 16;

}  // namespace

void SelectionOverlayView::mouseMoved(const platform::MouseEvent& event) {
    lastAnnotationEventTimestamp_ = event.timestamp;
    const Point p = event.locationInWindow;
    updateRevealedNumberControls(p);
    if (activeOverlayTool_) activeOverlayTool_->mouseMoved(p, event.modifierFlags);
    updateWindowHover(p);
    updateCursor(p);
    // toolbar: the tooltip of the control under the pointer.
    auto tooltip = mainToolbar_->tooltipAt(p);
    if (tooltip != mainToolbar_->hoveredTooltip()) {
        mainToolbar_->setHoveredTooltip(std::move(tooltip));
        setNeedsDisplay();
    }
    updateColorSample(p);
}

// The flag is set before the lookup, so an empty result also counts as loaded and
// updateWindowHover does not ask for the list again on the next move. Without a provider the
// candidates are built from an empty optional.
void SelectionOverlayView::loadWindowCandidates() {
    windowCandidatesLoaded_ = true;
    const Rect frame = overlayWindow_ != nullptr ? overlayWindow_->frame() : bounds();
    std::optional<std::vector<platform::WindowListEntry>> windows;
    if (windowListProvider_) windows = windowListProvider_();
    windowCandidates_ = windowSelectionCandidates(currentScreens(), windows, frame);
}

// Windows are offered only while selecting and before a start point exists. In other states the
// target is empty, which removes a highlight left from earlier.
void SelectionOverlayView::updateWindowHover(Point p) {
    const std::optional<Rect> before = hoveredWindowRect_;
    // Taken before the target changes, because redisplaySelectionChange is given the old look.
    const SelectionAppearance appearanceBefore = selectionAppearance();
    std::optional<Rect> hovered;
    if (configuration_.allowsWindowSelection && interactionMode_ == InteractionMode::selecting &&
        !selectionStartPoint_) {
        if (!windowCandidatesLoaded_ && overlayWindow_ != nullptr) loadWindowCandidates();
        if (auto c = windowSelectionCandidate(p, windowCandidates_, processIdentifier_, bounds()))
            hovered = c->bounds;
    }
    animateDisplayedWindowRect(hovered);
    if (before != hoveredWindowRect_) redisplaySelectionChange(appearanceBefore);
}

void SelectionOverlayView::animateDisplayedWindowRect(std::optional<Rect> target) {
    if (target == hoveredWindowRect_) return;
    // Starting from the rectangle now on display lets a change of target in mid-animation continue
    // without a jump. With nothing shown before, start equals the target, so the first highlight
    // appears in place.
    const Rect start = displayedWindowRect_ ? *displayedWindowRect_
                       : hoveredWindowRect_ ? *hoveredWindowRect_
                                            : target.value_or(Rect());
    hoveredWindowRect_ = target;
    // Must come before the early return: a tick still running would fill displayedWindowRect_
    // again after it was cleared.
    stopTimer(hoverAnimationTimer_);
    if (!target) {
        displayedWindowRect_.reset();
        return;
    }
    hoverAnimationStart_ = uptimeSeconds();
    hoverAnimationFrom_ = start;
    hoverAnimationTo_ = *target;
    displayedWindowRect_ = start;
    hoverAnimationTimer_ = std::make_unique<QTimer>();
    hoverAnimationTimer_->setInterval(kHoverFrameIntervalMs);
    // The timer callback holds only a weak reference, so a tick that arrives after the view is
    // gone does nothing.
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(hoverAnimationTimer_.get(), &QTimer::timeout, [weak] {
        if (auto alive = weak.lock()) (*alive)->windowHoverAnimationTick();
    });
    hoverAnimationTimer_->start();
}

void SelectionOverlayView::windowHoverAnimationTick() {
    const SelectionAppearance before = selectionAppearance();
    // Progress comes from the clock and not from a count of ticks, so late frames do not lengthen
    // the animation. The cap at 1 keeps a late tick from overshooting.
    const double t = std::min((uptimeSeconds() - hoverAnimationStart_) / kHoverAnimationSeconds, 1.0);
    // Cubic ease-out, fast at first and slow at the end. After 0.07 s, t is 0.5 and eased is 1 -
    // 0.125 = 0.875.
    const double eased = 1 - std::pow(1 - t, 3);
    displayedWindowRect_ = interpolatedRect(hoverAnimationFrom_, hoverAnimationTo_, eased);
    if (t >= 1) {
        stopTimer(hoverAnimationTimer_);
        // Ends on the exact target, free of rounding from the interpolation.
        displayedWindowRect_ = hoverAnimationTo_;
    }
    redisplaySelectionChange(before);
}

void SelectionOverlayView::updateCursor(Point p) {
    const OverlayCursorStyle style = cursorStyle(p);
    // The mosaic brush shows the grey dot of its stroke where a drag would paint.
    if (style == OverlayCursorStyle::crosshair && activeTool_.isDrawing() &&
        toolSettings_.currentShapeKind == CaptureAnnotationKind::mosaicStroke &&
        interactionMode_ != InteractionMode::selecting && lockedSelectionRect_ &&
        lockedSelectionRect_->standardized().contains(p)) {
        // The dot scales with the stroke but never goes below 6: a width of 20 gives 10.4, while a
        // width of 10 would give 5.2 and is raised to 6.
        setCurrentCursor(dotCursor(std::max(toolSettings_.currentStyle.strokeWidth * 0.52, 6.0)));
        return;
    }
    CursorStyleContext context;
    context.strokeColor = toolSettings_.currentStyle.strokeColor;
    context.strokeWidth = toolSettings_.currentStyle.strokeWidth;
    // The next number is worked out only for the cursor that shows it.
    if (style == OverlayCursorStyle::numberMark) context.nextNumber = nextSequenceNumber(0, true);
    setCurrentCursor(cursorForStyle(style, context));
}

// Brings the cursor up to date when something other than motion changed it, as handleEscapeKey
// does after ending a tool. A pointer outside the bounds gets the plain arrow.
void SelectionOverlayView::refreshCursor() {
    if (overlayWindow_ == nullptr) return;
    const Point p = mouseLocationOutsideOfEventStream();
    if (bounds().contains(p))
        updateCursor(p);
    else
        setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow));
}

// Number editing is committed here, so typed digits are not left pending once the pointer is gone.
// The highlight disappears at once, and its timer has to stop too, or the next tick would bring
// the rectangle back.
void SelectionOverlayView::mouseExited() {
    commitNumberEditing();
    revealedNumberControlsIndex_.reset();
    mainToolbar_->setHoveredTooltip(std::nullopt);  // toolbar
    hoveredWindowRect_.reset();
    displayedWindowRect_.reset();
    stopTimer(hoverAnimationTimer_);
    setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow));
    setNeedsDisplay();
}

void SelectionOverlayView::flagsChanged(uint64_t modifierFlags) {
    using namespace platform::modifier_flag;
    // Other modifier bits are dropped, so they neither count as a held modifier nor spoil the
    // comparison with Shift alone.
    const uint64_t m = modifierFlags & (shift | control | option | command);
    // While the colour sampler shows a colour, Shift switches its value format and nothing else.
    const bool samplerShowsColor = sampledColor_ || sampledPointerPoint_;
    if (m != 0) {
        // While a text is edited Shift only types capitals: the editor takes the keys typed
        // between its press and release, which this view never sees.
        pinnedImageToolbarShiftShortcutCandidate_ =
            m == shift && !samplerShowsColor && !isPinnedImageDragInProgress_ &&
            !isEditingTextOrWatermark() && static_cast<bool>(configuration_.pinnedImageToolbarToggleHandler);
    } else if (pinnedImageToolbarShiftShortcutCandidate_) {
        pinnedImageToolbarShiftShortcutCandidate_ = false;
        configuration_.pinnedImageToolbarToggleHandler();
    } else {
        pinnedImageToolbarShiftShortcutCandidate_ = false;
    }
    // Acts only on the change from up to down. If Control is pressed while Shift is held, this
    // method runs again with Shift set, but wasShiftDown_ is already true and the format stays as
    // it is.
    if ((m & shift) != 0 && !wasShiftDown_) toggleColorSamplerCopyMode();
    wasShiftDown_ = (m & shift) != 0;
}

}  // namespace tarnix
