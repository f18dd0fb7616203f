// The redaction composites: the background with a run of the annotation list burned in by the
// final renderer, for the whole view or only the region the list's redactions touch, reused
// from the longest cached prefix of the list, and cached under keys that describe every input
// (overlay/layers/redaction_cache_keys.h).

#include <cmath>
#include <cstdio>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "overlay/layers/redaction_cache_keys.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Image;
using platform::Point;
using platform::Rect;

namespace {

// Takes seconds and returns milliseconds with two decimals: 0.0125 becomes "12.50".
std::string millis(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", seconds * 1000);
    return buffer;
}

}  // namespace

// With rateLimited set, an event is dropped only if it took under 4 ms and another event was
// logged less than a second ago. A 2 ms cache hit 0.3 s after the last log is skipped, while a 10
// ms one is written. The time of the last log is shared by all events passing through here, so an
// unlimited event also silences quick limited ones that follow it.
void OverlayAnnotationLayers::logRedactionEvent(std::string_view event, const std::string& detail,
                                                double startedAt, bool rateLimited) {
    const double now = wallClockSeconds();
    if (rateLimited && now - startedAt < 0.004 && now - mosaicPerformanceLastCacheLogTime_ < 1) return;
    mosaicPerformanceLastCacheLogTime_ = now;
    logMosaicPerformanceEvent(event, detail, startedAt);
}

// The background image wins whenever it has pixels; the sampling image stands in only in teaching
// pen mode. With neither, callers get nullopt and must cope without pixels.
std::optional<Image> OverlayAnnotationLayers::redactionBackground() const {
    const std::optional<Image>* chosen = nullptr;
    if (source_.backgroundImage() && !source_.backgroundImage()->isNull()) {
        chosen = &source_.backgroundImage();
    } else if (source_.configuration().isTeachingPen && source_.backgroundSamplingImage() &&
               !source_.backgroundSamplingImage()->isNull()) {
        chosen = &source_.backgroundSamplingImage();
    }
    if (!chosen) return std::nullopt;
    // The background covers the view: its points are the view's.
    const Image& image = **chosen;
    // Only the point size is adjusted, so that later conversions between view points and image
    // pixels use the right scale.
    if (image.pointSize() == source_.bounds().size) return image;
    return image.withPointSize(source_.bounds().size);
}

// Accepts a background of any point size and sets it to the view's before building the canvas,
// because the locked selection is measured against the view. The result can be empty, so callers
// have to test it before using its rectangles.
std::optional<RedactionCanvas> OverlayAnnotationLayers::redactionCanvas(const Image& background) const {
    const Image normalized = background.pointSize() == source_.bounds().size
                                 ? background
                                 : background.withPointSize(source_.bounds().size);
    return makeRedactionCanvas(normalized, source_.lockedSelectionRect());
}

// Keeps the list order, which later burns depend on. A text the editor is drawing itself would
// otherwise appear twice, once burned in and once live.
std::vector<CaptureAnnotation> OverlayAnnotationLayers::withoutLiveEditedText(
    const std::vector<CaptureAnnotation>& annotations) const {
    std::vector<CaptureAnnotation> kept;
    kept.reserve(annotations.size());
    for (const CaptureAnnotation& a : annotations)
        if (!source_.isDrawnByTextEditor(a)) kept.push_back(a);
    return kept;
}

// Converts to view space first, then shifts so that origin becomes 0,0 of the target image. With
// an origin x of 100, a view x of 130 lands at 30.
CaptureAnnotation OverlayAnnotationLayers::viewSpaceAnnotation(const CaptureAnnotation& annotation,
                                                               Point origin) const {
    return viewSpaceAnnotation(annotation).offsetBy(-origin.x, -origin.y);
}

std::vector<CaptureAnnotation> OverlayAnnotationLayers::viewSpaceList(
    const std::vector<CaptureAnnotation>& annotations, Point origin) const {
    std::vector<CaptureAnnotation> out;
    out.reserve(annotations.size());
    for (const CaptureAnnotation& a : annotations) out.push_back(viewSpaceAnnotation(a, origin));
    return out;
}

