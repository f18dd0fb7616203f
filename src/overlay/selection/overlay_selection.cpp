/*
 * Turns pointer, wheel and pinch input into one selection rectangle, and works out the screen
 * areas in which the selection and toolbars are laid out. A press stores a start point and perhaps
 * a pending window, drags stretch the band, and the release writes the locked rectangle. Moves,
 * resizes and zooms then change it through remapAnnotations, which hands the old and new rectangle
 * to the host. Moves and resizes compute from the rectangle stored by their begin call, so that
 * call must come before the drags. Hover highlight and zoom run on two timers whose ticks derive
 * progress from elapsed time.
 */
#include "overlay/selection/overlay_selection.h"

#include <algorithm>
#include <cmath>

#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// A press and release closer than this is a click: it takes the offered window.
constexpr double kClickSlop = 3;
constexpr double kHoverAnimationSeconds = 0.14;
constexpr int kHoverFrameIntervalMs = 16;
constexpr double kZoomSeconds = 0.16;
// The share of a zoom applied at once, before the first tick; it is also the floor for later
// ticks, so the rectangle never steps back.
constexpr double kFirstZoomStep = 0.35;
constexpr double kMinimumZoomSide = 64;
constexpr int kZoomFrameIntervalMs = 16;

// Leaves the pointer null, which is what isZoomAnimating tests.
void stopTimer(std::unique_ptr<QTimer>& timer) {
    if (!timer) return;
    timer->stop();
    timer.reset();
}

}  // namespace

// Host and configuration are held by reference: both must outlive this object, and later changes
// to the configuration take effect here.
OverlaySelection::OverlaySelection(OverlaySelectionHost& host,
                                   const SelectionOverlayConfiguration& configuration,
                                   WindowListProvider windowListProvider, ScreensProvider screensProvider,
                                   int32_t processIdentifier)
    : host_(host),
      configuration_(configuration),
      windowListProvider_(std::move(windowListProvider)),
      screensProvider_(std::move(screensProvider)),
      processIdentifier_(processIdentifier) {}

OverlaySelection::~OverlaySelection() {
    stopTimer(hoverTimer_);
    stopTimer(zoomTimer_);
}

// A press on an offered window sets startPoint_ but not currentPoint_, so the answer stays that
// window until the first drag supplies the second corner.
std::optional<Rect> OverlaySelection::currentRect() const {
    if (lockedRect_) return lockedRect_;
    if (startPoint_ && currentPoint_) return rectSpanning(*startPoint_, *currentPoint_);
    // The animated rectangle comes before its target, so the answer follows the highlight while it
    // travels.
    if (configuration_.allowsWindowSelection)
        return displayedWindowRect_ ? displayedWindowRect_ : hoveredWindowRect_;
    return std::nullopt;
}

// The zoom stops first because its next tick would otherwise overwrite the new rectangle with a
// step between the old ones.
void OverlaySelection::lock(const Rect& rect) {
    stopZoomAnimation();
    lockedRect_ = rect.standardized();
    spanRubberBand(*lockedRect_);
}

void OverlaySelection::spanRubberBand(const Rect& rect) {
    startPoint_ = Point(rect.minX(), rect.minY());
    currentPoint_ = Point(rect.maxX(), rect.maxY());
}

// The selection becomes `to`; the host moves the document and its history from the
// selection's corner before to the new one.
void OverlaySelection::remapAnnotations(const Rect& to) {
    // Copied before the assignment, since the host needs both rectangles; it is empty when nothing
    // was locked yet.
    const std::optional<Rect> from = lockedRect_;
    lockedRect_ = to;
    host_.selectionDidMove(from, to);
}

// ---- the rubber band and the window selection ----

