#pragma once
// The main toolbar's buttons, a type of their own so the tool table can name a tool's button
// without the toolbar.

namespace tarnix {

// Main-toolbar buttons, in toolbar order (identifiers as the toolbar names them).
enum class MainToolbarButton {
    watermark,
    rectangle,
    polyline,
    pen,
    marker,
    eyedropper,
    mosaic,
    text,
    number,
    magnifier,
    eraser,
    undo,
    redo,
    cancel,
    pin,
    save,
    copy,
    scroll,
    finishEditing,
    clearAll,
};

}  // namespace tarnix
