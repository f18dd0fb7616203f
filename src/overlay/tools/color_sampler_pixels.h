#pragma once
// The pixels the colour sampler and the tools read of the frozen desktop: the colour the user
// sees at a view point (a highlighter over a dark background, a patch rendered with every
// annotation, the redactions as drawn, else the desktop), the desktop alone, the average
// luminance of an area and the size of one desktop pixel in points. Its caches live here; the
// pictures and the renders come from the view through ColorSamplerPixelHost.
//
// Coordinates are the overlay view's (y up) unless a name says "top origin". Main thread only.

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/tools/color_sampler_values.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/image.h"

namespace tarnix {

// A bitmap to read colours from, covering imageSize points.
struct ColorSamplerPixelSource {
    platform::Size imageSize;
    platform::Image bitmap;
    // Where the bitmap lies in the view, top origin; none when it spans the view.
    std::optional<platform::Rect> topOriginRect;
};

// What the sampler reads of the view that shows the overlay.
class ColorSamplerPixelHost {
  public:
    virtual ~ColorSamplerPixelHost() = default;

    // The picture shown under the overlay, and the full-resolution picture colours are read
    // from with the size in points it covers.
    virtual const std::optional<platform::Image>& shownBackground() const = 0;
    virtual const std::optional<platform::Image>& samplingBackground() const = 0;
    virtual platform::Size samplingBackgroundSize() const = 0;
    virtual std::optional<platform::Rect> lockedSelection() const = 0;
    // The document's annotations, in selection space.
    virtual const std::vector<CaptureAnnotation>& sampledAnnotations() const = 0;
    virtual platform::Rect viewBounds() const = 0;
    // A render of the view's picture (top-origin rectangle) with every annotation and eraser
    // mask. None: nothing could be rendered from (no render made). An error: the render failed
    // at the named stage. An empty value: the render gave nothing.
    using PatchRender = std::expected<std::optional<ColorSamplerPixelSource>, std::string>;
    virtual std::optional<PatchRender> renderSamplingPatch(const platform::Rect& topOriginPatch) = 0;
    // The redactions burnt into the desktop (covered where they cannot be computed), for when
    // no patch can be rendered; none when no redaction is drawn.
    virtual std::optional<ColorSamplerPixelSource> redactionSource() = 0;
};

class ColorSamplerPixels {
  public:
    explicit ColorSamplerPixels(ColorSamplerPixelHost& host) : host_(host) {}

    // What the user sees at a point inside the locked selection: a highlighter over a dark
    // background, else the rendered patch, else the redactions, else the desktop.
    std::optional<platform::Color> sampleColor(platform::Point point);
    // The desktop alone under a point.
    std::optional<platform::Color> backgroundColor(platform::Point point) const;
    // A highlighter's colour where its topmost stroke within reach runs over a mostly dark
    // desktop (white for a dark highlighter); none elsewhere.
    std::optional<platform::Color> markerColorOverDarkBackground(platform::Point point) const;
    // The average luminance of the desktop over an area, one cached value per area.
    std::optional<double> averageBackgroundLuminance(const platform::Rect& rect);
    // The size of one desktop pixel in points.
    platform::Size resolvedMagnifierPixelStep();

    // A patch around the point rendered with every annotation and mask, reused while the
    // pointer's probe stays inside it.
    std::optional<ColorSamplerPixelSource> patchSource(platform::Point point);
    // What the loupe's grid reads: the patch at a point (when given), else the redactions,
    // else the desktop.
    std::optional<ColorSamplerPixelSource> gridSource(std::optional<platform::Point> patchAt);
    std::optional<ColorSamplerPixelSource> redactionSource() { return host_.redactionSource(); }
    std::optional<platform::Color> sampledColor(const ColorSamplerPixelSource& source,
                                                platform::Point point) const;
    // The pixel of the sampling picture under a point, with that picture.
    color_sampler::PixelCoordinate bitmapPixelCoordinate(platform::Point point,
                                                         const platform::Image& bitmap) const;
    const std::optional<platform::Image>& samplingBitmap() const;

    // How many patches were rendered.
    int patchRenderCount() const { return patchRenderCount_; }
    // The annotations or the selection changed: the kept patch is stale.
    void dropRetainedPatch() { retainedPatch_.reset(); }
    // The desktop changed: nothing read of it is kept.
    void backgroundDidChange();

  private:
    struct RetainedPatch {
        platform::Rect bounds;
        ColorSamplerPixelSource source;
    };

    ColorSamplerPixelHost& host_;
    std::optional<RetainedPatch> retainedPatch_;
    std::optional<platform::Size> pixelStep_;
    std::unordered_map<std::string, double> luminanceCache_;
    int patchRenderCount_ = 0;
};

}  // namespace tarnix
