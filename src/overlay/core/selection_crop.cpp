/*
 * Cuts a selection to the picture's bounds in points, then converts it to whole pixels, answering
 * both forms.
 */
#include "overlay/core/selection_crop.h"

#include <algorithm>

namespace tarnix {

using platform::Rect;

std::optional<SelectionCrop> selectionCrop(const platform::Image& image, const Rect& selection) {
    const platform::Size points = image.pointSize();
    const Rect part = selection.standardized().intersection(Rect(0, 0, points.width, points.height));
    if (part.isEmpty()) return std::nullopt;
    // The floor of 1 avoids a division by zero.
    const double sx = image.pixelWidth() / std::max(1.0, points.width);
    const double sy = image.pixelHeight() / std::max(1.0, points.height);
    const Rect pixels =
        Rect(part.minX() * sx, (points.height - part.maxY()) * sy, part.width() * sx, part.height() * sy)
            .integral()
            .intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    if (pixels.isEmpty()) return std::nullopt;
    return SelectionCrop{platform::PixelRect{int(pixels.minX()), int(pixels.minY()), int(pixels.width()),
                                             int(pixels.height())},
                         part};
}

}  // namespace tarnix
