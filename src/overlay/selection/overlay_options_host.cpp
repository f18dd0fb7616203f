// The view as the options toolbar's host: the tool state the bar shows, and what a press on
// the bar or its pop-ups changes in the overlay (the working style and the tools' settings, the
// selected annotation and its history entry, the saved tool preferences, the cursor).

#include "overlay/selection/overlay_toolbar_host.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// ---- What the bar reads ----

const SelectionOverlayConfiguration& SelectionOverlayView::OptionsHost::configuration() const {
    return view_.configuration_;
}

AppLanguage SelectionOverlayView::OptionsHost::language() const {
    return view_.settings_.language;
}

int SelectionOverlayView::OptionsHost::paletteVisibleCount() const {
    return view_.settings_.paletteVisibleCount;
}

std::optional<Rect> SelectionOverlayView::OptionsHost::currentSelectionRect() const {
    return view_.currentSelectionRect();
}

bool SelectionOverlayView::OptionsHost::isScrollCaptureActive() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

MainToolbar& SelectionOverlayView::OptionsHost::mainToolbar() const {
    return *view_.mainToolbar_;
}

Rect SelectionOverlayView::OptionsHost::windowScreenBounds() const {
    return view_.windowScreenBounds();
}

std::vector<Rect> SelectionOverlayView::OptionsHost::screenAreasInView() const {
    return view_.screenAreasInView();
}

Rect SelectionOverlayView::OptionsHost::screenAreaAround(const Rect& rect) const {
    return view_.screenAreaAround(rect);
}

Rect SelectionOverlayView::OptionsHost::toolbarScreenBounds(Point point) const {
    return view_.toolbarScreenBounds(point);
}

std::optional<Rect> SelectionOverlayView::OptionsHost::frameDirtyRect() const {
    return view_.currentDrawingDirtyRect_;
}

double SelectionOverlayView::OptionsHost::backingScaleFactor() const {
    return view_.backingScaleFactor();
}

bool SelectionOverlayView::OptionsHost::activeToolHasOptions() const {
    const ActiveTool& tool = view_.activeTool_;
    return !(tool.isNone() || tool.isColorSampler() || tool.isWatermark());
}

OptionsToolbarKind SelectionOverlayView::OptionsHost::kind() const {
    return view_.optionsToolbarKind();
}

bool SelectionOverlayView::OptionsHost::isEraserToolActive() const {
    return view_.activeTool_.isEraser();
}

bool SelectionOverlayView::OptionsHost::isTextToolActive() const {
    return view_.activeTool_.isText();
}

bool SelectionOverlayView::OptionsHost::isNumberToolActive() const {
    return view_.activeTool_.isNumberMark();
}

bool SelectionOverlayView::OptionsHost::isMagnifierToolActive() const {
    return view_.activeTool_.isMagnifier();
}

CaptureAnnotationKind SelectionOverlayView::OptionsHost::currentShapeKind() const {
    return view_.currentShapeKind_;
}

const CaptureAnnotationStyle& SelectionOverlayView::OptionsHost::workingStyle() const {
    return view_.currentStyle_;
}

const std::vector<platform::Color>& SelectionOverlayView::OptionsHost::colors() const {
    return view_.colors();
}

std::optional<platform::Color> SelectionOverlayView::OptionsHost::customColor() const {
    return view_.customColor_;
}

CaptureArrowType SelectionOverlayView::OptionsHost::startArrowType() const {
    return view_.currentStartArrowType_;
}

CaptureArrowType SelectionOverlayView::OptionsHost::endArrowType() const {
    return view_.currentEndArrowType_;
}

bool SelectionOverlayView::OptionsHost::isEraserRectangleMode() const {
    return view_.eraserMode_ == EraserMode::rectangle;
}

CaptureMagnifierShape SelectionOverlayView::OptionsHost::magnifierShape() const {
    return view_.currentMagnifierShape_;
}

double SelectionOverlayView::OptionsHost::magnifierZoom() const {
    return view_.currentMagnifierZoom_;
}

CaptureNumberMarkType SelectionOverlayView::OptionsHost::numberMarkType() const {
    return view_.currentNumberMarkType_;
}

CaptureMosaicRedactionType SelectionOverlayView::OptionsHost::mosaicRedactionType() const {
    return view_.mosaicRedactionType_;
}

int SelectionOverlayView::OptionsHost::mosaicRedactionStrength() const {
    return view_.mosaicRedactionStrength();
}

