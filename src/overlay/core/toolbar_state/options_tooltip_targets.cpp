// The options toolbar's tooltip targets: the control under a point and its title key.

#include "overlay/core/toolbar_state/options_tooltip_targets.h"

#include <array>

namespace tarnix::SelectionToolbarState {

using platform::Point;
using platform::Rect;
using OptionsKind = OptionsToolbarKind;

namespace {

// Grown by dx on the left and right and dy at the top and bottom.
Rect enlarged(const Rect& r, double dx, double dy) {
    return r.insetBy(-dx, -dy);
}

// Widths, fill, the rectangle and ellipse modes: the controls most kinds share.
std::optional<OptionsTooltipTarget> sharedControlTarget(Point p, const OptionsToolbarLayout& l,
                                                        const OptionsTooltipContext& c) {
    static constexpr std::array<const char*, 3> widthKeys = {"strokeWidthThin", "strokeWidthMedium",
                                                             "strokeWidthThick"};
    // The horizontal cells are 4 points apart, so growing each by 3 makes neighbours overlap: the
    // first reaches x 33 and the second begins at 31, and the lower index wins. The palette's gap
    // is 3, and a slack of 1 keeps its cells apart.
    const double widthSlack = c.isPenPalette ? 1 : 3;
    for (size_t i = 0; i < l.strokeWidths.size() && i < widthKeys.size(); ++i)
        if (enlarged(l.strokeWidths[i], widthSlack, 5).contains(p))
            return OptionsTooltipTarget{widthKeys[i], l.strokeWidths[i]};
    // In the pen palette the mosaic's type toggle takes the fill toggle's place; it is named
    // by the type it shows (kindControlTarget).
    if (l.fillToggle && c.kind != OptionsKind::mosaic && l.fillToggle->contains(p))
        return OptionsTooltipTarget{"fill", *l.fillToggle};
    if (l.rectangleMode) {
        // The enlarged rectangle is also returned as the anchor, unlike the widths and the fill
        // toggle, whose anchors stay at their drawn size.
        const Rect r = c.isPenPalette ? enlarged(*l.rectangleMode, 1, 5) : enlarged(*l.rectangleMode, 3, 4);
        if (r.contains(p))
            return OptionsTooltipTarget{c.kind == OptionsKind::mosaic ? "mosaicRectangle" : "shapeRectangle",
                                        r};
    }
    if (l.ellipseMode && l.ellipseMode->contains(p))
        return OptionsTooltipTarget{"shapeEllipse", *l.ellipseMode};
    return std::nullopt;
}

std::optional<OptionsTooltipTarget> mosaicTypeTarget(Point p, const OptionsToolbarLayout& l,
                                                     const OptionsTooltipContext& c) {
    // The horizontal layout has no field for this toggle, so it is computed from c.frame, which
    // must be the frame the layout was built with. The palette keeps it in fillToggle.
    const Rect toggle =
        c.isPenPalette ? l.fillToggle.value_or(Rect(0, 0, 0, 0)) : mosaicTypeToggleRect(c.frame);
    const Rect r = enlarged(toggle, 3, 5);
    // The toggle is tested before its enlarged copy, because growing an absent, zero-sized one
    // would leave a small live area around the origin.
    if (toggle.isEmpty() || !r.contains(p)) return std::nullopt;
    return OptionsTooltipTarget{c.isPixelMosaic ? "mosaicPixel" : "mosaicBlur", r};
}

std::optional<OptionsTooltipTarget> eraserTarget(Point p, const OptionsToolbarLayout& l) {
    // Order matters in the horizontal bar: grown by 3, the point mode reaches x 31 and the
    // rectangle mode begins at 29, so the point mode takes the overlap. The palette sets no
    // clear-all rectangle, and that entry is skipped.
    const std::array<std::pair<const std::optional<Rect>*, const char*>, 3> modes = {{
        {&l.eraserPointMode, "eraserPoint"},
        {&l.eraserRectangleMode, "eraserRectangle"},
        {&l.eraserClearAll, "eraserClearAll"},
    }};
    for (const auto& [rect, key] : modes) {
        if (!*rect) continue;
        const Rect r = enlarged(**rect, 3, 5);
        if (r.contains(p)) return OptionsTooltipTarget{key, r};
    }
    return std::nullopt;
}

// The controls of one kind: mosaic type, eraser modes, bold and italic, line style, arrow ends.
std::optional<OptionsTooltipTarget> kindControlTarget(Point p, const OptionsToolbarLayout& l,
                                                      const OptionsTooltipContext& c) {
    const OptionsKind kind = c.kind;
    // Mosaic and eraser leave here whether or not something was hit. This keeps the palette's
    // mosaic slider, stored in strokeStyle, from being reported as a line style.
    if (kind == OptionsKind::mosaic) return mosaicTypeTarget(p, l, c);
    if (kind == OptionsKind::eraser) return eraserTarget(p, l);
    if (kind == OptionsKind::text) {
        if (l.textBold.contains(p)) return OptionsTooltipTarget{"textBold", l.textBold};
        if (l.textItalic.contains(p)) return OptionsTooltipTarget{"textItalic", l.textItalic};
    }
    if ((kind == OptionsKind::shape || kind == OptionsKind::arrow || kind == OptionsKind::brush) &&
        l.strokeStyle.contains(p))
        return OptionsTooltipTarget{"strokeStyle", l.strokeStyle};
    // No kind test is needed, as both layouts set the arrow ends for the arrow kind alone.
    if (l.startArrowType && l.startArrowType->contains(p))
        return OptionsTooltipTarget{"startArrowType", *l.startArrowType};
    if (l.endArrowType && l.endArrowType->contains(p))
        return OptionsTooltipTarget{"endArrowType", *l.endArrowType};
    return std::nullopt;
}

}  // namespace

std::optional<OptionsTooltipTarget> optionsTooltipTarget(Point p, const OptionsToolbarLayout& l,
                                                         const OptionsTooltipContext& c) {
    if (auto target = sharedControlTarget(p, l, c)) return target;
    if (auto target = kindControlTarget(p, l, c)) return target;
    for (size_t i = 0; i < l.colorSwatches.size(); ++i) {
        if (!enlarged(l.colorSwatches[i], 4, 4).contains(p)) continue;
        // The custom swatch is recognised by its index, so c.colorCount must be the count the
        // layout was built with. A hit on a palette swatch ends the search with no target; where
        // grown swatches overlap, the lower index wins, even over the custom one.
        if (static_cast<int>(i) == c.colorCount)
            return OptionsTooltipTarget{"customColor", l.colorSwatches[i]};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarnix::SelectionToolbarState