// Mask rectangles are stored relative to the selection's minimum corner, so that corner is added
// and the target origin subtracted. With the selection at x 100 and origin x 40, a mask at x 10
// moves to 70. Without a locked selection the corner counts as 0,0.
std::vector<EraserMask> OverlayAnnotationLayers::viewSpaceMasks(Point origin) const {
    const Point sel = source_.lockedSelectionRect() ? Point(source_.lockedSelectionRect()->minX(),
                                                            source_.lockedSelectionRect()->minY())
                                                    : Point();
    std::vector<EraserMask> out = source_.eraserMasks();
    // The source list is copied above, so this changes only the copy. Standardizing first gives
    // the rectangle a non-negative width and height before it is moved.
    for (EraserMask& m : out) m.rect = m.rect.standardized().offsetBy(sel.x - origin.x, sel.y - origin.y);
    return out;
}

// Annotations and masks are described from the view's own origin, not from a crop's, so one list
// yields one key whichever region is rendered. The "local|" or "full|" prefix that tells the two
// kinds of result apart is added by the callers.
std::string OverlayAnnotationLayers::mosaicCompositeCacheKey(
    const std::vector<CaptureAnnotation>& annotations, const Image& background) const {
    const std::optional<RedactionCanvas> canvas = redactionCanvas(background);
    // The namespace is spelled out because the member of the same name would hide the free
    // function. Without a canvas, the background's own key takes the place of the canvas key.
    return tarnix::mosaicCompositeCacheKey(canvas ? canvas->key : backgroundCacheKey(background),
                                           viewSpaceList(annotations, Point()), viewSpaceMasks(Point()));
}

// The annotations burned into base (the pixels pixelRect of a canvas of canvasPixels), or, when
// the renderer cannot make its bitmap, base with every redaction covered by an opaque fill:
// never the base with its redactions missing.
Image OverlayAnnotationLayers::burnedOrCovered(const Image& base,
                                               const std::vector<CaptureAnnotation>& annotations,
                                               const std::vector<EraserMask>& masks, const Rect& pixelRect,
                                               platform::Size canvasPixels) {
    if (annotations.empty()) return base;
    CaptureAnnotationRenderer::BurnOptions options;
    // These options tell the renderer where base sits inside the whole canvas. The vertical offset
    // is counted from the opposite edge: in a canvas 1000 pixels high, a rectangle at y 200 with
    // height 300 gives 1000 - 500 = 500. For the whole canvas both offsets are 0.
    options.canvasWidth = canvasPixels.width;
    options.canvasHeight = canvasPixels.height;
    options.offsetX = pixelRect.minX();
    options.offsetY = canvasPixels.height - pixelRect.maxY();
    if (auto burnt = CaptureAnnotationRenderer::renderAnnotations(base, annotations, masks, options))
        return *burnt;
    // From here on the burn has failed. A list without a mosaic annotation has nothing to cover,
    // so base is returned without its drawings.
    if (!containsMosaicAnnotation(annotations)) return base;
    auto bitmap = platform::BitmapContext::createCopying(base);
    // Pixels per point, used to scale the outlines to the bitmap: 300 pixels over 150 points gives
    // 2. The lower bound of 1 keeps a zero point size from dividing by zero.
    const double sx = base.pixelWidth() / std::max(1.0, base.pointSize().width);
    const double sy = base.pixelHeight() / std::max(1.0, base.pointSize().height);
    // If even the copy of base cannot be made, the entire area becomes opaque, since single
    // outlines can no longer be filled.
    if (!bitmap) return opaqueCoverImage(base, base.pixelWidth(), base.pixelHeight(), base.pointSize());
    platform::GraphicsContext& g = (*bitmap)->context();
    // Copy mode replaces the pixels under the fill instead of blending with them, so nothing of
    // base shows through.
    g.setBlendMode(platform::BlendMode::copy);
    g.setFillColor(coverColor(base));
    for (const CaptureAnnotation& a : annotations)
        if (auto outline = redactionOutline(a, sx, sy)) g.fillPath(*outline);
    return (*bitmap)->takeImage(base.pointSize());
}

