#pragma once
// ActiveTool: which editing tool of the overlay is on, as one value. A tool switch is one
// assignment; at most one tool is on at a time. The drawing families carry the annotation
// kind they draw (rectangle or ellipse, mosaic stroke or mosaic rectangle...).

#include <cstdint>
#include <optional>

#include "annotation/capture_annotation.h"
#include "overlay/tools/overlay_tool_table.h"

namespace tarnix {

struct ActiveTool {
    OverlayToolFamily family = OverlayToolFamily::none;
    // The kind a drawing family draws; rectangle for every other family.
    CaptureAnnotationKind kind = CaptureAnnotationKind::rectangle;

    // The drawing tool of a kind, in the family that draws it.
    static constexpr ActiveTool drawing(CaptureAnnotationKind kind) {
        const OverlayToolRow* row = toolRowForKind(kind);
        return {row && row->isDrawing() ? row->family : OverlayToolFamily::shape, kind};
    }
    static constexpr ActiveTool of(OverlayToolFamily family) {
        return {family, CaptureAnnotationKind::rectangle};
    }

    constexpr bool is(OverlayToolFamily f) const { return family == f; }
    constexpr bool isNone() const { return family == OverlayToolFamily::none; }
    // One of the drawing families: shapes, arrows and lines, pen and marker, mosaic.
    constexpr bool isDrawing() const { return isDrawingFamily(family); }
    constexpr bool isText() const { return family == OverlayToolFamily::text; }
    constexpr bool isNumberMark() const { return family == OverlayToolFamily::numberMark; }
    constexpr bool isMagnifier() const { return family == OverlayToolFamily::magnifier; }
    constexpr bool isEraser() const { return family == OverlayToolFamily::eraser; }
    constexpr bool isColorSampler() const { return family == OverlayToolFamily::colorSampler; }
    constexpr bool isWatermark() const { return family == OverlayToolFamily::watermark; }
    // The kind the active drawing tool draws; nothing when no drawing tool is on.
    constexpr std::optional<CaptureAnnotationKind> drawingKind() const {
        return isDrawing() ? std::optional(kind) : std::nullopt;
    }

    friend constexpr bool operator==(const ActiveTool&, const ActiveTool&) = default;
};

}  // namespace tarnix
