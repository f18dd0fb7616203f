// The layout areas of the overlay's screens in view coordinates: the union of their visible
// frames, each visible frame, the screen a rectangle belongs to and the screen under a point.
// The toolbars and the colour sampler stand inside them. Also the screens' edges that a drag
// of the selection reaches from their last pixels.

#include <algorithm>

#include "overlay/selection/selection_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/toolbars/state/toolbar_geometry.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Unites the screens' visible frames in screen coordinates, then subtracts the window's origin to
// land in view coordinates. With the window at (-1920, 0), a visible frame starting at x = -1920
// starts at 0 in the view. The null rectangle is the union's starting value, so it remains null
// when there are no screens, and bounds() is returned instead. The union can cover places that
// belong to no screen; screenAreaAround gives a single screen's area.
Rect SelectionOverlayView::windowScreenBounds() const {
    if (configuration_.usesWindowBoundsForLayout || overlayWindow_ == nullptr) return bounds();
    Rect visible = Rect::null();
    for (const ScreenFrames& screen : currentScreens()) visible = visible.unionWith(screen.visibleFrame);
    if (visible.isNull()) return bounds();
    const Point origin = overlayWindow_->frame().origin;
    return visible.offsetBy(-origin.x, -origin.y);
}

// An empty list means there is no per-screen layout; screenAreaAround then falls back to
// windowScreenBounds.
std::vector<Rect> SelectionOverlayView::screenAreasInView() const {
    std::vector<Rect> areas;
    if (configuration_.usesWindowBoundsForLayout || overlayWindow_ == nullptr) return areas;
    const Point origin = overlayWindow_->frame().origin;
    for (const ScreenFrames& screen : currentScreens())
        areas.push_back(screen.visibleFrame.standardized().offsetBy(-origin.x, -origin.y));
    return areas;
}

Rect SelectionOverlayView::screenAreaAround(const Rect& rect) const {
    const std::vector<Rect> areas = screenAreasInView();
    if (areas.empty()) return windowScreenBounds();
    const Point c = rect.standardized().center();
    const Rect* nearest = nullptr;
    double best = 0;
    // Squared distance from the rectangle's centre to each area. An axis counts 0 while the centre
    // lies within the area's span: for an area from 0 to 1920, x = 2000 gives 80 and x = 500 gives
    // 0. The strict comparison keeps the earlier screen on a tie.
    for (const Rect& area : areas) {
        const double dx = std::max({area.minX() - c.x, 0.0, c.x - area.maxX()});
        const double dy = std::max({area.minY() - c.y, 0.0, c.y - area.maxY()});
        const double d = dx * dx + dy * dy;
        if (!nearest || d < best) nearest = &area, best = d;
    }
    return *nearest;
}

// Works with the screens' whole frames, not their visible ones, and clips the found frame to the
// view. A point on no screen, or a frame that misses the view, gives bounds().
Rect SelectionOverlayView::toolbarScreenBounds(Point point) const {
    if (overlayWindow_ == nullptr) return bounds();
    std::vector<Rect> frames;
    for (const ScreenFrames& screen : currentScreens()) frames.push_back(screen.frame);
    const std::optional<Rect> frame =
        SelectionToolbarState::screenFrame(point, frames, overlayWindow_->frame().origin);
    if (!frame) return bounds();
    const Rect clipped = frame->intersection(bounds());
    return clipped.isNull() || clipped.isEmpty() ? bounds() : clipped;
}

Point SelectionOverlayView::selectionEdgePointer(Point pointer) const {
    std::vector<Rect> screens;
    if (!configuration_.usesWindowBoundsForLayout && overlayWindow_ != nullptr) {
        const Point origin = overlayWindow_->frame().origin;
        for (const ScreenFrames& screen : currentScreens())
            screens.push_back(screen.frame.standardized().offsetBy(-origin.x, -origin.y));
    }
    if (screens.empty()) screens.push_back(bounds());
    const double scale = backingScaleFactor();
    // The last argument is one device pixel in view units: 0.5 at scale 2, and 1 when the scale is
    // not positive.
    return selectionEdgePoint(pointer, screens, scale > 0 ? 1 / scale : 1);
}

}  // namespace tarnix
