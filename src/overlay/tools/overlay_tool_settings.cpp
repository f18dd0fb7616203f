/*
 * Keeps the annotation tools' styles and options in memory and moves them to and from the
 * preferences store. Each options kind has a style slot, while `currentStyle` is the working copy
 * that tools draw with; `loadWorkingStyle` copies a slot into it and `storeWorkingStyle` copies it
 * back and saves. Which slot applies is looked up in the tool row table, by family or by the
 * current kind. `load` has to come before any save, since it sets the context that `save` writes
 * under.
 */
#include "overlay/tools/overlay_tool_settings.h"

#include <algorithm>

#include "overlay/core/toolbar_state/tool_styles.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace TS = SelectionToolbarState;
using O = OptionsToolbarKind;

// Fills the slots with defaults first and then lays the stored preferences over them. With nothing
// stored, only the styles are reset: the kinds, arrowheads, eraser mode and mosaic values stay as
// they were.
void OverlayToolSettings::load(AnnotationToolPreferencesContext context, bool isTeachingPen) {
    context_ = context;
    const CaptureAnnotationStyle base;
    const std::vector<platform::Color>& colors = TS::standardPalette();
    style(O::shape) = TS::defaultShapeStyle(base, colors);
    style(O::arrow) = TS::defaultShapeStyle(base, colors);
    style(O::brush) = TS::defaultBrushStyle(base, colors);
    style(O::marker) = TS::defaultMarkerStyle();
    style(O::mosaic) = TS::defaultStyle(base, colors, 15);
    style(O::text) = defaultTextStyle();
    style(O::number) = TS::defaultTextSizedStyle(colors, 3);
    style(O::magnifier) = TS::defaultMagnifierStyle();
    // Each `resolved` call is given the default already in its slot, so the defaults above must be
    // set before this block.
    if (const auto stored = store_.load(context)) {
        style(O::shape) = stored->shapeStyle.resolved(style(O::shape));
        style(O::arrow) = stored->arrowStyle.resolved(style(O::arrow));
        style(O::brush) = stored->brushStyle.resolved(style(O::brush));
        style(O::marker) = stored->markerStyle.resolved(style(O::marker));
        style(O::mosaic) = stored->mosaicStyle.resolved(style(O::mosaic));
        style(O::text) = stored->textStyle.resolved(style(O::text));
        style(O::number) = stored->numberStyle.resolved(style(O::number));
        preferredShapeKind = stored->resolvedShapeKind();
        preferredMosaicKind = stored->resolvedMosaicKind();
        startArrowType = stored->resolvedStartArrowType();
        endArrowType = stored->resolvedEndArrowType();
        eraserMode =
            stored->eraserIsRectangleMode() ? OverlayEraserMode::rectangle : OverlayEraserMode::point;
        magnifierShape = stored->resolvedMagnifierShape();
        magnifierZoom = stored->resolvedMagnifierZoom();
        numberMarkType = stored->resolvedNumberMarkType();
        mosaicRedactionType = stored->resolvedMosaicRedactionType();
        // Stored numbers are clamped like those set by the user, so a value outside the limits
        // never reaches the fields from the store.
        gaussianBlurValue = clampedMosaicValue(stored->gaussianBlurValue);
        pixelMosaicValue = clampedMosaicValue(stored->pixelMosaicValue);
        customColor = stored->resolvedCustomColor();
    } else if (isTeachingPen) {
        // Applies only when nothing is stored for the context; stored preferences bring their own
        // outline setting.
        style(O::text).textOutlineEnabled = false;
    }
    // The working style starts from the shape slot whatever tool comes next; `loadWorkingStyle`
    // replaces it for another kind.
    currentStyle = style(O::shape);
}

// Builds a complete record from the current fields every time, so a change to one option rewrites
// all of them under the loaded context.
void OverlayToolSettings::save() {
    AnnotationToolPreferences p;
    p.shapeStyle = PersistedAnnotationStyle(style(O::shape));
    p.arrowStyle = PersistedAnnotationStyle(style(O::arrow));
    p.brushStyle = PersistedAnnotationStyle(style(O::brush));
    p.markerStyle = PersistedAnnotationStyle(style(O::marker));
    p.mosaicStyle = PersistedAnnotationStyle(style(O::mosaic));
    p.textStyle = PersistedAnnotationStyle(style(O::text));
    p.numberStyle = PersistedAnnotationStyle(style(O::number));
    p.magnifierStyle = PersistedAnnotationStyle(style(O::magnifier));
    p.preferredShapeKind = TS::storedShapeKind(preferredShapeKind);
    p.preferredMosaicKind = TS::storedMosaicKind(preferredMosaicKind);
    p.startArrowType = static_cast<int>(startArrowType);
    p.endArrowType = static_cast<int>(endArrowType);
    p.eraserMode = eraserMode == OverlayEraserMode::rectangle ? "rectangle" : "point";
    p.magnifierShape = TS::storedMagnifierShape(magnifierShape);
    p.magnifierZoom = magnifierZoom;
    p.numberMarkType = TS::storedNumberMarkType(numberMarkType);
    p.mosaicRedactionType = TS::storedMosaicRedactionType(mosaicRedactionType);
    p.gaussianBlurValue = gaussianBlurValue;
    p.pixelMosaicValue = pixelMosaicValue;
    if (customColor) p.customColor = PersistedAnnotationColor::from(*customColor);
    // The styles still apply to this capture; only the next one cannot start from them.
    if (auto saved = store_.save(p, context_); !saved)
        platform::systemLogf("tarnix could not store the tool styles: %s", describe(saved.error()));
}

