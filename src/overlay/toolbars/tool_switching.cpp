// One annotation tool at a time: a tool's button turns it on (saving the outgoing tool's
// style and loading the incoming one's) or, pressed again, off. Turning a tool off never
// changes the working style.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/tool_styles.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace TS = SelectionToolbarState;
using ShapeKind = CaptureAnnotationKind;

const std::vector<platform::Color>& SelectionOverlayView::colors() const {
    return TS::standardPalette();
}

CaptureAnnotationStyle SelectionOverlayView::defaultTextStyle() const {
    return TS::defaultTextSizedStyle(colors(), 8);
}

CaptureAnnotationStyle SelectionOverlayView::defaultNumberStyle() const {
    return TS::defaultTextSizedStyle(colors(), 3);
}

OptionsToolbarKind SelectionOverlayView::optionsToolbarKind() const {
    return toolSettings_.optionsKind(activeTool_);
}

void SelectionOverlayView::loadCurrentStyle(CaptureAnnotationKind kind) {
    if (toolSettings_.loadWorkingStyle(kind)) {
        if (configuration_.isTeachingPen) toolSettings_.currentStyle.cornerRadius = 0;
        return;  // the corner-radius panel stays as it is
    }
    optionsToolbar_->closeCornerRadiusPanel();
}

void SelectionOverlayView::deselectAnnotationNotMatchingActiveTool() {
    if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return;
    if (isSelectableByActiveTool(annotations_[*selectedAnnotationIndex_].kind)) return;
    selectedAnnotationIndex_.reset();
    optionsToolbar_->closeMenus();
}

// A tool button (clicked or by its key) closes the options toolbar's lists and panels and
// drops a drawing still under way: nothing of the outgoing tool stays open or half-drawn.
void SelectionOverlayView::leaveToolPopupsAndDrafts() {
    optionsToolbar_->closePopups();
    clearDrawingDrafts();
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    if (interactionMode_ == InteractionMode::drawingShape ||
        interactionMode_ == InteractionMode::drawingEraserRectangle) {
        setInteractionMode(InteractionMode::annotating);
        resetMosaicRedactionCaches();
    }
    setNeedsDisplay();
}

void SelectionOverlayView::toggleShapeTool(CaptureAnnotationKind kind) {
    if (activeTool_.drawingKind() == kind) {
        commitTextEditing();
        storeCurrentStyleForActiveTool();
        setActiveTool(ActiveTool());
        selectedAnnotationIndex_.reset();
        optionsToolbar_->closeMenus();
        deselectAnnotationNotMatchingActiveTool();
        refreshCursor();
        return;
    }
    activateShapeTool(kind);
}

void SelectionOverlayView::activateShapeTool(CaptureAnnotationKind kind) {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    setActiveTool(ActiveTool::drawing(kind));
    toolSettings_.currentShapeKind = kind;
    loadCurrentStyle(kind);
    storeCurrentStyleForActiveTool();
    if (kind != ShapeKind::arrowLine) optionsToolbar_->closeArrowTypeMenus();
    if (static_cast<int>(optionsToolbarKind()) >= static_cast<int>(OptionsToolbarKind::marker))
        optionsToolbar_->closeStrokeStyleMenu();
    deselectAnnotationNotMatchingActiveTool();
    refreshCursor();
}

void SelectionOverlayView::toggleEyedropperTool() {
    commitTextEditing();
    if (activeTool_.isColorSampler()) {
        setActiveTool(ActiveTool());
    } else {
        storeCurrentStyleForActiveTool();
        setActiveTool(ActiveTool::of(OverlayToolFamily::colorSampler));
        selectedAnnotationIndex_.reset();
        optionsToolbar_->closeMenus();
    }
    refreshCursor();
}

void SelectionOverlayView::toggleTextTool() {
    commitTextEditing();
    if (!activeTool_.isText()) {
        activateTextTool();
        return;
    }
    setActiveTool(ActiveTool());
    selectedAnnotationIndex_.reset();
    refreshCursor();
}

void SelectionOverlayView::toggleNumberTool() {
    commitTextEditing();
    if (!activeTool_.isNumberMark()) {
        activateNumberTool();
        return;
    }
    setActiveTool(ActiveTool());
    selectedAnnotationIndex_.reset();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::toggleMagnifierTool() {
    commitTextEditing();
    if (!activeTool_.isMagnifier()) {
        activateMagnifierTool();
        return;
    }
    setActiveTool(ActiveTool());
    selectedAnnotationIndex_.reset();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::toggleEraserTool() {
    commitTextEditing();
    if (!activeTool_.isEraser()) {
        activateEraserTool();
        return;
    }
    setActiveTool(ActiveTool());
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    selectedAnnotationIndex_.reset();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::activateEraserTool() {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    setActiveTool(ActiveTool::of(OverlayToolFamily::eraser));
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    clearColorSampler();
    selectedAnnotationIndex_.reset();
    optionsToolbar_->closeMenus();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::activateTextTool() {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    setActiveTool(ActiveTool::of(OverlayToolFamily::text));
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    selectedAnnotationIndex_.reset();
    optionsToolbar_->closeMenus();
    if (toolSettings_.style(OptionsToolbarKind::text).textSize > 0)
        toolSettings_.currentStyle = toolSettings_.style(OptionsToolbarKind::text);
    if (!(toolSettings_.currentStyle.textSize > 0)) toolSettings_.currentStyle.textSize = 8;
    storeCurrentStyleForActiveTool();
    platform::systemLogf("tarnix text tool activated size=%.0f outline=%s font=%s",
                         toolSettings_.currentStyle.textSize,
                         toolSettings_.currentStyle.textOutlineEnabled ? "yes" : "no",
                         toolSettings_.currentStyle.textFontFamily.value_or("system").c_str());
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::activateNumberTool() {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    setActiveTool(ActiveTool::of(OverlayToolFamily::numberMark));
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    selectedAnnotationIndex_.reset();
    toolSettings_.currentStyle = toolSettings_.style(OptionsToolbarKind::number);
    toolSettings_.currentStyle.textSize = std::clamp(toolSettings_.currentStyle.textSize, 1.0, 72.0);
    optionsToolbar_->closeMenus();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::activateMagnifierTool() {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    setActiveTool(ActiveTool::of(OverlayToolFamily::magnifier));
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    if (const std::optional<size_t> m = topmostUnmaskedMagnifierIndex()) {
        const CaptureAnnotation& magnifier = annotations_[*m];
        selectedAnnotationIndex_ = *m;
        toolSettings_.currentStyle = magnifier.style;
        toolSettings_.magnifierShape = magnifier.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
        toolSettings_.magnifierZoom = magnifier.magnifierZoom.value_or(2);
    } else {
        selectedAnnotationIndex_.reset();
        toolSettings_.style(OptionsToolbarKind::magnifier) = TS::defaultMagnifierStyle();
        toolSettings_.currentStyle = toolSettings_.style(OptionsToolbarKind::magnifier);
    }
    toolSettings_.currentStyle.strokePattern = CaptureStrokePattern::solid;
    optionsToolbar_->closeMenus();
    refreshCursor();
    setNeedsDisplay();
}

}  // namespace tarnix
