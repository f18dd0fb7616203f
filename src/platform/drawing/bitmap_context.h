#pragma once
// An offscreen bitmap (RGBA8888, premultiplied, row 0 at the top) with a GraphicsContext
// drawing into it in y-up pixel coordinates. Not movable: the painter holds the bitmap's
// address, so contexts live behind a unique_ptr.

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <expected>
#include <memory>

#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class BitmapContextError { invalidSize, tooLarge, allocationFailed };
const char* describe(BitmapContextError error);

class BitmapContext {
  public:
    // Largest bitmap a context is made for unless the caller says otherwise (1 GiB of pixels).
    static constexpr int64_t defaultMaxBytes = int64_t(1) << 30;

    // A transparent bitmap of the pixel size; its images carry pointSize (the pixel size when
    // empty). Fails on non-positive, overflowing or too large sizes.
    static std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> create(
        int pixelWidth, int pixelHeight, Size pointSize = {}, int64_t maxBytes = defaultMaxBytes);
    // As create, but the bitmap's pixels are undefined: for callers that overwrite every one.
    static std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> createUninitialized(
        int pixelWidth, int pixelHeight, Size pointSize = {}, int64_t maxBytes = defaultMaxBytes);
    // A context whose bitmap starts as a pixel-exact copy of the image, with its point size.
    static std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> createCopying(
        const Image& image, int64_t maxBytes = defaultMaxBytes);
    // A context drawing into the image's own pixels, with its point size: in place when nothing
    // else holds them, else (as for createCopying) into a copy, so no other holder ever sees
    // the drawing. For images made to be drawn on once more, such as one just taken from a
    // context, which then need no copy.
    static std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> createAdopting(
        Image image, int64_t maxBytes = defaultMaxBytes);
    // A new context of the same size and point size holding a copy of the pixels drawn so far.
    std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> duplicate() const;
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int pixelWidth() const { return bitmap_.width(); }
    int pixelHeight() const { return bitmap_.height(); }
    Size pointSize() const { return pointSize_; }
    GraphicsContext& context() { return *context_; }

    // A snapshot of the pixels drawn so far (drawing may continue afterwards).
    Image makeImage() const;
    // A snapshot of a pixel rectangle (row 0 at the top), clipped to the bitmap; null when
    // nothing of it lies inside.
    Image makeImage(PixelRect rect) const;
    // Ends drawing and hands over the bitmap itself (no copy) with the given point size; the
    // context draws nothing afterwards.
    Image takeImage(Size pointSize);
    // Overwrites the bitmap's pixel rows from top on (row 0 at the top) with the image's rows,
    // byte for byte; the image must have the bitmap's pixel width and fit below top. False,
    // with nothing written, otherwise.
    bool replaceRows(int top, const Image& rows);
    // Read access to the pixels (row 0 at the top), as an Image's.
    const uint8_t* constRow(int y) const { return bitmap_.constScanLine(y); }
    RGBA8 pixel(int x, int y) const;
    const QImage& bitmap() const { return bitmap_; }

  private:
    BitmapContext() = default;
    static std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> make(
        int pixelWidth, int pixelHeight, Size pointSize, int64_t maxBytes, bool clear);
    // Opens the painter and the drawing context on bitmap_; false when the painter cannot start.
    bool beginPainting();
    QImage bitmap_;
    Size pointSize_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<GraphicsContext> context_;
};

}  // namespace tarnix::platform
