// The colour sampler's pixel sources: the colour the user sees at a point, the desktop alone,
// the highlighter over a dark desktop, the rendered patch around the pointer and the average
// luminance of an area.

#include "overlay/tools/color_sampler_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/system_log.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace cs = color_sampler;

namespace {

// Answers what colour lies at a view point by trying sources in order: a highlighter over dark
// ground, a rendered patch, the drawn redactions, then the desktop picture. A point is first
// converted to the source's own space, then to a pixel, and the pixel is read. The pixel step, the
// last patch and the average luminances are kept between calls, so the owner has to report changes
// through backgroundDidChange() and dropRetainedPatch() or old values are returned.
double luminance(const Color& c) {
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    // Clamping makes the nearer end count beyond the segment: for (0,0) to (10,0) and the point
    // (13,4), t is 1.3, becomes 1, and the distance is 5. A segment of no length keeps t at 0 and
    // measures to its start.
    if (lengthSquared > 0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

const std::optional<platform::Image>& ColorSamplerPixels::samplingBitmap() const {
    // Returns the host's own object by reference, so it must not be kept across a change of the
    // background.
    return host_.samplingBackground() ? host_.samplingBackground() : host_.shownBackground();
}

// The background alone: the full-resolution picture under a view point.
std::optional<Color> ColorSamplerPixels::backgroundColor(Point p) const {
    const auto& bitmap = samplingBitmap();
    if (!bitmap || bitmap->isNull()) return std::nullopt;
    const auto pixel = bitmapPixelCoordinate(p, *bitmap);
    return cs::sampledColor(pixel.x, pixel.y, *bitmap);
}

cs::PixelCoordinate ColorSamplerPixels::bitmapPixelCoordinate(Point p, const platform::Image& bitmap) const {
    return cs::pixelCoordinate(p, host_.samplingBackgroundSize(), bitmap);
}

// What the user sees at a point: a highlighter over a dark background, else the patch rendered
// with every annotation, else the background.
std::optional<Color> ColorSamplerPixels::sampleColor(Point p) {
    const std::optional<Rect> selection = host_.lockedSelection();
    if (!selection || !selection->standardized().contains(p)) return std::nullopt;
    if (auto marker = markerColorOverDarkBackground(p)) return marker;
    // A patch settles the answer, even when it gives no colour. Falling through to the desktop
    // could show pixels that an annotation covers.
    if (auto patch = patchSource(p)) return sampledColor(*patch, p);
    // Must come before the plain background, which still holds what the redactions hide.
    if (auto redacted = redactionSource()) return sampledColor(*redacted, p);
    return backgroundColor(p);
}

std::optional<Color> ColorSamplerPixels::markerColorOverDarkBackground(Point p) const {
    const std::optional<Rect> selection = host_.lockedSelection();
    // Annotations are stored relative to the selection, so its origin is added to bring the
    // strokes into view space.
    const Point origin = selection ? Point(selection->minX(), selection->minY()) : Point();
    const std::vector<CaptureAnnotation>& annotations = host_.sampledAnnotations();
    // Runs from the last annotation to the first; testing before the decrement keeps the unsigned
    // index from wrapping, also for an empty list.
    for (size_t i = annotations.size(); i-- > 0;) {
        const CaptureAnnotation& a = annotations[i];
        if (a.kind != CaptureAnnotationKind::marker || !a.markerLine) continue;
        const Point start(a.markerLine->start.x + origin.x, a.markerLine->start.y + origin.y);
        const Point end(a.markerLine->end.x + origin.x, a.markerLine->end.y + origin.y);
        // Half the stroke's width plus one point of tolerance: a stroke 10 wide reaches 6 points
        // from its centre line.
        const double reach = std::max(a.style.strokeWidth * 0.5 + 1, 1.0);
        if (distanceToSegment(p, start, end) > reach) continue;
        // The topmost stroke within reach decides.
        int samples = 0, dark = 0;
        // Takes 17 evenly spaced samples, both ends included. The whole stroke is judged, not just
        // the pointer's place, so the answer is the same all along it.
        for (int k = 0; k <= 16; ++k) {
            const double t = k / 16.0;
            const auto c =
                backgroundColor({start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t});
            if (!c) continue;
            ++samples;
            if (luminance(*c) < 0.12) ++dark;
        }
        // About three quarters must be dark: 17 samples need 12 by integer division. A single
        // sample would need 0, hence the minimum of 1. Strokes further down are not considered
        // after this.
        if (samples == 0 || dark < std::max(1, 3 * samples / 4)) return std::nullopt;
        // Pure blue has a luminance of 0.0722 and is reported as white, while pure red at 0.2126
        // keeps its colour.
        return luminance(a.style.strokeColor) < 0.18 ? Color::white() : a.style.strokeColor;
    }
    return std::nullopt;
}

Size ColorSamplerPixels::resolvedMagnifierPixelStep() {
    if (pixelStep_) return *pixelStep_;
    const auto step = [](Size points, Size pixels) {
        // A picture 1440 points and 2880 pixels wide gives 0.5. The minimum of 1 prevents a
        // division by zero.
        return Size(points.width / std::max(pixels.width, 1.0), points.height / std::max(pixels.height, 1.0));
    };
    const std::optional<platform::Image>& shown = host_.shownBackground();
    if (shown && !shown->isNull()) {
        // Only this result is kept. The fallbacks below are worked out anew, so a shown background
        // that arrives later takes over.
        pixelStep_ = step(shown->pointSize(), shown->pixelSize());
        return *pixelStep_;
    }
    const std::optional<platform::Image>& sampling = host_.samplingBackground();
    if (sampling && !sampling->isNull()) return step(host_.samplingBackgroundSize(), sampling->pixelSize());
    return {1, 1};
}

// A patch around the point on a 64-point grid with a 32-point margin, reused while the
// ten-pixel probe around the pointer stays inside it.
std::optional<ColorSamplerPixelSource> ColorSamplerPixels::patchSource(Point p) {
    const Size s = resolvedMagnifierPixelStep();
    const Rect view = host_.viewBounds();
    // The pointer's y is flipped to top origin: in a view 900 high with a step of 0.5, y 700 gives
    // a probe from 197.5 to 202.5. Clipping to the view lets a pointer near the edge still match a
    // clipped patch.
    const Rect probe =
        Rect(p.x - 5 * s.width, view.height() - p.y - 5 * s.height, 10 * s.width, 10 * s.height)
            .intersection(Rect(0, 0, view.width(), view.height()));
    if (probe.isNull() || probe.isEmpty()) return std::nullopt;
    // A change of the view's bounds also rules out the kept patch, since its flipped coordinates
    // depend on the height.
    if (retainedPatch_ && retainedPatch_->bounds == view && retainedPatch_->source.topOriginRect &&
        retainedPatch_->source.topOriginRect->contains(probe))
        return retainedPatch_->source;
    // A probe from 130 to 135 gives a patch from 96 to 224, before clipping to the view. The
    // margin lets the pointer cross a grid line without a new render at once.
    const double left = std::floor(probe.minX() / 64) * 64 - 32,
                 top = std::floor(probe.minY() / 64) * 64 - 32;
    const double right = std::ceil(probe.maxX() / 64) * 64 + 32,
                 bottom = std::ceil(probe.maxY() / 64) * 64 + 32;
    const Rect patch =
        Rect(left, top, right - left, bottom - top).intersection(Rect(0, 0, view.width(), view.height()));
    const std::optional<ColorSamplerPixelHost::PatchRender> rendered = host_.renderSamplingPatch(patch);
    if (!rendered) return std::nullopt;
    // Counts failed and empty renders too, but not a host that had nothing to render from.
    ++patchRenderCount_;
    if (!*rendered) {
        platform::systemLog("tarnix color sampling patch failed: could not create " + rendered->error());
        return std::nullopt;
    }
    if (!**rendered) return std::nullopt;
    // The three stars unwrap the optional, the expected and the inner optional, all checked above.
    // A failed render never gets here, so it is tried again on the next call.
    retainedPatch_ = RetainedPatch{view, ***rendered};
    return ***rendered;
}

std::optional<ColorSamplerPixelSource> ColorSamplerPixels::gridSource(std::optional<Point> patchAt) {
    if (patchAt) {
        if (auto patch = patchSource(*patchAt)) return patch;
    }
    // Before the plain background: the redactions the user sees, never the pixels they hide.
    if (auto redacted = redactionSource()) return redacted;
    const auto& bitmap = samplingBitmap();
    if (bitmap && !bitmap->isNull())
        return ColorSamplerPixelSource{host_.samplingBackgroundSize(), *bitmap, {}};
    return std::nullopt;
}

std::optional<Color> ColorSamplerPixels::sampledColor(const ColorSamplerPixelSource& source, Point p) const {
    Point local = p;
    // Gives the distance from the patch's left and bottom edges. For a patch from 100 to 300 (top
    // origin) in a view 900 high, y 700 is 200 from the top and so 100 above the patch's bottom.
    if (source.topOriginRect)
        local = Point(p.x - source.topOriginRect->minX(),
                      source.topOriginRect->maxY() - (host_.viewBounds().height() - p.y));
    const auto pixel = cs::pixelCoordinate(local, source.imageSize, source.bitmap);
    return cs::sampledColor(pixel.x, pixel.y, source.bitmap);
}

std::optional<double> ColorSamplerPixels::averageBackgroundLuminance(const Rect& rect) {
    const auto& bitmap = samplingBitmap();
    if (!bitmap || bitmap->isNull()) return std::nullopt;
    const Rect r = rect.standardized().intersection(Rect(Point(), host_.samplingBackgroundSize()));
    // Written as negated comparisons so that NaN sizes are rejected as well.
    if (r.isNull() || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    // One entry per rectangle: the key is the rectangle itself.
    char key[128];
    // Seventeen significant digits tell different doubles apart, so two areas cannot share a key
    // by rounding. The key is made after clipping, so areas that clip to the same rectangle share
    // one entry.
    std::snprintf(key, sizeof key, "%.17g:%.17g:%.17g:%.17g", r.minX(), r.minY(), r.width(), r.height());
    if (auto hit = luminanceCache_.find(key); hit != luminanceCache_.end()) return hit->second;
    // About one sample per point, up to 24 each way: a width of 10.2 takes 11 columns, and a large
    // area costs no more than 576 reads.
    const int columns = std::clamp(int(std::ceil(r.width())), 1, 24);
    const int rows = std::clamp(int(std::ceil(r.height())), 1, 24);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Samples the middle of each cell: 24 columns over a width of 48 read at 1, 3, 5 and
            // so on from the left edge.
            const Point q(r.minX() + (i + 0.5) * r.width() / columns,
                          r.minY() + (j + 0.5) * r.height() / rows);
            if (auto c = backgroundColor(q)) {
                sum += luminance(*c);
                ++count;
            }
        }
    // Nothing is cached when no pixel could be read, so a later call tries again.
    if (count == 0) return std::nullopt;
    return luminanceCache_[key] = sum / count;
}

// The cached values do not record which picture they came from, so they have to go together. The
// render count is kept.
void ColorSamplerPixels::backgroundDidChange() {
    pixelStep_.reset();
    retainedPatch_.reset();
    luminanceCache_.clear();
}

}  // namespace tarnix
