// The refresh button of the selection chrome: the host's handler takes a fresh picture of the
// desktop while the button's glyph spins, and the picture replaces the frozen background with
// everything derived from it. Also the one place a new background is installed.

#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace {

constexpr int kSpinIntervalMs = 16;

// The body of the refresh: awaits the host's picture, installs it when there is one, and
// returns the overlay to idle whatever happened. A view gone meanwhile ends it untouched.
platform::Task<void> refreshBackgroundTaskHandler(std::weak_ptr<SelectionOverlayView*> weak,
                                                  SelectionOverlayView::RefreshHandler handler) {
    if (weak.expired()) co_return;
    SelectionOverlayView::RefreshResult result = co_await handler();
    auto alive = weak.lock();
    if (!alive) co_return;
    SelectionOverlayView& view = **alive;
    if (result && *result) view.installRefreshedBackground(std::move(**result));
    if (!result) platform::systemLog("tarnix refresh background failed: " + result.error());
    view.finishBackgroundRefresh();
}

}  // namespace

void SelectionOverlayView::refreshSelectionBackground() {
    if (isRefreshingSelectionBackground_ || !refreshHandler_) return;
    isRefreshingSelectionBackground_ = true;
    startRefreshAnimation();
    setNeedsDisplay();
    refreshTask_ = refreshBackgroundTaskHandler(lifetime_, refreshHandler_);
}

void SelectionOverlayView::finishBackgroundRefresh() {
    isRefreshingSelectionBackground_ = false;
    stopRefreshAnimation();
    setNeedsDisplay();
}

void SelectionOverlayView::startRefreshAnimation() {
    refreshAnimationStartTime_ = uptimeSeconds();
    stopTimer(refreshAnimationTimer_);
    refreshAnimationTimer_ = std::make_unique<QTimer>();
    refreshAnimationTimer_->setInterval(kSpinIntervalMs);
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(refreshAnimationTimer_.get(), &QTimer::timeout, [weak] {
        auto alive = weak.lock();
        if (!alive || !(*alive)->lockedSelectionRect_) return;
        SelectionOverlayView& view = **alive;
        const platform::Rect button =
            view.mainToolbar_->measurementControlLayout(*view.lockedSelectionRect_).refreshButtonRect;
        if (!button.isEmpty()) view.setNeedsDisplayInRect(button.insetBy(-4, -4));
    });
    refreshAnimationTimer_->start();
    setNeedsDisplay();
}

void SelectionOverlayView::stopRefreshAnimation() {
    stopTimer(refreshAnimationTimer_);
    refreshAnimationStartTime_.reset();
    setNeedsDisplay();
}

void SelectionOverlayView::installRefreshedBackground(platform::Image image) {
    setBackgroundImage(image);
    backgroundSamplingImageSize_ = image.pointSize();
    refreshedBackgroundBitmap_ = std::move(image);
    colorSamplerPixels_->backgroundDidChange();
    annotationLayers_.resetMosaicCaches();
}

void SelectionOverlayView::setBackgroundImage(std::optional<platform::Image> image) {
    backgroundImage_ = std::move(image);
    displayBackground_.reset();
    dimmedDisplayBackground_.reset();
    if (backgroundImage_ && !backgroundImage_->isNull()) displayBackground_.emplace(*backgroundImage_);
    refreshedBackgroundBitmap_.reset();
    annotationLayers_.invalidateMagnifierSources();
    annotationLayerCache_.reset();
    // The colour sampler reads the new pixels.
    colorSamplerPixels_->backgroundDidChange();
    annotationLayers_.redactionBackgroundDidChange();  // no redaction composite of the old desktop survives
    annotationLayers_.invalidateEraserComposites(true);
}

const platform::Image* SelectionOverlayView::backgroundBitmap() const {
    if (refreshedBackgroundBitmap_) return &*refreshedBackgroundBitmap_;
    if (backgroundSamplingImage_) return &*backgroundSamplingImage_;
    return backgroundImage_ ? &*backgroundImage_ : nullptr;
}

CaptureMosaicRedaction SelectionOverlayView::currentMosaicRedaction() const {
    return {toolSettings_.mosaicRedactionType, mosaicRedactionValue(toolSettings_.mosaicRedactionType)};
}

}  // namespace tarnix
