/*
 * Switches the overlay between annotation tools, keeping the active tool, the working style and
 * the open menus in step. A button press is resolved to a tool family in toggle, which hands over
 * to that family's toggle method; this turns the tool off if it is already on and otherwise calls
 * the activation. Activations share one order: end text editing, store the working style while the
 * outgoing tool is still active, set the new tool, then load the new style. The object keeps only
 * references, so the host, settings and toolbar must outlive it.
 */
#include "overlay/toolbars/tool_switcher.h"

#include <algorithm>

#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/toolbars/options_toolbar.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "platform/core/system_log.h"

namespace tarnix {

using Kind = CaptureAnnotationKind;
using Mode = OverlayInteractionMode;

ToolSwitcher::ToolSwitcher(ToolSwitcherHost& host, OverlayToolSettings& settings,
                           OptionsToolbar& optionsToolbar)
    : host_(host), settings_(settings), optionsToolbar_(optionsToolbar) {}

// The style is stored for whichever tool the host reports now, so this has to run before
// setActiveTool to save the outgoing tool's style and after it to save the incoming one's.
void ToolSwitcher::storeWorkingStyle() {
    settings_.storeWorkingStyle(host_.activeTool());
}

// Other interaction modes are left alone, so this can be called on any switch.
void ToolSwitcher::leaveEraserRectangle() {
    if (host_.interactionMode() == Mode::drawingEraserRectangle) host_.setInteractionMode(Mode::annotating);
}

void ToolSwitcher::toggle(MainToolbarButton button) {
    const OverlayToolRow* row = toolRowForButton(button);
    // A button without a row in the tool table does nothing.
    if (!row) return;
    switch (row->family) {
        case OverlayToolFamily::watermark:
            host_.toggleWatermarkTool();
            break;
        case OverlayToolFamily::shape:
            toggleShapeTool(settings_.preferredShapeKind);
            // activateShapeTool closes only some of the menus, and only for some kinds, so the
            // rest are closed here.
            optionsToolbar_.closeMenus();
            break;
        case OverlayToolFamily::mosaic:
            toggleShapeTool(settings_.preferredMosaicKind);
            optionsToolbar_.closeMenus();
            break;
        case OverlayToolFamily::arrowLine:
        case OverlayToolFamily::pen:
            // These families start with their first kind, so the row must list at least one;
            // front() on an empty list is undefined.
            toggleShapeTool(row->kinds().front());
            optionsToolbar_.closeMenus();
            break;
        case OverlayToolFamily::colorSampler:
            toggleEyedropperTool();
            break;
        case OverlayToolFamily::text:
            toggleTextTool();
            break;
        case OverlayToolFamily::numberMark:
            toggleNumberTool();
            break;
        case OverlayToolFamily::magnifier:
            toggleMagnifierTool();
            // Activation closes the menus itself, but the path that turns the magnifier off does
            // not, so this covers both.
            optionsToolbar_.closeMenus();
            break;
        case OverlayToolFamily::eraser:
            toggleEraserTool();
            break;
        case OverlayToolFamily::none:
            break;
    }
}

void ToolSwitcher::loadCurrentStyle(Kind kind) {
    if (settings_.loadWorkingStyle(kind)) {
        // Only the working copy is squared here. activateShapeTool stores the working style right
        // after loading, so the zero is part of what it stores.
        if (host_.isTeachingPen()) settings_.currentStyle.cornerRadius = 0;
        return;  // the corner-radius panel stays as it is
    }
    optionsToolbar_.closeCornerRadiusPanel();
}

// The selection survives if the annotation is not editable or if the active tool can select its
// kind. The active tool must already be the new one when this is called.
void ToolSwitcher::deselectAnnotationNotMatchingActiveTool() {
    const std::optional<size_t> selected = host_.selectedAnnotationIndex();
    if (!selected || !host_.isAnnotationEditable(*selected)) return;
    if (settings_.isSelectableBy(host_.activeTool(), host_.annotations()[*selected].kind)) return;
    host_.setSelectedAnnotationIndex(std::nullopt);
    optionsToolbar_.closeMenus();
}

// Only the same kind turns the tool off. Asking for another kind, such as an ellipse while
// rectangles are being drawn, switches directly without passing through the off state.
void ToolSwitcher::toggleShapeTool(Kind kind) {
    if (host_.activeTool().drawingKind() == kind) {
        host_.commitTextEditing();
        storeWorkingStyle();
        host_.setActiveTool(ActiveTool());
        host_.setSelectedAnnotationIndex(std::nullopt);
        optionsToolbar_.closeMenus();
        deselectAnnotationNotMatchingActiveTool();
        host_.refreshCursor();
        return;
    }
    activateShapeTool(kind);
}

void ToolSwitcher::activateShapeTool(Kind kind) {
    host_.commitTextEditing();
    storeWorkingStyle();
    leaveEraserRectangle();
    host_.setActiveTool(ActiveTool::drawing(kind));
    // This is set before the options kind is asked for below, so that the settings already
    // describe the new tool.
    settings_.currentShapeKind = kind;
    loadCurrentStyle(kind);
    // The second store runs with the new tool active, so it saves the style just loaded, not the
    // outgoing one.
    storeWorkingStyle();
    if (kind != Kind::arrowLine) optionsToolbar_.closeArrowTypeMenus();
    // The comparison relies on the declaration order of OptionsToolbarKind: marker and everything
    // after it closes the stroke menu. Moving or inserting an enumerator changes which tools do
    // so.
    if (static_cast<int>(settings_.optionsKind(host_.activeTool())) >=
        static_cast<int>(OptionsToolbarKind::marker))
        optionsToolbar_.closeStrokeStyleMenu();
    deselectAnnotationNotMatchingActiveTool();
    host_.refreshCursor();
}

// No style is loaded for the sampler, so the working style stays that of the previous tool.
// Turning it off leaves the selection as it is.
void ToolSwitcher::toggleEyedropperTool() {
    host_.commitTextEditing();
    if (host_.activeTool().isColorSampler()) {
        host_.setActiveTool(ActiveTool());
    } else {
        storeWorkingStyle();
        host_.setActiveTool(ActiveTool::of(OverlayToolFamily::colorSampler));
        host_.setSelectedAnnotationIndex(std::nullopt);
        optionsToolbar_.closeMenus();
    }
    host_.refreshCursor();
}

void ToolSwitcher::toggleTextTool() {
    // An edit is ended while the text tool is still active, before the tool can change. The
    // activation commits again because it can also be called directly.
    host_.commitTextEditing();
    if (!host_.activeTool().isText()) {
        activateTextTool();
        return;
    }
    host_.setActiveTool(ActiveTool());
    host_.setSelectedAnnotationIndex(std::nullopt);
    host_.refreshCursor();
}

void ToolSwitcher::toggleNumberTool() {
    host_.commitTextEditing();
    if (!host_.activeTool().isNumberMark()) {
        activateNumberTool();
        return;
    }
    host_.setActiveTool(ActiveTool());
    host_.setSelectedAnnotationIndex(std::nullopt);
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::toggleMagnifierTool() {
    host_.commitTextEditing();
    if (!host_.activeTool().isMagnifier()) {
        activateMagnifierTool();
        return;
    }
    host_.setActiveTool(ActiveTool());
    host_.setSelectedAnnotationIndex(std::nullopt);
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::toggleEraserTool() {
    host_.commitTextEditing();
    if (!host_.activeTool().isEraser()) {
        activateEraserTool();
        return;
    }
    host_.setActiveTool(ActiveTool());
    leaveEraserRectangle();
    host_.setSelectedAnnotationIndex(std::nullopt);
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::activateEraserTool() {
    host_.commitTextEditing();
    storeWorkingStyle();
    host_.setActiveTool(ActiveTool::of(OverlayToolFamily::eraser));
    leaveEraserRectangle();
    // Of the activations, only this one also drops the sampler's state.
    host_.clearColorSampler();
    host_.setSelectedAnnotationIndex(std::nullopt);
    optionsToolbar_.closeMenus();
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::activateTextTool() {
    host_.commitTextEditing();
    storeWorkingStyle();
    host_.setActiveTool(ActiveTool::of(OverlayToolFamily::text));
    leaveEraserRectangle();
    host_.setSelectedAnnotationIndex(std::nullopt);
    optionsToolbar_.closeMenus();
    CaptureAnnotationStyle& working = settings_.currentStyle;
    const CaptureAnnotationStyle& textStyle = settings_.style(OptionsToolbarKind::text);
    // A remembered size above zero marks a usable text style. Otherwise the outgoing tool's
    // working style carries over, and only a size that is not positive becomes 8: remembered 0
    // with working 20 keeps 20, while 0 with 0 gives 8.
    if (textStyle.textSize > 0) working = textStyle;
    if (!(working.textSize > 0)) working.textSize = 8;
    // Storing again makes the style chosen here, including a fallback size, the text tool's
    // remembered one.
    storeWorkingStyle();
    platform::systemLogf("tarnix text tool activated size=%.0f outline=%s font=%s", working.textSize,
                         working.textOutlineEnabled ? "yes" : "no",
                         working.textFontFamily.value_or("system").c_str());
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::activateNumberTool() {
    host_.commitTextEditing();
    storeWorkingStyle();
    host_.setActiveTool(ActiveTool::of(OverlayToolFamily::numberMark));
    leaveEraserRectangle();
    host_.setSelectedAnnotationIndex(std::nullopt);
    settings_.currentStyle = settings_.style(OptionsToolbarKind::number);
    // The clamp affects the working style only, turning 0 into 1 and 100 into 72; the remembered
    // style is not written here.
    settings_.currentStyle.textSize = std::clamp(settings_.currentStyle.textSize, 1.0, 72.0);
    optionsToolbar_.closeMenus();
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

void ToolSwitcher::activateMagnifierTool() {
    host_.commitTextEditing();
    storeWorkingStyle();
    host_.setActiveTool(ActiveTool::of(OverlayToolFamily::magnifier));
    leaveEraserRectangle();
    // An existing magnifier is picked up for further editing, so the toolbar shows its values. A
    // missing shape counts as a rectangle and a missing zoom as 2.
    if (const std::optional<size_t> m = host_.topmostUnmaskedMagnifierIndex()) {
        const CaptureAnnotation& magnifier = host_.annotations()[*m];
        host_.setSelectedAnnotationIndex(*m);
        settings_.currentStyle = magnifier.style;
        settings_.magnifierShape = magnifier.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
        settings_.magnifierZoom = magnifier.magnifierZoom.value_or(2);
    } else {
        host_.setSelectedAnnotationIndex(std::nullopt);
        // The remembered magnifier style is overwritten with the default, even if the store above
        // has just updated it. The shape and zoom settings keep their last values on this path.
        settings_.style(OptionsToolbarKind::magnifier) = SelectionToolbarState::defaultMagnifierStyle();
        settings_.currentStyle = settings_.style(OptionsToolbarKind::magnifier);
    }
    // Both paths end with a solid stroke. Only the working copy changes, not the annotation it was
    // taken from.
    settings_.currentStyle.strokePattern = CaptureStrokePattern::solid;
    optionsToolbar_.closeMenus();
    host_.refreshCursor();
    host_.setNeedsDisplay();
}

}  // namespace tarnix
