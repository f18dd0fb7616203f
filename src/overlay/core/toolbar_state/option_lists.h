#pragma once
// The catalogues and small geometry the options toolbar, its menus and dropdowns share:
// stroke patterns per tool, text sizes, pop-up menu rows, the swatch hit test, relative
// rectangles, colour comparison and colour texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/toolbar_state/options_toolbar_kind.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

// True when both colours (alpha ignored) differ by less than 0.001 in each of red, green and blue.
bool colorsMatch(const platform::Color& a, const platform::Color& b);

namespace SelectionToolbarState {

struct StrokePatternOption {
    CaptureStrokePattern pattern = CaptureStrokePattern::solid;
    bool isEnabled = true;
    friend bool operator==(const StrokePatternOption&, const StrokePatternOption&) = default;
};

// The patterns the stroke-style menu offers for a kind, in menu order, all enabled.
std::vector<StrokePatternOption> strokePatternOptions(OptionsToolbarKind kind);

// 3, then every whole size from 4 to 72.
const std::vector<double>& textSizeOptions();
// The sizes of the number tool's size list.
const std::vector<double>& numberSizeOptions();
// The arrow-head types of the arrow-type menus, top row first.
inline constexpr CaptureArrowType kArrowTypeMenuOrder[] = {
    CaptureArrowType::none,        CaptureArrowType::normal,  CaptureArrowType::solidArrow,
    CaptureArrowType::hollowArrow, CaptureArrowType::diamond, CaptureArrowType::bar,
    CaptureArrowType::dot};
// The magnifier's zoom choices, in list order.
inline constexpr double kMagnifierZoomOptions[] = {1.5, 2, 3, 4};

// Rows of a pop-up menu, top row first: 20 pt high at a pitch of 24, the first 8 pt below
// the top, inset 4 pt on both sides.
std::vector<platform::Rect> popupMenuRowRects(int count, const platform::Rect& menu);
// The row under a point; none outside the menu, in the gaps and in the top margin.
std::optional<int> popupMenuRow(platform::Point point, int count, const platform::Rect& menu);

// The swatch under a point: none; a palette swatch (its index); or the custom colour swatch
// (the last rectangle), given as a present value holding no index. Palette swatches are
// grown by 3 pt, the custom swatch by 2 pt.
std::optional<std::optional<int>> colorSwatchHit(platform::Point point,
                                                 const std::vector<platform::Rect>& swatches);

// Each rectangle standardized and measured from the reference's origin.
std::vector<platform::Rect> rects(const std::vector<platform::Rect>& rects, const platform::Rect& reference);

// The scroll indicator of the dropdown lists: track and thumb.
inline constexpr platform::Color dropdownScrollTrackColor{0, 0, 0, 0.14};
inline constexpr platform::Color dropdownScrollThumbColor{0, 0, 0, 0.46};

}  // namespace SelectionToolbarState

}  // namespace tarnix
