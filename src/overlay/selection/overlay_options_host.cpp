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
    return view_.selection_.currentRect();
}

bool SelectionOverlayView::OptionsHost::isScrollCaptureActive() const {
    return view_.scrollCaptureOverlayState_.isActive();
}

MainToolbar& SelectionOverlayView::OptionsHost::mainToolbar() const {
    return *view_.mainToolbar_;
}

Rect SelectionOverlayView::OptionsHost::windowScreenBounds() const {
    return view_.selection_.windowScreenBounds();
}

std::vector<Rect> SelectionOverlayView::OptionsHost::screenAreasInView() const {
    return view_.selection_.screenAreasInView();
}

Rect SelectionOverlayView::OptionsHost::screenAreaAround(const Rect& rect) const {
    return view_.selection_.screenAreaAround(rect);
}

Rect SelectionOverlayView::OptionsHost::toolbarScreenBounds(Point point) const {
    return view_.selection_.toolbarScreenBounds(point);
}

std::optional<Rect> SelectionOverlayView::OptionsHost::frameDirtyRect() const {
    return view_.currentDrawingDirtyRect_;
}

double SelectionOverlayView::OptionsHost::backingScaleFactor() const {
    return view_.backingScaleFactor();
}

const ActiveTool& SelectionOverlayView::OptionsHost::activeTool() const {
    return view_.activeTool_;
}

std::optional<CaptureAnnotationKind> SelectionOverlayView::OptionsHost::selectedEditableAnnotationKind()
    const {
    // Only an annotation that hit testing reports as editable counts, so the result can be empty
    // although an index is selected.
    const std::optional<CaptureAnnotation> selected = view_.hitTesting().selectedEditableAnnotation();
    if (!selected) return std::nullopt;
    return selected->kind;
}

void SelectionOverlayView::OptionsHost::setNeedsDisplay() {
    view_.setNeedsDisplay();
}

// ---- What a press on the bar asks ----

void SelectionOverlayView::OptionsHost::applyWorkingStyleToSelection() {
    view_.applyCurrentStyleToSelection();
}

void SelectionOverlayView::OptionsHost::workingColorDidChange() {
    // While a marker is being drawn the cursor depends on the working colour, which updateCursor
    // passes on as the stroke colour. With other tools a colour change leaves the cursor alone
    // here.
    if (view_.activeTool_.isDrawing() &&
        view_.toolSettings_.currentShapeKind == CaptureAnnotationKind::marker)
        view_.refreshCursor();
}

void SelectionOverlayView::OptionsHost::activateShapeTool(CaptureAnnotationKind kind) {
    view_.toolSwitcher_->activateShapeTool(kind);
}

void SelectionOverlayView::OptionsHost::clearAnnotationSelection() {
    // Drops only the selection index. The annotation stays in the document, and no redraw is
    // requested here; setNeedsDisplay is a separate call.
    view_.selectedAnnotationIndex_.reset();
}

void SelectionOverlayView::OptionsHost::applyArrowTypes(CaptureArrowType start, CaptureArrowType end) {
    // Both ends are stored and saved before the selection is updated. applyCurrentStyleToSelection
    // takes no arguments, so the new types have to be in the settings by then.
    view_.toolSettings_.startArrowType = start;
    view_.toolSettings_.endArrowType = end;
    view_.toolSettings_.save();
    view_.applyCurrentStyleToSelection();
}

void SelectionOverlayView::OptionsHost::applyMagnifierSettings(CaptureMagnifierShape shape, double zoom) {
    // Shape and zoom go into the settings first, since the call that updates the selected
    // magnifier is given neither.
    view_.toolSettings_.magnifierShape = shape;
    view_.toolSettings_.magnifierZoom = zoom;
    view_.applyMagnifierSettingsToSelection();
}

// The type is set before the style is stored, so that the saved preferences hold both. A
// selected mark takes the new colour only when it may follow the type list.
void SelectionOverlayView::OptionsHost::applyNumberMarkType(CaptureNumberMarkType type,
                                                            std::optional<platform::Color> color) {
    SelectionOverlayView& v = view_;
    v.toolSettings_.numberMarkType = type;
    // A type chosen without a colour leaves the working style and the custom colour as they were.
    // With one, stroke and fill both take it, and the custom colour is dropped because it no
    // longer describes the working style.
    if (color) {
        v.toolSettings_.currentStyle.strokeColor = v.toolSettings_.currentStyle.fillColor = *color;
        v.toolSettings_.customColor.reset();
    }
    v.storeCurrentStyleForActiveTool();
    // The flag guards only the style. The type itself is passed to the selection in either case,
    // so a mark that may not follow the list keeps its colour but is still offered the new type.
    if (v.numberMarks_.selectedNumberAnnotationCanFollowTypeDropdown()) v.applyCurrentStyleToSelection();
    v.applyNumberMarkTypeToSelection(type);
    // Comes last because the number cursor shows the stroke colour and the next number, and both
    // should reflect the choice just made.
    v.refreshCursor();
}

void SelectionOverlayView::OptionsHost::applyMosaicRedactionType(CaptureMosaicRedactionType type) {
    // Only the type changes here. Blur and pixel strengths are held in separate settings, so
    // switching from one type to the other and back finds the earlier strength again.
    view_.toolSettings_.mosaicRedactionType = type;
    view_.toolSettings_.save();
    view_.applyMosaicRedactionToSelection();
}

void SelectionOverlayView::OptionsHost::setMosaicRedactionStrength(int strength) {
    view_.setMosaicRedactionValue(strength);
}

void SelectionOverlayView::OptionsHost::commitMosaicValueEditing() {
    view_.commitMosaicValueEditing();
}

void SelectionOverlayView::OptionsHost::clearAllAnnotations() {
    // The host is told of a history change only when clearAll reports true, and only if it
    // installed a callback; the order of the test matters, as clearAll has to run even without
    // one.
    if (view_.editCommands_.clearAll() && view_.configuration_.annotationHistoryChanged)
        view_.configuration_.annotationHistoryChanged();
}

void SelectionOverlayView::OptionsHost::setInteractionMode(OverlayInteractionMode mode) {
    view_.setInteractionMode(mode);
}

void SelectionOverlayView::OptionsHost::refreshCursor() {
    // Looks up the pointer's present position itself and falls back to the arrow when it is
    // outside the view. For use after a change of state, when no pointer event supplies a point.
    view_.refreshCursor();
}

void SelectionOverlayView::OptionsHost::updateCursor(platform::Point point) {
    // Takes the caller's point as it is, without the test against the view's bounds that
    // refreshCursor makes.
    view_.updateCursor(point);
}

}  // namespace tarnix
