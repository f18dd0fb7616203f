/*
 * Cuts a horizontal strip out of an image and returns it as an image of its own, shrunk when the
 * limits allow fewer pixels than the strip has.
 */
#include "platform/image_slice.h"

#include <algorithm>

namespace tarnix::platform {

std::optional<Image> imageRowBand(const Image& image, int y, int rows, Size pointSize, int maxPixelWidth,
                                  int maxPixelHeight) {
    if (image.isNull() || rows <= 0 || y < 0 || y + rows > image.pixelHeight()) return std::nullopt;
    const int width = image.pixelWidth();
    // The band's rows in place: a read-only picture over the image's own memory.
    const QImage band(image.constRow(y), width, rows, image.bytesPerRow(), image.qimage().format());
    // Bounded by the band's own size, so nothing is enlarged: with a width of 1000, a limit of 800
    // gives 800, 3000 gives 1000, and zero or less gives 1.
    const int targetWidth = std::clamp(maxPixelWidth, 1, width);
    const int targetHeight = std::clamp(maxPixelHeight, 1, rows);
    // `band` only borrows the rows, so even the unscaled case needs a deep copy: the result may
    // outlive `image`.
    QImage pixels = targetWidth < width || targetHeight < rows
                        ? band.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        : band.copy();
    if (pixels.isNull()) return std::nullopt;
    return Image(std::move(pixels), pointSize);
}

}  // namespace tarnix::platform
