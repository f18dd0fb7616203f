#pragma once
// Helpers for the small floating panels laid over the capture overlay.
//
// On X11 a window is translucent only while a compositing manager composes the screen; without
// one, the transparent pixels of a window show black. A panel meant to be invisible (a click
// target over something the overlay draws) then paints a snapshot of what it covers instead.

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

// True when a window's transparent pixels show what lies beneath it: a compositing manager owns
// the X screen's compositing selection, or the platform is not X11.
bool windowsCanBeTranslucent();

// What the screen shows now in a rectangle of screen space (points), the application's own
// windows included, at the screen's pixel density; a null image when it cannot be read.
Image snapshotOfScreenArea(const Rect& rect);

}  // namespace tarnix::platform
