/*
 * Produces bands of rows from a tall image, scaled down where needed, either in one go or through
 * a cache that serves scrolling. In the cache, band() first drops everything if the image or width
 * differs from last time, then has tile() find or scale the tiles under the band, copies their
 * rows into a reusable buffer and finally evicts old tiles. A counter raised once per band ties
 * these steps together: tiles stamped with its current value are the ones to copy from and the
 * ones eviction must spare. Tile borders come from tileFirstRow(), and sourceRows() repeats the
 * same rounding without needing a cache.
 */
#include "platform/drawing/image_slice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnix::platform {

std::optional<Image> imageRowBand(const Image& image, int y, int rows, Size pointSize, int maxPixelWidth,
                                  int maxPixelHeight) {
    if (image.isNull() || rows <= 0 || y < 0 || y + rows > image.pixelHeight()) return std::nullopt;
    const int width = image.pixelWidth();
    // The band's rows in place: a read-only picture over the image's own memory.
    const QImage band(image.constRow(y), width, rows, image.bytesPerRow(), image.qimage().format());
    // Each side is limited on its own, so the aspect ratio may change: a 1000 x 400 band with
    // limits 500 x 800 becomes 500 x 400. A limit below 1 counts as 1.
    const int targetWidth = std::clamp(maxPixelWidth, 1, width);
    const int targetHeight = std::clamp(maxPixelHeight, 1, rows);
    // The band does not own its memory, so the result must. scaled() to an unchanged size would
    // return a picture still reading the image's rows, which is why that case takes copy().
    QImage pixels =
        targetWidth < width || targetHeight < rows
            ? band.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : band.copy();
    if (pixels.isNull()) return std::nullopt;
    return Image(std::move(pixels), pointSize);
}

// ---- ScaledRowCache --------------------------------------------------------------------------

int ScaledRowCache::scaledHeight(const Image& image, int width) {
    if (image.isNull() || image.pixelWidth() <= 0) return 0;
    // The product is made in double because height times width could overflow an int.
    return int(std::lround(double(image.pixelHeight()) * width / image.pixelWidth()));
}

int ScaledRowCache::scaledHeight(int imageHeight, double factor) {
    return imageHeight > 0 && factor > 0 ? int(std::lround(imageHeight * factor)) : 0;
}

// Example: 1000 rows at factor 0.5 make 4 tiles starting at scaled rows 0, 128, 256 and 384. Row
// 130 is the third row of tile 1, whose 256 image rows fill 128 scaled ones, so it covers image
// rows 260 to 262.
std::pair<double, double> ScaledRowCache::sourceRows(int row, int imageHeight, double factor) {
    if (imageHeight <= 0 || !(factor > 0)) return {0, 0};
    const auto firstRow = [&](int index) {
        // Capping at the image height makes the end of the last tile the end of the scaled image.
        return int(std::lround(std::min<int64_t>(int64_t(index) * kTileRows, imageHeight) * factor));
    };
    const int tiles = (imageHeight + kTileRows - 1) / kTileRows;
    // Only an estimate, since tile starts are rounded. At factor 0.3 tile 3 starts at round(230.4)
    // = 230, but row 230 gives floor(230 / 0.3 / 256) = 2; the loops below correct that.
    int index = std::clamp(int(std::floor(row / factor / kTileRows)), 0, tiles - 1);
    while (index > 0 && firstRow(index) > row) --index;
    while (index + 1 < tiles && firstRow(index + 1) <= row) ++index;
    const int y0 = index * kTileRows, y1 = std::min(y0 + kTileRows, imageHeight);
    // At a very small factor a tile may get no rows at all; 1 avoids dividing by zero.
    const int rows = std::max(1, firstRow(index + 1) - firstRow(index));
    // The step belongs to the tile, not the image: 300 rows at factor 0.3 leave 44 rows for the
    // last tile and 90 - 77 = 13 scaled ones, about 3.38 each instead of 3.33.
    const double step = double(y1 - y0) / rows;
    return {y0 + (row - firstRow(index)) * step, y0 + (row + 1 - firstRow(index)) * step};
}

// Tile i holds the image's rows [i * kTileRows, (i + 1) * kTileRows) and the scaled rows from
// round(i * kTileRows * factor): neighbouring tiles meet without a gap or an overlap.
int ScaledRowCache::tileFirstRow(int index) const {
    // An index past the last tile yields the scaled height, so index + 1 can be asked for to find
    // where the last tile ends.
    const int imageRow = std::min(index * kTileRows, imageHeight_);
    return int(std::lround(imageRow * factor_));
}

void ScaledRowCache::clear() {
    tiles_.clear();
    tiles_.shrink_to_fit();
    bandBuffers_.clear();
    bandBuffers_.shrink_to_fit();
    bytes_ = 0;
    imageKey_ = 0;
    imageBits_ = nullptr;
    // No valid request has width 0, so the next band() is certain to set up the cache again.
    width_ = 0;
}

