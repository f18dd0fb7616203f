/*
 * Turns an X client's pixel rectangle into screen space with plain arithmetic and no X calls: one
 * function grows it by its frame, the other flips y and divides by the scale.
 */
#include "platform/x11/window_list.h"

#include <cmath>

namespace tarnix::platform {

RootPixelRect grownByFrameExtents(RootPixelRect client, const std::vector<uint32_t>& extents) {
    constexpr uint32_t kLargestExtent = 0x7FFF;
    if (extents.size() != 4) return client;
    for (const uint32_t extent : extents)
        if (extent > kLargestExtent) return client;
    const int left = int(extents[0]), right = int(extents[1]), top = int(extents[2]),
              bottom = int(extents[3]);
    return {client.x - left, client.y - top, client.width + left + right, client.height + top + bottom};
}

Rect screenRectFromRootPixels(int x, int y, int width, int height, int primaryTop, int primaryHeight,
                              double scale) {
    // The negated test also turns a NaN scale into 1.
    if (!(scale > 0)) scale = 1;
    // With primary top 0 and height 1080, y 100 and height 200 give 780 pixels, or 390 points at
    // scale 2.
    const double bottom = static_cast<double>(primaryTop) + primaryHeight - (static_cast<double>(y) + height);
    return {x / scale, bottom / scale, width / scale, height / scale};
}

}  // namespace tarnix::platform
