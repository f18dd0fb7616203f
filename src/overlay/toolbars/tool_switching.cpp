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

// The size of 8 equals the fallback activateTextTool uses when it finds no positive size.
CaptureAnnotationStyle SelectionOverlayView::defaultTextStyle() const {
    return TS::defaultTextSizedStyle(colors(), 8);
}

// Number marks start smaller than text, at 3, which is also the first entry of textSizeOptions.
CaptureAnnotationStyle SelectionOverlayView::defaultNumberStyle() const {
    return TS::defaultTextSizedStyle(colors(), 3);
}

// The active tool is asked first because currentShapeKind_ keeps the last drawing kind even while
// another tool is on. With text on after an arrow, testing the shape kind first would give the
// arrow's options.
OptionsToolbarKind SelectionOverlayView::optionsToolbarKind() const {
    if (activeTool_.isEraser()) return OptionsToolbarKind::eraser;
    if (activeTool_.isText()) return OptionsToolbarKind::text;
    if (activeTool_.isNumberMark()) return OptionsToolbarKind::number;
    if (activeTool_.isMagnifier()) return OptionsToolbarKind::magnifier;
    // This is also reached with no tool or with the colour sampler on. After the arrow tool is
    // turned off the result is therefore still arrow, since turning it off does not reset
    // currentShapeKind_.
    switch (currentShapeKind_) {
        case ShapeKind::arrowLine:
            return OptionsToolbarKind::arrow;
        case ShapeKind::brush:
            return OptionsToolbarKind::brush;
        case ShapeKind::marker:
            return OptionsToolbarKind::marker;
        case ShapeKind::magnifier:
            return OptionsToolbarKind::magnifier;
        case ShapeKind::mosaicStroke:
        case ShapeKind::mosaicRectangle:
            return OptionsToolbarKind::mosaic;
        default:
            return OptionsToolbarKind::shape;
    }
}

// Kinds of one family share a remembered style: rectangle and ellipse use shapeStyle_, both mosaic
// kinds use mosaicStyle_. The style is copied, so later edits to currentStyle_ reach the
// remembered one only when it is stored.
void SelectionOverlayView::loadCurrentStyle(CaptureAnnotationKind kind) {
    switch (kind) {
        case ShapeKind::rectangle:
        case ShapeKind::ellipse:
            currentStyle_ = shapeStyle_;
            // Corners are squared after the copy, so shapeStyle_ itself is not changed by this
            // line.
            if (configuration_.isTeachingPen) currentStyle_.cornerRadius = 0;
            return;  // the corner-radius panel stays as it is
        case ShapeKind::arrowLine:
            currentStyle_ = arrowStyle_;
            break;
        case ShapeKind::brush:
            currentStyle_ = brushStyle_;
            break;
        case ShapeKind::marker:
            currentStyle_ = markerStyle_;
            break;
        case ShapeKind::text:
            currentStyle_ = textStyle_;
            break;
        case ShapeKind::numberSequence:
            currentStyle_ = numberStyle_;
            break;
        case ShapeKind::magnifier:
            currentStyle_ = magnifierStyle_;
            break;
        case ShapeKind::mosaicStroke:
        case ShapeKind::mosaicRectangle:
            currentStyle_ = mosaicStyle_;
            break;
        // A watermark has no style of its own here: the working style stays, but the corner-radius
        // panel still closes.
        case ShapeKind::watermark:
            break;
    }
    optionsToolbar_->closeCornerRadiusPanel();
}

void SelectionOverlayView::deselectAnnotationNotMatchingActiveTool() {
    // The empty check must come first, as the index is dereferenced right after it. An annotation
    // that is not editable keeps its selection whatever the tool.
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
    // There may be no tool object, hence the null check. Cancelling comes before the mode is reset
    // below, so the tool ends its work while the drawing mode is still set.
    if (activeOverlayTool_) activeOverlayTool_->cancel();
    // Only a drag that was cut short needs its mode put back and the mosaic caches reset; in other
    // modes both are left alone. Shape drags are ended here, while the activations below end only
    // an eraser rectangle.
    if (interactionMode_ == InteractionMode::drawingShape ||
        interactionMode_ == InteractionMode::drawingEraserRectangle) {
        setInteractionMode(InteractionMode::annotating);
        annotationLayers_.resetMosaicRedactionCaches();
    }
    // The redraw is asked for in every case, because clearing the drafts can change the picture
    // even when the mode did not.
    setNeedsDisplay();
}