void OverlaySelection::pressWhileSelecting(Point p) {
    // The target comes before the animated rectangle, the reverse of currentRect: a press in
    // mid-animation must take the window's real frame, not a step on the way to it.
    const std::optional<Rect> window = hoveredWindowRect_ ? hoveredWindowRect_ : displayedWindowRect_;
    if (configuration_.allowsWindowSelection && window && window->standardized().contains(p) &&
        window->width() >= kMinimumSelectionSide && window->height() >= kMinimumSelectionSide) {
        // Nothing is locked yet. The release decides between this window and a band, and a drag
        // beyond the slop drops it.
        pendingWindowRect_ = *window;
        startPoint_ = selectionEdgePointer(p);
        currentPoint_.reset();
        platform::systemLogf("tarnix overlay window selection pending rect=(%.0f, %.0f, %.0f, %.0f)",
                             window->minX(), window->minY(), window->width(), window->height());
        host_.updateCursorAt(p);
    } else {
        // Both corners start at the same point, so the band has no size until a drag or the
        // release moves the second one.
        pendingWindowRect_.reset();
        startPoint_ = selectionEdgePointer(p);
        currentPoint_ = startPoint_;
    }
}

void OverlaySelection::dragRubberBand(Point p) {
    const Point edge = selectionEdgePointer(p);
    // Once dropped, the pending window does not come back, even if the pointer returns to the
    // press point before the release.
    if (startPoint_ && distance(*startPoint_, edge) > kClickSlop) pendingWindowRect_.reset();
    hoveredWindowRect_.reset();
    currentPoint_ = edge;
}

// The answer is a format text whose four numbers the caller still has to fill in. The distance is
// measured between snapped points: from (100, 100) to (102, 102) it is about 2.8 and takes a
// pending window, to (103, 101) about 3.2 and counts as a band.
const char* OverlaySelection::lockOnRelease(Point p) {
    hoveredWindowRect_.reset();
    currentPoint_ = selectionEdgePointer(p);
    if (pendingWindowRect_ && startPoint_ && distance(*startPoint_, *currentPoint_) <= kClickSlop) {
        // A window that hangs off the screens is cut to them, so that the selection and the
        // desktop picture under it agree.
        lockedRect_ = clippedToScreens(*pendingWindowRect_);
        pendingWindowRect_.reset();
        startPoint_.reset();
        currentPoint_.reset();
        return "tarnix overlay window selection locked rect=(%.0f, %.0f, %.0f, %.0f)";
    }
    pendingWindowRect_.reset();
    // This yields the band because currentPoint_ was just set, provided no rectangle is locked:
    // currentRect would return a locked one first.
    const std::optional<Rect> band = currentRect();
    if (!band || band->width() < kMinimumSelectionSide || band->height() < kMinimumSelectionSide)
        return nullptr;
    lockedRect_ = *band;
    return "tarnix overlay selection locked rect=(%.0f, %.0f, %.0f, %.0f)";
}

// ---- the offered window ----

void OverlaySelection::loadWindowCandidates() {
    // Set before the query and not cleared again, so the window list is read once per object, even
    // when the provider yields nothing.
    windowCandidatesLoaded_ = true;
    const Rect frame = host_.windowFrame().value_or(host_.viewBounds());
    std::optional<std::vector<platform::WindowListEntry>> windows;
    if (windowListProvider_) windows = windowListProvider_();
    windowCandidates_ = windowSelectionCandidates(currentScreens(), windows, frame);
}

bool OverlaySelection::updateWindowHover(Point p) {
    const std::optional<Rect> before = hoveredWindowRect_;
    std::optional<Rect> hovered;
    if (configuration_.allowsWindowSelection &&
        host_.interactionMode() == OverlayInteractionMode::selecting && !startPoint_) {
        // Loading waits until the view has a window frame, because the single load is computed
        // against that frame.
        if (!windowCandidatesLoaded_ && host_.windowFrame()) loadWindowCandidates();
        if (auto c = windowSelectionCandidate(p, windowCandidates_, processIdentifier_, host_.viewBounds()))
            hovered = c->bounds;
    }
    // Called with no target too, so leaving the selecting mode or starting a press withdraws the
    // offer. It also updates hoveredWindowRect_, which the comparison below relies on.
    animateDisplayedWindowRect(hovered);
    return before != hoveredWindowRect_;
}

