// Stand-ins for what other parts of the overlay provide once they land; each goes when its
// owner's real function reaches this branch.

#include <algorithm>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

// In-place text editing comes with the text tool, number editing with the marks.
std::optional<size_t> SelectionOverlayView::editingTextAnnotationIndex() const {
    return editingTextAnnotationIndex_;
}

}  // namespace tarnix
