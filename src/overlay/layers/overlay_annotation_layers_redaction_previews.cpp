// Local previews of one redaction while it is drawn or edited, and the helpers of the draft
// preview. A preview covers the redaction's outline bounds and shows, pixel for pixel, what the
// final image will show there: the base below the redaction, and inside the outline the
// redacted base, taken from tiles of the whole redacted base that are computed once per base,
// kind and value. A drag therefore computes only the tiles it reaches for the first time, and
// every other step composes cached pixels.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "overlay/layers/redaction_cache_keys.h"
#include "platform/core/system_log.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix {

using platform::Image;
using platform::PixelRect;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

std::string_view kindText(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::mosaicStroke ? "mosaicStroke" : "mosaicRectangle";
}

std::string redactionText(const CaptureMosaicRedaction& r) {
    return std::string(r.type == CaptureMosaicRedactionType::gaussianBlur ? "gaussianBlur:"
                                                                          : "pixelMosaic:") +
           std::to_string(r.value);
}

// The events of the three preview routes. The previews are assembled from redacted tiles, so
// there is no second crop to a local draw rectangle and no composition that could fail on its
// own: a failure to make the redacted pixels for any other reason than the base is the mask's.
constexpr RedactionPreviewEvents kLocalPreviewEvents{
    "local-preview-cache-hit",   "local-preview-redacted-crop-render",
    "local-preview-crop-failed", "local-preview-mask-failed",
    "local-preview-render",
};
constexpr RedactionPreviewEvents kLocalPreviewWithBaseEvents{
    "local-preview-with-base-cache-hit",   "local-preview-with-base-redacted-crop-render",
    "local-preview-with-base-crop-failed", "local-preview-with-base-mask-failed",
    "local-preview-with-base-render",
};
// The full-image draft preview reads its redacted pixels from the same tiles; it reports only
// its own outcome, each render and failure unconditionally.
constexpr RedactionPreviewEvents kFullImageDraftPreviewEvents{
    "full-image-draft-preview-cache-hit",
    "",
    "full-image-draft-preview-failed",
    "full-image-draft-preview-failed",
    "full-image-draft-preview-render",
    false,
    false,
};