void OverlaySelection::animateDisplayedWindowRect(std::optional<Rect> target) {
    // Pointer moves within the same window end here; otherwise each one would restart the
    // animation.
    if (target == hoveredWindowRect_) return;
    // A new target in mid-animation continues from the rectangle shown now. With nothing shown,
    // start equals target and the highlight appears in place.
    const Rect start = displayedWindowRect_ ? *displayedWindowRect_
                       : hoveredWindowRect_ ? *hoveredWindowRect_
                                            : target.value_or(Rect());
    hoveredWindowRect_ = target;
    stopTimer(hoverTimer_);
    // Withdrawing the offer is not animated: the highlight goes at once.
    if (!target) {
        displayedWindowRect_.reset();
        return;
    }
    hoverStart_ = uptimeSeconds();
    hoverFrom_ = start;
    hoverTo_ = *target;
    displayedWindowRect_ = start;
    hoverTimer_ = std::make_unique<QTimer>();
    hoverTimer_->setInterval(kHoverFrameIntervalMs);
    // The callback holds only a weak pointer to lifetime_, so a tick that arrives after the object
    // is gone does nothing.
    std::weak_ptr<OverlaySelection*> weak = lifetime_;
    QObject::connect(hoverTimer_.get(), &QTimer::timeout, [weak] {
        if (auto alive = weak.lock()) (*alive)->windowHoverAnimationTick();
    });
    hoverTimer_->start();
}

void OverlaySelection::windowHoverAnimationTick() {
    host_.changeRedisplayingSelection([this] {
        const double t = std::min((uptimeSeconds() - hoverStart_) / kHoverAnimationSeconds, 1.0);
        // Cubic ease-out: halfway through, at 0.07 s, the highlight has covered 1 - 0.5^3 = 0.875
        // of the way. Progress comes from the clock, so late ticks do not lengthen the animation.
        const double eased = 1 - std::pow(1 - t, 3);
        displayedWindowRect_ = interpolatedRect(hoverFrom_, hoverTo_, eased);
        if (t >= 1) {
            stopTimer(hoverTimer_);
            displayedWindowRect_ = hoverTo_;
        }
    });
}

void OverlaySelection::clearWindowHover() {
    hoveredWindowRect_.reset();
    displayedWindowRect_.reset();
    // The tick writes displayedWindowRect_ without checking for a target, so a timer left running
    // would bring the highlight back.
    stopTimer(hoverTimer_);
}

// ---- moving and resizing ----

void OverlaySelection::beginMove(Point p) {
    host_.setCursor(sharedMoveCursor());
    // A locked selection is a precondition of this call.
    const Rect start = lockedRect_->standardized();
    moveStartRect_ = start;
    movePointerOffset_ = Point(p.x - start.minX(), p.y - start.minY());
    // Fixed for the whole gesture: unless layout uses the window's bounds, the selection stays on
    // the screen that held its centre at the press.
    moveBounds_ = layoutBounds(start);
    platform::systemLogf(
        "tarnix selection move begin point=(%.0f, %.0f) rect=%s offset=(%.0f, %.0f) selected=%s textTool=%s",
        p.x, p.y, platform::rectFrameLogText(start).c_str(), movePointerOffset_.x, movePointerOffset_.y,
        platform::indexLogText(host_.selectedAnnotationIndex()).c_str(),
        platform::yesNo(host_.isTextToolActive()));
    host_.selectionGestureDidBegin(OverlayInteractionMode::movingSelection);
}

void OverlaySelection::dragMove(Point p) {
    if (!moveStartRect_ || !moveBounds_) return;
    const Rect start = *moveStartRect_;
    // The grabbed spot stays under the pointer: a selection at (100, 100) pressed at (130, 120)
    // has offset (30, 20), so a pointer at (200, 150) puts its corner at (170, 130) before
    // clamping.
    const Rect candidate(p.x - movePointerOffset_.x, p.y - movePointerOffset_.y, start.width(),
                         start.height());
    remapAnnotations(clampedRect(candidate, moveBounds_->standardized()));
}

void OverlaySelection::endMove() {
    moveStartRect_.reset();
    moveBounds_.reset();
    movePointerOffset_ = Point();
}

void OverlaySelection::beginResize(OverlayResizeHandle handle) {
    // The gesture does not start at all: no handle is stored and the host's mode is left alone, so
    // later drags are ignored.
    if (host_.hasErasedAnnotation()) return;
    resizeHandle_ = handle;
    // Cleared first, so that without a locked selection no rectangle from an earlier resize
    // remains.
    resizeStartRect_.reset();
    if (lockedRect_) resizeStartRect_ = lockedRect_->standardized();
    host_.selectionGestureDidBegin(OverlayInteractionMode::resizingSelection);
}

