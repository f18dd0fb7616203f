// Stand-ins for what other areas of the overlay own and the options toolbar calls, until
// their real versions land (each is deleted then): the least that keeps the options toolbar's
// behaviour right.

#include <algorithm>
#include <cmath>

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// stand-in until text lands: the box resized so that its turned top-left corner stays put.
Rect SelectionOverlayView::resizedRectKeepingRotatedTopLeft(const Rect& rect, platform::Size size,
                                                            double rotation) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    auto turn = [&](double x, double y) { return Point(x * c - y * s, x * s + y * c); };
    const Point center = rect.center();
    const Point offset = turn(-rect.width() / 2, rect.height() / 2);
    const Point topLeft(center.x + offset.x, center.y + offset.y);
    const Point newOffset = turn(-size.width / 2, size.height / 2);
    const Point newCenter(topLeft.x - newOffset.x, topLeft.y - newOffset.y);
    return Rect(newCenter.x - size.width / 2, newCenter.y - size.height / 2, size.width, size.height);
}

// stand-in until text lands
void SelectionOverlayView::restyleTextEditor(size_t) {}

}  // namespace tarnix
