#pragma once
// Helpers for the small floating panels laid over the capture overlay.
//
// On X11 a window is translucent only while a compositing manager composes the screen; without
// one, the transparent pixels of a window show black. A panel meant to be invisible (a click
// target over something the overlay draws) then paints a snapshot of what it covers instead.

#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

// True when a window's transparent pixels show what lies beneath it: a compositing manager owns
// the X screen's compositing selection, or the platform is not X11.
bool windowsCanBeTranslucent();

// What the screen shows now in a rectangle of screen space (points), the application's own
// windows included, at the screen's pixel density; a null image when it cannot be read.
Image snapshotOfScreenArea(const Rect& rect);

// The whole points that lie entirely inside a rounded rectangle, as rows (window coordinates,
// y-up): the straight middle, and one row for each row of the rounded ends, narrowed to the
// corners' arcs. A rounded panel limits its window's output to them where clear pixels would
// show black: the screen beneath, as it is now, shows round the corners, and no partly
// covered point (which would show its fill blended with black) is left in.
std::vector<Rect> roundedRectRows(const Rect& rect, double radius);

}  // namespace tarnix::platform
