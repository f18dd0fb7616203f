#pragma once
// A band of rows of a (possibly very tall) image, for showing it: read in place, never copying
// the whole image, and scaled down to the pixels it is shown with when that is fewer than its
// own, so that what shows one viewport of the image costs one viewport of pixels.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

// Rows [y, y + rows) of the image, of point size `pointSize`, with at most `maxPixelWidth` x
// `maxPixelHeight` pixels (smoothly scaled down when the band has more; never scaled up). None
// for an empty band or rows outside the image.
std::optional<Image> imageRowBand(const Image& image, int y, int rows, Size pointSize, int maxPixelWidth,
                                  int maxPixelHeight);

// A tall image scaled down to a width, shown a band of rows at a time while it scrolls. The
// image is scaled in tiles of `kTileRows` of its rows, each once, and kept while they are used:
// a band moved by a few rows scales only the tiles it has not shown yet and copies the rest, and
// a row of the scaled image is the same pixels whatever band it is shown in.
class ScaledRowCache {
  public:
    static constexpr int kTileRows = 256;

    explicit ScaledRowCache(size_t maxBytes = size_t(32) << 20) : maxBytes_(maxBytes) {}

    // The height of the image scaled to `width` pixels wide.
    static int scaledHeight(const Image& image, int width);
    // The height of an image of `imageHeight` rows scaled by `factor`.
    static int scaledHeight(int imageHeight, double factor);
    // The image rows [first, end) (fractional) under row `row` of an image of `imageHeight`
    // rows scaled by `factor`, as band() scales them: each tile of kTileRows image rows to the
    // whole rows between round(tile start x factor) and round(tile end x factor).
    static std::pair<double, double> sourceRows(int row, int imageHeight, double factor);
    // Rows [top, top + rows) of the image scaled to `width` pixels wide (narrower than the
    // image), as a picture of point size `pointSize`. A band reaching past the scaled image is
    // moved up to end with it and shortened to its height. None for an empty image or band, a
    // width not below the image's, or a picture that cannot be made.
    std::optional<Image> band(const Image& image, int width, int top, int rows, Size pointSize);
    // Drops every tile (the image or its width changed, or the memory is wanted back).
    void clear();

    size_t tileCount() const { return tiles_.size(); }
    size_t bytes() const { return bytes_; }
    // Tiles scaled since the cache was made.
    uint64_t scaledTiles() const { return scaledTiles_; }

  private:
    struct Tile {
        int index = 0;
        int firstRow = 0;  // in the scaled image
        QImage pixels;
        uint64_t lastUse = 0;
    };
    const Tile* tile(const Image& image, int index);
    int tileFirstRow(int index) const;

    // Pictures of earlier bands, written again once nothing else holds them: a band of fresh
    // memory costs a page fault for every 4 KiB of it on each scroll step.
    std::vector<QImage> bandBuffers_;
    size_t maxBytes_;
    qint64 imageKey_ = 0;
    const uint8_t* imageBits_ = nullptr;
    int imageHeight_ = 0;
    int width_ = 0;
    double factor_ = 1;
    std::vector<Tile> tiles_;
    size_t bytes_ = 0;
    uint64_t clock_ = 0;
    uint64_t scaledTiles_ = 0;
};

}  // namespace tarnix::platform
