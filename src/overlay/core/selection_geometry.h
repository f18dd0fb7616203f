#pragma once
// Rectangle rules of the selection overlay, in view coordinates (y-up, points). Pure
// functions, shared by the pointer, wheel and drawing code.

#include <array>
#include <vector>

#include "platform/core/geometry.h"

namespace tarnix {

// The handles of the selection itself. The view is not flipped, so `top` is the edge of
// maximum y.
enum class OverlayResizeHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
// The case name of a handle, for log lines.
const char* resizeHandleName(OverlayResizeHandle handle);
inline constexpr std::array<OverlayResizeHandle, 8> allOverlayResizeHandles = {
    OverlayResizeHandle::topLeft, OverlayResizeHandle::top,        OverlayResizeHandle::topRight,
    OverlayResizeHandle::left,    OverlayResizeHandle::right,      OverlayResizeHandle::bottomLeft,
    OverlayResizeHandle::bottom,  OverlayResizeHandle::bottomRight};

// How far from a selection handle a press still takes it while annotating, in points.
inline constexpr double kSelectionHandleTolerance = 12;

// The smallest selection a release locks and a resize produces, in points both ways.
inline constexpr double kMinimumSelectionSide = 8;

// The rectangle moved, size unchanged, so that it lies inside bounds; one larger than the
// bounds ends at the bounds' minimum edge.
platform::Rect clampedRect(const platform::Rect& rect, const platform::Rect& bounds);

// The standardized rectangle whose edges move away from (or towards) the anchor by factor.
platform::Rect rectScaledAbout(const platform::Rect& rect, platform::Point anchor, double factor);

// Component-wise linear interpolation of origin and size.
platform::Rect interpolatedRect(const platform::Rect& from, const platform::Rect& to, double progress);

// The new selection when `handle` of `start` is dragged to `pointer`. Without the lock the
// handle's edges follow the pointer (the rectangle turns over past the opposite edge); with
// it the start's width-to-height ratio is kept.
platform::Rect resizedSelectionRect(const platform::Rect& start, OverlayResizeHandle handle,
                                    platform::Point pointer, bool lockingAspectRatio);

// Centres of the selection's resize handles: the four edge midpoints (top, left, right,
// bottom) with a rounded selection, else the corners and the edge midpoints in handle order.
std::vector<platform::Point> selectionHandlePoints(const platform::Rect& rect, double cornerRadius);

// The rounding of a selection-shaped path: the radius limited to half the width and height.
double effectiveCornerRadius(const platform::Rect& rect, double cornerRadius);

// A point clamped into a rectangle, edges included.
platform::Point clampedPoint(platform::Point point, const platform::Rect& bounds);

// The rubber band between two points: minimum corner and absolute differences.
platform::Rect rectSpanning(platform::Point a, platform::Point b);

// Where a pointer position puts a selection's edge. The pointer reports the top-left corner
// of the pixel under it (in y-up view space its left and top edges), so a drag ending on a
// screen's last column or row would stop one pixel short of the screen's edge: a position on
// the last pixel (of `pixel` points) of its screen stands for that screen's right or bottom
// edge. Every other position stays as it is. Screens in view coordinates; a position on no
// screen is left alone.
platform::Point selectionEdgePoint(platform::Point pointer, const std::vector<platform::Rect>& screens,
                                   double pixel);

}  // namespace tarnix
