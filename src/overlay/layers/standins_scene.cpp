// Stand-ins for what other parts of the overlay provide once they land; each goes when its
// owner's real function reaches this branch.

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

// The annotation being drawn comes with the drawing tools; until then there is none.
std::optional<CaptureAnnotation> SelectionOverlayView::draftAnnotation() const {
    return std::nullopt;
}

}  // namespace tarnix
