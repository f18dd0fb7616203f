// The view's side of the tool objects: switching the active tool, and the host interface
// through which a tool reaches the view.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/color_sampler_tool.h"
#include "overlay/tools/drawing_tool.h"
#include "overlay/tools/eraser_tool.h"
#include "overlay/tools/magnifier_tool.h"
#include "overlay/tools/number_mark_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

void SelectionOverlayView::setActiveTool(const ActiveTool& tool) {
    if (tool == activeTool_) return;
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    activeOverlayTool_.reset();
    activeTool_ = tool;
    activeOverlayTool_ = makeOverlayTool(tool, toolHost_, toolStates_);
}

ColorSamplerTool* SelectionOverlayView::colorSamplerTool() const {
    return activeTool_.isColorSampler() ? static_cast<ColorSamplerTool*>(activeOverlayTool_.get()) : nullptr;
}

DrawingTool* SelectionOverlayView::drawingTool() const {
    return activeTool_.isDrawing() ? static_cast<DrawingTool*>(activeOverlayTool_.get()) : nullptr;
}

EraserTool* SelectionOverlayView::eraserTool() const {
    return activeTool_.isEraser() ? static_cast<EraserTool*>(activeOverlayTool_.get()) : nullptr;
}

MagnifierTool* SelectionOverlayView::magnifierTool() const {
    return activeTool_.isMagnifier() ? static_cast<MagnifierTool*>(activeOverlayTool_.get()) : nullptr;
}

NumberMarkTool* SelectionOverlayView::numberMarkTool() const {
    return activeTool_.isNumberMark() ? static_cast<NumberMarkTool*>(activeOverlayTool_.get()) : nullptr;
}

const std::vector<CaptureAnnotation>& SelectionOverlayView::ToolHost::toolAnnotations() const {
    return view_.annotations_;
}

const std::vector<EraserMask>& SelectionOverlayView::ToolHost::toolEraserMasks() const {
    return view_.eraserMasks_;
}

CaptureAnnotation SelectionOverlayView::ToolHost::viewSpaceAnnotation(
    const CaptureAnnotation& annotation) const {
    return view_.viewSpaceAnnotation(annotation);
}

const CaptureAnnotationStyle& SelectionOverlayView::ToolHost::workingStyle() const {
    return view_.toolSettings_.currentStyle;
}

std::optional<size_t> SelectionOverlayView::ToolHost::topmostAnnotationIndex(Point point) const {
    return view_.hitTesting().topmostAnnotationIndex(point);
}

bool SelectionOverlayView::ToolHost::deleteAnnotation(size_t index) {
    return view_.deleteAnnotation(index);
}

void SelectionOverlayView::ToolHost::addEraserMask(EraserMask mask) {
    view_.addEraserMask(std::move(mask));
}

void SelectionOverlayView::ToolHost::commitEdits() {
    view_.commitTextEditing();
    if (view_.editingNumberAnnotationIndex()) view_.commitNumberEditing();
}

