#include "overlay/layers/banded_image_copy.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

using platform::Rect;

void drawImageInBands(platform::GraphicsContext& g, const platform::DisplayImage& image,
                      const Rect& destination, const Rect& source) {
    const Rect d = destination.standardized();
    const double scale = std::max(g.deviceScale(), 1e-6);
    const double rows = std::ceil(d.maxY() * scale) - std::floor(d.minY() * scale);
    if (!std::isfinite(rows) || rows < kFrameCopyBandRows + 32 || rows > 65536) {
        g.drawImage(image, destination, source);
        return;
    }
    // Whole device rows from one below the picture to one above it: no band edge cuts a row
    // the picture partly covers.
    const double first = std::floor(d.minY() * scale) - 1, end = std::ceil(d.maxY() * scale) + 1;
    const double pixel = 1 / scale;
    for (double row = first; row < end; row += kFrameCopyBandRows) {
        const double height = std::min<double>(kFrameCopyBandRows, end - row);
        g.saveGState();
        g.clipToRect(Rect(d.minX() - pixel, row / scale, d.width() + 2 * pixel, height / scale));
        g.drawImage(image, destination, source);
        g.restoreGState();
    }
}

}  // namespace tarnix
