// The view as the main toolbar's host: the selection, the screens, the active tool and the
// history the toolbar shows, and what its buttons, drag and measurement control do to the
// overlay. Also the toolbar surfaces the view routes presses by, and the scroll button's
// hand-off of the selection to the scrolling capture.

#include "overlay/selection/overlay_toolbar_host.h"

#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/annotation_geometry.h"
#include "overlay/tools/watermark_tool.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

using B = MainToolbarButton;
using K = CaptureAnnotationKind;

const char* optionalKindName(std::optional<K> kind) {
    return kind ? annotationKindName(*kind) : "nil";
}

const char* cursorName(OverlayCursorStyle style) {
    static constexpr const char* names[] = {"arrow",
                                            "crosshair",
                                            "textInput",
                                            "eyedropper",
                                            "move",
                                            "resizeLeftRight",
                                            "resizeUpDown",
                                            "resizeTopLeft",
                                            "resizeTopRight",
                                            "resizeBottomLeft",
                                            "resizeBottomRight",
                                            "rotationHandle",
                                            "eraser",
                                            "eraserLight",
                                            "brush",
                                            "brushLight",
                                            "marker",
                                            "markerLight",
                                            "eyedropperLight",
                                            "numberMark",
                                            "numberCheck",
                                            "numberCross"};
    return names[static_cast<int>(style)];
}

}  // namespace

const SelectionOverlayConfiguration& SelectionOverlayView::ToolbarHost::configuration() const {
    return view_.configuration_;
}

AppLanguage SelectionOverlayView::ToolbarHost::language() const {
    return view_.settings_.language;
}

std::optional<Rect> SelectionOverlayView::ToolbarHost::currentSelectionRect() const {
    return view_.currentSelectionRect();
}

std::optional<Rect> SelectionOverlayView::ToolbarHost::lockedSelectionRect() const {
    return view_.lockedSelectionRect_;
}

bool SelectionOverlayView::ToolbarHost::isScrollCaptureActive() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

bool SelectionOverlayView::ToolbarHost::canUndo() const {
    return !view_.undoAnnotationEntries_.empty() || !view_.annotations_.empty();
}

bool SelectionOverlayView::ToolbarHost::canRedo() const {
    return !view_.redoAnnotationEntries_.empty();
}

bool SelectionOverlayView::ToolbarHost::isToolActive(B button) const {
    const bool shape = view_.activeTool_.isDrawing();
    const K kind = view_.currentShapeKind_;
    switch (button) {
        case B::watermark:
            return view_.activeTool_.isWatermark();
        case B::rectangle:
            return shape && (kind == K::rectangle || kind == K::ellipse);
        case B::polyline:
            return shape && kind == K::arrowLine;
        case B::pen:
            return shape && kind == K::brush;
        case B::marker:
            return shape && kind == K::marker;
        case B::eyedropper:
            return view_.activeTool_.isColorSampler();
        case B::mosaic:
            return shape && (kind == K::mosaicStroke || kind == K::mosaicRectangle);
        case B::text:
            return view_.activeTool_.isText();
        case B::number:
            return view_.activeTool_.isNumberMark();
        case B::magnifier:
            return view_.activeTool_.isMagnifier();
        case B::eraser:
            return view_.activeTool_.isEraser();
        default:
            return false;
    }
}

Rect SelectionOverlayView::ToolbarHost::windowScreenBounds() const {
    return view_.windowScreenBounds();
}

std::vector<Rect> SelectionOverlayView::ToolbarHost::screenAreasInView() const {
    return view_.screenAreasInView();
}

Rect SelectionOverlayView::ToolbarHost::toolbarScreenBounds(Point point) const {
    return view_.toolbarScreenBounds(point);
}

Rect SelectionOverlayView::ToolbarHost::layoutBounds(const Rect& rect) const {
    return view_.layoutBounds(rect);
}

std::string SelectionOverlayView::ToolbarHost::selectionSizeLabelText(const Rect& rect) const {
    return view_.selectionSizeLabelText(rect);
}

double SelectionOverlayView::ToolbarHost::selectionCornerRadius() const {
    return view_.selectionCornerRadius_;
}

