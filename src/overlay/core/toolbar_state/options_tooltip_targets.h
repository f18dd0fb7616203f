#pragma once
// Which control of the options toolbar lies under a point, as the key of its tooltip title
// and the rectangle its bubble is placed against. Pure: the caller passes the bar's frame,
// layout and the little state the titles depend on.

#include <optional>
#include <string>

#include "overlay/core/toolbar_state/options_toolbar_kind.h"
#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "platform/core/geometry.h"

namespace tarnix::SelectionToolbarState {

struct OptionsTooltipTarget {
    std::string key;  // a toolbar title key ("strokeWidthThin", "customColor", ...)
    platform::Rect anchor;
    friend bool operator==(const OptionsTooltipTarget&, const OptionsTooltipTarget&) = default;
};

struct OptionsTooltipContext {
    OptionsToolbarKind kind = OptionsToolbarKind::shape;
    bool isPenPalette = false;  // the presentation pen's vertical palette
    platform::Rect frame;
    int colorCount = 0;  // palette swatches shown; the swatch after them is the custom one
    bool isPixelMosaic = false;
};

// The first control, in a fixed order, whose (partly enlarged) rectangle holds the point:
// widths, fill, rectangle and ellipse modes, the mosaic type toggle, eraser modes, bold and
// italic, line style, arrow ends, then the custom colour swatch. Palette swatches and the
// controls without a title (lists, sliders) give none.
std::optional<OptionsTooltipTarget> optionsTooltipTarget(platform::Point point,
                                                         const OptionsToolbarLayout& layout,
                                                         const OptionsTooltipContext& context);

}  // namespace tarnix::SelectionToolbarState
