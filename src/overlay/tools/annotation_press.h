#pragma once
// The presses every editing tool shares on annotations that already exist: the selected
// annotation's own controls (the text delete badge, a rotation handle), its knobs, and the body
// of an annotation the active tool edits. Each answers whether it took the press; the gestures
// it begins are continued by the view. Points are in view space (y-up).

#include "overlay/tools/overlay_tool_context.h"
#include "platform/core/geometry.h"

namespace tarnix::annotation_press {

// The delete badge removes the selected annotation; a rotation handle begins turning its
// annotation.
bool pressSelectedControls(OverlayToolContext& context, platform::Point point);
// A knob of the selected annotation begins resizing it; the body of an annotation the active
// tool edits selects it and begins moving it.
bool pressAnnotation(OverlayToolContext& context, platform::Point point);

}  // namespace tarnix::annotation_press
