#pragma once
// Pure geometry of the overlay's toolbars: placing a panel beside the selection and keeping it
// on screen, the main toolbar's row and palette layouts, its drag, the measurement control and
// the arrow-type picker. View coordinates, y up; nothing here reads the view.

#include <optional>
#include <vector>

#include "platform/core/geometry.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix::SelectionToolbarState {

// The first frame (screen coordinates) that holds the view point moved by windowOrigin,
// returned in view coordinates; none when no frame holds it.
std::optional<platform::Rect> screenFrame(platform::Point point, const std::vector<platform::Rect>& frames,
                                          platform::Point windowOrigin);

// Both rectangles standardized; equal when minX, minY, width and height each differ by at
// most the tolerance.
bool rectsAreApproximatelyEqual(const platform::Rect& a, const platform::Rect& b, double tolerance);

// A panel of the given size beside the selection, inside `area` inset by 8: below, above,
// right or left of it (8 pt away), inside its right corners when allowsInside; clamped into
// the area when nothing fits. Always exactly the requested size. With screens (their areas),
// a place is taken only when it lies on one of them, so that a panel never lands in a gap of
// the screens' bounding box; when none does, the panel is clamped onto the screen nearest
// the selection's centre.
platform::Rect toolbarFrame(platform::Size size, const platform::Rect& selection, const platform::Rect& area,
                            bool allowsInside, const std::vector<platform::Rect>& screens = {});

// The main toolbar's row: icons 20 x 20 with an advance of 28 plus each button's group gap,
// a 24-pt grip room at each end and 3 pt of padding on the left; 28 pt high.
inline constexpr double mainToolbarButtonStep = 28;
inline constexpr double mainToolbarDragHandleStep = 24;
inline constexpr double mainToolbarHorizontalPadding = 3;
inline constexpr double mainToolbarGroupGap = 8;
inline constexpr double mainToolbarIconSize = 20;
// The presentation-pen palette: 2 columns and 7 rows of 20-pt cells, 8-pt gaps, 4-pt margins.
inline constexpr platform::Size teachingPenToolbarCellSize{20, 20};
inline constexpr double teachingPenToolbarCellGap = 8;
inline constexpr double teachingPenToolbarPadding = 4;
inline constexpr platform::Size teachingPenToolbarSize{56, 196};

// Width of a row whose buttons carry these trailing gaps (one entry per button).
double mainToolbarRowWidth(const std::vector<double>& groupGaps);
// The icon rectangles of a row toolbar in frame, one per entry of groupGaps.
std::vector<platform::Rect> mainToolbarRowIconRects(const platform::Rect& frame,
                                                    const std::vector<double>& groupGaps);
// The left and right grips of a row toolbar.
std::vector<platform::Rect> mainToolbarRowGripRects(const platform::Rect& frame,
                                                    const std::vector<double>& groupGaps);
// The palette cell at a row (counted from the top) and column.
platform::Rect teachingPenToolbarCellRect(const platform::Rect& frame, int row, int column);
// The palette's frame for an anchor, within the anchor's screen bounds: right of and below
// the anchor by 6 pt, flipped left or up when there is no room.
platform::Rect teachingPenToolbarFrame(platform::Point anchor, const platform::Rect& screenBounds);
// Whether a point of a row toolbar drags it: on a grip, or on the background outside every
// icon grown by 2 pt.
bool isPointOnToolbarDragArea(platform::Point point, const platform::Rect& frame,
                              const std::vector<platform::Rect>& iconRects,
                              const std::vector<platform::Rect>& gripRects);
// The toolbar offset for a drag: the placed frame moved by the start offset plus the
// pointer's travel, clamped into area inset by 8; answered as the offset from `placed`.
platform::Size draggedToolbarOffset(const platform::Rect& placed, platform::Size startOffset,
                                    platform::Point startPoint, platform::Point point,
                                    const platform::Rect& area);

// The measurement control's rectangles (a 24-pt panel above the selection, or below it when
// there is no room, kept inside area inset by 8). With screens (their areas), a panel that
// would not lie on one of them, in a gap of the screens' bounding box, is placed the same way
// against the screen nearest the selection's top-left corner, where the panel stands. A panel
// that would lie under `avoid` (the main toolbar, below the selection as the panel is when
// there is no room above) goes inside the selection's top-left corner instead.
struct MeasurementControlRects {
    platform::Rect panel, label, leadingSeparator, cornerToggle, aspectRatioLock, trailingSeparator,
        refreshButton;
};
MeasurementControlRects measurementControlLayout(const platform::Rect& selection, double labelWidth,
                                                 const platform::Rect& within,
                                                 const std::vector<platform::Rect>& screens = {},
                                                 const std::optional<platform::Rect>& avoid = std::nullopt);

// The glyph area of an arrow-type picker control: near its left edge, at most 22 pt wide.
platform::Rect arrowTypeGlyphRect(const platform::Rect& control);

}  // namespace tarnix::SelectionToolbarState