void SelectionOverlayView::ToolHost::clearAnnotationSelection() {
    view_.selectedAnnotationIndex_.reset();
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

OverlayInteractionMode SelectionOverlayView::ToolHost::interactionMode() const {
    return view_.interactionMode_;
}

void SelectionOverlayView::ToolHost::setInteractionMode(OverlayInteractionMode mode) {
    view_.setInteractionMode(mode);
}

OverlayEraserMode SelectionOverlayView::ToolHost::eraserMode() const {
    return view_.toolSettings_.eraserMode;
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

CaptureArrowType SelectionOverlayView::ToolHost::startArrowType() const {
    return view_.toolSettings_.startArrowType;
}

CaptureArrowType SelectionOverlayView::ToolHost::endArrowType() const {
    return view_.toolSettings_.endArrowType;
}

CaptureMosaicRedaction SelectionOverlayView::ToolHost::mosaicRedaction() const {
    return view_.currentMosaicRedaction();
}

void SelectionOverlayView::ToolHost::mosaicDraftDidChange() {
    view_.annotationLayers_.resetMosaicRedactionCaches();
}

void SelectionOverlayView::ToolHost::endGesture(Point point) {
    view_.setInteractionMode(InteractionMode::annotating);
    view_.closingRefresh(point);
}

// The magnifier.

CaptureMagnifierShape SelectionOverlayView::ToolHost::magnifierShape() const {
    return view_.toolSettings_.magnifierShape;
}

double SelectionOverlayView::ToolHost::magnifierZoom() const {
    return view_.toolSettings_.magnifierZoom;
}

std::optional<OverlayResizeHandle> SelectionOverlayView::ToolHost::selectedResizeHandle(Point point) const {
    return view_.selectedResizeHandle(point);
}

std::optional<CaptureAnnotation> SelectionOverlayView::ToolHost::selectedEditableAnnotation() const {
    return view_.selectedEditableAnnotation();
}

std::optional<size_t> SelectionOverlayView::ToolHost::topmostToolAnnotationIndex(Point point) const {
    return view_.topmostToolAnnotationIndex(point);
}

std::optional<size_t> SelectionOverlayView::ToolHost::topmostUnmaskedMagnifierIndex() const {
    return view_.topmostUnmaskedMagnifierIndex();
}

void SelectionOverlayView::ToolHost::beginDrawing(Point point) {
    view_.beginDrawing(point);
}

// Number marks.

void SelectionOverlayView::ToolHost::changeAnnotation(size_t index,
                                                      const std::function<void(CaptureAnnotation&)>& change) {
    view_.document_.changeAnnotation(index, change);
}

bool SelectionOverlayView::ToolHost::updateAnnotations(
    const std::function<bool(std::vector<CaptureAnnotation>&)>& edit) {
    return view_.document_.editAnnotations(edit);
}

size_t SelectionOverlayView::ToolHost::addAnnotation(CaptureAnnotation annotation) {
    view_.document_.insertAnnotation(view_.annotations_.size(), std::move(annotation));
    const size_t index = view_.annotations_.size() - 1;
    view_.recordAnnotationAdded(index);
    return index;
}

std::optional<size_t> SelectionOverlayView::ToolHost::selectedAnnotationIndex() const {
    return view_.selectedAnnotationIndex_;
}

bool SelectionOverlayView::ToolHost::deleteSelectedAnnotation() {
    return view_.deleteSelectedAnnotation();
}

bool SelectionOverlayView::ToolHost::isSelectableByActiveTool(CaptureAnnotationKind kind) const {
    return view_.isSelectableByActiveTool(kind);
}

std::optional<std::pair<size_t, NumberMarkControl>> SelectionOverlayView::ToolHost::numberMarkControl(
    Point point) const {
    return view_.numberMarkControl(point);
}

std::optional<size_t> SelectionOverlayView::ToolHost::numberMarkIndex(Point point) const {
    return view_.numberMarkIndex(point);
}

std::optional<Rect> SelectionOverlayView::ToolHost::numberMarkControlRect(const CaptureAnnotation& annotation,
                                                                          NumberMarkControl control) const {
    return view_.numberMarkControlRect(annotation, control);
}

bool SelectionOverlayView::ToolHost::canStepSelectedNumberMark(int delta) const {
    return view_.canStepSelectedNumberMark(delta);
}

Rect SelectionOverlayView::ToolHost::annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                               const CaptureAnnotation& to,
                                                               size_t index) const {
    return view_.annotationChangeDirtyRect(from, to, index);
}

CaptureNumberMarkType SelectionOverlayView::ToolHost::numberMarkType() const {
    return view_.toolSettings_.numberMarkType;
}

int SelectionOverlayView::ToolHost::nextSequenceNumber() {
    return view_.nextSequenceNumber();
}

const number_marks::GroupID& SelectionOverlayView::ToolHost::currentNumberSequenceGroupID() const {
    return view_.currentNumberSequenceGroupID_;
}

void SelectionOverlayView::ToolHost::setCurrentNumberSequenceGroupID(const number_marks::GroupID& group) {
    view_.currentNumberSequenceGroupID_ = group;
}

std::optional<int> SelectionOverlayView::ToolHost::nextNumberSequenceIndexAfterReset() const {
    return view_.nextNumberSequenceIndexAfterReset_;
}

void SelectionOverlayView::ToolHost::setNextNumberSequenceIndexAfterReset(std::optional<int> number) {
    view_.nextNumberSequenceIndexAfterReset_ = number;
}

void SelectionOverlayView::ToolHost::setNumberStyle(const CaptureAnnotationStyle& style) {
    view_.toolSettings_.style(OptionsToolbarKind::number) = style;
}

void SelectionOverlayView::ToolHost::setRevealedNumberControlsIndex(std::optional<size_t> index) {
    view_.revealedNumberControlsIndex_ = index;
}

void SelectionOverlayView::ToolHost::setSelectedNumberAnnotationCanFollowTypeDropdown(bool follows) {
    view_.selectedNumberAnnotationCanFollowTypeDropdown_ = follows;
}

void SelectionOverlayView::ToolHost::takeKeyboardFocus() {
    view_.setFocus();
}

}  // namespace tarnix
