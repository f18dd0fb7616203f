#pragma once
// The selection overlay's pointer state: what the press under way does. Written only by the
// view's setInteractionMode().

namespace tarnix {

enum class OverlayInteractionMode {
    selecting,
    annotating,
    drawingShape,
    draggingToolbar,
    draggingCornerRadius,
    draggingTextOutlineWidth,
    draggingMosaicValue,
    movingShape,
    movingSelection,
    resizingShape,
    resizingArrowLine,
    resizingMarkerLine,
    rotatingBrush,
    rotatingMosaicRectangle,
    resizingSelection,
    placingNumberMark,
    erasingAnnotation,
    drawingEraserRectangle,
};

}  // namespace tarnix