bool SelectionOverlayView::ToolbarHost::isSelectionAspectRatioLocked() const {
    return view_.selection_.isAspectRatioLocked();
}

std::optional<Rect> SelectionOverlayView::ToolbarHost::frameDirtyRect() const {
    return view_.currentDrawingDirtyRect_;
}

std::optional<SelectionToolbarState::OptionsTooltipTarget>
SelectionOverlayView::ToolbarHost::optionsTooltipTarget(Point point) const {
    return view_.optionsToolbar_->tooltipTarget(point);
}

bool SelectionOverlayView::ToolbarHost::isPointOverOptionsPopup(Point point) const {
    return view_.optionsToolbar_->isPointOverPopup(point);
}

bool SelectionOverlayView::ToolbarHost::isPointInToolbarArea(Point point) const {
    return view_.isPointInToolbarArea(point);
}

void SelectionOverlayView::ToolbarHost::setNeedsDisplay() {
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ToolbarHost::toolbarDragDidBegin() {
    view_.setCurrentCursor(sharedMoveCursor());
    view_.setInteractionMode(InteractionMode::draggingToolbar);
    view_.optionsToolbar_->closeStrokeStyleMenu();
    view_.optionsToolbar_->closeCornerRadiusPanel();
}

void SelectionOverlayView::ToolbarHost::toolbarDragDidEnd(Point point) {
    view_.setInteractionMode(InteractionMode::annotating);
    view_.updateCursor(point);
    view_.setNeedsDisplay();
}

void SelectionOverlayView::ToolbarHost::closeOptionMenus() {
    view_.optionsToolbar_->closeMenus();
}

void SelectionOverlayView::ToolbarHost::closeToolbarPopups() {
    view_.optionsToolbar_->closePopups();
}

void SelectionOverlayView::ToolbarHost::setSelectionCornerRadius(double radius) {
    view_.selection_.setCornerRadius(radius);
}

void SelectionOverlayView::ToolbarHost::setSelectionAspectRatioLocked(bool locked) {
    view_.selection_.setAspectRatioLocked(locked);
}

void SelectionOverlayView::ToolbarHost::refreshSelectionBackground() {
    view_.refreshSelectionBackground();
}

void SelectionOverlayView::ToolbarHost::toolbarButtonWillPerform(B button) {
    if (WatermarkTool* tool = view_.watermarkTool(); tool && button != B::watermark)
        tool->closeWatermarkPanel();
    platform::systemLogf(
        "tarnix toolbar perform button=%s before text=%s eyedropper=%s shape=%s activeShape=%s",
        MainToolbar::caseName(button), platform::yesNo(view_.activeTool_.isText()),
        platform::yesNo(view_.activeTool_.isColorSampler()), platform::yesNo(view_.activeTool_.isDrawing()),
        optionalKindName(view_.activeTool_.drawingKind()));
    if (isToolButton(button)) view_.leaveToolPopupsAndDrafts();
}

void SelectionOverlayView::ToolbarHost::toggleTool(B button) {
    SelectionOverlayView& v = view_;
    switch (button) {
        case B::watermark:
            if (WatermarkTool* tool = v.watermarkTool()) {
                tool->closeWatermarkPanel();
            } else {
                v.openWatermarkTool();
            }
            break;
        case B::rectangle:
            v.toggleShapeTool(v.preferredShapeKind_);
            closeOptionMenus();
            break;
        case B::polyline:
            v.toggleShapeTool(K::arrowLine);
            closeOptionMenus();
            break;
        case B::pen:
            v.toggleShapeTool(K::brush);
            closeOptionMenus();
            break;
        case B::marker:
            v.toggleShapeTool(K::marker);
            closeOptionMenus();
            break;
        case B::mosaic:
            v.toggleShapeTool(v.preferredMosaicKind_);
            closeOptionMenus();
            break;
        case B::eyedropper:
            v.toggleEyedropperTool();
            break;
        case B::text:
            v.toggleTextTool();
            break;
        case B::number:
            v.toggleNumberTool();
            break;
        case B::magnifier:
            v.toggleMagnifierTool();
            closeOptionMenus();
            break;
        case B::eraser:
            v.toggleEraserTool();
            break;
        default:
            break;
    }
}

void SelectionOverlayView::ToolbarHost::undo() {
    view_.undo();
}

void SelectionOverlayView::ToolbarHost::redo() {
    view_.redo();
}

void SelectionOverlayView::ToolbarHost::cancelOverlay() {
    if (view_.selectionDidFinish) {
        auto callback = view_.selectionDidFinish;
        callback(std::nullopt);
    }
}

void SelectionOverlayView::ToolbarHost::finishSelection(CaptureCompletionAction action) {
    view_.finishSelection(action);
}

void SelectionOverlayView::ToolbarHost::requestScrollCapture() {
    view_.requestScrollCapture();
}

void SelectionOverlayView::ToolbarHost::finishScrollCapture() {
    if (view_.scrollCaptureFinishDidRequest) {
        auto callback = view_.scrollCaptureFinishDidRequest;
        callback();
    }
}

void SelectionOverlayView::ToolbarHost::clearAllAnnotations() {
    if (view_.clearAllAnnotations() && view_.configuration_.annotationHistoryChanged)
        view_.configuration_.annotationHistoryChanged();
}

void SelectionOverlayView::ToolbarHost::toolbarButtonDidPerform(B button) {
    const Point pointer = view_.overlayWindow_ != nullptr
                              ? view_.overlayWindow_->convertPointFromScreen(platform::pointerLocation())
                              : Point();
    platform::systemLogf(
        "tarnix toolbar performed button=%s after text=%s eyedropper=%s shape=%s activeShape=%s cursor=%s",
        MainToolbar::caseName(button), platform::yesNo(view_.activeTool_.isText()),
        platform::yesNo(view_.activeTool_.isColorSampler()), platform::yesNo(view_.activeTool_.isDrawing()),
        optionalKindName(view_.activeTool_.drawingKind()), cursorName(view_.cursorStyle(pointer)));
    view_.setNeedsDisplay();
}

// Every toolbar surface: the main toolbar, the measurement control and the options toolbar
// with its open pop-ups. Presses on them never reach the canvas.
std::vector<Rect> SelectionOverlayView::toolbarCursorRects() const {
    std::vector<Rect> rects;
    auto add = [&rects](const std::optional<Rect>& r) {
        if (r && !r->isNull() && !r->isEmpty()) rects.push_back(r->standardized());
    };
    add(mainToolbar_->frame());
    if (lockedSelectionRect_ && configuration_.showsSelectionMeasurementControl)
        add(mainToolbar_->measurementControlLayout(*lockedSelectionRect_).panelRect);
    // options: the options toolbar and its open pop-ups.
    for (const Rect& r : optionsToolbar_->surfaceRects()) add(r);
    return rects;
}

bool SelectionOverlayView::isPointInToolbarArea(Point point) const {
    for (const Rect& r : toolbarCursorRects()) {
        if (r.contains(point)) return true;
    }
    return false;
}

// The scroll button: hands a seed of the locked selection to the window (and through it to
// the coordinator) and enters the capturing state.
void SelectionOverlayView::requestScrollCapture() {
    if (scrollCaptureOverlayState_.isActive() || !lockedSelectionRect_ || !backgroundImage_) return;
    commitTextEditing();
    commitNumberEditing();
    const Rect selection = lockedSelectionRect_->standardized();
    std::optional<ScrollCaptureSeed> seed = makeScrollCaptureSeed(false, selection);
    if (!seed) return;
    optionsToolbar_->closeLists();
    optionsToolbar_->closeMenus();
    selection_.beginScrollCaptureTargetSearch(selection);
    setNeedsDisplay();
    selection_.setScrollCaptureOverlayState(ScrollCaptureOverlayState::capturing());
    scrollCaptureOverlayStateDidChange();
    if (scrollCaptureDidRequest) {
        auto callback = scrollCaptureDidRequest;
        callback(std::move(*seed));
    }
}

}  // namespace tarnix
