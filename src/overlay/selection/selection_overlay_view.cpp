#include "overlay/selection/selection_overlay_view.h"

#include <unistd.h>

#include <algorithm>

#include "overlay/selection/overlay_toolbar_host.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/eraser_mask_index.h"
#include "overlay/tools/number_mark_tool.h"
#include "platform/core/latency_trace.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

std::vector<ScreenFrames> platformScreens() {
    std::vector<ScreenFrames> result;
    for (const auto& screen : platform::Screen::screens())
        result.push_back({screen.frame, screen.visibleFrame});
    return result;
}

}  // namespace

SelectionOverlayView::SelectionOverlayView(std::optional<platform::Image> backgroundImage,
                                           std::optional<platform::Image> samplingImage, AppSettings settings,
                                           SelectionOverlayConfiguration configuration, const Rect& frame,
                                           AnnotationToolPreferencesStoring& toolPreferencesStore,
                                           RefreshHandler refreshHandler)
    : platform::View(frame),
      windowListProvider_([] { return platform::makeWindowList()->onScreenWindows(); }),
      screensProvider_(platformScreens),
      processIdentifier_(static_cast<int32_t>(::getpid())),
      configuration_(std::move(configuration)),
      settings_(std::move(settings)),
      toolPreferencesStore_(toolPreferencesStore),
      refreshHandler_(std::move(refreshHandler)),
      backgroundImage_(std::move(backgroundImage)),
      backgroundSamplingImage_(std::move(samplingImage)),
      toolbarHost_(std::make_unique<ToolbarHost>(*this)),
      mainToolbar_(std::make_unique<MainToolbar>(*toolbarHost_)),
      optionsHost_(std::make_unique<OptionsHost>(*this)),
      optionsToolbar_(std::make_unique<OptionsToolbar>(*optionsHost_, toolSettings_)),
      toolSwitcher_(std::make_unique<ToolSwitcher>(*toolbarHost_, toolSettings_, *optionsToolbar_)) {
    backgroundSamplingImageSize_ = backgroundSamplingImage_ ? backgroundSamplingImage_->pointSize()
                                   : backgroundImage_       ? backgroundImage_->pointSize()
                                                            : frame.size;
    if (backgroundImage_ && !backgroundImage_->isNull()) {
        // The first frame shows only the veiled desktop, and the desktop itself is needed once
        // there is a selection: both are made on a worker thread, the veiled one first, while
        // the window is mapped; the first frame waits for it only if it is not ready.
        if (configuration_.showsBackgroundSnapshot && configuration_.outsideSelectionDimAlpha > 0) {
            auto [veiled, plain] = platform::DisplayImage::veiledAndPlainInBackground(
                *backgroundImage_, configuration_.outsideSelectionDimAlpha);
            dimmedDisplayBackground_.emplace(std::move(veiled));
            displayBackground_.emplace(std::move(plain));
        } else {
            displayBackground_.emplace(*backgroundImage_);
        }
    }
    platform::traceLatency("view_display_images");
    suppressedAnnotationIDs_ = configuration_.suppressedAnnotationIDs;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    loadToolState();
    platform::traceLatency("view_tool_state");
    selectionCornerRadius_ = configuration_.initialSelectionCornerRadius.value_or(10);
    document_.watermarksFillSelection = !configuration_.isTeachingPen &&
                                        !configuration_.showsFinishEditingButton &&
                                        !configuration_.watermarkDocumentRect;
    document_.load(configuration_.initialAnnotations, configuration_.initialEraserMasks);
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    if (configuration_.initialLockedSelectionRect) lockSelection(*configuration_.initialLockedSelectionRect);
    if (configuration_.isTeachingPen)
        toolSwitcher_->activateShapeTool(CaptureAnnotationKind::brush);  // toolbar
    setCurrentCursor(cursorForStyle(interactionMode_ == InteractionMode::selecting
                                        ? OverlayCursorStyle::crosshair
                                        : OverlayCursorStyle::arrow));
}

SelectionOverlayView::~SelectionOverlayView() {
    stopTimer(hoverAnimationTimer_);
    stopTimer(refreshAnimationTimer_);
    stopTimer(selectionWheelAnimationTimer_);
    stopTimer(colorSamplerCopySuccessTimer_);
}

void SelectionOverlayView::stopTimer(std::unique_ptr<QTimer>& timer) {
    if (!timer) return;
    timer->stop();
    timer.reset();
}

