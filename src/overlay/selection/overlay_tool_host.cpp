// The view's side of the tool objects: switching the active tool, and the host interface
// through which a tool reaches the view.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/color_sampler_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

void SelectionOverlayView::setActiveTool(const ActiveTool& tool) {
    if (tool == activeTool_) return;
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    activeOverlayTool_.reset();
    activeTool_ = tool;
    activeOverlayTool_ = makeOverlayTool(tool, toolHost_);
}

ColorSamplerTool* SelectionOverlayView::colorSamplerTool() const {
    return activeTool_.isColorSampler() ? static_cast<ColorSamplerTool*>(activeOverlayTool_.get()) : nullptr;
}

const std::vector<CaptureAnnotation>& SelectionOverlayView::ToolHost::toolAnnotations() const {
    return view_.annotations_;
}

const std::vector<EraserMask>& SelectionOverlayView::ToolHost::toolEraserMasks() const {
    return view_.eraserMasks_;
}

const CaptureAnnotationStyle& SelectionOverlayView::ToolHost::workingStyle() const {
    return view_.currentStyle_;
}

std::optional<Rect> SelectionOverlayView::ToolHost::lockedSelection() const {
    return view_.lockedSelectionRect_;
}

std::optional<Rect> SelectionOverlayView::ToolHost::shownSelection() const {
    return view_.currentSelectionRect();
}

Rect SelectionOverlayView::ToolHost::viewBounds() const {
    return view_.bounds();
}

Rect SelectionOverlayView::ToolHost::screenBounds() const {
    return view_.windowScreenBounds();
}

bool SelectionOverlayView::ToolHost::isOnToolbars(Point point) const {
    return view_.isPointInToolbarArea(point);
}

bool SelectionOverlayView::ToolHost::isAnnotating() const {
    return view_.interactionMode_ == InteractionMode::annotating;
}

bool SelectionOverlayView::ToolHost::isScrollCaptureRunning() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

void SelectionOverlayView::ToolHost::sampleColorAt(Point point) {
    view_.updateColorSample(point);
}

void SelectionOverlayView::ToolHost::redisplay() {
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ToolHost::redisplayRect(const Rect& rect) {
    view_.setNeedsDisplayInRect(rect);
}

void SelectionOverlayView::ToolHost::updateCursorAt(Point point) {
    view_.updateCursor(point);
}

}  // namespace tarnix
