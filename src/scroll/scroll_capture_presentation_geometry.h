#pragma once
// The sizes and places of the scrolling-capture control panel and warning notice, as pure
// functions. Screen space (points, y-up) unless a name says otherwise.

#include <optional>

#include "platform/core/geometry.h"
#include "scroll/scroll_capture_presenting.h"

namespace tarnix {

// Between the preview and the selection or the toolbar.
inline constexpr double kScrollCapturePreviewSpacing = 12;
// The notice's height, and its width before the message is measured.
inline constexpr platform::Size kScrollCaptureWarningDefaultSize{252, 44};

// 300 points wide; 60 % of the usable height, within 240...480 points.
platform::Size maximumPreviewContentSize(const platform::Rect& visibleFrame);

// The finish button's place inside the control panel, which covers the toolbar (panel
// coordinates, y-up from the panel's bottom-left corner).
platform::Rect finishButtonFrameInControlPanel(const ScrollCaptureControlGeometry& geometry);

// The notice's size for a message of `measuredTextWidth` points on one line: room for the icon,
// the close button and the margins, at least 252 and at most the usable width less 16 points
// (never below 120), limited to the usable area.
platform::Size warningPanelSize(double measuredTextWidth, const platform::Rect& visibleFrame);

// The notice centred on the part of the selection inside the usable area (or on the usable
// area when they do not meet), kept inside the usable area.
platform::Rect warningPanelFrame(platform::Size size, const platform::Rect& selectionFrame,
                                 const platform::Rect& visibleFrame);

// The notice's parts in its own coordinates (y-up from its bottom-left corner).
struct WarningNoticeLayout {
    platform::Rect background;
    platform::Rect accentBar;
    platform::Rect icon;
    platform::Rect closeButton;
    platform::Rect label;
};
WarningNoticeLayout warningNoticeLayout(platform::Size panelSize);

}  // namespace tarnix

namespace tarnix {

// The frame stream reads the screen itself, so a panel lying over the captured region would be
// stitched into the capture. `preferred` when it keeps clear of the selection; otherwise the
// same size just below the selection, above it, right of it or left of it (centred on the
// selection along the other axis, kept inside the usable area), the first that fits clear of
// it; none when no place outside the selection fits. With `keepClear` (the toolbar), every
// place also keeps clear of that, and just below it comes after just below the selection.
std::optional<platform::Rect> frameClearOfSelection(
    const platform::Rect& preferred, const platform::Rect& selectionFrame, const platform::Rect& visibleFrame,
    double spacing, const std::optional<platform::Rect>& keepClear = std::nullopt);

}  // namespace tarnix
