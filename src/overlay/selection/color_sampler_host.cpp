// What the colour sampler reads of the overlay view: the frozen desktop, the selection, the
// annotations, the patch renders (from an embedding editor's scene, else from the desktop
// with every annotation and mask) and the redaction composite.

#include "overlay/selection/color_sampler_host.h"

#include <cmath>

#include "annotation/final_image_rendering.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Answers what the colour sampler asks about the overlay, reading the view's state at the moment
// of each call. Most methods hand on a member or a simple test of it. renderSamplingPatch and
// redactionSource make pictures: the first renders the small area asked for, the second hands out
// the full redaction composite and keeps the last one in redactionComposite_ under its cache key.
// Both describe their areas from the top-left corner, so view coordinates are flipped on the way
// out.
std::optional<Rect> SelectionOverlayView::ColorSamplerHost::lockedSelection() const {
    return view_.lockedSelectionRect_;
}

Rect SelectionOverlayView::ColorSamplerHost::viewBounds() const {
    return view_.bounds();
}

const std::optional<platform::Image>& SelectionOverlayView::ColorSamplerHost::shownBackground() const {
    return view_.backgroundImage_;
}

const std::optional<platform::Image>& SelectionOverlayView::ColorSamplerHost::samplingBackground() const {
    return view_.backgroundSamplingImage_;
}

platform::Size SelectionOverlayView::ColorSamplerHost::samplingBackgroundSize() const {
    return view_.backgroundSamplingImageSize_;
}

const std::vector<CaptureAnnotation>& SelectionOverlayView::ColorSamplerHost::sampledAnnotations() const {
    return view_.annotations_;
}

// Has three kinds of answer besides a picture: nullopt when this view cannot render the patch, an
// error holding the name of the stage that failed, and a success with an empty source when the
// render gave no image.
std::optional<ColorSamplerPixelHost::PatchRender> SelectionOverlayView::ColorSamplerHost::renderSamplingPatch(
    const Rect& patch) {
    SelectionOverlayView& v = view_;
    // An embedding editor renders the patch from its own scene, which holds the picture the
    // user sees (its redactions at the strength they are exported with).
    if (v.configuration_.editingSceneSamplingTile) {
        auto tile = v.configuration_.editingSceneSamplingTile(v.annotationLayers_.editingSceneAnnotations(),
                                                              v.topOriginEraserMasks(), patch);
        if (!tile) return std::unexpected(std::string(toString(tile.error().stage())));
        if (!*tile || (*tile)->image.isNull() || (*tile)->rect.isEmpty())
            return PatchRender(std::optional<ColorSamplerPixelSource>());
        return PatchRender(ColorSamplerPixelSource{(*tile)->rect.size, (*tile)->image, (*tile)->rect});
    }
    const Rect view = v.bounds();
    const std::optional<platform::Image>& source =
        v.backgroundImage_
            ? v.backgroundImage_
            : (v.configuration_.isTeachingPen ? v.backgroundSamplingImage_ : v.backgroundImage_);
    // The render below takes the whole annotation list, so it would show suppressed annotations
    // that the screen hides; with any of those present no patch is offered.
    if (!source || source->isNull() || !v.suppressedAnnotationIDs_.empty()) return std::nullopt;
    // Annotations and patch are measured in view points, so a background of another size would put
    // them in the wrong place. Differences up to 0.001 pass as rounding.
    if (std::abs(source->pointSize().width - view.width()) > 0.001 ||
        std::abs(source->pointSize().height - view.height()) > 0.001)
        return std::nullopt;
    std::vector<CaptureAnnotation> flipped;
    flipped.reserve(v.annotations_.size());
    // First moved from selection to view coordinates, then flipped to match the top-origin patch;
    // the flip needs the view's height, so the order matters.
    for (const auto& a : v.annotations_)
        flipped.push_back(v.viewSpaceAnnotation(a).flippedVertically(view.height()));
    auto rendered =
        CaptureAnnotationRenderer::renderRegion(*source, flipped, v.topOriginEraserMasks(), patch,
                                                {.failingStage = v.annotationLayers_.failingRenderStage()});
    if (!rendered) return std::unexpected(std::string(toString(rendered.error().stage())));
    if (rendered->isNull()) return PatchRender(std::optional<ColorSamplerPixelSource>());
    return PatchRender(ColorSamplerPixelSource{patch.size, *rendered, patch});
}

std::optional<ColorSamplerPixelSource> SelectionOverlayView::ColorSamplerHost::redactionSource() {
    SelectionOverlayView& v = view_;
    if (!containsMosaicAnnotation(v.annotations_)) return std::nullopt;
    const std::optional<platform::Image> background = v.annotationLayers_.redactionBackground();
    if (!background) return std::nullopt;
    const std::string key = v.annotationLayers_.mosaicCompositeCacheKey(v.annotations_, *background);
    // The key covers the annotations and the background, so repeated reads with neither changed
    // reuse the kept composite.
    if (!redactionComposite_ || redactionComposite_->key != key) {
        // A composite the layers already hold is taken first; a full render is the fallback.
        auto composite = v.annotationLayers_.cachedFullComposite(v.annotations_);
        if (!composite)
            composite = v.annotationLayers_.renderFullMosaicComposite(v.annotations_, *background);
        redactionComposite_ = RedactionComposite{key, composite->first, composite->second};
    }
    const Rect& r = redactionComposite_->drawRect;
    // Flips the bottom-origin rectangle: in a view 800 high, one from y 100 to 300 gets a top of
    // 800 - 300 = 500.
    return ColorSamplerPixelSource{r.size, redactionComposite_->image,
                                   Rect(r.minX(), v.bounds().height() - r.maxY(), r.width(), r.height())};
}

const ActiveTool& SelectionOverlayView::ColorSamplerHost::activeSamplingTool() const {
    return view_.activeTool_;
}

bool SelectionOverlayView::ColorSamplerHost::isScrollCaptureRunning() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

bool SelectionOverlayView::ColorSamplerHost::allowsPassiveSampling() const {
    return view_.configuration_.allowsPassiveColorSampler;
}

// Looks at the list itself, so a suppressed annotation counts as well.
bool SelectionOverlayView::ColorSamplerHost::hasAnnotations() const {
    return !view_.annotations_.empty();
}

bool SelectionOverlayView::ColorSamplerHost::isOnToolbars(Point point) const {
    return view_.isPointInToolbarArea(point);
}

Rect SelectionOverlayView::ColorSamplerHost::screenBounds() const {
    return view_.selection_.windowScreenBounds();
}

bool SelectionOverlayView::ColorSamplerHost::isEnglish() const {
    return view_.settings_.language == AppLanguage::english;
}

void SelectionOverlayView::ColorSamplerHost::redisplay() {
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ColorSamplerHost::redisplayRect(const Rect& rect) {
    view_.setNeedsDisplayInRect(rect);
}

}  // namespace tarnix
