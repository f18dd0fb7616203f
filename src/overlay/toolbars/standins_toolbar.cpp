// Stand-ins for operations of the other editing areas that the toolbar calls, until their
// own versions arrive. Each is the least that keeps the toolbar's behaviour right.

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using K = CaptureAnnotationKind;


}  // namespace tarnix
