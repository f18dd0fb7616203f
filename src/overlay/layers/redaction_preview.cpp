/*
 * Computes mosaic and blur previews piece by piece, so that a drag need not redact the whole
 * picture at each step. makeRedactionCanvas picks the pixels to work on, and the canvas converts
 * between view rectangles, whose y grows upwards, and pixel rectangles counted down from the
 * top-left corner. redactedTiles looks up or computes the tiles under a region,
 * prefetchRedactedTile adds one nearby tile per call, and redactedRegion copies the pieces into
 * one image, which composeRedactionPreview can draw over the base inside an outline. The tile
 * cache and the render counter belong to the caller, and the functions that fill the cache must
 * agree on its keys.
 */
#include "overlay/layers/redaction_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "annotation/redaction_effects.h"
#include "overlay/layers/redaction_cache_keys.h"
#include "platform/drawing/bitmap_context.h"
#include "platform/drawing/gaussian_blur.h"

namespace tarnix {

using platform::Image;
using platform::PixelRect;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Tiles of the redacted pictures: about 256 pixels, a whole number of mosaic cells, so that
// the cells of every tile fall on the grid the final renderer uses (anchored at the picture's
// top-left corner).
int tileSize(CaptureMosaicRedactionType type, int cell) {
    // The 256 pixels are rounded up to whole cells: a cell of 10 gives 26 cells, so 260 pixels,
    // and a cell of 300 gives one cell of 300. With a tile that is not a multiple of the cell,
    // cells would be cut at tile borders and show seams.
    if (type == CaptureMosaicRedactionType::pixelMosaic)
        return cell >= 2 ? cell * std::max(1, (256 + cell - 1) / cell) : 256;
    // Blur tiles stay small, so that computing one (with its halo) fits in a frame beside the
    // drawing.
    return 128;
}

// How far a blur of radius n reads beyond a pixel: the box cascade reaches a little past 3n.
int blurHalo(int n) {
    // A radius of 10 gives 42 pixels on each side. Too small a halo would let the edge of the crop
    // affect pixels inside the tile and make seams visible.
    return int(std::ceil(4.0 * n)) + 2;
}

// Rectangles that only touch share no pixel and give the empty rectangle with all zeros, so
// callers test width and height.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The redacted pixels of one tile of the base picture.
std::optional<Image> computeTile(const RedactionBasePixels& basePixels, const PixelRect& whole,
                                 CaptureMosaicRedactionType type, int n, const PixelRect& tile) {
    // A mosaic tile needs no surroundings, because the callers pass tiles that start on a cell
    // corner and its cells average only pixels of their own.
    if (type == CaptureMosaicRedactionType::pixelMosaic) {
        auto crop = basePixels(tile);
        if (!crop || crop->isNull()) return std::nullopt;
        return CaptureAnnotationRenderer::pixelMosaic(*crop, n, 0, 0);
    }
    // The blur reads a halo around the tile, clipped to the picture, and the halo is cut off again
    // afterwards. With radius 10, a tile at x 128 that is 128 wide reads from 86 to 298 in a wide
    // enough picture, and the tile begins at 42 in the blurred crop. At the left edge of the
    // picture the input starts at 0, and so does the cut.
    const int halo = blurHalo(n);
    const PixelRect input =
        intersect({tile.x - halo, tile.y - halo, tile.width + 2 * halo, tile.height + 2 * halo}, whole);
    auto crop = basePixels(input);
    if (!crop || crop->isNull()) return std::nullopt;
    auto blurred = platform::gaussianBlur(*crop, double(n));
    if (!blurred) return std::nullopt;
    auto part = blurred->cropped({tile.x - input.x, tile.y - input.y, tile.width, tile.height});
    if (!part) return std::nullopt;
    return *part;
}

}  // namespace