// A drawing tool's row comes from `currentShapeKind`, not from the kind inside `tool`, so that
// field must be current before any method relying on this lookup runs. The result may be null.
const OverlayToolRow* OverlayToolSettings::rowOf(const ActiveTool& tool) const {
    return tool.isDrawing() ? toolRowForKind(currentShapeKind) : toolRowForFamily(tool.family);
}

// A non-drawing tool whose row keeps no style returns before saving. A drawing tool always reaches
// the save, even if its row does not match and no slot is written.
void OverlayToolSettings::storeWorkingStyle(const ActiveTool& tool) {
    const OverlayToolRow* row = rowOf(tool);
    const bool keepsStyle = row && row->keepsStyle;
    if (!tool.isDrawing() && !keepsStyle) return;
    // A drawing tool keeps only a drawing kind's style.
    if (keepsStyle && row->isDrawing() == tool.isDrawing()) {
        // The slot is a reference, so the adjustments below change the remembered style but not
        // `currentStyle`: a number mark's text size of 90 is stored as 72 while the working style
        // still holds 90. A row that keeps a style must name an options kind, as it is
        // dereferenced unchecked.
        CaptureAnnotationStyle& slot = style(*row->optionsKind);
        slot = currentStyle;
        if (row->family == OverlayToolFamily::numberMark)
            slot.textSize = std::clamp(slot.textSize, 1.0, 72.0);
        if (row->family == OverlayToolFamily::magnifier) slot.strokePattern = CaptureStrokePattern::solid;
        if (row->family == OverlayToolFamily::shape) preferredShapeKind = currentShapeKind;
        if (row->family == OverlayToolFamily::mosaic) preferredMosaicKind = currentShapeKind;
    }
    save();
}

// Leaves the working style alone when the kind has no row or its row keeps no style. The result
// says only whether the kind belongs to the shape family, not whether a style was loaded.
bool OverlayToolSettings::loadWorkingStyle(CaptureAnnotationKind kind) {
    const OverlayToolRow* row = toolRowForKind(kind);
    if (row && row->keepsStyle) currentStyle = style(*row->optionsKind);
    return row && row->family == OverlayToolFamily::shape;
}

bool OverlayToolSettings::isSelectableBy(const ActiveTool& tool, CaptureAnnotationKind kind) const {
    const OverlayToolRow* row = rowOf(tool);
    return row && row->selectsItsKinds && row->draws(kind);
}

OptionsToolbarKind OverlayToolSettings::optionsKind(const ActiveTool& tool) const {
    if (!tool.isDrawing()) {
        if (const OverlayToolRow* row = toolRowForFamily(tool.family); row && row->optionsKind)
            return *row->optionsKind;
    }
    // Otherwise the kind last drawn shows its controls, the shapes' by default.
    const OverlayToolRow* row = toolRowForKind(currentShapeKind);
    // A last kind whose row is neither a drawing one nor the magnifier's does not count here and
    // falls through to the shape controls.
    if (row && row->optionsKind && (row->isDrawing() || row->family == OverlayToolFamily::magnifier))
        return *row->optionsKind;
    return OptionsToolbarKind::shape;
}

int OverlayToolSettings::mosaicRedactionValue(CaptureMosaicRedactionType type) const {
    return type == CaptureMosaicRedactionType::gaussianBlur ? gaussianBlurValue : pixelMosaicValue;
}

// Writes to the value of the active redaction type and answers whether it changed. The comparison
// uses the clamped number, so asking for more than the maximum when already at it returns false
// and skips the save.
bool OverlayToolSettings::setMosaicRedactionValue(int value) {
    const int clamped = clampedMosaicValue(value);
    int& stored = mosaicRedactionType == CaptureMosaicRedactionType::gaussianBlur ? gaussianBlurValue
                                                                                  : pixelMosaicValue;
    if (stored == clamped) return false;
    stored = clamped;
    save();
    return true;
}

CaptureAnnotationStyle OverlayToolSettings::defaultTextStyle() {
    return TS::defaultTextSizedStyle(TS::standardPalette(), 8);
}

int OverlayToolSettings::clampedMosaicValue(int value) {
    return std::clamp(value, kMinimumMosaicValue, kMaximumMosaicValue);
}

}  // namespace tarnix