void SelectionOverlayView::tearDown() {
    stopTimer(refreshAnimationTimer_);
    refreshAnimationStartTime_.reset();
    stopTimer(selectionWheelAnimationTimer_);
    selectionWheelAnimationStartTime_.reset();
    stopTimer(hoverAnimationTimer_);
    if (NumberMarkTool* tool = numberMarkTool()) tool->stopNumberCaretBlink();
    stopTimer(colorSamplerCopySuccessTimer_);
    colorSamplerBitmapCache_.reset();
    retainedColorSamplerCache_.reset();
    annotationLayerCache_.reset();
    magnifierSourceCompositeCache_.removeAll();
    movingSelectedMagnifierSourceImage_.reset();
    finishTextAndWatermarkEditing();
    releaseEditingScene();  // scene: the editing scene's caches go with the overlay
    selectionDidFinish = nullptr;
}

void SelectionOverlayView::setInteractionMode(InteractionMode mode) {
    interactionMode_ = mode;
}

std::optional<Rect> SelectionOverlayView::currentSelectionRect() const {
    if (lockedSelectionRect_) return lockedSelectionRect_;
    if (selectionStartPoint_ && selectionCurrentPoint_)
        return rectSpanning(*selectionStartPoint_, *selectionCurrentPoint_);
    if (configuration_.allowsWindowSelection)
        return displayedWindowRect_ ? displayedWindowRect_ : hoveredWindowRect_;
    return std::nullopt;
}

void SelectionOverlayView::lockSelection(const Rect& rect) {
    stopTimer(selectionWheelAnimationTimer_);
    stopSelectionWheelAnimation();
    lockedSelectionRect_ = rect.standardized();
    annotationLayerCache_.reset();
    fitWatermarksToSelection();
    selectionStartPoint_ = Point(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
    selectionCurrentPoint_ = Point(lockedSelectionRect_->maxX(), lockedSelectionRect_->maxY());
    setInteractionMode(InteractionMode::annotating);
}

void SelectionOverlayView::setAnnotations(std::vector<CaptureAnnotation> annotations) {
    document_.setAnnotations(std::move(annotations));
    document_.markEdited();
}

// An annotation that an eraser mask touches is erased: the selection may then no longer
// move, resize or zoom, since the masks are selection-local and are never re-placed.
bool SelectionOverlayView::hasErasedAnnotation() const {
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (!isAnnotationEditable(i)) return true;
    }
    return false;
}

bool SelectionOverlayView::isAnnotationEditable(size_t index) const {
    if (index >= annotations_.size()) return false;
    const platform::Uuid& id = annotations_[index].id;
    return std::none_of(eraserMasks_.begin(), eraserMasks_.end(),
                        [&](const EraserMask& mask) { return mask.affectedAnnotationIDs.contains(id); });
}

// In a plain capture a watermark covers the whole selection, its canvas scaled with it.
void SelectionOverlayView::fitWatermarksToSelection() {
    if (configuration_.isTeachingPen || configuration_.showsFinishEditingButton ||
        configuration_.watermarkDocumentRect || watermarkCanvasOverride_ || !lockedSelectionRect_) {
        return;
    }
    const platform::Size s = lockedSelectionRect_->standardized().size;
    const Rect full(0, 0, s.width, s.height);
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (a.kind != CaptureAnnotationKind::watermark || !a.watermark) continue;
        const Rect r = a.rect;
        if (!(r.width() > 0 && r.height() > 0) || r == full) continue;
        document_.changeAnnotation(i, [&](CaptureAnnotation& w) {
            w.watermark->canvasPixelWidth *= s.width / r.width();
            w.watermark->canvasPixelHeight *= s.height / r.height();
            w.rect = full;
        });
    }
}

bool SelectionOverlayView::isAnyToolActive() const {
    // The watermark tool is its panel's: it is not one of the tools Escape turns off.
    return !activeTool_.isNone() && !activeTool_.isWatermark();
}

void SelectionOverlayView::setNeedsDisplay() {
    platform::View::setNeedsDisplay();
}

void SelectionOverlayView::setNeedsDisplayInRect(const Rect& rect) {
    platform::View::setNeedsDisplayInRect(rect);
}

void SelectionOverlayView::backingPropertiesDidChange() {
    annotationLayerCache_.reset();
}

