#pragma once
// Types the layer passes read before their owners' own land: one tile of the editing scene
// (its rectangle in the view's top-left-origin space, in points, and its pixels).

#include "platform/geometry.h"
#include "platform/image.h"

namespace tarnix {

struct EditingSceneTileStandIn {
    platform::Rect rect;
    platform::Image image;
};

}  // namespace tarnix