// The rectangle counts from the top-left corner of the canvas, not of the background, so the
// canvas offset is added before cropping. A rectangle that lies partly outside is refused rather
// than clipped.
std::optional<Image> RedactionCanvas::pixelsOf(const PixelRect& r) const {
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > pixels.width ||
        r.y + r.height > pixels.height)
        return std::nullopt;
    auto crop = background.cropped({pixels.x + r.x, pixels.y + r.y, r.width, r.height});
    if (!crop) return std::nullopt;
    return crop->withPointSize({r.width / sx, r.height / sy});
}

// The view's y grows upwards and pixel rows grow downwards, so the distance from the top edge of
// drawRect gives the row. With drawRect (0, 0, 100, 50) and two pixels per point, the view
// rectangle (10, 10, 20, 10) becomes x 20, y (50 - 20) * 2 = 60, width 40, height 20.
std::optional<PixelRect> RedactionCanvas::pixelRectOf(const Rect& viewRect) const {
    const Rect v = viewRect.standardized().intersection(drawRect);
    if (v.isEmpty()) return std::nullopt;
    const Rect p = Rect((v.minX() - drawRect.minX()) * sx, (drawRect.maxY() - v.maxY()) * sy, v.width() * sx,
                        v.height() * sy)
                       .integral()
                       .intersection(Rect(0, 0, pixels.width, pixels.height));
    if (p.isEmpty()) return std::nullopt;
    return PixelRect{int(p.minX()), int(p.minY()), int(p.width()), int(p.height())};
}

// The inverse of pixelRectOf: pixels (20, 60, 40, 20) in that example lead back to (10, 10, 20,
// 10). A view rectangle that did not lie on pixel borders comes back as the area of its whole
// pixels.
Rect RedactionCanvas::viewRectOf(const PixelRect& r) const {
    return Rect(drawRect.minX() + r.x / sx, drawRect.maxY() - (r.y + r.height) / sy, r.width / sx,
                r.height / sy);
}

std::optional<RedactionCanvas> makeRedactionCanvas(const Image& background,
                                                   const std::optional<Rect>& selection) {
    if (background.isNull()) return std::nullopt;
    const Size S = background.pointSize();
    // Without a selection the canvas covers the whole background.
    const Rect wanted = selection ? selection->standardized() : Rect(0, 0, S.width, S.height);
    const auto pixels = pixelRectOf(background, wanted);
    if (!pixels) return std::nullopt;
    RedactionCanvas canvas;
    canvas.background = background;
    canvas.pixels = *pixels;
    // Pixels per point. The lower bound of 1 keeps a zero point size from causing a division by
    // zero.
    canvas.sx = background.pixelWidth() / std::max(1.0, S.width);
    canvas.sy = background.pixelHeight() / std::max(1.0, S.height);
    // Computed back from the whole pixels instead of taken from the selection, so that the canvas
    // corners lie exactly on pixel borders and both conversions of the canvas agree with its
    // pixels.
    canvas.drawRect = Rect(pixels->x / canvas.sx, S.height - (pixels->y + pixels->height) / canvas.sy,
                           pixels->width / canvas.sx, pixels->height / canvas.sy);
    // The crop is part of the key because pixel positions count from its corner: under another
    // selection the same position means other pixels of the same background.
    canvas.key = backgroundCacheKey(background) + "@" + std::to_string(pixels->x) + "," +
                 std::to_string(pixels->y) + "," + std::to_string(pixels->width) + "," +
                 std::to_string(pixels->height);
    return canvas;
}

// Values below 2 count as 1. A blur of 10 gives 30 and a mosaic of 10 gives 10; redactionReach,
// which covers the pixels a blur may read, gives 42 for the same blur.
double redactionMargin(CaptureMosaicRedactionType type, int value) {
    const double m = value < 2 ? 1.0 : double(value);
    return type == CaptureMosaicRedactionType::gaussianBlur ? 3 * m : m;
}