// Returns the view rectangle a local composite has to cover: the union of the redactions' outline
// boxes, each grown by a margin and then cut to the canvas. Annotations that are not redactions do
// not enlarge it. It is empty when no redaction has an outline or when all of them lie off the
// canvas.
std::optional<Rect> OverlayAnnotationLayers::localCompositeRect(
    const std::vector<CaptureAnnotation>& annotations) const {
    const std::optional<Image> background = redactionBackground();
    const std::optional<RedactionCanvas> canvas = background ? redactionCanvas(*background) : std::nullopt;
    const Rect imageRect = canvas ? canvas->drawRect : source_.bounds();
    Rect united = Rect::null();
    bool contributed = false;
    double largestCell = 0;
    bool mosaic = false;
    for (const CaptureAnnotation& a : annotations) {
        if (!isRedaction(a)) continue;
        const auto outline = outlinePath(a);
        if (!outline) continue;
        double margin = 1;
        if (a.mosaicRedaction) {
            // A value of zero or less counts as 1. A blur gets three times its value, so 10 adds
            // 30 points on each side, while a mosaic of 12 adds 12, one cell.
            margin = a.mosaicRedaction->value > 0 ? a.mosaicRedaction->value : 1;
            if (a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur) {
                margin *= 3;
            } else {
                mosaic = true;
                // Mosaics with different cell sizes share one rectangle, which is aligned to the
                // largest cell.
                largestCell = std::max(largestCell, margin);
            }
        }
        united = united.unionWith(outline->boundingBox().insetBy(-margin, -margin));
        contributed = true;
    }
    if (!contributed) return std::nullopt;
    Rect result = united.intersection(imageRect);
    // Alignment comes after the cut to the canvas, and receives the canvas rectangle as well. A
    // cell size of 1 needs no alignment.
    if (mosaic && largestCell > 1) result = mosaicGridAlignedRect(result, largestCell, imageRect);
    if (result.isEmpty()) return std::nullopt;
    return result;
}

// Cuts the needed pixels out of the canvas and burns the list into that crop alone. The rectangle
// comes from localCompositeRect, which looks up redactionBackground() itself, so the background
// passed in must be that same image. An empty result makes mosaicPreviewComposite render the full
// canvas instead.
std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::renderLocalMosaicComposite(
    const std::vector<CaptureAnnotation>& annotations, const Image& background) {
    const double start = wallClockSeconds();
    const std::optional<RedactionCanvas> canvas = redactionCanvas(background);
    const std::optional<Rect> rect = localCompositeRect(annotations);
    // Each step runs only if the one before it succeeded, so a crop implies that canvas and pixels
    // are set and the single test below is enough.
    const std::optional<platform::PixelRect> pixels =
        canvas && rect ? canvas->pixelRectOf(*rect) : std::nullopt;
    const std::optional<Image> crop = pixels ? canvas->pixelsOf(*pixels) : std::nullopt;
    if (!crop) {
        logRedactionEvent("local-composite-failed", "requested=" + std::to_string(annotations.size()), start,
                          false);
        return std::nullopt;
    }
    // The draw rectangle is computed back from the pixel rectangle rather than taken from rect, so
    // the image is drawn exactly over the pixels it was cut from.
    const Rect drawRect = canvas->viewRectOf(*pixels);
    const Point origin = drawRect.origin;
    Image image =
        burnedOrCovered(*crop, viewSpaceList(annotations, origin), viewSpaceMasks(origin),
                        Rect(pixels->x, pixels->y, pixels->width, pixels->height), canvas->pixelSize());
    logRedactionEvent("local-composite-render",
                      "requested=" + std::to_string(annotations.size()) +
                          " drawRect=" + platform::rectLogText(drawRect) +
                          " cropSize=" + platform::rectLogText(Rect(Point(), drawRect.size)),
                      start, true);
    return std::pair(std::move(image), drawRect);
}

std::optional<std::pair<size_t, std::pair<Image, Rect>>>
OverlayAnnotationLayers::longestCachedCompositePrefix(const std::vector<CaptureAnnotation>& annotations,
                                                      const Image& background) {
    // Besides having no shorter prefix to offer, an empty list would make size() - 1 wrap around
    // to a huge unsigned number.
    if (annotations.size() < 2) return std::nullopt;
    // Tries the longest prefix first, so four annotations are looked up as 3, 2, then 1. Each step
    // builds a key over the whole prefix, and the loop ends before k reaches 0.
    for (size_t k = annotations.size() - 1; k >= 1; --k) {
        const std::vector<CaptureAnnotation> prefix(annotations.begin(), annotations.begin() + ptrdiff_t(k));
        // Only "full|" entries qualify: a local composite covers just a region and could not serve
        // as the base of a whole canvas.
        const std::string key = "full|" + mosaicCompositeCacheKey(prefix, background);
        if (const RedactionCacheEntry* entry = mosaicCompositeCache_.find(key))
            return std::pair(k, std::pair(entry->image, entry->drawRect));
    }
    return std::nullopt;
}