PixelRect grown(const PixelRect& r, int by, Size pixelSize) {
    const int x0 = std::max(0, r.x - by), y0 = std::max(0, r.y - by);
    const int x1 = std::min(int(pixelSize.width), r.x + r.width + by);
    const int y1 = std::min(int(pixelSize.height), r.y + r.height + by);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

// An unrotated rectangle clips as a rectangle: the painter's fast path, beside the dirty region.
void OverlayAnnotationLayers::clipToRedactionOutline(platform::GraphicsContext& g,
                                                     const CaptureAnnotation& annotation,
                                                     const platform::Path& outline) const {
    if (annotation.kind == CaptureAnnotationKind::mosaicRectangle &&
        std::fabs(annotation.rotationAngle) < 0.001)
        g.clipToRect(outline.boundingBox());
    else
        g.clipToPath(outline);
}

std::optional<platform::Path> OverlayAnnotationLayers::outlinePath(
    const CaptureAnnotation& annotation) const {
    if (!isRedaction(annotation)) return std::nullopt;
    CaptureAnnotation a = viewSpaceAnnotation(annotation);
    // The outline exists without a redaction too (a draft before its value is chosen).
    if (!a.mosaicRedaction) a.mosaicRedaction = CaptureMosaicRedaction{};
    return redactionOutline(a, 1, 1);
}

void OverlayAnnotationLayers::drawRedactionThroughOutline(
    platform::GraphicsContext& g, const CaptureAnnotation& annotation,
    const std::optional<std::pair<Image, Rect>>& image) {
    const std::optional<platform::Path> outline = outlinePath(annotation);
    if (!outline) return;
    g.saveGState();
    clipToRedactionOutline(g, annotation, *outline);
    g.setBlendMode(platform::BlendMode::copy);
    g.setAlpha(1);
    if (image && !image->first.isNull()) {
        g.setInterpolation(false);
        g.drawImage(image->first, image->second);
    } else {
        // Fails closed: what cannot be redacted is covered.
        g.setFillColor(coverColor(std::nullopt));
        g.fillPath(*outline);
    }
    g.restoreGState();
}

std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::redactionPreview(
    const CaptureAnnotation& annotation, const std::string& baseKey, const RedactionCanvas& canvas,
    const RedactionBasePixels& basePixels, const RedactionPreviewEvents& events,
    std::optional<size_t> existing) {
    if (!annotation.mosaicRedaction || !isRedaction(annotation)) return std::nullopt;
    const double start = wallClockSeconds();
    const CaptureAnnotation a = viewSpaceAnnotation(annotation);
    const auto viewOutline = redactionOutline(a, 1, 1);
    if (!viewOutline) return std::nullopt;
    const std::optional<PixelRect> pixels = canvas.pixelRectOf(viewOutline->boundingBox().insetBy(-1, -1));
    if (!pixels) return std::nullopt;
    const PixelRect P = *pixels;
    // The pixels processed are those drawn: the processing and the draw rectangle are one.
    const Rect D = canvas.viewRectOf(P);
    const CaptureMosaicRedaction& redaction = *a.mosaicRedaction;
    const std::string existingField = existing ? " existing=" + std::to_string(*existing) : std::string();
    const std::string redactionField = " redaction=" + redactionText(redaction);
    const std::string kindFields = "kind=" + std::string(kindText(a.kind)) + existingField;
    const std::string drawRect = " drawRect=" + platform::rectLogText(D);
    const std::string processingRect = " processingRect=" + platform::rectLogText(D);
    const auto log = [&](std::string_view event, const std::string& detail, double since, bool rateLimited) {
        if (!event.empty()) logRedactionEvent(event, detail, since, rateLimited);
    };

    const std::string key = "local|" + baseKey + "|" + annotationCacheSignature(a) + "|" + rectSignature(D);
    if (const RedactionCacheEntry* hit = mosaicDraftPreviewCache_.find(key)) {
        log(events.cacheHit, kindFields + redactionField + drawRect, start, true);
        return std::pair(hit->image, hit->drawRect);
    }
    // Only the redacted pixels: callers draw a preview through the outline, so outside it
    // what lies below shows anyway.
    const int64_t rendersBefore = mosaicCounters_.redactedBaseRenders;
    // The base is read only to compute redacted pixels (cached tiles, or a small region by
    // itself): whether it was read tells whether anything was computed.
    bool baseRead = false, baseFailed = false;
    const RedactionBasePixels watchedBase = [&basePixels, &baseRead, &baseFailed](const PixelRect& r) {
        baseRead = true;
        std::optional<Image> base = basePixels(r);
        if (!base) baseFailed = true;
        return base;
    };
    const double redactedStart = wallClockSeconds();
    const std::optional<Image> redacted =
        redactedRegion(watchedBase, canvas.pixelSize(), baseKey, redaction.type, redaction.value, P,
                       mosaicDraftRedactedBaseCache_, mosaicCounters_.redactedBaseRenders);
    if (!redacted) {
        // Fails closed: the area is covered by its average colour, and nothing is cached.
        if (baseFailed)
            log(events.cropFailed, kindFields + drawRect + processingRect, start, false);
        else
            log(events.maskFailed, kindFields + drawRect, start, false);
        return std::pair(opaqueCoverImage(basePixels(P), P.width, P.height, D.size), D);
    }
    if (baseRead)
        log(events.redactedCropRender,
            existingField.empty() ? redactionField.substr(1) + processingRect
                                  : existingField.substr(1) + redactionField + processingRect,
            redactedStart, false);
    if (mosaicCounters_.redactedBaseRenders == rendersBefore && wallClockSeconds() - start < 0.003)
        prefetchRedactedTile(basePixels, canvas.pixelSize(), baseKey, redaction.type, redaction.value, P,
                             mosaicDraftRedactedBaseCache_, mosaicCounters_.redactedBaseRenders);
    const Image preview = redacted->withPointSize(D.size);
    ++mosaicCounters_.previewRenders;
    mosaicDraftPreviewCache_.insert(key, {preview, D});
    const std::string cacheField =
        events.reportsRedactedCache ? std::string(" redactedCache=") + (baseRead ? "miss" : "hit") : "";
    log(events.render, kindFields + redactionField + cacheField + drawRect + processingRect, start,
        !baseRead && events.renderRateLimitedWhenCached);
    return std::pair(preview, D);
}

std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::localRedactionPreview(
    const CaptureAnnotation& annotation, const Image& base, const std::string& baseKey,
    const RedactionPreviewEvents* events, std::optional<size_t> existing) {
    const std::optional<Image> background = redactionBackground();
    const std::optional<RedactionCanvas> canvas = background ? redactionCanvas(*background) : std::nullopt;
    if (base.isNull() || !canvas) return std::nullopt;
    // The base covers either the whole view (the background) or the canvas (a composite).
    const bool coversView = base.pixelSize() == canvas->background.pixelSize();
    const bool coversCanvas = base.pixelSize() == canvas->pixelSize();
    const int dx = coversView ? canvas->pixels.x : 0, dy = coversView ? canvas->pixels.y : 0;
    auto pixels = [&base, coversView, coversCanvas, dx, dy](const PixelRect& r) -> std::optional<Image> {
        if (!coversView && !coversCanvas) return std::nullopt;
        auto crop = base.cropped({r.x + dx, r.y + dy, r.width, r.height});
        if (!crop) return std::nullopt;
        return *crop;
    };
    return redactionPreview(annotation, canvas->key + "|" + baseKey, *canvas, pixels,
                            events ? *events : kLocalPreviewEvents, existing);
}

std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::localRedactionPreviewWithBase(
    const CaptureAnnotation& annotation, const std::vector<CaptureAnnotation>& existing,
    const Image& background) {
    const std::optional<RedactionCanvas> canvas = redactionCanvas(background);
    if (!canvas) return std::nullopt;
    const std::vector<CaptureAnnotation> below = withoutLiveEditedText(existing);
    if (below.empty())
        return localRedactionPreview(annotation, canvas->background, "bg", &kLocalPreviewWithBaseEvents, 0);
    // The pixels below the redaction: the canvas with the other annotations burned in, made
    // for each rectangle asked for, read far enough around it that their own redactions come
    // out as they do over the whole canvas.
    int reach = 2;
    for (const CaptureAnnotation& a : below)
        if (isRedaction(a) && a.mosaicRedaction)
            reach = std::max(reach, redactionReach(a.mosaicRedaction->type, a.mosaicRedaction->value) + 2);
    const RedactionCanvas& c = *canvas;
    auto pixels = [this, &c, &below, reach](const PixelRect& r) -> std::optional<Image> {
        const double start = wallClockSeconds();
        const PixelRect input = grown(r, reach, c.pixelSize());
        const std::string detail = "existing=" + std::to_string(below.size()) +
                                   " processingRect=" + platform::rectLogText(c.viewRectOf(input));
        auto crop = c.pixelsOf(input);
        if (!crop) {
            logRedactionEvent("local-base-crop-failed", detail, start, false);
            return std::nullopt;
        }
        const Point origin = c.viewRectOf(input).origin;
        const Image burnt = burnedOrCovered(*crop, viewSpaceList(below, origin), viewSpaceMasks(origin),
                                            Rect(input.x, input.y, input.width, input.height), c.pixelSize());
        auto part = burnt.cropped({r.x - input.x, r.y - input.y, r.width, r.height});
        if (!part) return std::nullopt;
        logRedactionEvent("local-base-render", detail, start, true);
        return *part;
    };
    const std::string baseKey = "local-base|" + mosaicCompositeCacheKey(below, background);
    return redactionPreview(annotation, baseKey, c, pixels, kLocalPreviewWithBaseEvents, below.size());
}

Image OverlayAnnotationLayers::redactedBaseImage(const Image& image, const std::string& key,
                                                 CaptureMosaicRedactionType type, int value) {
    const double start = wallClockSeconds();
    const std::string redactedKey =
        key + (type == CaptureMosaicRedactionType::gaussianBlur ? "|gaussianBlur|" : "|pixelMosaic|") +
        std::to_string(value);
    const std::string detail = "redaction=" + redactionText({type, value}) +
                               " image=" + platform::rectLogText(Rect(Point(), image.pointSize()));
    if (const RedactionCacheEntry* hit = mosaicDraftRedactedBaseCache_.find(redactedKey)) {
        logRedactionEvent("redacted-base-cache-hit", detail, start, true);
        return hit->image;
    }
    auto pixels = [&image](const PixelRect& r) -> std::optional<Image> {
        auto crop = image.cropped(r);
        if (!crop) return std::nullopt;
        return *crop;
    };
    const PixelRect whole{0, 0, image.pixelWidth(), image.pixelHeight()};
    std::optional<Image> redacted =
        redactedRegion(pixels, image.pixelSize(), key, type, value, whole, mosaicDraftRedactedBaseCache_,
                       mosaicCounters_.redactedBaseRenders);
    if (!redacted) {
        logRedactionEvent("redacted-base-failed", detail, start, false);
        return opaqueCoverImage(image, image.pixelWidth(), image.pixelHeight(), image.pointSize());
    }
    Image out = redacted->withPointSize(image.pointSize());
    mosaicDraftRedactedBaseCache_.insert(redactedKey, {out, Rect(Point(), image.pointSize())});
    logRedactionEvent("redacted-base-render", detail, start, false);
    return out;
}

std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::mosaicDraftPreview(
    const CaptureAnnotation& draft) {
    if (!draft.mosaicRedaction || !isRedaction(draft)) return std::nullopt;
    const std::optional<Image> background = redactionBackground();
    if (!background) {
        // Nothing to compute the redaction from: the draft covers what lies below it.
        const Rect D = draftPreviewRect(draft, draft.mosaicRedaction->type, draft.mosaicRedaction->value);
        return std::pair(opaqueCoverImage(std::nullopt, std::max(1, int(std::ceil(D.width()))),
                                          std::max(1, int(std::ceil(D.height()))), D.size),
                         D);
    }
    if (source_.annotations().empty()) {
        // A blur rectangle over nothing yet reads the whole desktop's redacted pixels.
        if (draft.kind == CaptureAnnotationKind::mosaicRectangle &&
            draft.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur)
            return fullImageDraftPreview(draft, draft.mosaicRedaction->type, draft.mosaicRedaction->value,
                                         *background);
        return localRedactionPreview(draft, *background, "bg");
    }
    return localRedactionPreviewWithBase(draft, source_.annotations(), *background);
}

bool OverlayAnnotationLayers::drawMosaicRectangleDraftDirectly(platform::GraphicsContext& g,
                                                               const CaptureAnnotation& draft) {
    const double start = wallClockSeconds();
    const std::optional<Image> background = redactionBackground();
    if (draft.kind != CaptureAnnotationKind::mosaicRectangle || !draft.mosaicRedaction || !background ||
        !source_.annotations().empty())
        return false;
    const std::optional<platform::Path> outline = outlinePath(draft);
    const std::optional<RedactionCanvas> canvas = redactionCanvas(*background);
    if (!outline || !canvas) return false;
    // The cached tiles of the redacted canvas, drawn straight through the outline: a step of
    // the drag copies only the pixels it shows.
    std::optional<RedactedTiles> tiles;
    const RedactionCanvas& c = *canvas;
    auto basePixels = [&c](const PixelRect& r) { return c.pixelsOf(r); };
    const auto pixels = canvas->pixelRectOf(outline->boundingBox().insetBy(-1, -1));
    const int64_t rendersBefore = mosaicCounters_.redactedBaseRenders;
    if (pixels) {
        tiles = redactedTiles(basePixels, c.pixelSize(), c.key + "|bg", draft.mosaicRedaction->type,
                              draft.mosaicRedaction->value, *pixels, mosaicDraftRedactedBaseCache_,
                              mosaicCounters_.redactedBaseRenders);
    }
    g.saveGState();
    clipToRedactionOutline(g, draft, *outline);
    g.setBlendMode(platform::BlendMode::copy);
    g.setAlpha(1);
    if (tiles) {
        g.setInterpolation(false);
        for (const auto& [tile, rect] : *tiles) g.drawImage(tile, canvas->viewRectOf(rect));
    } else {
        g.setFillColor(coverColor(std::nullopt));
        g.fillPath(*outline);
    }
    g.restoreGState();
    // Time left in this frame computes one of the tiles the next steps will need.
    if (tiles && mosaicCounters_.redactedBaseRenders == rendersBefore && wallClockSeconds() - start < 0.003)
        prefetchRedactedTile(basePixels, c.pixelSize(), c.key + "|bg", draft.mosaicRedaction->type,
                             draft.mosaicRedaction->value, *pixels, mosaicDraftRedactedBaseCache_,
                             mosaicCounters_.redactedBaseRenders);
    logRedactionEvent("draw-rectangle-draft-direct",
                      "redaction=" + redactionText(*draft.mosaicRedaction) +
                          " clip=" + platform::rectLogText(outline->boundingBox()),
                      start, true);
    return true;
}

Rect OverlayAnnotationLayers::draftPreviewRect(const CaptureAnnotation& draft,
                                               CaptureMosaicRedactionType type, int value) const {
    const std::optional<platform::Path> outline = outlinePath(draft);
    if (!outline) return source_.bounds();
    const double m = redactionMargin(type, value);
    const Rect grownRect = outline->boundingBox().insetBy(-m, -m).intersection(source_.bounds());
    if (grownRect.isEmpty()) return source_.bounds();
    return pixelAlignedRect(grownRect);
}

Rect OverlayAnnotationLayers::pixelAlignedRect(const Rect& rect) const {
    const std::optional<Image> background = redactionBackground();
    if (!background) {
        const Rect r = rect.integral().intersection(source_.bounds());
        return r.isNull() ? rect : r;
    }
    return tarnix::pixelAlignedRect(rect, background->pointSize(), background->pixelSize(), source_.bounds());
}

Image OverlayAnnotationLayers::displayCompositeImage() {
    if (auto composite = mosaicPreviewComposite(source_.annotations(), false)) return composite->first;
    if (auto background = redactionBackground()) return *background;
    // Nothing is known of what lies below: an opaque grey, so a redaction over it hides.
    return opaqueCoverImage(std::nullopt, std::max(1, int(source_.bounds().width())),
                            std::max(1, int(source_.bounds().height())), source_.bounds().size);
}

std::pair<Image, std::string> OverlayAnnotationLayers::redactionBaseSource(
    const std::vector<CaptureAnnotation>& annotations, const std::string& backgroundKey) {
    const std::optional<Image> background = redactionBackground();
    const std::string key = background ? mosaicCompositeCacheKey(annotations, *background) : backgroundKey;
    return {displayCompositeImage(), "display|" + key};
}

std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::fullImageDraftPreview(
    const CaptureAnnotation& draft, CaptureMosaicRedactionType type, int value, const Image& background) {
    CaptureAnnotation a = draft;
    a.mosaicRedaction = CaptureMosaicRedaction{type, value};
    // Over no annotation what the view shows is the background: the tiles of the local
    // preview and of the direct rectangle draft serve this preview too.
    if (source_.annotations().empty())
        return localRedactionPreview(a, background, "bg", &kFullImageDraftPreviewEvents, 0);
    const auto [source, key] = redactionBaseSource(source_.annotations(), backgroundCacheKey(background));
    return localRedactionPreview(a, source, key, &kFullImageDraftPreviewEvents, source_.annotations().size());
}

}  // namespace tarnix
