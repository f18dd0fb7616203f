// Where the main toolbar stands: the layout areas of the screens, the row beside the
// selection (moved by the user's drag) or the presentation pen's palette at its anchor, and
// the rectangles of its icons and grips.

#include <algorithm>

#include "overlay/selection/selection_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/toolbars/state/toolbar_geometry.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace TS = SelectionToolbarState;

Rect SelectionOverlayView::windowScreenBounds() const {
    if (configuration_.usesWindowBoundsForLayout || overlayWindow_ == nullptr) return bounds();
    Rect visible = Rect::null();
    for (const ScreenFrames& screen : currentScreens()) visible = visible.unionWith(screen.visibleFrame);
    if (visible.isNull()) return bounds();
    const Point origin = overlayWindow_->frame().origin;
    return visible.offsetBy(-origin.x, -origin.y);
}

std::vector<Rect> SelectionOverlayView::screenAreasInView() const {
    std::vector<Rect> areas;
    if (configuration_.usesWindowBoundsForLayout || overlayWindow_ == nullptr) return areas;
    const Point origin = overlayWindow_->frame().origin;
    for (const ScreenFrames& screen : currentScreens())
        areas.push_back(screen.visibleFrame.standardized().offsetBy(-origin.x, -origin.y));
    return areas;
}

Rect SelectionOverlayView::screenAreaAround(const Rect& rect) const {
    const std::vector<Rect> areas = screenAreasInView();
    if (areas.empty()) return windowScreenBounds();
    const Point c = rect.standardized().center();
    const Rect* nearest = nullptr;
    double best = 0;
    for (const Rect& area : areas) {
        const double dx = std::max({area.minX() - c.x, 0.0, c.x - area.maxX()});
        const double dy = std::max({area.minY() - c.y, 0.0, c.y - area.maxY()});
        const double d = dx * dx + dy * dy;
        if (!nearest || d < best) nearest = &area, best = d;
    }
    return *nearest;
}

Rect SelectionOverlayView::toolbarScreenBounds(Point point) const {
    if (overlayWindow_ == nullptr) return bounds();
    std::vector<Rect> frames;
    for (const ScreenFrames& screen : currentScreens()) frames.push_back(screen.frame);
    const std::optional<Rect> frame = TS::screenFrame(point, frames, overlayWindow_->frame().origin);
    if (!frame) return bounds();
    const Rect clipped = frame->intersection(bounds());
    return clipped.isNull() || clipped.isEmpty() ? bounds() : clipped;
}

SelectionOverlayView::ToolbarPlacementArea SelectionOverlayView::toolbarPlacementArea(
    const Rect& selection) const {
    const Rect screen = layoutBounds(selection.standardized());
    const bool fills = TS::rectsAreApproximatelyEqual(selection, screen, 1);
    return {fills ? windowScreenBounds() : screen, fills};
}

std::vector<double> SelectionOverlayView::mainToolbarGroupGaps(
    const std::vector<ToolbarButton>& buttons) const {
    const bool scrolling = scrollCaptureOverlayState_.isActive();
    std::vector<double> gaps;
    gaps.reserve(buttons.size());
    for (ToolbarButton b : buttons) {
        const bool gap = b == ToolbarButton::eraser || b == ToolbarButton::redo ||
                         (b == ToolbarButton::scroll && !scrolling) ||
                         (b == ToolbarButton::finishEditing && scrolling);
        gaps.push_back(gap ? TS::mainToolbarGroupGap : 0);
    }
    return gaps;
}

double SelectionOverlayView::mainToolbarWidth() const {
    return TS::mainToolbarRowWidth(mainToolbarGroupGaps(mainToolbarButtons()));
}

std::optional<Rect> SelectionOverlayView::placedMainToolbarFrame() const {
    const std::optional<Rect> selection = currentSelectionRect();
    if (!selection || !configuration_.showsMainToolbar || configuration_.isTeachingPen) return std::nullopt;
    const Rect s = selection->standardized();
    Rect onDisplays = s.intersection(windowScreenBounds());
    if (onDisplays.isNull() || onDisplays.isEmpty()) onDisplays = s;
    const ToolbarPlacementArea placement = toolbarPlacementArea(s);
    return TS::toolbarFrame({mainToolbarWidth(), TS::mainToolbarButtonStep}, onDisplays, placement.area,
                            placement.fillsScreen, screenAreasInView());
}

std::optional<Rect> SelectionOverlayView::mainToolbarFrame() const {
    const std::optional<Rect> selection = currentSelectionRect();
    if (!selection || !configuration_.showsMainToolbar) return std::nullopt;
    if (configuration_.isTeachingPen) {
        if (!teachingPenToolbarAnchor_) return std::nullopt;
        return TS::teachingPenToolbarFrame(*teachingPenToolbarAnchor_,
                                           toolbarScreenBounds(*teachingPenToolbarAnchor_));
    }
    const std::optional<Rect> placed = placedMainToolbarFrame();
    if (!placed) return std::nullopt;
    const Rect area = toolbarPlacementArea(selection->standardized()).area.insetBy(8, 8);
    return clampedRect(placed->offsetBy(mainToolbarOffset_.width, mainToolbarOffset_.height), area);
}

std::vector<std::pair<SelectionOverlayView::ToolbarButton, Rect>>
SelectionOverlayView::mainToolbarButtonRects(const Rect& frame) const {
    const std::vector<ToolbarButton> buttons = mainToolbarButtons();
    std::vector<std::pair<ToolbarButton, Rect>> result;
    result.reserve(buttons.size());
    if (configuration_.isTeachingPen) {
        for (size_t i = 0; i < buttons.size(); ++i) {
            int row = static_cast<int>(i / 2), column = static_cast<int>(i % 2);
            switch (buttons[i]) {
                case ToolbarButton::copy:
                    row = 5, column = 0;
                    break;
                case ToolbarButton::save:
                    row = 5, column = 1;
                    break;
                case ToolbarButton::magnifier:
                    row = 6, column = 0;
                    break;
                case ToolbarButton::clearAll:
                    row = 6, column = 1;
                    break;
                default:
                    break;
            }
            result.emplace_back(buttons[i], TS::teachingPenToolbarCellRect(frame, row, column));
        }
        return result;
    }
    const std::vector<Rect> rects = TS::mainToolbarRowIconRects(frame, mainToolbarGroupGaps(buttons));
    for (size_t i = 0; i < buttons.size(); ++i) result.emplace_back(buttons[i], rects[i]);
    return result;
}

std::vector<Rect> SelectionOverlayView::mainToolbarDragHandleRects() const {
    if (configuration_.isTeachingPen) return {};
    const std::optional<Rect> frame = mainToolbarFrame();
    if (!frame) return {};
    return TS::mainToolbarRowGripRects(*frame, mainToolbarGroupGaps(mainToolbarButtons()));
}

std::optional<SelectionOverlayView::ToolbarButton> SelectionOverlayView::toolbarButton(Point point) const {
    const std::optional<Rect> frame = mainToolbarFrame();
    if (!frame) return std::nullopt;
    for (const auto& [button, rect] : mainToolbarButtonRects(*frame)) {
        if (rect.contains(point)) return button;
    }
    return std::nullopt;
}

}  // namespace tarnix
