// The measurement control beside the locked selection: its size label and the buttons that
// switch the corner style, lock the aspect ratio and refresh the desktop picture.

#include <cmath>

#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/tooltip_text.h"
#include "platform/drawing/text_layout.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// Works for any selection, locked or not, and gives both the painting and the press handling their
// rectangles, so the two agree on where the buttons are.
MeasurementControlLayout MainToolbar::measurementControlLayout(const Rect& selection) const {
    const std::string label = host_.selectionSizeLabelText(selection);
    // One entry is enough because the label changes only as the selection's size does. The font is
    // fixed, so the text alone is the key; a font that varied would have to join it.
    if (!labelWidthCache_ || labelWidthCache_->first != label) {
        platform::TextAttributes attributes;
        attributes.font = overlayLabelFont(12, platform::SystemFontWeight::medium);
        const platform::TextLayout text(label, attributes);
        // The width is rounded up to a whole point before the padding: text 61.3 wide gives 62 +
        // 18 = 80.
        labelWidthCache_ = {label, std::ceil(text.usedRect().width()) + 18};
    }
    const double labelWidth = labelWidthCache_->second;
    // The toolbar of the locked selection is not to hide the control.
    std::optional<Rect> toolbar;
    // Both rectangles are standardized so that a selection dragged towards the left or downwards
    // still matches the locked one.
    if (const std::optional<Rect> locked = host_.lockedSelectionRect();
        locked && locked->standardized() == selection.standardized())
        toolbar = frame();
    const auto rects = SelectionToolbarState::measurementControlLayout(
        selection, labelWidth, host_.windowScreenBounds(), host_.screenAreasInView(), toolbar);
    MeasurementControlLayout layout;
    layout.panelRect = rects.panel;
    layout.labelRect = rects.label;
    // The separator and button rectangles keep their default value here, and the panel shrinks to
    // the label's width.
    if (host_.isScrollCaptureActive()) {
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

bool MainToolbar::handleMeasurementControlMouseDown(Point p) {
    const std::optional<Rect> locked = host_.lockedSelectionRect();
    if (!host_.configuration().showsSelectionMeasurementControl || !locked) return false;
    const MeasurementControlLayout layout = measurementControlLayout(*locked);
    if (layout.cornerStyleButtonRect.contains(p)) {
        // Any positive radius goes to 0 and the next press gives 10, so a radius of 24 becomes 0,
        // then 10, not 24 again.
        host_.setSelectionCornerRadius(host_.selectionCornerRadius() > 0 ? 0 : 10);
    } else if (layout.aspectRatioButtonRect.contains(p)) {
        host_.setSelectionAspectRatioLocked(!host_.isSelectionAspectRatioLocked());
    } else if (layout.refreshButtonRect.contains(p)) {
        host_.refreshSelectionBackground();
    } else {
        // A press on the label or a separator is not used, and handleMouseDown goes on to look for
        // a toolbar button there.
        return false;
    }
    host_.closeOptionMenus();
    // Looked up after the action, so the tooltip is taken from the state the press has left
    // behind.
    hoveredTooltip_ = tooltipAt(p);
    host_.setNeedsDisplay();
    return true;
}

}  // namespace tarnix