Rect mosaicGridAlignedRect(const Rect& rect, double c, const Rect& imageRect) {
    // Written as a negation so that NaN lands here too, along with zero and negative cells; the
    // rectangle is then only clipped.
    if (!(c > 0)) return rect.standardized().intersection(imageRect);
    const Rect r = rect.standardized();
    const double top = imageRect.maxY();
    // Columns count from x = 0 and rows from the top edge of the image, and the rectangle grows
    // outwards to whole cells. With c = 10 and an image 100 by 95, the rectangle (12, 20, 15, 30)
    // becomes x 10, width 30 - 10 = 20, y 95 - 80 = 15 and height 80 - 40 = 40. The final
    // intersection may cut cells at the image border.
    const double x = c * std::floor(r.minX() / c);
    const double y = top - c * std::ceil((top - r.minY()) / c);
    const double width = c * std::ceil(r.maxX() / c) - x;
    const double height = c * std::ceil((top - r.minY()) / c) - c * std::floor((top - r.maxY()) / c);
    return Rect(x, y, width, height).intersection(imageRect);
}

// Works in the image's own points with the origin at the bottom left and gives rows counted from
// the top. A rectangle that misses the image yields nullopt, so callers need not check for overlap
// first.
std::optional<PixelRect> pixelRectOf(const Image& image, const Rect& rect) {
    if (image.isNull()) return std::nullopt;
    const Size S = image.pointSize();
    const Rect r = rect.standardized().intersection(Rect(0, 0, S.width, S.height));
    if (r.isEmpty()) return std::nullopt;
    const double sx = image.pixelWidth() / std::max(1.0, S.width);
    const double sy = image.pixelHeight() / std::max(1.0, S.height);
    const Rect pixels = Rect(r.minX() * sx, (S.height - r.maxY()) * sy, r.width() * sx, r.height() * sy)
                            .integral()
                            .intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    if (pixels.isEmpty()) return std::nullopt;
    return PixelRect{int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height())};
}

std::optional<Image> cropImage(const Image& image, const Rect& rect) {
    const auto pixels = pixelRectOf(image, rect);
    if (!pixels) return std::nullopt;
    auto crop = image.cropped(*pixels);
    if (!crop) return std::nullopt;
    const Size S = image.pointSize();
    // The crop gets the point size of the clipped rectangle, not one derived from its whole
    // pixels, so it fills exactly the area asked for when drawn.
    const Rect r = rect.standardized().intersection(Rect(0, 0, S.width, S.height));
    return crop->withPointSize(r.size);
}

