#pragma once
// The pure parts of the overlay's redaction previews: rectangles (processing, grid-aligned,
// pixel-aligned), crops, the outline a redaction clips to, the redacted pixels of a region
// assembled from cached tiles, the blend of a redacted crop into its base, and the opaque
// cover that stands in wherever a preview cannot be computed.
//
// Rectangles are in the points of an image whose origin is its bottom-left corner (the overlay
// view's coordinates, since the background covers the view); images keep row 0 at the top.
// Redaction values (mosaic cell, blur radius) are pixels of the image, as the final renderer
// takes them, so that a preview shows exactly what the final image will.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/layers/redaction_image_cache.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix {

// One entry of the overlay's string-keyed redaction caches: an image and the rectangle of the
// view it covers.
struct RedactionCacheEntry {
    platform::Image image;
    platform::Rect drawRect;
};
using RedactionImageCache = BoundedImageCache<std::string, RedactionCacheEntry>;

// The picture a capture's final image is rendered from: the part of the background under the
// locked selection (the whole background without one), in whole pixels. The final renderer
// works on exactly this crop, so its mosaic cells start at the canvas's top-left corner and
// its blur repeats the canvas's edge pixels; previews and composites use the same canvas to
// show what the final image will show. Nothing is copied: pixels are read from the background.
struct RedactionCanvas {
    // The whole picture; its points are the view's.
    platform::Image background;
    // The canvas in the background's pixels (row 0 at the top) and in view coordinates.
    platform::PixelRect pixels;
    platform::Rect drawRect;
    // Background pixels per point.
    double sx = 1, sy = 1;
    // Identifies background and canvas: "bg:WxH#identity@rect".
    std::string key;

    platform::Size pixelSize() const { return {double(pixels.width), double(pixels.height)}; }
    // A copy of the pixels of r (canvas pixels), or nothing when r is not inside the canvas.
    std::optional<platform::Image> pixelsOf(const platform::PixelRect& r) const;
    // The canvas pixels a view rectangle touches (outward); nothing when it misses the canvas.
    std::optional<platform::PixelRect> pixelRectOf(const platform::Rect& viewRect) const;
    // The view rectangle of canvas pixels.
    platform::Rect viewRectOf(const platform::PixelRect& r) const;
};
// The canvas of a background whose points are the view's (viewSize) under a selection.
std::optional<RedactionCanvas> makeRedactionCanvas(const platform::Image& background,
                                                   const std::optional<platform::Rect>& selection);

// The budgets. A 3840 x 2160 picture is 32 MiB at scale 1 (four times that at scale 2).
// Composites of whole annotation lists (reused as prefixes of longer lists).
inline constexpr RedactionCacheLimits kMosaicCompositeCacheLimits{32, int64_t(256) << 20};
// Finished previews: one per draft or edited geometry, so a drag mints one per step.
inline constexpr RedactionCacheLimits kMosaicDraftPreviewCacheLimits{48, int64_t(64) << 20};
// Redacted tiles and redacted crops of the base pictures.
inline constexpr RedactionCacheLimits kMosaicDraftRedactedBaseCacheLimits{1024, int64_t(128) << 20};
// Single erased annotations on transparent images, by annotation.
inline constexpr RedactionCacheLimits kOutsideMaskedAnnotationCacheLimits{64, int64_t(64) << 20};

// How far a redaction reaches beyond its outline: the value (1 below 2), three times that for
// a blur.
double redactionMargin(CaptureMosaicRedactionType type, int value);

// The rectangle grown to whole cells of a grid starting at x = 0 and at the image rect's top
// edge, cut to the image rect.
platform::Rect mosaicGridAlignedRect(const platform::Rect& rect, double cellSize,
                                     const platform::Rect& imageRect);
// The part of the image inside rect (points, y up), made of whole pixels (outward), with the
// point size of the clipped rect; nothing when the rect misses the image.
std::optional<platform::Image> cropImage(const platform::Image& image, const platform::Rect& rect);
// The rect snapped outward to the pixel grid of a picture of pointSize points and pixelSize
// pixels, cut to bounds; the rect unchanged when that leaves nothing.
platform::Rect pixelAlignedRect(const platform::Rect& rect, platform::Size pointSize,
                                platform::Size pixelSize, const platform::Rect& bounds);

