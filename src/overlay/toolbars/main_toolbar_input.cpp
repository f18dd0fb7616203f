// The pointer on the toolbars: which points are toolbar surfaces (they never reach the
// canvas), the presses on the main toolbar, its drag by the grips or the background, and the
// first click on an inactive overlay.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/toolbars/state/toolbar_geometry.h"
#include "platform/dispatch.h"
#include "platform/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace TS = SelectionToolbarState;

namespace {

bool endsOverlay(SelectionOverlayView::ToolbarButton button) {
    using TB = SelectionOverlayView::ToolbarButton;
    return button == TB::cancel || button == TB::pin || button == TB::save || button == TB::copy ||
           button == TB::finishEditing;
}

}  // namespace

std::vector<Rect> SelectionOverlayView::toolbarCursorRects() const {
    std::vector<Rect> rects;
    auto add = [&rects](const std::optional<Rect>& r) {
        if (r && !r->isNull() && !r->isEmpty()) rects.push_back(r->standardized());
    };
    add(mainToolbarFrame());
    if (lockedSelectionRect_ && configuration_.showsSelectionMeasurementControl)
        add(measurementControlLayout(*lockedSelectionRect_).panelRect);
    // options: the options toolbar and its open pop-ups.
    for (const Rect& r : optionsToolbarSurfaceRects()) add(r);
    return rects;
}

bool SelectionOverlayView::isPointInToolbarArea(Point point) const {
    for (const Rect& r : toolbarCursorRects()) {
        if (r.contains(point)) return true;
    }
    return false;
}

bool SelectionOverlayView::isPointOnMainToolbarDragArea(Point point) const {
    if (configuration_.isTeachingPen || !currentSelectionRect() || !configuration_.showsMainToolbar)
        return false;
    const std::optional<Rect> frame = mainToolbarFrame();
    if (!frame) return false;
    std::vector<Rect> icons;
    for (const auto& entry : mainToolbarButtonRects(*frame)) icons.push_back(entry.second);
    return TS::isPointOnToolbarDragArea(point, *frame, icons, mainToolbarDragHandleRects());
}

bool SelectionOverlayView::beginMainToolbarDrag(Point point) {
    if (!isPointOnMainToolbarDragArea(point)) return false;
    setCurrentCursor(sharedMoveCursor());
    toolbarDragStartPoint_ = point;
    toolbarDragStartOffset_ = mainToolbarOffset_;
    setInteractionMode(InteractionMode::draggingToolbar);
    showsStrokeStyleMenu_ = false;
    showsCornerRadiusPanel_ = false;
    return true;
}

void SelectionOverlayView::dragMainToolbar(Point point) {
    const std::optional<Rect> selection = currentSelectionRect();
    if (!selection || !toolbarDragStartPoint_) return;
    const std::optional<Rect> placed = placedMainToolbarFrame();
    if (!placed) return;
    mainToolbarOffset_ =
        TS::draggedToolbarOffset(*placed, toolbarDragStartOffset_, *toolbarDragStartPoint_, point,
                                 toolbarPlacementArea(selection->standardized()).area);
}

void SelectionOverlayView::endMainToolbarDrag(Point point) {
    dragMainToolbar(point);
    toolbarDragStartPoint_.reset();
    toolbarDragStartOffset_ = {};
    setInteractionMode(InteractionMode::annotating);
    updateCursor(point);
    setNeedsDisplay();
}

bool SelectionOverlayView::handleMainToolbarMouseDown(Point point) {
    // A click away from every toolbar sends the presentation pen's palette away.
    if (configuration_.isTeachingPen && teachingPenToolbarAnchor_ && !isPointInToolbarArea(point)) {
        teachingPenToolbarAnchor_.reset();
        closeToolbarPopups();
        setNeedsDisplay();
    }
    if (beginMainToolbarDrag(point)) {
        setNeedsDisplay();
        return true;
    }
    if (handleMeasurementControlMouseDown(point)) return true;
    const std::optional<ToolbarButton> button = toolbarButton(point);
    if (!button) return false;
    if (!isToolbarButtonEnabled(*button)) return true;
    if (!endsOverlay(*button)) {
        performToolbarButton(*button);
        return true;
    }
    // Copy, save, pin, cancel and finish may destroy the view inside their result handler.
    // The press finishes its own handling first; the button acts on the next turn of the
    // main loop, if the overlay is still there.
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    platform::MainQueue::async([weak, b = *button] {
        if (auto alive = weak.lock()) (*alive)->performToolbarButton(b);
    });
    return true;
}

// The answer an inactive overlay gives for the click that activates it. Only the watermark
// panel (a child window holding the focus) makes the overlay inactive; then a click on an
// enabled main-toolbar button acts at once. Qt on X11 delivers that click to the view in any
// case; this is the decision the view takes about it.
bool SelectionOverlayView::acceptsFirstMouse(const platform::MouseEvent* event) const {
    if (!activeTool_.isWatermark() || scrollCaptureOverlayState_.isActive() || event == nullptr) return false;
    const std::optional<ToolbarButton> button = toolbarButton(event->locationInWindow);
    return button && isToolbarButtonEnabled(*button);
}

}  // namespace tarnix