// Grows the rectangle outwards to pixel borders and returns it in points. At two pixels per point,
// x from 10.3 to 20.1 becomes pixels 20 to 41, so 10 to 20.5 in points. Without a usable point
// size it rounds in points instead.
Rect pixelAlignedRect(const Rect& rect, Size pointSize, Size pixelSize, const Rect& bounds) {
    const Rect r = rect.standardized();
    Rect aligned;
    if (!(pointSize.width > 0 && pointSize.height > 0)) {
        aligned = r.integral();
    } else {
        const double sx = pixelSize.width / std::max(1.0, pointSize.width);
        const double sy = pixelSize.height / std::max(1.0, pointSize.height);
        const double x0 = std::floor(r.minX() * sx), x1 = std::ceil(r.maxX() * sx);
        const double y0 = std::floor(r.minY() * sy), y1 = std::ceil(r.maxY() * sy);
        aligned = Rect(x0 / sx, y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
    }
    const Rect clipped = aligned.intersection(bounds);
    // If nothing is left inside bounds, the rectangle comes back as it was passed, neither aligned
    // nor standardized.
    return clipped.isEmpty() ? rect : clipped;
}

// The path comes out scaled by sx and sy. An annotation without a redaction, of another kind or
// with an empty stroke has no outline.
std::optional<platform::Path> redactionOutline(const CaptureAnnotation& a, double sx, double sy) {
    if (!a.mosaicRedaction) return std::nullopt;
    if (a.kind == CaptureAnnotationKind::mosaicRectangle) {
        const Rect r = a.rect.standardized();
        // The plain rectangle below serves when rotatedRectPath gives no path.
        if (auto rotated = CaptureAnnotationRenderer::rotatedRectPath(r, a.rotationAngle, sx, sy))
            return rotated;
        return platform::Path::rect(Rect(r.minX() * sx, r.minY() * sy, r.width() * sx, r.height() * sy));
    }
    if (a.kind != CaptureAnnotationKind::mosaicStroke || !a.mosaicStroke || a.mosaicStroke->points.empty())
        return std::nullopt;
    double width = a.style.strokeWidth;
    // std::clamp would let NaN through, so any width that is not finite becomes 64 first.
    width = std::isfinite(width) ? std::clamp(width, 0.0, 512.0) : 64.0;
    // A stroke has a single width, so the two scales are averaged: a width of 20 at scales 2 and 1
    // becomes 30.
    const double w = (sx + sy) / 2 * width;
    std::vector<Point> points;
    for (Point p : a.mosaicStroke->points) points.push_back({p.x * sx, p.y * sy});
    // A single click has no segment to stroke, so it becomes a disc as wide as the stroke, with a
    // radius of at least 1.
    if (points.size() == 1) {
        const double radius = std::max(w / 2, 1.0);
        return platform::Path::ellipse(
            Rect(points[0].x - radius, points[0].y - radius, 2 * radius, 2 * radius));
    }
    return platform::Path::polygon(points, false)
        .strokedOutline({.width = std::max(w, 1.0),
                         .cap = platform::LineCap::round,
                         .join = platform::LineJoin::round,
                         .miterLimit = 4,
                         .dashes = {},
                         .dashPhase = 0});
}

// Values below 1 count as 1, as they do when the tiles are computed, so the reach fits what is
// rendered.
int redactionReach(CaptureMosaicRedactionType type, int value) {
    const int n = std::max(value, 1);
    return type == CaptureMosaicRedactionType::gaussianBlur ? blurHalo(n) : n;
}

std::optional<RedactedTiles> redactedTiles(const RedactionBasePixels& basePixels, Size pixelSize,
                                           const std::string& baseKey, CaptureMosaicRedactionType type,
                                           int value, const PixelRect& region, RedactionImageCache& tiles,
                                           int64_t& renders) {
    // Positions in region, whole and the tiles all count from the top-left corner of the base
    // picture, and clipping region to whole keeps the tile indices below from being negative.
    const PixelRect whole{0, 0, int(pixelSize.width), int(pixelSize.height)};
    const PixelRect wanted = intersect(region, whole);
    if (wanted.width <= 0 || wanted.height <= 0) return std::nullopt;
    const int n = std::max(value, 1);
    const int T = tileSize(type, n);
    // Type, strength and tile size are all in the key, since each changes a tile's pixels or
    // place. prefetchRedactedTile builds the same prefix, and the two must stay identical or
    // prefetched tiles would not be found here.
    const std::string prefix =
        baseKey + (type == CaptureMosaicRedactionType::gaussianBlur ? "|gaussianBlur|" : "|pixelMosaic|") +
        std::to_string(n) + "|tile" + std::to_string(T) + ":";
    RedactedTiles out;
    std::vector<std::pair<std::string, PixelRect>> missing;
    // Visits the tiles that overlap the wanted pixels: with T = 128, x from 100 to 160 gives the
    // tiles 0 and 1. Tiles at the right and bottom border are cut to the picture.
    for (int j = wanted.y / T; j * T < wanted.y + wanted.height; ++j) {
        for (int i = wanted.x / T; i * T < wanted.x + wanted.width; ++i) {
            const PixelRect tileRect = intersect({i * T, j * T, T, T}, whole);
            std::string key = prefix + std::to_string(i) + "," + std::to_string(j);
            // find also marks the tile as recently used. Its image goes into the result at once,
            // because the pointer may not outlive an eviction by the inserts below.
            if (const RedactionCacheEntry* cached = tiles.find(key))
                out.emplace_back(cached->image, tileRect);
            else
                missing.emplace_back(std::move(key), tileRect);
        }
    }
    if (missing.empty()) return out;
    // A small region (the first steps of a drag) is computed by itself, far cheaper than the
    // tiles around it; those come later, a few at a time.
    if (int64_t(wanted.width) * wanted.height * 4 <= int64_t(T) * T) {
        // With T = 128 this branch takes regions of up to 4096 pixels, such as 64 by 64. Tiles
        // already found in the cache are left unused, as the one piece covers the whole region. It
        // is neither cached nor counted in renders.
        PixelRect own = wanted;
        if (type == CaptureMosaicRedactionType::pixelMosaic && n >= 2) {
            // The piece is widened to whole cells so that its mosaic matches the one the tiles
            // will show later. With n = 10, x from 23 to 33 becomes 20 to 40.
            const int x0 = wanted.x / n * n, y0 = wanted.y / n * n;
            own = intersect({x0, y0, (wanted.x + wanted.width + n - 1) / n * n - x0,
                             (wanted.y + wanted.height + n - 1) / n * n - y0},
                            whole);
        }
        auto computed = computeTile(basePixels, whole, type, n, own);
        if (!computed || computed->pixelWidth() != own.width || computed->pixelHeight() != own.height)
            return std::nullopt;
        return RedactedTiles{{*computed, own}};
    }
    for (auto& [key, tileRect] : missing) {
        auto computed = computeTile(basePixels, whole, type, n, tileRect);
        // A piece of another size would not fit its rectangle, so the call gives up without a
        // partial result. Tiles inserted before the failure stay in the cache.
        if (!computed || computed->pixelWidth() != tileRect.width ||
            computed->pixelHeight() != tileRect.height)
            return std::nullopt;
        ++renders;
        tiles.insert(key, {*computed, Rect()});
        out.emplace_back(*computed, tileRect);
    }
    return out;
}

// Renders at most one tile per call, so a caller can spread the work over several frames. True
// means that a tile was rendered; false means that the ring is complete or empty, or that a tile
// could not be computed.
bool prefetchRedactedTile(const RedactionBasePixels& basePixels, Size pixelSize, const std::string& baseKey,
                          CaptureMosaicRedactionType type, int value, const PixelRect& region,
                          RedactionImageCache& tiles, int64_t& renders) {
    const PixelRect whole{0, 0, int(pixelSize.width), int(pixelSize.height)};
    const int n = std::max(value, 1);
    const int T = tileSize(type, n);
    // The ring reaches one tile beyond the region on each side and includes the region itself, so
    // it also fills in the tiles that redactedTiles passed over for a small region.
    const PixelRect ring =
        intersect({region.x - T, region.y - T, region.width + 2 * T, region.height + 2 * T}, whole);
    if (ring.width <= 0 || ring.height <= 0) return false;
    const std::string prefix =
        baseKey + (type == CaptureMosaicRedactionType::gaussianBlur ? "|gaussianBlur|" : "|pixelMosaic|") +
        std::to_string(n) + "|tile" + std::to_string(T) + ":";
    for (int j = ring.y / T; j * T < ring.y + ring.height; ++j) {
        for (int i = ring.x / T; i * T < ring.x + ring.width; ++i) {
            const std::string key = prefix + std::to_string(i) + "," + std::to_string(j);
            // contains leaves the eviction order alone, so looking around does not make unused
            // tiles seem recently used.
            if (tiles.contains(key)) continue;
            const PixelRect tileRect = intersect({i * T, j * T, T, T}, whole);
            auto computed = computeTile(basePixels, whole, type, n, tileRect);
            if (!computed) return false;
            ++renders;
            // Behind the tiles in use: the least recent, first to go when the budget is tight.
            tiles.insertLeastRecent(key, {*computed, Rect()});
            return true;
        }
    }
    return false;
}

std::optional<Image> redactedRegion(const RedactionBasePixels& basePixels, Size pixelSize,
                                    const std::string& baseKey, CaptureMosaicRedactionType type, int value,
                                    const PixelRect& region, RedactionImageCache& tiles, int64_t& renders) {
    // Clipped here as well because the result has the size of the clipped region. An empty one
    // ends in redactedTiles, before an image is created.
    const PixelRect wanted = intersect(region, {0, 0, int(pixelSize.width), int(pixelSize.height)});
    auto parts = redactedTiles(basePixels, pixelSize, baseKey, type, value, wanted, tiles, renders);
    if (!parts) return std::nullopt;
    auto out = Image::create(wanted.width, wanted.height);
    if (!out) return std::nullopt;
    for (const auto& [tile, tileRect] : *parts) {
        // A piece may reach beyond the wanted pixels, so only the shared part is copied, row by
        // row at four bytes per pixel. If wanted starts at x 100 and is 60 wide, the tile at 128
        // supplies its first 32 pixels, which land 28 pixels into the row.
        const PixelRect part = intersect(tileRect, wanted);
        for (int y = 0; y < part.height; ++y) {
            const uint8_t* src = tile.constRow(part.y - tileRect.y + y) + size_t(part.x - tileRect.x) * 4;
            uint8_t* dst = out->mutableRow(part.y - wanted.y + y) + size_t(part.x - wanted.x) * 4;
            std::memcpy(dst, src, size_t(part.width) * 4);
        }
    }
    return *out;
}

// The outline has to be in pixels of baseCrop, the units used for drawing here.
std::optional<Image> composeRedactionPreview(const Image& baseCrop, const Image& redactedCrop,
                                             const std::optional<platform::Path>& outline, Size pointSize) {
    if (baseCrop.isNull() || redactedCrop.isNull()) return std::nullopt;
    auto bitmap = platform::BitmapContext::createCopying(baseCrop);
    if (!bitmap) return std::nullopt;
    platform::GraphicsContext& g = (*bitmap)->context();
    g.saveGState();
    // Without an outline there is no clip, and the redacted picture replaces the whole base.
    if (outline) g.clipToPath(*outline, platform::FillRule::nonZero);
    // Copy mode replaces the base pixels, so the unredacted picture does not show through where
    // the redacted one is translucent. Interpolation is off to keep the edges of mosaic cells
    // hard.
    g.setBlendMode(platform::BlendMode::copy);
    g.setInterpolation(false);
    g.drawImage(redactedCrop, Rect(0, 0, baseCrop.pixelWidth(), baseCrop.pixelHeight()));
    g.restoreGState();
    Image out = (*bitmap)->takeImage(pointSize);
    if (out.isNull()) return std::nullopt;
    return out;
}

// Without a picture to take the colour from, the cover is an opaque mid grey.
platform::Color coverColor(const std::optional<Image>& like) {
    if (!like || like->isNull()) return {0.5, 0.5, 0.5, 1};
    return CaptureAnnotationRenderer::averageOpaqueColor(*like,
                                                         {0, 0, like->pixelWidth(), like->pixelHeight()});
}

// Sizes below 1 are raised to 1, so a zero or negative size still gives a one-pixel cover. If no
// bitmap can be created the result is a null image, which the caller has to check for.
Image opaqueCoverImage(const std::optional<Image>& like, int pixelWidth, int pixelHeight, Size pointSize) {
    auto bitmap =
        platform::BitmapContext::create(std::max(pixelWidth, 1), std::max(pixelHeight, 1), pointSize);
    if (!bitmap) return Image();
    platform::GraphicsContext& g = (*bitmap)->context();
    g.setBlendMode(platform::BlendMode::copy);
    g.setFillColor(coverColor(like));
    g.fillRect(Rect(0, 0, std::max(pixelWidth, 1), std::max(pixelHeight, 1)));
    return (*bitmap)->takeImage(pointSize);
}

}  // namespace tarnix
