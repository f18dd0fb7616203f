#pragma once
// The overlay's cursors: the style names that the pointer code asks for, and the custom
// cursors drawn for them. Shared cursors are drawn once per process and kept.

#include <utility>
#include <vector>

#include "overlay/core/selection_geometry.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/ui/cursor.h"

namespace tarnix {

enum class OverlayCursorStyle {
    arrow,
    crosshair,
    textInput,
    eyedropper,
    move,
    resizeLeftRight,
    resizeUpDown,
    resizeTopLeft,
    resizeTopRight,
    resizeBottomLeft,
    resizeBottomRight,
    rotationHandle,
    eraser,
    eraserLight,
    brush,
    brushLight,
    marker,
    markerLight,
    eyedropperLight,
    numberMark,
    numberCheck,
    numberCross,
    // The mosaic brush's grey dot, as wide as its stroke (at least 6 pt).
    mosaicDot,
};

// A round dot cursor: a white ring round a light grey dot of the diameter, hot spot at the centre.
platform::Cursor dotCursor(double diameter);
// A 24 pt dot in the colour whose size steps with the stroke width (10, 13 or 16 pt).
platform::Cursor strokeSizeCursor(const platform::Color& color, double strokeWidth);
// The diameter strokeSizeCursor uses for a width.
double strokeSizeCursorDotDiameter(double strokeWidth);
// The four-way move arrow: black with a white outline at alpha 0.9, shared.
const platform::Cursor& sharedMoveCursor();
// A double arrow turned by angle (radians, counter-clockwise) about its centre.
platform::Cursor doubleArrowCursor(const platform::Color& color, bool outlined, double angle);

// What the styles need of the current tool style.
struct CursorStyleContext {
    platform::Color strokeColor = platform::Color::black();
    double strokeWidth = 3;
    // The number the number cursor shows (the next mark's).
    int nextNumber = 1;
};

// The cursor of a style. The tool cursors are drawn from the application's own toolbar icons
// (eyedropper, eraser, pencil; white-tinted for the light variants), the rotation and number
// cursors in code; an icon that cannot be loaded gives a drawn stand-in, never the arrow.
platform::Cursor cursorForStyle(OverlayCursorStyle style, const CursorStyleContext& context = {});

// The double arrow of a knob or selection handle, along the direction it drags.
OverlayCursorStyle resizeCursorStyle(OverlayResizeHandle handle);

// The resize areas round a locked selection, clipped to the view's bounds, in the order
// corners (top-left, top-right, bottom-left, bottom-right), top and bottom edges, left and
// right edges; each with its cursor and the handle a press there drags.
struct SelectionHandleArea {
    platform::Rect rect;
    OverlayCursorStyle style;
    OverlayResizeHandle handle;
};
std::vector<SelectionHandleArea> selectionHandleAreas(const platform::Rect& selection,
                                                      const platform::Rect& bounds);

}  // namespace tarnix