void SelectionOverlayView::clearScrollCaptureOverlayState() {
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::inactive();
    scrollCaptureOverlayStateDidChange();
}

void SelectionOverlayView::restoreSelectionAfterScrollCapture() {
    if (scrollCaptureOriginalSelectionRect_ &&
        (!lockedSelectionRect_ ||
         lockedSelectionRect_->standardized() != *scrollCaptureOriginalSelectionRect_)) {
        installSelectionRect(*scrollCaptureOriginalSelectionRect_);
    }
    scrollCaptureOriginalSelectionRect_.reset();
    scrollCaptureTargetVisualState_ = ScrollCaptureTargetVisualState::inactive;
    setNeedsDisplay();
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::inactive();
    scrollCaptureOverlayStateDidChange();
}

void SelectionOverlayView::forgetScrollCaptureTarget() {
    scrollCaptureOriginalSelectionRect_.reset();
    scrollCaptureTargetVisualState_ = ScrollCaptureTargetVisualState::inactive;
    setNeedsDisplay();
}

std::vector<ScreenFrames> SelectionOverlayView::currentScreens() const {
    return screensProvider_ ? screensProvider_() : std::vector<ScreenFrames>{};
}

Point SelectionOverlayView::pointOnScreen(Point point) const {
    if (overlayWindow_ != nullptr) return overlayWindow_->convertPointToScreen(point);
    return platform::pointerLocation();
}

Rect SelectionOverlayView::layoutBounds(const Rect& rect) const {
    if (configuration_.usesWindowBoundsForLayout || overlayWindow_ == nullptr) return bounds();
    const Point centre = overlayWindow_->convertPointToScreen(rect.center());
    const std::vector<ScreenFrames> screens = currentScreens();
    const auto inView = [this](const Rect& f) {
        return Rect(overlayWindow_->convertPointFromScreen(f.origin), f.size);
    };
    for (const auto& screen : screens)
        if (screen.frame.contains(centre)) return inView(screen.frame);
    // A centre in a gap between screens of different sizes: the nearest screen, so that what
    // is laid out against it lands on a real screen.
    const ScreenFrames* nearest = nullptr;
    double best = 0;
    for (const auto& screen : screens) {
        const Rect& f = screen.frame;
        const double dx = std::max({f.minX() - centre.x, 0.0, centre.x - f.maxX()});
        const double dy = std::max({f.minY() - centre.y, 0.0, centre.y - f.maxY()});
        if (!nearest || dx * dx + dy * dy < best) nearest = &screen, best = dx * dx + dy * dy;
    }
    return nearest ? inView(nearest->frame) : bounds();
}

// The part of a rectangle (view coordinates) that lies on the screens: the bounding box of
// its pieces on each screen, so that nothing of it hangs off the desktop picture.
Rect SelectionOverlayView::clippedToScreens(const Rect& rect) const {
    Rect result = Rect::null();
    const Point windowOrigin = overlayWindow_ != nullptr ? overlayWindow_->frame().origin : Point();
    for (const auto& screen : currentScreens()) {
        const Rect inView = screen.frame.offsetBy(-windowOrigin.x, -windowOrigin.y);
        const Rect piece = rect.standardized().intersection(inView);
        if (!piece.isNull() && piece.width() > 0 && piece.height() > 0) result = result.unionWith(piece);
    }
    result = result.isNull() ? rect.standardized() : result;
    const Rect inBounds = result.intersection(bounds());
    return inBounds.isNull() ? result : inBounds;
}

void SelectionOverlayView::finishSelection(CaptureCompletionAction action) {
    finishTextAndWatermarkEditing();
    if (lockedSelectionRect_ && overlayWindow_ != nullptr) {
        if (!selectionDidFinish) return;
        CaptureSelectionResult result;
        result.screenRect = overlayWindow_->convertRectToScreen(*lockedSelectionRect_).standardized();
        result.snapshotRect = lockedSelectionRect_->standardized();
        result.annotations = annotations_;
        result.eraserMasks = eraserMasks_;
        result.action = action;
        // The callback may end the overlay; keep it alive through the call.
        auto callback = selectionDidFinish;
        callback(std::move(result));
        return;
    }
    if (selectionDidFinish) {
        auto callback = selectionDidFinish;
        callback(std::nullopt);
    }
}

}  // namespace tarnix