void OverlaySelection::dragResize(Point p) {
    if (!resizeHandle_ || !resizeStartRect_) return;
    // Computed from the rectangle at the press rather than the last step, so limits met on the way
    // leave no trace when the pointer comes back.
    const Rect candidate =
        resizedSelectionRect(*resizeStartRect_, *resizeHandle_,
                             clampedPoint(selectionEdgePointer(p), host_.viewBounds()), aspectRatioLocked_);
    // A step that is too small is skipped, not clamped: the selection keeps its last usable size.
    if (candidate.width() < kMinimumSelectionSide || candidate.height() < kMinimumSelectionSide) return;
    remapAnnotations(candidate);
}

void OverlaySelection::endResize() {
    // Done before the host is told of the end, so that it sees the final, standardised rectangle.
    if (lockedRect_) remapAnnotations(lockedRect_->standardized());
    resizeHandle_.reset();
    resizeStartRect_.reset();
    host_.selectionResizeDidEnd();
}

// ---- wheel and pinch zoom ----

bool OverlaySelection::zoom(double delta, Point p) {
    if (!configuration_.allowsSelectionGeometryEditing || !lockedRect_ || host_.hasErasedAnnotation() ||
        host_.isPointInToolbarArea(p) || host_.interactionMode() != OverlayInteractionMode::annotating) {
        return false;
    }
    const Rect c = lockedRect_->standardized();
    // With the pointer outside the selection, the zoom is about the centre.
    const Point anchor = c.contains(p) ? p : c.center();
    const Rect b = layoutBounds(c);
    Rect f = c;
    if (c.width() > 0 && c.height() > 0) {
        // Each unit of delta is 2 percent, and one event is limited to six units: a factor between
        // about 0.89 and 1.13.
        const double factor = delta == 0 ? 1 : std::pow(1.02, std::clamp(delta, -6.0, 6.0));
        // The larger ratio wins, so scaling leaves neither side under 64. For 200 by 80 the least
        // factor is 0.8; for 100 by 50 it is 1.28, so that selection grows to 128 by 64 even when
        // zooming out.
        const double minimum = std::max(kMinimumZoomSide / std::max(c.width(), 1.0),
                                        kMinimumZoomSide / std::max(c.height(), 1.0));
        Rect t = rectScaledAbout(c, anchor, std::max(factor, minimum));
        // Growth beyond the layout area is cut off at its edge, which can change the proportions.
        const Rect inside = t.intersection(b);
        if (!inside.isNull() && inside.width() > 0 && inside.height() > 0) t = inside;
        f = clampedRect(t, b);
    }
    // The event still counts as taken, although nothing moves.
    if (f == c) return true;
    stopTimer(zoomTimer_);
    zoomStartTime_ = uptimeSeconds();
    // During a running zoom this is the rectangle reached so far, so successive wheel events chain
    // without a jump.
    zoomStartRect_ = c;
    zoomTargetRect_ = f;
    applyZoomAnimation(kFirstZoomStep);
    zoomTimer_ = std::make_unique<QTimer>();
    zoomTimer_->setInterval(kZoomFrameIntervalMs);
    std::weak_ptr<OverlaySelection*> weak = lifetime_;
    QObject::connect(zoomTimer_.get(), &QTimer::timeout, [weak] {
        if (auto alive = weak.lock()) (*alive)->zoomAnimationTick();
    });
    zoomTimer_->start();
    host_.redisplay();
    host_.updateCursorAt(p);
    return true;
}

// Does nothing unless both zoom rectangles are set. Every step re-places the document too, so
// stopping midway leaves it in agreement with the selection.
void OverlaySelection::applyZoomAnimation(double progress) {
    if (!zoomStartRect_ || !zoomTargetRect_) return;
    const double t = std::clamp(progress, 0.0, 1.0);
    remapAnnotations(interpolatedRect(*zoomStartRect_, *zoomTargetRect_, t));
    host_.redisplay();
}