// The pointer holds only until the next call, as adding a tile may move the others. Null means the
// tile has no rows or could not be scaled.
const ScaledRowCache::Tile* ScaledRowCache::tile(const Image& image, int index) {
    for (Tile& t : tiles_)
        if (t.index == index) {
            // A hit is stamped too; otherwise band() would neither copy from this tile nor keep it
            // from eviction.
            t.lastUse = clock_;
            return &t;
        }
    const int y0 = index * kTileRows;
    const int y1 = std::min(y0 + kTileRows, imageHeight_);
    const int first = tileFirstRow(index);
    const int rows = tileFirstRow(index + 1) - first;
    if (y1 <= y0 || rows <= 0) return nullptr;
    const QImage source(image.constRow(y0), image.pixelWidth(), y1 - y0, image.bytesPerRow(),
                        image.qimage().format());
    // band() accepts only widths below the image's own, so this always makes new pixels and never
    // a picture that still reads the image's memory.
    QImage pixels = source.scaled(width_, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (pixels.isNull()) return nullptr;
    ++scaledTiles_;
    bytes_ += size_t(pixels.sizeInBytes());
    tiles_.push_back({index, first, std::move(pixels), clock_});
    return &tiles_.back();
}

std::optional<Image> ScaledRowCache::band(const Image& image, int width, int top, int rows, Size pointSize) {
    if (image.isNull() || width <= 0 || width >= image.pixelWidth() || rows <= 0) return std::nullopt;
    // The cache key of a QImage changes when its pixels are written, so an image drawn on since
    // the last band also starts afresh.
    if (image.identity() != imageKey_ || image.constBits() != imageBits_ || width != width_) {
        clear();
        imageKey_ = image.identity();
        imageBits_ = image.constBits();
        imageHeight_ = image.pixelHeight();
        width_ = width;
        factor_ = double(width) / image.pixelWidth();
    }
    const int height = scaledHeight(image, width);
    // Rows are shortened first, so that height - rows is never negative and the clamp has a valid
    // range. With height 500, top 450 and 100 rows become top 400.
    rows = std::min(rows, height);
    top = std::clamp(top, 0, height - rows);
    if (rows <= 0) return std::nullopt;
    // This has to come before the tiles are fetched, as they are stamped with the new value.
    ++clock_;

    // The tiles under the band, scaled where they are missing.
    const int firstTile = std::max(0, int(std::floor(top / factor_ / kTileRows)) - 1);
    for (int index = firstTile; tileFirstRow(index) < top + rows && index * kTileRows < imageHeight_;
         ++index) {
        const int next = tileFirstRow(index + 1);
        if (next <= top || next <= tileFirstRow(index)) continue;  // above the band, or no rows at this scale
        if (tile(image, index) == nullptr) return std::nullopt;
    }
    // The tiles this band touched (taken after the loop: making a tile may move the others).
    std::vector<const Tile*> used;
    for (const Tile& t : tiles_)
        if (t.lastUse == clock_) used.push_back(&t);
    if (used.empty()) return std::nullopt;
    const QImage::Format format = used.front()->pixels.format();
    QImage* buffer = nullptr;
    // A detached buffer is one that no earlier band still holds; writing to a shared one would
    // copy it and lose the benefit.
    for (QImage& b : bandBuffers_)
        if (b.isDetached() && b.width() == width && b.height() == rows && b.format() == format) buffer = &b;
    if (buffer == nullptr) {
        QImage fresh(width, rows, format);
        if (fresh.isNull()) return std::nullopt;
        // Two bands are held at a time (the one shown, the one being made), a third while the
        // viewport changes size.
        if (bandBuffers_.size() >= 3) bandBuffers_.erase(bandBuffers_.begin());
        bandBuffers_.push_back(std::move(fresh));
        // Taken only now, since both the erase and the push may move the buffers.
        buffer = &bandBuffers_.back();
    }
    QImage& out = *buffer;
    const size_t rowBytes = size_t(width) * size_t(out.depth() / 8);
    int filled = 0;
    // Tiles come in cache order, not top to bottom, which is fine as each places its rows by its
    // own first row. With top 100, 60 rows and tiles of 128 scaled rows, tile 0 gives 28 and tile
    // 1 gives 32.
    for (const Tile* t : used) {
        const int from = std::max(top, t->firstRow);
        const int to = std::min(top + rows, t->firstRow + t->pixels.height());
        for (int y = from; y < to; ++y) {
            std::memcpy(out.scanLine(y - top), t->pixels.constScanLine(y - t->firstRow), rowBytes);
            ++filled;
        }
    }
    // Tiles do not overlap, so a full count means each row was written; a reused buffer would
    // otherwise show rows of an earlier band.
    if (filled != rows) return std::nullopt;

    // Tiles not used by this band go, the longest unused first, while over the limit.
    while (bytes_ > maxBytes_) {
        auto oldest = std::min_element(tiles_.begin(), tiles_.end(),
                                       [](const Tile& a, const Tile& b) { return a.lastUse < b.lastUse; });
        // When even the oldest tile belongs to this band, the cache stays over its limit for now.
        if (oldest == tiles_.end() || oldest->lastUse == clock_) break;
        bytes_ -= size_t(oldest->pixels.sizeInBytes());
        tiles_.erase(oldest);
    }
    // The result shares the buffer, which keeps it from being reused until that picture is
    // dropped.
    return Image(out, pointSize);
}

}  // namespace tarnix::platform