const std::optional<std::string>& SelectionOverlayView::OptionsHost::mosaicValueEditingText() const {
    return view_.mosaicValueEditingText_;
}

std::optional<CaptureAnnotationKind> SelectionOverlayView::OptionsHost::selectedEditableAnnotationKind()
    const {
    const std::optional<CaptureAnnotation> selected = view_.selectedEditableAnnotation();
    if (!selected) return std::nullopt;
    return selected->kind;
}

void SelectionOverlayView::OptionsHost::setNeedsDisplay() {
    view_.setNeedsDisplay();
}

// ---- What a press on the bar asks ----

void SelectionOverlayView::OptionsHost::setWorkingStyle(const CaptureAnnotationStyle& style) {
    view_.currentStyle_ = style;
}

void SelectionOverlayView::OptionsHost::storeWorkingStyle() {
    view_.storeCurrentStyleForActiveTool();
}

void SelectionOverlayView::OptionsHost::applyWorkingStyleToSelection() {
    view_.applyCurrentStyleToSelection();
}

void SelectionOverlayView::OptionsHost::workingColorDidChange() {
    if (view_.activeTool_.isDrawing() && view_.currentShapeKind_ == CaptureAnnotationKind::marker)
        view_.refreshCursor();
}

void SelectionOverlayView::OptionsHost::setCustomColor(std::optional<platform::Color> color) {
    view_.customColor_ = color;
}

void SelectionOverlayView::OptionsHost::activateShapeTool(CaptureAnnotationKind kind) {
    view_.activateShapeTool(kind);
}

void SelectionOverlayView::OptionsHost::clearAnnotationSelection() {
    view_.selectedAnnotationIndex_.reset();
}

void SelectionOverlayView::OptionsHost::applyArrowTypes(CaptureArrowType start, CaptureArrowType end) {
    view_.currentStartArrowType_ = start;
    view_.currentEndArrowType_ = end;
    view_.saveToolPreferences();
    view_.applyCurrentStyleToSelection();
}

void SelectionOverlayView::OptionsHost::applyMagnifierSettings(CaptureMagnifierShape shape, double zoom) {
    view_.currentMagnifierShape_ = shape;
    view_.currentMagnifierZoom_ = zoom;
    view_.applyMagnifierSettingsToSelection();
}

// The type is set before the style is stored, so that the saved preferences hold both. A
// selected mark takes the new colour only when it may follow the type list.
void SelectionOverlayView::OptionsHost::applyNumberMarkType(CaptureNumberMarkType type,
                                                            std::optional<platform::Color> color) {
    SelectionOverlayView& v = view_;
    v.currentNumberMarkType_ = type;
    if (color) {
        v.currentStyle_.strokeColor = v.currentStyle_.fillColor = *color;
        v.customColor_.reset();
    }
    v.storeCurrentStyleForActiveTool();
    if (v.numberMarks_.selectedNumberAnnotationCanFollowTypeDropdown()) v.applyCurrentStyleToSelection();
    v.applyNumberMarkTypeToSelection(type);
    v.refreshCursor();
}

void SelectionOverlayView::OptionsHost::applyMosaicRedactionType(CaptureMosaicRedactionType type) {
    view_.mosaicRedactionType_ = type;
    view_.saveToolPreferences();
    view_.applyMosaicRedactionToSelection();
}

void SelectionOverlayView::OptionsHost::setMosaicRedactionStrength(int strength) {
    view_.setMosaicRedactionValue(strength);
}

void SelectionOverlayView::OptionsHost::beginMosaicValueEditing() {
    view_.beginMosaicValueEditing();
}

void SelectionOverlayView::OptionsHost::commitMosaicValueEditing() {
    view_.commitMosaicValueEditing();
}

void SelectionOverlayView::OptionsHost::applyEraserMode(OverlayEraserMode mode) {
    view_.eraserMode_ = mode;
    view_.saveToolPreferences();
    view_.refreshCursor();
}

void SelectionOverlayView::OptionsHost::clearAllAnnotations() {
    if (view_.clearAllAnnotations() && view_.configuration_.annotationHistoryChanged)
        view_.configuration_.annotationHistoryChanged();
}

void SelectionOverlayView::OptionsHost::setInteractionMode(OverlayInteractionMode mode) {
    view_.setInteractionMode(mode);
}

void SelectionOverlayView::OptionsHost::refreshCursor() {
    view_.refreshCursor();
}

void SelectionOverlayView::OptionsHost::updateCursor(platform::Point point) {
    view_.updateCursor(point);
}

}  // namespace tarnix
