#pragma once
// Geometry of the options toolbar: its width and swatch columns, and the rectangle of every
// control for each kind, in the horizontal bar and in the presentation pen's vertical palette.
// Pure functions of their arguments (the pinned-image editor sizes its own bar with them).
//
// View coordinates: y grows upward, the maximum y of a rectangle is its top edge.

#include <optional>
#include <vector>

#include "overlay/core/toolbar_state/options_toolbar_kind.h"
#include "platform/core/geometry.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix::SelectionToolbarState {

// The rectangle of every control; a control the kind does not use is the zero rectangle,
// absent or empty.
struct OptionsToolbarLayout {
    std::vector<platform::Rect> strokeWidths;  // the three widths (mosaic: brush sizes)
    std::vector<platform::Rect> textSizes;     // text: the size field
    platform::Rect textBold;
    platform::Rect textItalic;
    platform::Rect textOutline;  // always zero: the bar has no outline control
    platform::Rect textFont;
    platform::Rect textSize;
    platform::Rect numberMarkType;
    platform::Rect numberSize;
    platform::Rect magnifierZoom;
    std::vector<platform::Rect> magnifierZooms;  // always empty
    std::optional<platform::Rect> fillToggle;
    std::optional<platform::Rect> rectangleMode;
    std::optional<platform::Rect> ellipseMode;
    std::optional<platform::Rect> eraserPointMode;
    std::optional<platform::Rect> eraserRectangleMode;
    std::optional<platform::Rect> eraserClearAllSeparator;
    std::optional<platform::Rect> eraserClearAll;
    platform::Rect strokeStyle;  // vertical palette: also the mosaic strength slider
    std::optional<platform::Rect> startArrowType;
    std::optional<platform::Rect> endArrowType;
    std::vector<platform::Rect> colorSwatches;  // palette swatches, then the custom swatch

    friend bool operator==(const OptionsToolbarLayout&, const OptionsToolbarLayout&) = default;
};

// Swatch columns for a swatch count: one row up to 10 swatches, two rows above.
int optionsSwatchColumns(int count);
// Width and height of the horizontal bar.
// The three stroke widths the bar offers for a kind (none for kinds without widths).
std::vector<double> optionsStrokeWidths(OptionsToolbarKind kind);
double optionsToolbarWidth(int colorCount, OptionsToolbarKind kind);
double optionsToolbarHeight(int colorCount, OptionsToolbarKind kind);
// Where the swatches start, from the bar's left edge (the control width of the kind); none
// for the kinds without swatches.
std::optional<double> optionsSwatchStart(OptionsToolbarKind kind);

OptionsToolbarLayout optionsToolbarLayout(int colorCount, OptionsToolbarKind kind,
                                          const platform::Rect& frame);
std::vector<platform::Rect> strokeWidthRects(const platform::Rect& frame);
std::optional<platform::Rect> modeButtonRect(OptionsToolbarKind kind, const platform::Rect& frame);
platform::Rect eraserClearAllSeparatorRect(const platform::Rect& frame);
// count + 1 rectangles: the palette swatches, then the custom swatch; empty for the kinds
// without swatches.
std::vector<platform::Rect> colorSwatchRects(int count, OptionsToolbarKind kind, const platform::Rect& frame);

// The presentation pen's vertical palette.
int verticalOptionsRowCount(OptionsToolbarKind kind);
platform::Size verticalOptionsToolbarSize(int colorCount, OptionsToolbarKind kind);
OptionsToolbarLayout verticalOptionsToolbarLayout(int colorCount, OptionsToolbarKind kind,
                                                  const platform::Rect& frame);
std::vector<platform::Rect> verticalSwatchRects(int colorCount, const platform::Rect& frame, double topInset);

// The mosaic kind's two controls at fixed places in the horizontal bar.
platform::Rect mosaicTypeToggleRect(const platform::Rect& frame);
platform::Rect mosaicValueSliderRect(const platform::Rect& frame);
// The strength slider's track inside its control rectangle; the painter and the drag agree.
platform::Rect mosaicValueSliderTrackRect(const platform::Rect& control);
// The strength's number at the slider's right end.
platform::Rect mosaicValueTextRect(const platform::Rect& control);

// The corner-radius opener at the rectangle button's lower right corner (horizontal bar).
platform::Rect cornerRadiusOpenerRect(const platform::Rect& rectangleButton);

// The corner-radius panel's parts, for painting and for presses alike: the value box at its
// right end with the up and down steppers in its right side, and the slider's track between
// the label (`labelWidth` wide) and the value box.
struct CornerRadiusPanelLayout {
    platform::Rect valueBox, up, down, track;
};
CornerRadiusPanelLayout cornerRadiusPanelLayout(const platform::Rect& panel, double labelWidth);

// Placement of the horizontal bar: below (or above) an anchor, left-aligned with it; centred
// under a main-toolbar button's icon. `area` is the layout area before the 8-point inset.
platform::Rect optionsToolbarFrameBelow(const platform::Rect& anchor, platform::Size size,
                                        const platform::Rect& area);
platform::Rect optionsToolbarFrameUnder(const platform::Rect& buttonIcon, platform::Size size,
                                        const platform::Rect& mainToolbarFrame, const platform::Rect& area);
// Placement of the vertical palette beside the pen palette `palette` inside `screen`.
platform::Rect verticalOptionsToolbarFrame(const platform::Rect& palette, platform::Size size,
                                           const platform::Rect& screen);

// The pop-up placement rule: centred 8 points below the anchor, above it when it would leave
// the area's bottom, then moved inside the area inset by 8.
platform::Rect popupRect(const platform::Rect& anchor, platform::Size size, const platform::Rect& area);

}  // namespace tarnix::SelectionToolbarState
