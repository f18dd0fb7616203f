#pragma once
// platform::Image: an immutable, implicitly shared bitmap, 8-bit RGBA with premultiplied
// alpha (QImage::Format_RGBA8888_Premultiplied), pixel row 0 at the top.
//
// An image has a pixel size and a point size; pixels per point are their ratio (2 on a
// HiDPI capture). Copies are cheap and share pixels; two copies compare identical with
// isSameImage(). A null image (isNull()) has no pixels.

#include <QImage>
#include <cstdint>
#include <expected>
#include <future>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"

namespace tarnix::platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct RGBA8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied
    friend bool operator==(const RGBA8&, const RGBA8&) = default;
};

enum class ImageError { invalidSize, tooLarge, allocationFailed, decodeFailed, encodeFailed, outOfBounds };
const char* describe(ImageError error);

class Image {
  public:
    // The largest bitmap created or decoded: 4 GiB of pixels (a gigapixel). Larger sizes
    // fail with tooLarge before anything is allocated.
    static constexpr int64_t kMaximumBytes = int64_t(1) << 32;

    Image() = default;
    // Wraps a QImage, converting it to RGBA8888 premultiplied when needed. The point size
    // defaults to the pixel size.
    explicit Image(QImage image);
    Image(QImage image, Size pointSize);

    // A new transparent bitmap; fails on non-positive or overflowing sizes.
    static std::expected<Image, ImageError> create(int pixelWidth, int pixelHeight);
    static std::expected<Image, ImageError> create(int pixelWidth, int pixelHeight, Size pointSize);
    // From tightly packed premultiplied RGBA rows (bytesPerRow >= 4 * width).
    static std::expected<Image, ImageError> fromRGBA(std::span<const uint8_t> bytes, int width, int height,
                                                     int bytesPerRow);

    bool isNull() const { return image_.isNull(); }
    int pixelWidth() const { return image_.width(); }
    int pixelHeight() const { return image_.height(); }
    Size pixelSize() const { return {double(pixelWidth()), double(pixelHeight())}; }
    Size pointSize() const { return pointSize_; }
    Image withPointSize(Size pointSize) const;
    // Pixels per point, horizontally and vertically.
    double scaleX() const;
    double scaleY() const;

    int bytesPerRow() const { return int(image_.bytesPerLine()); }
    const uint8_t* constBits() const { return image_.constBits(); }
    const uint8_t* constRow(int y) const { return image_.constScanLine(y); }
    // Writable pixel row y; detaches from other copies first, so they keep their pixels.
    uint8_t* mutableRow(int y) { return image_.scanLine(y); }
    RGBA8 pixel(int x, int y) const;

    // A copy of the pixels inside an integral pixel rectangle (row 0 at the top); the
    // rectangle must lie inside the image. The point size scales with the pixels.
    std::expected<Image, ImageError> cropped(PixelRect rect) const;
    // The same pixels as cropped(rect), without copying them: the result reads this image's
    // storage (and keeps it alive); writing to it copies its pixels first, and a later write to
    // this image leaves it as it was.
    std::expected<Image, ImageError> croppedView(PixelRect rect) const;

    std::expected<std::vector<uint8_t>, ImageError> pngData() const;
    static std::expected<Image, ImageError> fromPngData(std::span<const uint8_t> data);

    // True when both share the same pixel storage (a cheap identity test).
    bool isSameImage(const Image& other) const { return image_.cacheKey() == other.image_.cacheKey(); }
    qint64 identity() const { return image_.cacheKey(); }

    const QImage& qimage() const { return image_; }
    // Writable access detaches from other copies.
    QImage& mutableQImage() { return image_; }

  private:
    QImage image_;
    Size pointSize_;
};

// A new, uninitialised 32-bit-per-pixel QImage. Desktop-sized buffers come from the shared
// allocator of large pictures (platform/drawing/large_mapping.h): mapped in 2 MiB pages where the
// system offers them, so the first writes take a handful of page faults instead of one per
// 4 KiB, which is most of the cost of a fresh whole-desktop picture; or a buffer released
// before and kept, whose pages are already present. Null when the memory cannot be had.
QImage newLargeImage(int width, int height, QImage::Format format);

// Keeps `count` buffers for 32-bit pictures of width x height mapped, with their pages already
// present, so that the desktop-sized pictures of a capture (the grabbed desktop and its display
// copies) are made without page faults: newLargeImage of that size takes an idle one, and it
// goes back to the reserve when its picture is freed; other buffers of that size are unmapped
// when freed. The buffers are made on a worker thread. A new size or count
// replaces them (those in use are unmapped when freed); count 0, or a picture too small for
// newLargeImage's own buffers, keeps none.
void reserveLargeImages(int width, int height, int count);

// An image kept in the pixel format of the window backing store (ARGB32 premultiplied on
// X11), for pictures painted on every frame, such as the frozen desktop under the overlay:
// drawing one into a window copies pixels without converting them. Converted once, at
// creation; shares its pixels between copies like Image.
class DisplayImage {
  public:
    DisplayImage() = default;
    explicit DisplayImage(const Image& image);
    // The same from pixels read where they are (a bitmap context's, still being drawn on: an
    // Image of them would be a copy).
    DisplayImage(const QImage& pixels, Size pointSize);

    // The picture converted on a worker thread: returned at once, with its point size; the
    // pixels are waited for where they are first needed (isNull, pixelSize, qimage).
    static DisplayImage convertingInBackground(const Image& image);
    // The veiled copy (see veiled) and the plain copy, made one after the other on a worker
    // thread and returned at once, like convertingInBackground: what the overlay's first frame
    // shows is made while its window is being mapped.
    static std::pair<DisplayImage, DisplayImage> veiledAndPlainInBackground(const Image& image, double alpha);

    bool isNull() const { return qimage().isNull(); }
    Size pointSize() const { return pointSize_; }
    Size pixelSize() const { return {double(qimage().width()), double(qimage().height())}; }
    const QImage& qimage() const;
    // The format that backing stores use here.
    static QImage::Format displayFormat();
    // The same picture under black at `alpha` (0...1), as the overlay's dimming veil shows it.
    DisplayImage veiled(double alpha) const;
    // The same, straight from the image in one pass (what the overlay's first frame shows).
    static DisplayImage veiled(const Image& image, double alpha);
    // Converts the pixels of `part` (row 0 at the top, clipped to the picture) again from
    // image, which has this picture's pixel size: for a picture whose source was drawn on only
    // there. The rest stays as it is. Pixels shared with another copy are copied first, so that
    // copy keeps its picture. False, with nothing changed, when the sizes or formats differ or
    // the copy cannot be made.
    bool convertAgain(const Image& image, PixelRect part);

  private:
    mutable QImage image_;
    mutable std::shared_future<QImage> pending_;
    Size pointSize_;
};

}  // namespace tarnix::platform