// Unlike the local render, this one has a result on every path, with an opaque cover where pixels
// cannot be had. mosaicPreviewComposite relies on that when it reads the result without a test.
std::pair<Image, Rect> OverlayAnnotationLayers::renderFullMosaicComposite(
    const std::vector<CaptureAnnotation>& annotations, const Image& background) {
    const double start = wallClockSeconds();
    const size_t n = annotations.size();
    const std::optional<RedactionCanvas> canvas = redactionCanvas(background);
    if (!canvas) {
        // No part of the background lies under the selection: nothing to burn into.
        return {opaqueCoverImage(std::nullopt, 1, 1, source_.bounds().size), source_.bounds()};
    }
    const Rect whole(0, 0, canvas->pixels.width, canvas->pixels.height);
    const Point origin = canvas->drawRect.origin;
    // The cached image already holds the first k annotations, so only the rest is burned on top:
    // with five annotations and a prefix of three, two remain. Later redactions thus work on the
    // earlier annotations' pixels, as list order demands. The key includes the eraser masks, so a
    // prefix made under other masks is not found.
    if (auto prefix = longestCachedCompositePrefix(annotations, background)) {
        const size_t k = prefix->first;
        const std::vector<CaptureAnnotation> suffix(annotations.begin() + ptrdiff_t(k), annotations.end());
        Image image = burnedOrCovered(prefix->second.first, viewSpaceList(suffix, origin),
                                      viewSpaceMasks(origin), whole, canvas->pixelSize());
        logRedactionEvent("full-composite-render",
                          "source=prefix prefix=" + std::to_string(k) + " suffix=" + std::to_string(n - k) +
                              " requested=" + std::to_string(n),
                          start, false);
        return {std::move(image), canvas->drawRect};
    }
    const std::optional<Image> base = canvas->pixelsOf({0, 0, canvas->pixels.width, canvas->pixels.height});
    Image image = base ? burnedOrCovered(*base, viewSpaceList(annotations, origin), viewSpaceMasks(origin),
                                         whole, canvas->pixelSize())
                       : opaqueCoverImage(std::nullopt, canvas->pixels.width, canvas->pixels.height,
                                          canvas->drawRect.size);
    logRedactionEvent("full-composite-render",
                      "source=background requested=" + std::to_string(n) +
                          " image=" + platform::rectLogText(Rect(Point(), background.pointSize())),
                      start, false);
    return {std::move(image), canvas->drawRect};
}

// Looks in the cache first, then tries a local render if allowed, then a full one. It yields
// nothing without a background, without a canvas, or when the list is empty once the text being
// edited is left out.
std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::mosaicPreviewComposite(
    const std::vector<CaptureAnnotation>& annotations, bool allowsLocalRender) {
    const std::vector<CaptureAnnotation> list = withoutLiveEditedText(annotations);
    const std::optional<Image> background = redactionBackground();
    if (!background || list.empty() || !redactionCanvas(*background)) return std::nullopt;
    const double start = wallClockSeconds();
    const std::string key = mosaicCompositeCacheKey(list, *background);
    const double keySeconds = wallClockSeconds() - start;
    // The two modes have separate entries because their images may cover different rectangles;
    // callers must draw with the rectangle returned beside the image.
    const std::string entryKey = (allowsLocalRender ? "local|" : "full|") + key;
    const std::string requested = " requested=" + std::to_string(list.size());
    const std::string allow = std::string("allowLocal=") + (allowsLocalRender ? "true" : "false");
    if (const RedactionCacheEntry* hit = mosaicCompositeCache_.find(entryKey)) {
        logRedactionEvent("mosaic-preview-composite-cache-hit",
                          allow + requested + " drawRect=" + platform::rectLogText(hit->drawRect) +
                              " keyMs=" + millis(keySeconds),
                          start, true);
        return std::pair(hit->image, hit->drawRect);
    }
    const double renderStart = wallClockSeconds();
    std::optional<std::pair<Image, Rect>> result;
    // A list without a mosaic annotation goes straight to the full render, even when a local one
    // is allowed.
    if (allowsLocalRender && containsMosaicAnnotation(list))
        result = renderLocalMosaicComposite(list, *background);
    const bool full = !result;
    if (full) result = renderFullMosaicComposite(list, *background);
    ++mosaicCounters_.compositeRenders;
    mosaicCompositeCache_.insert(entryKey, {result->first, result->second});
    // A full render made in local mode is stored under both keys. Without the second entry,
    // cachedFullComposite and the prefix search, which look only for "full|" keys, would miss it.
    if (full && allowsLocalRender)
        mosaicCompositeCache_.insert("full|" + key, {result->first, result->second});
    logRedactionEvent("mosaic-preview-composite-cache-miss",
                      allow + " rendered=" + (full ? "full" : "local") + requested + " drawRect=" +
                          platform::rectLogText(result->second) + " keyMs=" + millis(keySeconds) +
                          " renderMs=" + millis(wallClockSeconds() - renderStart),
                      start, false);
    return result;
}

