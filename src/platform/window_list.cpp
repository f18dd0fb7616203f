/*
 * Converts a root-window pixel rectangle to y-up points measured from the primary screen's bottom
 * edge.
 */
#include "platform/window_list.h"

#include <cmath>

namespace tarnix::platform {

Rect screenRectFromRootPixels(int x, int y, int width, int height, int primaryTop, int primaryHeight,
                              double scale) {
    // The negated test also catches NaN.
    if (!(scale > 0)) scale = 1;
    const double bottom = static_cast<double>(primaryTop) + primaryHeight - (static_cast<double>(y) + height);
    return {x / scale, bottom / scale, width / scale, height / scale};
}

}  // namespace tarnix::platform