// The outline of a mosaicRectangle or mosaicStroke with a redaction, its geometry scaled by
// (sx, sy): the (rotated) rectangle, or the stroke stroked round at its width (a dot for one
// point), widths made safe as the final renderer makes them. Nothing for other kinds or
// missing geometry.
std::optional<platform::Path> redactionOutline(const CaptureAnnotation& annotation, double sx, double sy);

// The pixel rectangle (row 0 at the top) of a rect in the image's points; nothing when it
// misses the image.
std::optional<platform::PixelRect> pixelRectOf(const platform::Image& image, const platform::Rect& rect);

// Where a preview's base pixels come from: the pixels of a pixel rectangle (row 0 at the
// top, inside the picture) of the picture below the redaction; nothing when they cannot be made.
using RedactionBasePixels = std::function<std::optional<platform::Image>(const platform::PixelRect&)>;

// The diagnostic events a preview route writes ("local-preview", "local-preview-with-base",
// "full-image-draft-preview"), by step; a step with an empty name writes nothing.
struct RedactionPreviewEvents {
    std::string_view cacheHit;            // the finished preview came from the cache
    std::string_view redactedCropRender;  // redacted tiles were computed for it
    std::string_view cropFailed;          // the base pixels under it could not be read
    std::string_view maskFailed;          // the redacted pixels could not be made otherwise
    std::string_view render;              // a new preview was made
    // Whether "render" waits for the rate limit when no redacted tile was computed.
    bool renderRateLimitedWhenCached = true;
    // Whether "render" tells whether the redacted tiles came from the cache.
    bool reportsRedactedCache = true;
};

// The redacted pixels of `region` (pixels of the base picture of pixelSize, row 0 at the top),
// each as the final renderer computes it from the base: assembled from tiles of the whole
// redacted picture, each computed once and kept in `tiles` under baseKey. Nothing when the
// pixels cannot be computed. `renders` counts the tiles computed.
std::optional<platform::Image> redactedRegion(const RedactionBasePixels& basePixels, platform::Size pixelSize,
                                              const std::string& baseKey, CaptureMosaicRedactionType type,
                                              int value, const platform::PixelRect& region,
                                              RedactionImageCache& tiles, int64_t& renders);
// The same pixels as the cached tiles that hold them, each with its rectangle in the base
// picture's pixels; drawn one by one they need no copy. Nothing when a tile cannot be computed.
using RedactedTiles = std::vector<std::pair<platform::Image, platform::PixelRect>>;
std::optional<RedactedTiles> redactedTiles(const RedactionBasePixels& basePixels, platform::Size pixelSize,
                                           const std::string& baseKey, CaptureMosaicRedactionType type,
                                           int value, const platform::PixelRect& region,
                                           RedactionImageCache& tiles, int64_t& renders);
// Computes one tile that the region would need after growing by a tile in any direction and
// that is not cached yet, so that a drag finds its next tiles ready; false when there is none
// (or it cannot be computed). A frame that computed no tile of its own calls it once.
bool prefetchRedactedTile(const RedactionBasePixels& basePixels, platform::Size pixelSize,
                          const std::string& baseKey, CaptureMosaicRedactionType type, int value,
                          const platform::PixelRect& region, RedactionImageCache& tiles, int64_t& renders);
// How far (pixels) the redaction of a blur or mosaic reads beyond a pixel it changes.
int redactionReach(CaptureMosaicRedactionType type, int value);

// The base crop with the redacted crop drawn over it through `outline` (the crop's pixels,
// y up), as one image of pointSize; nothing when it cannot be made.
std::optional<platform::Image> composeRedactionPreview(const platform::Image& baseCrop,
                                                       const platform::Image& redactedCrop,
                                                       const std::optional<platform::Path>& outline,
                                                       platform::Size pointSize);

// An opaque image of the average colour of `like` (mid grey when it has no pixels), of
// pixelWidth x pixelHeight pixels: what a preview that cannot be computed shows. A null image
// only when even that cannot be allocated; then the caller fills the outline itself.
platform::Image opaqueCoverImage(const std::optional<platform::Image>& like, int pixelWidth, int pixelHeight,
                                 platform::Size pointSize);
// The opaque colour of an image's average (mid grey for none).
platform::Color coverColor(const std::optional<platform::Image>& like);

}  // namespace tarnix