void OverlaySelection::zoomAnimationTick() {
    if (!zoomStartTime_) {
        stopTimer(zoomTimer_);
        return;
    }
    const double t = std::min((uptimeSeconds() - *zoomStartTime_) / kZoomSeconds, 1.0);
    // At 16 ms the curve gives only 0.27, less than the 0.35 already applied, so the floor holds;
    // at 32 ms it gives 0.49 and takes over.
    applyZoomAnimation(std::max(1 - std::pow(1 - t, 3), kFirstZoomStep));
    if (t >= 1) {
        stopTimer(zoomTimer_);
        // Must follow the last applyZoomAnimation, which needs both rectangles to reach the
        // target.
        resetZoomAnimation();
    }
}

// A timer still queued finds no start time and stops itself.
void OverlaySelection::resetZoomAnimation() {
    zoomStartTime_.reset();
    zoomStartRect_.reset();
    zoomTargetRect_.reset();
}

void OverlaySelection::stopZoomAnimation() {
    stopTimer(zoomTimer_);
    resetZoomAnimation();
}

// Selection and highlight keep the rectangles they had reached.
void OverlaySelection::stopAnimations() {
    stopTimer(zoomTimer_);
    zoomStartTime_.reset();
    stopTimer(hoverTimer_);
}

// ---- layout areas ----

std::vector<ScreenFrames> OverlaySelection::currentScreens() const {
    return screensProvider_ ? screensProvider_() : std::vector<ScreenFrames>{};
}

Point OverlaySelection::pointOnScreen(Point point) const {
    // Without a window there is nothing to convert against, so the argument is ignored and the
    // pointer's own position is used.
    if (host_.windowFrame()) return host_.convertPointToScreen(point);
    return platform::pointerLocation();
}

Rect OverlaySelection::layoutBounds(const Rect& rect) const {
    if (configuration_.usesWindowBoundsForLayout || !host_.windowFrame()) return host_.viewBounds();
    const Point centre = host_.convertPointToScreen(rect.center());
    const std::vector<ScreenFrames> screens = currentScreens();
    const auto inView = [this](const Rect& f) {
        // Only the origin is converted; the size carries over, which assumes one unit and axis
        // direction for view and screen.
        return Rect(host_.convertPointFromScreen(f.origin), f.size);
    };
    for (const auto& screen : screens)
        if (screen.frame.contains(centre)) return inView(screen.frame);
    // A centre in a gap between screens of different sizes: the nearest screen, so that what
    // is laid out against it lands on a real screen.
    const ScreenFrames* nearest = nullptr;
    double best = 0;
    for (const auto& screen : screens) {
        const Rect& f = screen.frame;
        // Zero while the centre lies within the screen's horizontal span, else the gap to its
        // nearer side. With screens ending at 1000 and starting at 1200, a centre at 1050 is 50
        // from the first and 150 from the second. Squared distances suffice for comparing, and a
        // tie keeps the earlier screen.
        const double dx = std::max({f.minX() - centre.x, 0.0, centre.x - f.maxX()});
        const double dy = std::max({f.minY() - centre.y, 0.0, centre.y - f.maxY()});
        if (!nearest || dx * dx + dy * dy < best) nearest = &screen, best = dx * dx + dy * dy;
    }
    return nearest ? inView(nearest->frame) : host_.viewBounds();
}

// The bounding box of the rectangle's pieces on each screen, so that nothing of it hangs off
// the desktop picture.
Rect OverlaySelection::clippedToScreens(const Rect& rect) const {
    Rect result = Rect::null();
    const Point windowOrigin = host_.windowFrame() ? host_.windowFrame()->origin : Point();
    for (const auto& screen : currentScreens()) {
        const Rect inView = screen.frame.offsetBy(-windowOrigin.x, -windowOrigin.y);
        const Rect piece = rect.standardized().intersection(inView);
        // Pieces without area are left out, so a screen that the rectangle merely touches does not
        // count.
        if (!piece.isNull() && piece.width() > 0 && piece.height() > 0) result = result.unionWith(piece);
    }
    // A rectangle on no screen is kept whole, then cut to the view if the two meet.
    result = result.isNull() ? rect.standardized() : result;
    const Rect inBounds = result.intersection(host_.viewBounds());
    return inBounds.isNull() ? result : inBounds;
}

