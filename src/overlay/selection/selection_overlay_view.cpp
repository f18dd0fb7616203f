#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

SelectionOverlayView::SelectionOverlayView(std::optional<platform::Image> backgroundImage,
                                           std::optional<platform::Image> samplingImage, AppSettings settings,
                                           SelectionOverlayConfiguration configuration,
                                           const platform::Rect& frame,
                                           AnnotationToolPreferencesStoring& toolPreferencesStore,
                                           RefreshHandler refreshHandler)
    : platform::View(frame),
      configuration_(std::move(configuration)),
      settings_(std::move(settings)),
      toolPreferencesStore_(toolPreferencesStore),
      refreshHandler_(std::move(refreshHandler)),
      backgroundImage_(std::move(backgroundImage)),
      backgroundSamplingImage_(std::move(samplingImage)) {
    backgroundSamplingImageSize_ = backgroundSamplingImage_ ? backgroundSamplingImage_->pointSize()
                                   : backgroundImage_       ? backgroundImage_->pointSize()
                                                            : frame.size;
    if (configuration_.initialSelectionCornerRadius)
        selectionCornerRadius_ = *configuration_.initialSelectionCornerRadius;
    annotations_ = configuration_.initialAnnotations;
    eraserMasks_ = configuration_.initialEraserMasks;
    if (configuration_.initialLockedSelectionRect) lockSelection(*configuration_.initialLockedSelectionRect);
}

SelectionOverlayView::~SelectionOverlayView() = default;

void SelectionOverlayView::tearDown() {
    selectionDidFinish = nullptr;
}

void SelectionOverlayView::setInteractionMode(InteractionMode mode) {
    interactionMode_ = mode;
}

std::optional<platform::Rect> SelectionOverlayView::currentSelectionRect() const {
    if (lockedSelectionRect_) return lockedSelectionRect_;
    if (selectionStartPoint_ && selectionCurrentPoint_) {
        const auto a = *selectionStartPoint_, b = *selectionCurrentPoint_;
        return platform::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x),
                              std::abs(a.y - b.y));
    }
    if (configuration_.allowsWindowSelection)
        return displayedWindowRect_ ? displayedWindowRect_ : hoveredWindowRect_;
    return std::nullopt;
}

void SelectionOverlayView::lockSelection(const platform::Rect& rect) {
    lockedSelectionRect_ = rect.standardized();
    selectionStartPoint_ = platform::Point(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
    selectionCurrentPoint_ = platform::Point(lockedSelectionRect_->maxX(), lockedSelectionRect_->maxY());
    setInteractionMode(InteractionMode::annotating);
}

void SelectionOverlayView::finishSelection(CaptureCompletionAction) {
    if (selectionDidFinish) selectionDidFinish(std::nullopt);
}

bool SelectionOverlayView::handleKeyDown(const platform::KeyEvent&) {
    return false;
}

void SelectionOverlayView::scrollCaptureOverlayStateDidChange() {}

void SelectionOverlayView::clearScrollCaptureOverlayState() {
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::inactive();
}

void SelectionOverlayView::restoreSelectionAfterScrollCapture() {
    scrollCaptureOriginalSelectionRect_.reset();
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::inactive();
}

void SelectionOverlayView::forgetScrollCaptureTarget() {
    scrollCaptureOriginalSelectionRect_.reset();
    setNeedsDisplay();
}

void SelectionOverlayView::draw(platform::GraphicsContext&, const platform::Rect&) {}

}  // namespace tarnix
