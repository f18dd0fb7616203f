// The measurement control beside the locked selection: its size label and the buttons that
// switch the corner style, lock the aspect ratio and refresh the desktop picture.

#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/toolbar_geometry.h"
#include "overlay/toolbars/tooltip_text.h"
#include "platform/text_layout.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

SelectionOverlayView::MeasurementControlLayout SelectionOverlayView::measurementControlLayout(
    const Rect& selection) const {
    const std::string label = selectionSizeLabelText(selection);
    if (!labelWidthCache_ || labelWidthCache_->first != label) {
        platform::TextAttributes attributes;
        attributes.font = overlayLabelFont(12, platform::SystemFontWeight::medium);
        const platform::TextLayout text(label, attributes);
        labelWidthCache_ = {label, std::ceil(text.usedRect().width()) + 18};
    }
    const double labelWidth = labelWidthCache_->second;
    const auto rects =
        SelectionToolbarState::measurementControlLayout(selection, labelWidth, windowScreenBounds());
    MeasurementControlLayout layout;
    layout.panelRect = rects.panel;
    layout.labelRect = rects.label;
    if (scrollCaptureOverlayState_.isActive()) {
        // Only the label while a scrolling capture runs.
        layout.panelRect.size.width = rects.label.width();
        return layout;
    }
    layout.leadingSeparatorRect = rects.leadingSeparator;
    layout.cornerStyleButtonRect = rects.cornerToggle;
    layout.aspectRatioButtonRect = rects.aspectRatioLock;
    layout.trailingSeparatorRect = rects.trailingSeparator;
    layout.refreshButtonRect = rects.refreshButton;
    return layout;
}

bool SelectionOverlayView::handleMeasurementControlMouseDown(Point p) {
    if (!configuration_.showsSelectionMeasurementControl || !lockedSelectionRect_) return false;
    const MeasurementControlLayout layout = measurementControlLayout(*lockedSelectionRect_);
    if (layout.cornerStyleButtonRect.contains(p)) {
        selectionCornerRadius_ = selectionCornerRadius_ > 0 ? 0 : 10;
    } else if (layout.aspectRatioButtonRect.contains(p)) {
        isSelectionAspectRatioLocked_ = !isSelectionAspectRatioLocked_;
    } else if (layout.refreshButtonRect.contains(p)) {
        refreshSelectionBackground();
    } else {
        return false;
    }
    showsStrokeStyleMenu_ = false;
    showsCornerRadiusPanel_ = false;
    showsStartArrowTypeMenu_ = false;
    showsEndArrowTypeMenu_ = false;
    hoveredTooltip_ = updateHoveredTooltip(p);
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
