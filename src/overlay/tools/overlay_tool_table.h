#pragma once
// The overlay's tools in one table: for each tool its main-toolbar button, its fixed key, its
// family (the tool object that handles it), the controls its options toolbar carries and the
// annotation kinds it draws. Everything that turns one of these into another looks it up
// here, so a tool is added or changed in one row.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "annotation/capture_annotation.h"
#include "overlay/core/toolbar_state/main_toolbar_button.h"
#include "overlay/core/toolbar_state/options_toolbar_kind.h"
#include "settings/fixed_toolbar_shortcut.h"

namespace tarnix {

// The tool objects: one per family; a drawing family draws several kinds.
enum class OverlayToolFamily : uint8_t {
    none,
    shape,      // rectangles and ellipses
    arrowLine,  // arrows and lines
    pen,        // pen and marker strokes
    mosaic,     // mosaic strokes and rectangles
    text,
    numberMark,
    magnifier,
    eraser,
    colorSampler,
    watermark,
};

constexpr bool isDrawingFamily(OverlayToolFamily family) {
    return family == OverlayToolFamily::shape || family == OverlayToolFamily::arrowLine ||
           family == OverlayToolFamily::pen || family == OverlayToolFamily::mosaic;
}

struct OverlayToolRow {
    MainToolbarButton button;
    // The fixed key that presses the button; none for the watermark.
    std::optional<FixedToolbarShortcut> shortcut;
    OverlayToolFamily family;
    // The options toolbar the tool shows; none for the colour sampler and the watermark.
    std::optional<OptionsToolbarKind> optionsKind;
    // Whether the tool remembers a style of its own, in the slot of its options kind.
    bool keepsStyle;
    // Whether a press on an annotation of its kinds selects it while the tool is on (pen
    // strokes never are).
    bool selectsItsKinds;
    // The annotation kinds the tool draws and selects, the first its built-in choice.
    std::array<CaptureAnnotationKind, 2> kindSlots;
    uint8_t kindCount;

    constexpr std::span<const CaptureAnnotationKind> kinds() const { return {kindSlots.data(), kindCount}; }
    constexpr bool draws(CaptureAnnotationKind kind) const {
        for (CaptureAnnotationKind k : kinds()) {
            if (k == kind) return true;
        }
        return false;
    }
    constexpr bool isDrawing() const { return isDrawingFamily(family); }
};

namespace overlay_tool_table_rows {

using B = MainToolbarButton;
using S = FixedToolbarShortcut;
using F = OverlayToolFamily;
using O = OptionsToolbarKind;
using K = CaptureAnnotationKind;
constexpr auto none = std::nullopt;
constexpr K unused = K::rectangle;

// In the order of the main toolbar's tool group.
inline constexpr std::array<OverlayToolRow, 11> rows = {{
    {B::rectangle, S::rectangle, F::shape, O::shape, true, true, {K::rectangle, K::ellipse}, 2},
    {B::polyline, S::polyline, F::arrowLine, O::arrow, true, true, {K::arrowLine, unused}, 1},
    {B::pen, S::pen, F::pen, O::brush, true, false, {K::brush, unused}, 1},
    {B::marker, S::marker, F::pen, O::marker, true, true, {K::marker, unused}, 1},
    {B::eyedropper, S::eyedropper, F::colorSampler, none, false, false, {unused, unused}, 0},
    {B::mosaic, S::mosaic, F::mosaic, O::mosaic, true, true, {K::mosaicStroke, K::mosaicRectangle}, 2},
    {B::text, S::text, F::text, O::text, true, true, {K::text, unused}, 1},
    {B::watermark, none, F::watermark, none, false, false, {K::watermark, unused}, 1},
    {B::number, S::number, F::numberMark, O::number, true, true, {K::numberSequence, unused}, 1},
    {B::magnifier, S::magnifier, F::magnifier, O::magnifier, true, true, {K::magnifier, unused}, 1},
    {B::eraser, S::eraser, F::eraser, O::eraser, false, false, {unused, unused}, 0},
}};

}  // namespace overlay_tool_table_rows

inline constexpr std::span<const OverlayToolRow> overlayToolTable{overlay_tool_table_rows::rows};

// Lookups by each column; null where no tool has the value.
constexpr const OverlayToolRow* toolRowForButton(MainToolbarButton button) {
    for (const OverlayToolRow& row : overlayToolTable) {
        if (row.button == button) return &row;
    }
    return nullptr;
}

constexpr const OverlayToolRow* toolRowForShortcut(FixedToolbarShortcut shortcut) {
    for (const OverlayToolRow& row : overlayToolTable) {
        if (row.shortcut == shortcut) return &row;
    }
    return nullptr;
}

// The pen family has two rows (pen and marker): this is the first.
constexpr const OverlayToolRow* toolRowForFamily(OverlayToolFamily family) {
    for (const OverlayToolRow& row : overlayToolTable) {
        if (row.family == family) return &row;
    }
    return nullptr;
}

constexpr const OverlayToolRow* toolRowForKind(CaptureAnnotationKind kind) {
    for (const OverlayToolRow& row : overlayToolTable) {
        if (row.draws(kind)) return &row;
    }
    return nullptr;
}

constexpr const OverlayToolRow* toolRowForOptionsKind(OptionsToolbarKind kind) {
    for (const OverlayToolRow& row : overlayToolTable) {
        if (row.optionsKind == kind) return &row;
    }
    return nullptr;
}

// Whether the tools of a family show the options toolbar (the colour sampler and the
// watermark do not, nor does the overlay with no tool on).
constexpr bool hasOptionsToolbar(OverlayToolFamily family) {
    const OverlayToolRow* row = toolRowForFamily(family);
    return row && row->optionsKind;
}

}  // namespace tarnix