// Pressing the same kind again turns drawing off, while a different kind goes straight to
// activation. Moving from mosaicStroke to mosaicRectangle is thus a switch, although both use one
// style.
void SelectionOverlayView::toggleShapeTool(CaptureAnnotationKind kind) {
    if (activeTool_.drawingKind() == kind) {
        commitTextEditing();
        // Storing must come before the tool is cleared, as afterwards there is no active drawing
        // tool to store the style for.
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

// The order matters: the outgoing style is stored under the old tool, then tool and kind change,
// and only then is the new style loaded over currentStyle_. Loading first would lose unsaved
// changes to the outgoing style.
void SelectionOverlayView::activateShapeTool(CaptureAnnotationKind kind) {
    commitTextEditing();
    storeCurrentStyleForActiveTool();
    if (interactionMode_ == InteractionMode::drawingEraserRectangle)
        setInteractionMode(InteractionMode::annotating);
    setActiveTool(ActiveTool::drawing(kind));
    // optionsToolbarKind and its menu check below read this field, so it has to change before they
    // run.
    currentShapeKind_ = kind;
    loadCurrentStyle(kind);
    // This stores the freshly loaded style under the new tool, including a corner radius set to
    // zero by loadCurrentStyle.
    storeCurrentStyleForActiveTool();
    if (kind != ShapeKind::arrowLine) optionsToolbar_->closeArrowTypeMenus();
    // Enumerator order decides here: kinds from marker onwards close the stroke menu, kinds before
    // it leave it open. Keep this in mind when adding to OptionsToolbarKind.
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
        // The style is stored only on the way in. The sampler loads none, so on the way out there
        // is nothing to put back.
        storeCurrentStyleForActiveTool();
        setActiveTool(ActiveTool::of(OverlayToolFamily::colorSampler));
        selectedAnnotationIndex_.reset();
        optionsToolbar_->closeMenus();
    }
    refreshCursor();
}

void SelectionOverlayView::toggleTextTool() {
    // Text being typed is committed before the tool check, so it is kept whether the press turns
    // the tool on or off.
    commitTextEditing();
    if (!activeTool_.isText()) {
        activateTextTool();
        return;
    }
    // Turning the tool off neither stores nor loads a style, so currentStyle_ goes on holding the
    // text style.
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
    // An eraser rectangle may be half drawn when the tool goes off. Without this the view would
    // stay in that mode with no eraser active.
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
    // The sampler's state is dropped here and in none of the other activations.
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
    // textStyle_ is used only if its size is positive. With textStyle_ at 14 the tool starts at
    // 14; with it at 0, the outgoing tool's style is kept and its size is replaced by 8 only if
    // that is not positive either.
    if (textStyle_.textSize > 0) currentStyle_ = textStyle_;
    // The negated test also catches a size that is not a number, which a plain "<= 0" would let
    // through.
    if (!(currentStyle_.textSize > 0)) currentStyle_.textSize = 8;
    storeCurrentStyleForActiveTool();
    // The family string is a temporary when taken from value_or, but it lives until the call ends,
    // so passing its c_str() is valid.
    platform::systemLogf("tarnix text tool activated size=%.0f outline=%s font=%s", currentStyle_.textSize,
                         currentStyle_.textOutlineEnabled ? "yes" : "no",
                         currentStyle_.textFontFamily.value_or("system").c_str());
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
    currentStyle_ = numberStyle_;
    // A stored size outside 1 to 72 is pulled to the nearer end, so 90 becomes 72. numberStyle_
    // keeps its value until the working style is next stored.
    currentStyle_.textSize = std::clamp(currentStyle_.textSize, 1.0, 72.0);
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
        // This is a reference into annotations_, so nothing may add or remove annotations before
        // the last read from it below.
        const CaptureAnnotation& magnifier = annotations_[*m];
        selectedAnnotationIndex_ = *m;
        currentStyle_ = magnifier.style;
        currentMagnifierShape_ = magnifier.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
        currentMagnifierZoom_ = magnifier.magnifierZoom.value_or(2);
    } else {
        selectedAnnotationIndex_.reset();
        // With no magnifier to adopt, the tool starts from the default, and any earlier
        // magnifierStyle_ is discarded. The current shape and zoom are not reset.
        magnifierStyle_ = TS::defaultMagnifierStyle();
        currentStyle_ = magnifierStyle_;
    }
    // An adopted annotation may carry another pattern, but strokePatternOptions offers the
    // magnifier only solid. The annotation keeps its own, as currentStyle_ is a copy.
    currentStyle_.strokePattern = CaptureStrokePattern::solid;
    optionsToolbar_->closeMenus();
    refreshCursor();
    setNeedsDisplay();
}

}  // namespace tarnix
