#pragma once
// stand-in until toolbar lands: the option lists and menu geometry the options toolbar reads
// (stroke patterns per kind, text sizes, pop-up menu rows, the swatch hit test, colour
// comparison, the dropdown scroll colours). Delete this file when the real ones arrive.

#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/toolbars/state/options_toolbar_kind.h"
#include "platform/color.h"
#include "platform/geometry.h"

namespace tarnix {

bool colorsMatch(const platform::Color& a, const platform::Color& b);

namespace SelectionToolbarState {

struct StrokePatternOption {
    CaptureStrokePattern pattern = CaptureStrokePattern::solid;
    bool isEnabled = true;
    friend bool operator==(const StrokePatternOption&, const StrokePatternOption&) = default;
};

std::vector<StrokePatternOption> strokePatternOptions(OptionsToolbarKind kind);
const std::vector<double>& textSizeOptions();
std::vector<platform::Rect> popupMenuRowRects(int count, const platform::Rect& menu);
std::optional<int> popupMenuRow(platform::Point point, int count, const platform::Rect& menu);
// No swatch; the custom swatch (an absent index); or a palette swatch's index.
std::optional<std::optional<int>> colorSwatchHit(platform::Point point,
                                                 const std::vector<platform::Rect>& swatches);
inline constexpr platform::Color dropdownScrollTrackColor{0, 0, 0, 0.14};
inline constexpr platform::Color dropdownScrollThumbColor{0, 0, 0, 0.46};

}  // namespace SelectionToolbarState

}  // namespace tarnix

namespace tarnix::SelectionToolbarState {
// stand-in until toolbar lands: a panel of `size` placed around a selection within an area.
platform::Rect toolbarFrame(platform::Size size, const platform::Rect& around, const platform::Rect& within,
                            bool allowsInside);
}  // namespace tarnix::SelectionToolbarState
