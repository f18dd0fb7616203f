// The pointer on the main toolbar: the presses on it, its drag by the grips or the background,
// and the first click on an inactive overlay.

#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "platform/core/dispatch.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace TS = SelectionToolbarState;

namespace {

bool endsOverlay(MainToolbarButton button) {
    using TB = MainToolbarButton;
    return button == TB::cancel || button == TB::pin || button == TB::save || button == TB::copy ||
           button == TB::finishEditing;
}

}  // namespace

bool MainToolbar::isPointOnDragArea(Point point) const {
    const SelectionOverlayConfiguration& configuration = host_.configuration();
    if (configuration.isTeachingPen || !host_.currentSelectionRect() || !configuration.showsMainToolbar)
        return false;
    const std::optional<Rect> f = frame();
    if (!f) return false;
    std::vector<Rect> icons;
    for (const auto& entry : buttonRects(*f)) icons.push_back(entry.second);
    return TS::isPointOnToolbarDragArea(point, *f, icons, dragHandleRects());
}

bool MainToolbar::beginDrag(Point point) {
    if (!isPointOnDragArea(point)) return false;
    dragStartPoint_ = point;
    dragStartOffset_ = offset_;
    host_.toolbarDragDidBegin();
    return true;
}

void MainToolbar::drag(Point point) {
    const std::optional<Rect> selection = host_.currentSelectionRect();
    if (!selection || !dragStartPoint_) return;
    const std::optional<Rect> placed = placedFrame();
    if (!placed) return;
    offset_ = TS::draggedToolbarOffset(*placed, dragStartOffset_, *dragStartPoint_, point,
                                       placementArea(selection->standardized()).area);
}

void MainToolbar::endDrag(Point point) {
    drag(point);
    dragStartPoint_.reset();
    dragStartOffset_ = {};
    host_.toolbarDragDidEnd(point);
}

bool MainToolbar::handleMouseDown(Point point) {
    // A click away from every toolbar sends the presentation pen's palette away.
    if (host_.configuration().isTeachingPen && teachingPenAnchor_ && !host_.isPointInToolbarArea(point)) {
        teachingPenAnchor_.reset();
        host_.closeToolbarPopups();
        host_.setNeedsDisplay();
    }
    if (beginDrag(point)) {
        host_.setNeedsDisplay();
        return true;
    }
    if (handleMeasurementControlMouseDown(point)) return true;
    const std::optional<Button> pressed = button(point);
    if (!pressed) return false;
    if (!isButtonEnabled(*pressed)) return true;
    if (!endsOverlay(*pressed)) {
        perform(*pressed);
        return true;
    }
    // Copy, save, pin, cancel and finish may destroy the overlay inside their result handler.
    // The press finishes its own handling first; the button acts on the next turn of the
    // main loop, if the overlay is still there.
    std::weak_ptr<MainToolbar*> weak = lifetime_;
    platform::MainQueue::async([weak, b = *pressed] {
        if (auto alive = weak.lock()) (*alive)->perform(b);
    });
    return true;
}

}  // namespace tarnix
