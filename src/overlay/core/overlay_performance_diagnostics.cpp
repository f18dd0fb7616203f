// Names and clocks of the overlay's drawing diagnostics.

#include "overlay/core/overlay_performance_diagnostics.h"

namespace tarnix {

using Mode = OverlayInteractionMode;

// The table is indexed by the enumerator's numeric value, so its entries must stay in the enum's
// declaration order; a mode inserted in the middle of the enum shifts every later name without any
// error.
std::string_view caseName(Mode mode) {
    static constexpr std::string_view names[] = {"selecting",
                                                 "annotating",
                                                 "drawingShape",
                                                 "draggingToolbar",
                                                 "draggingCornerRadius",
                                                 "draggingTextOutlineWidth",
                                                 "draggingMosaicValue",
                                                 "movingShape",
                                                 "movingSelection",
                                                 "resizingShape",
                                                 "resizingArrowLine",
                                                 "resizingMarkerLine",
                                                 "rotatingBrush",
                                                 "rotatingMosaicRectangle",
                                                 "resizingSelection",
                                                 "placingNumberMark",
                                                 "erasingAnnotation",
                                                 "drawingEraserRectangle"};
    const auto i = static_cast<size_t>(mode);
    // The cast to size_t turns a negative value into a huge one, so this single comparison catches
    // both ends of the range. The views point at string literals and stay valid after the return.
    return i < std::size(names) ? names[i] : "unknown";
}

std::string_view caseName(CaptureAnnotationKind kind) {
    // The same positional rule holds here: entry 0 answers for the kind whose value is 0.
    static constexpr std::string_view names[] = {
        "watermark", "rectangle",      "ellipse",   "arrowLine",    "brush",          "marker",
        "text",      "numberSequence", "magnifier", "mosaicStroke", "mosaicRectangle"};
    const auto i = static_cast<size_t>(kind);
    return i < std::size(names) ? names[i] : "unknown";
}

double wallClockSeconds() {
    using namespace std::chrono;
    // The system clock can be adjusted while the program runs, so the difference of two readings
    // may jump or be negative.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double uptimeSeconds() {
    using namespace std::chrono;
    // The steady clock never runs backwards, but its zero point is unspecified: compare a reading
    // only with others of the same clock.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tarnix
