// Stand-ins for operations that other parts of the overlay own, until they land: the least
// that lets text editing and the watermark tool run on their own.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

std::optional<double> SelectionOverlayView::averageBackgroundLuminance(const Rect& rect) const {
    if (!backgroundImage_ || backgroundImage_->isNull()) return std::nullopt;
    const platform::Image& image = *backgroundImage_;
    const platform::Size points = backgroundSamplingImageSize_;
    const double sx = image.pixelWidth() / std::max(1.0, points.width);
    const double sy = image.pixelHeight() / std::max(1.0, points.height);
    double sum = 0;
    int count = 0;
    for (int j = 0; j < 24; ++j) {
        for (int i = 0; i < 24; ++i) {
            const double x = rect.minX() + rect.width() * (i + 0.5) / 24;
            const double y = rect.minY() + rect.height() * (j + 0.5) / 24;
            const int px = std::clamp(int(x * sx), 0, image.pixelWidth() - 1);
            const int py = std::clamp(int((points.height - y) * sy), 0, image.pixelHeight() - 1);
            const platform::RGBA8 c = image.pixel(px, py);
            if (c.a == 0) continue;
            sum += (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / c.a;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

void SelectionOverlayView::closeTextOutlineToolbar() {}

void SelectionOverlayView::clearTeachingPenToolbarAnchor(Point) {}

}  // namespace tarnix
