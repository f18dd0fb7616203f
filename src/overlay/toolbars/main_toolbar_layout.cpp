// Where the main toolbar stands: the row beside the selection (moved by the user's drag) or
// the presentation pen's palette at its anchor, and the rectangles of its icons and grips.

#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace TS = SelectionToolbarState;

// The host is kept by reference, so it must outlive the toolbar.
MainToolbar::MainToolbar(MainToolbarHost& host) : host_(host) {}

MainToolbar::PlacementArea MainToolbar::placementArea(const Rect& selection) const {
    const Rect screen = host_.layoutBounds(selection.standardized());
    // A tolerance of 1 lets a selection that misses the screen's edge by a fraction of a point
    // still count as filling it. The selection is compared as given, so callers pass it
    // standardized.
    const bool fills = TS::rectsAreApproximatelyEqual(selection, screen, 1);
    return {fills ? host_.windowScreenBounds() : screen, fills};
}

std::vector<double> MainToolbar::groupGaps(const std::vector<Button>& buttons) const {
    const bool scrolling = host_.isScrollCaptureActive();
    std::vector<double> gaps;
    gaps.reserve(buttons.size());
    for (Button b : buttons) {
        // A gap follows the last button of a group. In eraser, scroll, undo, redo, cancel the gaps
        // come after eraser, scroll and redo; during a scrolling capture the middle one moves from
        // scroll to finishEditing. Outside a capture finishEditing gets none.
        const bool gap = b == Button::eraser || b == Button::redo || (b == Button::scroll && !scrolling) ||
                         (b == Button::finishEditing && scrolling);
        gaps.push_back(gap ? TS::mainToolbarGroupGap : 0);
    }
    return gaps;
}

// Measures the row only; the presentation pen's palette gets its size from
// teachingPenToolbarFrame.
double MainToolbar::width() const {
    return TS::mainToolbarRowWidth(groupGaps(buttons()));
}

std::optional<Rect> MainToolbar::placedFrame() const {
    const SelectionOverlayConfiguration& configuration = host_.configuration();
    const std::optional<Rect> selection = host_.currentSelectionRect();
    if (!selection || !configuration.showsMainToolbar || configuration.isTeachingPen) return std::nullopt;
    const Rect s = selection->standardized();
    Rect onDisplays = s.intersection(host_.windowScreenBounds());
    // A selection wholly outside the visible frames, such as one inside a panel strip, has no
    // intersection with them. The selection itself is then used, so the row still has something to
    // stand beside.
    if (onDisplays.isNull() || onDisplays.isEmpty()) onDisplays = s;
    const PlacementArea placement = placementArea(s);
    // A selection that fills its screen is laid out against the visible frames, and never in a
    // gap between screens of different sizes; any other one against its own screen's full frame,
    // so a selection just above a panel keeps its toolbar below it, over the panel.
    const std::vector<Rect> screens =
        placement.fillsScreen ? host_.screenAreasInView() : std::vector<Rect>{placement.area};
    return TS::toolbarFrame({width(), TS::mainToolbarButtonStep}, onDisplays, placement.area,
                            placement.fillsScreen, screens);
}

// The one source of the toolbar's place for painting, hit-testing and dragging. No value means
// there is no toolbar now, and the callers then draw and hit nothing.
std::optional<Rect> MainToolbar::frame() const {
    const SelectionOverlayConfiguration& configuration = host_.configuration();
    const std::optional<Rect> selection = host_.currentSelectionRect();
    if (!selection || !configuration.showsMainToolbar) return std::nullopt;
    if (configuration.isTeachingPen) {
        // The palette is shown only while it has an anchor; handleMouseDown hides it by clearing
        // the anchor.
        if (!teachingPenAnchor_) return std::nullopt;
        return TS::teachingPenToolbarFrame(*teachingPenAnchor_,
                                           host_.toolbarScreenBounds(*teachingPenAnchor_));
    }
    const std::optional<Rect> placed = placedFrame();
    if (!placed) return std::nullopt;
    // Keeps a margin of 8 inside the area: one reaching from 0 to 1920 leaves 8 to 1912 for the
    // row. Only the result is clamped, and offset_ keeps the dragged value.
    const Rect area = placementArea(selection->standardized()).area.insetBy(8, 8);
    return clampedRect(placed->offsetBy(offset_.width, offset_.height), area);
}

std::vector<std::pair<MainToolbar::Button, Rect>> MainToolbar::buttonRects(const Rect& frame) const {
    const std::vector<Button> shown = buttons();
    std::vector<std::pair<Button, Rect>> result;
    result.reserve(shown.size());
    if (host_.configuration().isTeachingPen) {
        // The palette has two columns filled row by row: index 9, the eraser, goes to row 4,
        // column 1. The last four buttons name their cells outright, which ties them to the bottom
        // two rows whatever their index.
        for (size_t i = 0; i < shown.size(); ++i) {
            int row = static_cast<int>(i / 2), column = static_cast<int>(i % 2);
            switch (shown[i]) {
                case Button::copy:
                    row = 5, column = 0;
                    break;
                case Button::save:
                    row = 5, column = 1;
                    break;
                case Button::magnifier:
                    row = 6, column = 0;
                    break;
                case Button::clearAll:
                    row = 6, column = 1;
                    break;
                default:
                    break;
            }
            result.emplace_back(shown[i], TS::teachingPenToolbarCellRect(frame, row, column));
        }
        return result;
    }
    // One gap is passed per shown button, and the rectangles are read back by the same index, so
    // both lists must have the same length and order.
    const std::vector<Rect> rects = TS::mainToolbarRowIconRects(frame, groupGaps(shown));
    for (size_t i = 0; i < shown.size(); ++i) result.emplace_back(shown[i], rects[i]);
    return result;
}

std::vector<Rect> MainToolbar::dragHandleRects() const {
    // The palette has no grips, and isPointOnDragArea refuses it as well, so it can't be dragged.
    if (host_.configuration().isTeachingPen) return {};
    const std::optional<Rect> f = frame();
    if (!f) return {};
    return TS::mainToolbarRowGripRects(*f, groupGaps(buttons()));
}

// Disabled buttons are found too; handleMouseDown checks the state afterwards and swallows the
// press. A point between the icons or on a grip gives no button.
std::optional<MainToolbar::Button> MainToolbar::button(Point point) const {
    const std::optional<Rect> f = frame();
    if (!f) return std::nullopt;
    for (const auto& [b, rect] : buttonRects(*f)) {
        if (rect.contains(point)) return b;
    }
    return std::nullopt;
}

}  // namespace tarnix
