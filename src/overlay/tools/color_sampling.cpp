// The colour sampler's loupe: the sample under the pointer (with the eyedropper tool, or
// passively where the configuration allows it), the pixel sources that give the colour the
// user sees there, the copy key with its timed notice and Shift's switch of the text form. The
// eyedropper's press, drag and measuring line are the ColorSamplerTool's.

#include <QTimer>
#include <cmath>
#include <cstdio>

#include "annotation/final_image_rendering.h"
#include "overlay/layers/overlay_performance_diagnostics.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace cs = color_sampler;

namespace {

// Sets both the deadline and the timer interval (1200 ms), so the two end together.
constexpr double kCopyNoticeSeconds = 1.2;

// The weights add up to 1, so a grey of 0.5 gives 0.5. They are applied to the components as
// stored; pure blue gives only 0.0722 and therefore counts as dark below.
double luminance(const Color& c) {
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

// The projection is clamped to the ends: for a line from (0, 0) to (10, 0), the point (13, 4) is
// measured from (10, 0) and lies 5 away. A line of no length leaves t at 0, which gives the
// distance to its start.
double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    if (lengthSquared > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

// Sampling.

void SelectionOverlayView::updateColorSample(Point p) {
    if (scrollCaptureOverlayState_.isActive() || activeTool_.isWatermark()) return clearColorSampler();
    std::optional<Color> color;
    const bool inside = cs::isInsideSelectionInclusive(lockedSelectionRect_, p);
    if (activeTool_.isColorSampler()) {
        if (inside && !isPointInToolbarArea(p)) color = sampleColor(p);
    } else if (!activeTool_.isEraser() && configuration_.allowsPassiveColorSampler &&
               !activeTool_.isDrawing() && annotations_.empty() && inside) {
        // This branch requires that there are no annotations, so the background can be read
        // directly without rendering a patch.
        color = backgroundColor(p);
    }
    if (!color) return clearColorSampler();
    // Read before the new point is stored, because the frame is derived from sampledPointerPoint_.
    // Afterwards the old place could no longer be found, and the loupe would leave a trail.
    const std::optional<Rect> before = colorSamplerLoupeFrame();
    sampledPointerPoint_ = p;
    sampledColor_ = color;
    if (before) setNeedsDisplayInRect(before->insetBy(-8, -8));
    // The frame surely exists here, since the pointer point was set just above.
    setNeedsDisplayInRect(colorSamplerLoupeFrame()->insetBy(-8, -8));
}

void SelectionOverlayView::clearColorSampler() {
    const std::optional<Rect> before = colorSamplerLoupeFrame();
    sampledPointerPoint_.reset();
    sampledColor_.reset();
    // Only the single-image cache goes. The rendered patch and the redaction composite are kept
    // and can serve the next sample.
    colorSamplerBitmapCache_.reset();
    if (before) setNeedsDisplayInRect(before->insetBy(-8, -8));
}

std::optional<Rect> SelectionOverlayView::colorSamplerLoupeFrame() const {
    if (!sampledPointerPoint_) return std::nullopt;
    return cs::loupeFrame(*sampledPointerPoint_, windowScreenBounds());
}

// The background alone: the full-resolution picture under a view point.
std::optional<Color> SelectionOverlayView::backgroundColor(Point p) const {
    // The sampling image is preferred and the background image stands in for it;
    // averageBackgroundLuminance and copySampledColor choose in the same order.
    const auto& bitmap = backgroundSamplingImage_ ? backgroundSamplingImage_ : backgroundImage_;
    if (!bitmap || bitmap->isNull()) return std::nullopt;
    const auto pixel = bitmapPixelCoordinate(p, *bitmap);
    return cs::sampledColor(pixel.x, pixel.y, *bitmap);
}

cs::PixelCoordinate SelectionOverlayView::bitmapPixelCoordinate(Point p,
                                                                const platform::Image& bitmap) const {
    // The same point size is used whichever bitmap is passed, so that bitmap has to cover the same
    // area for the pixel to match the point.
    return cs::pixelCoordinate(p, backgroundSamplingImageSize_, bitmap);
}

// What the user sees at a point: a highlighter over a dark background, else the patch rendered
// with every annotation, else the background.
std::optional<Color> SelectionOverlayView::sampleColor(Point p) {
    if (!lockedSelectionRect_ || !lockedSelectionRect_->standardized().contains(p)) return std::nullopt;
    // The order matters: a source that cannot answer gives nothing and the next is tried. Once a
    // patch or a composite exists, though, its result is final, even when it is empty.
    if (auto marker = markerColorOverDarkBackground(p)) return marker;
    if (auto patch = colorSamplerPatchSource(p)) return sampledColor(*patch, p);
    if (auto redacted = colorSamplerRedactionSource()) return sampledColor(*redacted, p);
    return backgroundColor(p);
}

std::optional<Color> SelectionOverlayView::markerColorOverDarkBackground(Point p) const {
    // Marker lines are stored relative to the selection's corner, and adding this origin turns
    // them into view points.
    const Point origin =
        lockedSelectionRect_ ? Point(lockedSelectionRect_->minX(), lockedSelectionRect_->minY()) : Point();
    // Runs from the last annotation to the first. The test reads i before the decrement, so the
    // unsigned index ends at 0 without wrapping.
    for (size_t i = annotations_.size(); i-- > 0;) {
        const CaptureAnnotation& a = annotations_[i];
        if (a.kind != CaptureAnnotationKind::marker || !a.markerLine) continue;
        const Point start(a.markerLine->start.x + origin.x, a.markerLine->start.y + origin.y);
        const Point end(a.markerLine->end.x + origin.x, a.markerLine->end.y + origin.y);
        // Half the stroke plus one point of tolerance: a width of 12 reaches 7 points from the
        // centre line.
        const double reach = std::max(a.style.strokeWidth * 0.5 + 1, 1.0);
        if (distanceToSegment(p, start, end) > reach) continue;
        // The topmost stroke within reach decides.
        int samples = 0, dark = 0;
        // Seventeen points from start to end, both included, are read from the background. Those
        // without a colour do not count.
        for (int k = 0; k <= 16; ++k) {
            const double t = k / 16.0;
            const auto c =
                backgroundColor({start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t});
            if (!c) continue;
            ++samples;
            if (luminance(*c) < 0.12) ++dark;
        }
        // Three quarters must be dark, in whole numbers: of 17 samples, 51 / 4 gives 12. The
        // minimum of 1 matters for a single sample, where 3 / 4 would be 0. Returning here also
        // ends the search, so strokes further down are not tried.
        if (samples == 0 || dark < std::max(1, 3 * samples / 4)) return std::nullopt;
        // The style's own colour is reported, not its blend with the background. A nearly black
        // one is reported as white.
        return luminance(a.style.strokeColor) < 0.18 ? Color::white() : a.style.strokeColor;
    }
    return std::nullopt;
}

// The size of one picture pixel in points: 1440 points over 2880 pixels give 0.5.
Size SelectionOverlayView::resolvedMagnifierPixelStep() {
    if (magnifierPixelStep_) return *magnifierPixelStep_;
    const auto step = [](Size points, Size pixels) {
        return Size(points.width / std::max(pixels.width, 1.0), points.height / std::max(pixels.height, 1.0));
    };
    if (backgroundImage_ && !backgroundImage_->isNull()) {
        magnifierPixelStep_ = step(backgroundImage_->pointSize(), backgroundImage_->pixelSize());
        return *magnifierPixelStep_;
    }
    // This result is not cached, so a background image that arrives later still determines the
    // step.
    if (backgroundSamplingImage_ && !backgroundSamplingImage_->isNull())
        return step(backgroundSamplingImageSize_, backgroundSamplingImage_->pixelSize());
    return {1, 1};
}

// A patch around the point rendered with every annotation and mask, on a 64-point grid with a
// 32-point margin, reused while the ten-pixel probe around the pointer stays inside it.
std::optional<SelectionOverlayView::ColorSamplerPixelSource> SelectionOverlayView::colorSamplerPatchSource(
    Point p) {
    const Size s = resolvedMagnifierPixelStep();
    const Rect view = bounds();
    // Ten pixels each way around the pointer, with y counted from the top like the patch and the
    // masks, then cut to the view.
    const Rect probe =
        Rect(p.x - 5 * s.width, view.height() - p.y - 5 * s.height, 10 * s.width, 10 * s.height)
            .intersection(Rect(0, 0, view.width(), view.height()));
    if (probe.isNull() || probe.isEmpty()) return std::nullopt;
    // Only the view bounds and the position are compared, not the annotations, so code that
    // changes what is drawn must reset retainedColorSamplerCache_.
    if (retainedColorSamplerCache_ && retainedColorSamplerCache_->bounds == view &&
        retainedColorSamplerCache_->source.topOriginRect &&
        retainedColorSamplerCache_->source.topOriginRect->contains(probe))
        return retainedColorSamplerCache_->source;
    // With a step of 0.5 and the pointer at x = 100, the probe runs from 97.5 to 102.5 and the
    // patch from 32 to 160. The pointer can then move between 34.5 and 157.5 without another
    // rendering.
    const double left = std::floor(probe.minX() / 64) * 64 - 32,
                 top = std::floor(probe.minY() / 64) * 64 - 32;
    const double right = std::ceil(probe.maxX() / 64) * 64 + 32,
                 bottom = std::ceil(probe.maxY() / 64) * 64 + 32;
    Rect patch =
        Rect(left, top, right - left, bottom - top).intersection(Rect(0, 0, view.width(), view.height()));
    // An embedding editor renders the patch from its own scene, which holds the picture the
    // user sees (its redactions at the strength they are exported with).
    if (configuration_.editingSceneSamplingTile) {
        auto tile = configuration_.editingSceneSamplingTile(annotationLayers_.editingSceneAnnotations(),
                                                            topOriginEraserMasks(), patch);
        // Counts attempts, failed ones included, as does the increment further down.
        ++colorSamplerPatchRenderCount_;
        if (!tile) {
            platform::systemLog("tarnix color sampling patch failed: could not create " +
                                std::string(toString(tile.error().stage())));
            return std::nullopt;
        }
        // An empty tile is not an error: nothing is logged, and sampleColor goes on to its next
        // source.
        if (!*tile || (*tile)->image.isNull() || (*tile)->rect.isEmpty()) return std::nullopt;
        // The tile's own rectangle is kept, not the requested patch, so points are mapped to the
        // area the image covers.
        ColorSamplerPixelSource result{(*tile)->rect.size, (*tile)->image, (*tile)->rect};
        retainedColorSamplerCache_ = RetainedColorSamplerCache{view, result};
        return result;
    }
    const std::optional<platform::Image>& source =
        backgroundImage_ ? backgroundImage_
                         : (configuration_.isTeachingPen ? backgroundSamplingImage_ : backgroundImage_);
    // The rendering below takes the whole of annotations_, so this path gives up while any of them
    // is suppressed.
    if (!source || source->isNull() || !suppressedAnnotationIDs_.empty()) return std::nullopt;
    // The patch is given in view points but cut from the source, so the two must have the same
    // size, apart from rounding.
    if (std::abs(source->pointSize().width - view.width()) > 0.001 ||
        std::abs(source->pointSize().height - view.height()) > 0.001)
        return std::nullopt;
    // The renderer receives a patch and masks with y from the top, so the annotations are brought
    // into view space and flipped to match.
    std::vector<CaptureAnnotation> flipped;
    flipped.reserve(annotations_.size());
    for (const auto& a : annotations_)
        flipped.push_back(viewSpaceAnnotation(a).flippedVertically(view.height()));
    auto rendered =
        CaptureAnnotationRenderer::renderRegion(*source, flipped, topOriginEraserMasks(), patch,
                                                {.failingStage = annotationLayers_.failingRenderStage()});
    ++colorSamplerPatchRenderCount_;
    if (!rendered) {
        platform::systemLog("tarnix color sampling patch failed: could not create " +
                            std::string(toString(rendered.error().stage())));
        return std::nullopt;
    }
    if (rendered->isNull()) return std::nullopt;
    ColorSamplerPixelSource result{patch.size, *rendered, patch};
    retainedColorSamplerCache_ = RetainedColorSamplerCache{view, result};
    return result;
}

std::optional<SelectionOverlayView::ColorSamplerPixelSource>
SelectionOverlayView::colorSamplerRedactionSource() {
    if (!containsMosaicAnnotation(annotations_)) return std::nullopt;
    const std::optional<platform::Image> background = annotationLayers_.redactionBackground();
    if (!background) return std::nullopt;
    const std::string key = annotationLayers_.mosaicCompositeCacheKey(annotations_, *background);
    // The composite is rebuilt only when the key changes, so moving the pointer over unchanged
    // annotations reuses it. A composite the layers already hold is taken before a new one is
    // rendered.
    if (!colorSamplerRedactionComposite_ || colorSamplerRedactionComposite_->key != key) {
        auto composite = annotationLayers_.cachedFullComposite(annotations_);
        if (!composite) composite = annotationLayers_.renderFullMosaicComposite(annotations_, *background);
        colorSamplerRedactionComposite_ =
            ColorSamplerRedactionComposite{key, composite->first, composite->second};
    }
    // The drawing rectangle is y-up and its top becomes the height minus maxY: in a view 800 high,
    // a rectangle from 100 to 300 starts 500 from the top.
    const Rect& r = colorSamplerRedactionComposite_->drawRect;
    return ColorSamplerPixelSource{r.size, colorSamplerRedactionComposite_->image,
                                   Rect(r.minX(), bounds().height() - r.maxY(), r.width(), r.height())};
}

std::optional<Color> SelectionOverlayView::sampledColor(const ColorSamplerPixelSource& source,
                                                        Point p) const {
    // Becomes a y-up point measured from the source's bottom-left corner, as pixelCoordinate
    // expects. In a view 800 high with a source from 500 to 700 from the top, y = 150 lies 650
    // from the top, so the local y is 50.
    Point local = p;
    if (source.topOriginRect)
        local = Point(p.x - source.topOriginRect->minX(),
                      source.topOriginRect->maxY() - (bounds().height() - p.y));
    const auto pixel = cs::pixelCoordinate(local, source.imageSize, source.bitmap);
    return cs::sampledColor(pixel.x, pixel.y, source.bitmap);
}

std::optional<Color> SelectionOverlayView::sampledColor(const platform::Image& image, Point p) {
    if (image.isNull()) return std::nullopt;
    // One image is held, recognised by its identity; another image replaces it.
    if (!colorSamplerBitmapCache_ || colorSamplerBitmapCache_->imageIdentity != image.identity())
        colorSamplerBitmapCache_ = ColorSamplerBitmapCache{image.identity(), image};
    const platform::Image& bitmap = colorSamplerBitmapCache_->bitmap;
    const auto pixel = cs::pixelCoordinate(p, bitmap.pointSize(), bitmap);
    return cs::sampledColor(pixel.x, pixel.y, bitmap);
}

std::optional<double> SelectionOverlayView::averageBackgroundLuminance(const Rect& rect) {
    const auto& bitmap = backgroundSamplingImage_ ? backgroundSamplingImage_ : backgroundImage_;
    if (!bitmap || bitmap->isNull()) return std::nullopt;
    // Parts outside the picture are cut off, so the average covers only what lies inside.
    const Rect r = rect.standardized().intersection(Rect(Point(), backgroundSamplingImageSize_));
    if (r.isNull() || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    // One entry per rectangle: the key is the rectangle itself.
    char key[128];
    // Seventeen digits tell any two different doubles apart, so different rectangles cannot share
    // an entry. The key does not name the picture, so the cache has to be emptied when the picture
    // changes.
    std::snprintf(key, sizeof key, "%.17g:%.17g:%.17g:%.17g", r.minX(), r.minY(), r.width(), r.height());
    if (auto hit = backgroundLuminanceCache_.find(key); hit != backgroundLuminanceCache_.end())
        return hit->second;
    // At most 24 x 24 = 576 reads, however large the rectangle; a small one gets about one per
    // point.
    const int columns = std::clamp(int(std::ceil(r.width())), 1, 24);
    const int rows = std::clamp(int(std::ceil(r.height())), 1, 24);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Samples lie at the cell centres: a width of 48 gives 24 cells of 2 points, the first
            // read 1 point from the edge.
            const Point q(r.minX() + (i + 0.5) * r.width() / columns,
                          r.minY() + (j + 0.5) * r.height() / rows);
            if (auto c = backgroundColor(q)) {
                sum += luminance(*c);
                ++count;
            }
        }
    if (count == 0) return std::nullopt;
    return backgroundLuminanceCache_[key] = sum / count;
}

// The copy key.

bool SelectionOverlayView::copySampledColor() {
    // The stored sample comes first, so the copied value is the one last sampled for the loupe. A
    // new read is made only when there is a point without a colour.
    std::optional<Color> color = sampledColor_;
    if (!color && sampledPointerPoint_)
        color = activeTool_.isColorSampler() ? sampleColor(*sampledPointerPoint_)
                                             : backgroundColor(*sampledPointerPoint_);
    if (!color) return false;
    sampledColor_ = color;
    const auto& bitmap = backgroundSamplingImage_ ? backgroundSamplingImage_ : backgroundImage_;
    if (sampledPointerPoint_ && bitmap && !bitmap->isNull()) {
        // The log reads the background bitmap, while the colour may include annotations, so its
        // raw samples and its hex value can differ.
        const auto pixel = bitmapPixelCoordinate(*sampledPointerPoint_, *bitmap);
        platform::systemLog("tarnix color sampler " +
                            cs::colorSamplerLogText(pixel.x, pixel.y, *bitmap, *color));
    }
    if (!colorSamplerPasteboard_) colorSamplerPasteboard_ = platform::makePasteboard();
    colorSamplerPasteboard_->writeText(cs::valueText(*color, colorSamplerCopyMode_));
    startColorSamplerCopyFeedback();
    return true;
}

void SelectionOverlayView::startColorSamplerCopyFeedback() {
    // A second copy restarts the full 1.2 seconds. If the earlier timer kept running, its handler
    // would end the new notice too soon.
    stopTimer(colorSamplerCopySuccessTimer_);
    colorSamplerCopySuccessUntil_ = uptimeSeconds() + kCopyNoticeSeconds;
    setNeedsDisplay();
    colorSamplerCopySuccessTimer_ = std::make_unique<QTimer>();
    colorSamplerCopySuccessTimer_->setSingleShot(true);
    colorSamplerCopySuccessTimer_->setInterval(int(kCopyNoticeSeconds * 1000));
    // The handler holds only a weak reference, so a timeout after the view is gone does nothing
    // and the timer does not keep the view alive.
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(colorSamplerCopySuccessTimer_.get(), &QTimer::timeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        SelectionOverlayView* view = *self;
        view->colorSamplerCopySuccessUntil_.reset();
        // Deleting the timer inside its own signal is left to the event loop.
        view->colorSamplerCopySuccessTimer_.release()->deleteLater();
        view->setNeedsDisplay();
    });
    colorSamplerCopySuccessTimer_->start();
}

bool SelectionOverlayView::isColorSamplerCopyNoticeShown() const {
    // The clock is compared as well, so the notice counts as over at its deadline even if the
    // timer fires late.
    return colorSamplerCopySuccessUntil_ && uptimeSeconds() < *colorSamplerCopySuccessUntil_;
}

void SelectionOverlayView::toggleColorSamplerCopyMode() {
    // Without a sample or a pointer there is no loupe to change. clearColorSampler leaves the mode
    // alone, so the choice holds for later samples.
    if (!sampledColor_ && !sampledPointerPoint_) return;
    colorSamplerCopyMode_ = colorSamplerCopyMode_ == ColorSamplerCopyMode::hex ? ColorSamplerCopyMode::rgb
                                                                               : ColorSamplerCopyMode::hex;
    setNeedsDisplay();
}

}  // namespace tarnix
