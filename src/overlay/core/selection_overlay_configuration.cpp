/*
 * Builds the ready-made records for three overlay roles as plain values. standard() copies a
 * default record, and textRecognition() starts from that copy and overrides single fields.
 * teachingPen() starts from a default object of its own and fits it to the frame it is given.
 * Callers own what they receive, so changing one record never affects the next call.
 */
#include "overlay/core/selection_overlay_configuration.h"

namespace tarnix {

SelectionOverlayConfiguration SelectionOverlayConfiguration::standard() {
    // Built once; every use gets its own copy.
    static const SelectionOverlayConfiguration record{};
    return record;
}

SelectionOverlayConfiguration SelectionOverlayConfiguration::textRecognition() {
    SelectionOverlayConfiguration c = standard();
    // Names all five buttons of the enum, whereas the pen role hides three and keeps save and
    // copy.
    c.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                  SelectionOverlayToolbarButton::cancel, SelectionOverlayToolbarButton::pin,
                                  SelectionOverlayToolbarButton::save, SelectionOverlayToolbarButton::copy};
    c.showsAnnotationToolbarButtons = false;
    c.showsMainToolbar = false;
    c.allowsWindowSelection = false;
    c.allowsSelectionGeometryEditing = false;
    c.showsSelectionMeasurementControl = false;
    c.allowsPassiveColorSampler = false;
    c.usesArrowCursorWhenIdle = false;
    c.showsBackgroundSnapshot = false;
    c.outsideSelectionDimAlpha = 0;
    c.completesBeforeOrderingOut = true;
    // Ends the selection with a copy action, so this role needs no toolbar button to finish.
    c.automaticSelectionAction = CaptureCompletionAction::copy;
    c.selectionBorderColor = platform::Color::white();
    // Zero does not remove the border: it means a hairline, and showsSelectionBorder keeps its
    // default of true.
    c.selectionBorderWidth = 0;
    c.selectionFillColor = platform::Color{0.7, 0.7, 0.7, 0.28};
    c.initialSelectionCornerRadius = 0;
    return c;
}

SelectionOverlayConfiguration SelectionOverlayConfiguration::teachingPen(const platform::Rect& frame) {
    SelectionOverlayConfiguration c;
    c.windowFrame = frame;
    c.windowLevel = kSelectionOverlayScreenSaverLevel;
    // The frame is in screen space but this rectangle is in view coordinates, so only the size
    // carries over. A frame at (-1440, 0) of 3360 x 1080 gives (0, 0, 3360, 1080).
    c.initialLockedSelectionRect = platform::Rect(0, 0, frame.width(), frame.height());
    c.isTeachingPen = true;
    c.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                  SelectionOverlayToolbarButton::cancel, SelectionOverlayToolbarButton::pin};
    c.showsAnnotationToolbarButtons = true;
    c.showsFinishEditingButton = false;
    c.allowsSelectionGeometryEditing = false;
    c.showsSelectionBorder = false;
    c.showsSelectionMeasurementControl = false;
    c.allowsPassiveColorSampler = false;
    c.usesArrowCursorWhenIdle = false;
    c.usesMoveCursorInsideSelectionWhenIdle = false;
    c.completesBeforeOrderingOut = false;
    c.showsBackgroundSnapshot = false;
    c.showsMosaicRectangleSelectionOutline = true;
    c.usesWindowBoundsForLayout = true;
    c.outsideSelectionDimAlpha = 0;
    c.showsMainToolbar = true;
    c.allowsWindowSelection = true;
    c.selectionBorderWidth = 2;
    c.pinToolbarShortcut = SelectionToolbarState::defaultPinToolbarShortcut();
    return c;
}

}  // namespace tarnix