// Only looks up and never renders, so a miss costs no more than building the key. The list is
// keyed exactly as given.
std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::cachedFullComposite(
    const std::vector<CaptureAnnotation>& annotations) {
    const std::optional<Image> background = redactionBackground();
    if (!background || annotations.empty()) return std::nullopt;
    const double start = wallClockSeconds();
    const RedactionCacheEntry* entry =
        mosaicCompositeCache_.find("full|" + mosaicCompositeCacheKey(annotations, *background));
    logRedactionEvent("cached-full-composite-lookup",
                      std::string("result=") + (entry ? "hit" : "miss") +
                          " requested=" + std::to_string(annotations.size()),
                      start, true);
    if (!entry) return std::nullopt;
    return std::pair(entry->image, entry->drawRect);
}

// Records the state before a geometry edit: the annotations, their full composite if one is
// already cached, and the key that describes them. A missing composite is not rendered here, so
// starting an edit stays quick.
void OverlayAnnotationLayers::beginMosaicGeometryEditing() {
    const double start = wallClockSeconds();
    mosaicGeometryEditingStartAnnotations_ = source_.annotations();
    mosaicGeometryEditingStartComposite_ = cachedFullComposite(source_.annotations());
    // Cleared first so that a key from an earlier edit does not survive when there is no
    // background image.
    mosaicGeometryEditingStartCompositeKey_.reset();
    // With a usable background image redactionBackground() has a value, so dereferencing it is
    // valid. In teaching pen mode with only a sampling image the key stays unset.
    if (source_.backgroundImage() && !source_.backgroundImage()->isNull())
        mosaicGeometryEditingStartCompositeKey_ =
            mosaicCompositeCacheKey(source_.annotations(), *redactionBackground());
    if (containsMosaicAnnotation(source_.annotations())) {
        logRedactionEvent("geometry-start",
                          std::string("startComposite=") +
                              (mosaicGeometryEditingStartComposite_ ? "hit" : "miss") +
                              " startKey=" + (mosaicGeometryEditingStartCompositeKey_ ? "set" : "nil"),
                          start, false);
    }
}

// Drops what was made from the old background's pixels: three caches, and the composite and key
// saved at the start of a geometry edit. The annotations saved with them stay, as they hold no
// background pixels.
void OverlayAnnotationLayers::redactionBackgroundDidChange() {
    mosaicCompositeCache_.clear();
    mosaicDraftPreviewCache_.clear();
    mosaicDraftRedactedBaseCache_.clear();
    mosaicGeometryEditingStartComposite_.reset();
    mosaicGeometryEditingStartCompositeKey_.reset();
    invalidateEraserComposites(true);
}

// Reports entry counts and bytes for four caches: the three that redactionBackgroundDidChange
// clears by name, and the one for outside-masked annotations.
OverlayAnnotationLayers::RedactionCacheUsage OverlayAnnotationLayers::redactionCacheUsage() const {
    RedactionCacheUsage usage;
    usage.compositeEntries = mosaicCompositeCache_.count();
    usage.compositeBytes = mosaicCompositeCache_.bytes();
    usage.draftPreviewEntries = mosaicDraftPreviewCache_.count();
    usage.draftPreviewBytes = mosaicDraftPreviewCache_.bytes();
    usage.redactedBaseEntries = mosaicDraftRedactedBaseCache_.count();
    usage.redactedBaseBytes = mosaicDraftRedactedBaseCache_.bytes();
    usage.outsideMaskedEntries = outsideMaskedAnnotationCache_.count();
    usage.outsideMaskedBytes = outsideMaskedAnnotationCache_.bytes();
    return usage;
}

}  // namespace tarnix