Rect OverlaySelection::windowScreenBounds() const {
    const std::optional<Rect> window = host_.windowFrame();
    if (configuration_.usesWindowBoundsForLayout || !window) return host_.viewBounds();
    Rect visible = Rect::null();
    for (const ScreenFrames& screen : currentScreens()) visible = visible.unionWith(screen.visibleFrame);
    // No screens, or none with a visible frame: the view's bounds stand in.
    if (visible.isNull()) return host_.viewBounds();
    return visible.offsetBy(-window->origin.x, -window->origin.y);
}

std::vector<Rect> OverlaySelection::screenAreasInView() const {
    std::vector<Rect> areas;
    const std::optional<Rect> window = host_.windowFrame();
    // The empty list also signals window-bounds layout, and screenAreaAround then falls back to
    // windowScreenBounds.
    if (configuration_.usesWindowBoundsForLayout || !window) return areas;
    for (const ScreenFrames& screen : currentScreens())
        areas.push_back(screen.visibleFrame.standardized().offsetBy(-window->origin.x, -window->origin.y));
    return areas;
}

Rect OverlaySelection::screenAreaAround(const Rect& rect) const {
    const std::vector<Rect> areas = screenAreasInView();
    if (areas.empty()) return windowScreenBounds();
    const Point c = rect.standardized().center();
    const Rect* nearest = nullptr;
    double best = 0;
    for (const Rect& area : areas) {
        // An area containing the centre has distance zero, so it wins without a separate test. A
        // centre on a screen but outside its visible frame still finds an area.
        const double dx = std::max({area.minX() - c.x, 0.0, c.x - area.maxX()});
        const double dy = std::max({area.minY() - c.y, 0.0, c.y - area.maxY()});
        const double d = dx * dx + dy * dy;
        if (!nearest || d < best) nearest = &area, best = d;
    }
    return *nearest;
}

Rect OverlaySelection::toolbarScreenBounds(Point point) const {
    const std::optional<Rect> window = host_.windowFrame();
    const Rect bounds = host_.viewBounds();
    if (!window) return bounds;
    std::vector<Rect> frames;
    for (const ScreenFrames& screen : currentScreens()) frames.push_back(screen.frame);
    // The frames are in screen coordinates while the point is the view's, hence the window origin
    // as third argument.
    const std::optional<Rect> frame = SelectionToolbarState::screenFrame(point, frames, window->origin);
    if (!frame) return bounds;
    const Rect clipped = frame->intersection(bounds);
    return clipped.isNull() || clipped.isEmpty() ? bounds : clipped;
}

Point OverlaySelection::selectionEdgePointer(Point pointer) const {
    std::vector<Rect> screens;
    const std::optional<Rect> window = host_.windowFrame();
    if (!configuration_.usesWindowBoundsForLayout && window) {
        for (const ScreenFrames& screen : currentScreens())
            screens.push_back(screen.frame.standardized().offsetBy(-window->origin.x, -window->origin.y));
    }
    // Keeps at least one rectangle to snap against.
    if (screens.empty()) screens.push_back(host_.viewBounds());
    const double scale = host_.backingScale();
    // One device pixel in points: 0.5 at a scale of 2. A scale of zero or less counts as 1, which
    // avoids the division.
    return selectionEdgePoint(pointer, screens, scale > 0 ? 1 / scale : 1);
}

// ---- scrolling capture ----

bool OverlaySelection::setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state) {
    if (scrollCaptureTarget_ == state) return false;
    scrollCaptureTarget_ = state;
    return true;
}

void OverlaySelection::beginScrollCaptureTargetSearch(const Rect& selection) {
    // Stored as passed, so standardising is up to the caller.
    scrollCaptureOriginal_ = selection;
    scrollCaptureTarget_ = ScrollCaptureTargetVisualState::resolving;
}

// The mirrored scrollCaptureState_ is left as it is; it changes only through its own setter.
void OverlaySelection::forgetScrollCaptureTarget() {
    scrollCaptureOriginal_.reset();
    scrollCaptureTarget_ = ScrollCaptureTargetVisualState::inactive;
}

}  // namespace tarnix
