// Stand-ins for what other areas of the overlay own and the options toolbar calls, until
// their real versions land (each is deleted then): the least that keeps the options toolbar's
// behaviour right.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

// stand-in until marks lands: one more than the highest number of the numbered marks.
int SelectionOverlayView::nextSequenceNumber(std::optional<size_t> excludingIndex, bool) {
    int highest = 0;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (i == excludingIndex) continue;
        const auto& a = annotations_[i];
        if (a.kind == CaptureAnnotationKind::numberSequence && a.numberSequenceIndex &&
            a.numberMarkType.value_or(CaptureNumberMarkType::number) == CaptureNumberMarkType::number)
            highest = std::max(highest, *a.numberSequenceIndex);
    }
    return std::min(highest + 1, 999);
}

}  // namespace tarnix
