#pragma once
// Annotation geometry in the overlay view: the conversion between selection space (where an
// annotation's geometry is stored, relative to the locked selection's minimum corner) and view
// space, the areas derived from an annotation, its knobs and controls, the hit tests of its
// body and border, and the shapes the handle drags compute. Pure functions: annotations
// passed in are already in view space unless a name says otherwise. y grows upwards.

#include <array>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/hit_target_geometry.h"
#include "platform/core/geometry.h"

namespace tarnix {

// The case name of a kind ("rectangle", "mosaicStroke" ...), for log lines.
const char* annotationKindName(CaptureAnnotationKind kind);

// The controls round a selected number mark, in hit-test order.
enum class NumberMarkControl { remove, resize, increment, decrement, restartNumbering };

std::vector<platform::Point> pointsInViewSpace(const std::vector<platform::Point>& points,
                                               const platform::Rect& selectionRect);
std::vector<platform::Point> pointsInSelectionSpace(const std::vector<platform::Point>& points,
                                                    const platform::Rect& selectionRect);

namespace AnnotationGeometry {

// A copy moved from selection space into view space (rect standardized) when a selection is
// locked; unchanged without one.
CaptureAnnotation toViewSpace(const CaptureAnnotation& annotation,
                              const std::optional<platform::Rect>& selection);
// The inverse: a view-space copy moved back into selection space.
CaptureAnnotation toSelectionSpace(const CaptureAnnotation& annotation,
                                   const std::optional<platform::Rect>& selection);

// The area an eraser rectangle can touch: the rect for box kinds, the geometry grown by half
// the stroke width for lines and strokes.
platform::Rect erasableBounds(const CaptureAnnotation& viewSpace);

// The rotation knob of text and mosaic rectangles: 20 pt beyond the turned top centre.
std::optional<platform::Point> rotationKnobPosition(const CaptureAnnotation& viewSpace);
// The corners and edge midpoints of a rect shrunk by 1 (not below 0), in handle order,
// turned about the centre when |rotation| >= 0.001.
std::array<platform::Point, 8> resizeKnobPoints(const platform::Rect& rect, double rotation);
// The four corners (minX,minY), (maxX,minY), (maxX,maxY), (minX,maxY) turned about the centre.
std::array<platform::Point, 4> turnedCorners(const platform::Rect& rect, double angle);
// The 14 x 14 delete badge of a text box, on its turned top-right knob point.
std::optional<platform::Rect> textDeleteBadgeRect(const CaptureAnnotation& viewSpace);
// The square of a number mark's control, when the control applies to the mark.
std::optional<platform::Rect> numberMarkControlRect(const CaptureAnnotation& viewSpace,
                                                    NumberMarkControl control);

// The point turned back by the annotation's rotation about the centre of its rect.
platform::Point unrotatedPoint(const CaptureAnnotation& viewSpace, platform::Point p);
bool rotatedBodyContains(const CaptureAnnotation& viewSpace, platform::Point p, double inset);
bool rotatedBorderContains(const CaptureAnnotation& viewSpace, platform::Point p, double tolerance);
bool rotatedBodyIntersects(const CaptureAnnotation& viewSpace, const platform::Rect& rect);

// The general containment test (eraser, number tool): thin strokes within max(w/2 + 4, 8) pt.
bool containsPoint(const CaptureAnnotation& viewSpace, platform::Point p);
// The body the editing tools pick an annotation by: outline bands for rectangles and
// ellipses, the curve for arrows, the segment for markers, the turned box for the rest.
bool selectableBodyContains(const CaptureAnnotation& viewSpace, platform::Point p);

// The knob of a box-shaped annotation under a point (14 x 14 squares, handle order).
std::optional<OverlayResizeHandle> knobAt(const CaptureAnnotation& viewSpace, platform::Point p);
// The edge of an unturned text box covering the selection (within 6 pt on every side) that a
// point in its border band grabs.
std::optional<OverlayResizeHandle> selectionFillingTextEdgeHandle(const CaptureAnnotation& viewSpace,
                                                                  const platform::Rect& selection,
                                                                  platform::Point p);
// The end handles of a marker line: min(L/2, 14) pt in from each end, caught within 12 pt.
SelectionToolbarGeometry::BrushRotationHitTarget markerLineHandleHit(const CaptureMarkerLine& line,
                                                                     platform::Point p);

// Handle drags, recomputed from the state at the press (view space).
// The arrow with one part moved to `pointer` (an end drags the control half as far); none
// when the ends would come closer than 4 pt or the part is not start, end or control.
std::optional<CaptureArrowLine> draggedArrowLine(const CaptureArrowLine& start,
                                                 SelectionToolbarGeometry::ArrowLineHitTarget part,
                                                 platform::Point pointer);
// A rectangle's edges moved by a handle; dragging past the opposite edge turns it over.
platform::Rect resizedBox(const platform::Rect& start, OverlayResizeHandle handle, platform::Point pointer);
// A turned rectangle resized in its own frame: the opposite edges stay put on screen.
platform::Rect resizedTurnedBox(const platform::Rect& start, double angle, OverlayResizeHandle handle,
                                platform::Point pointer);
struct TextResize {
    double textSize;
    platform::Size size;
};
// The text size and box of a text box dragged by a knob; the box size comes from `measure`
// of the new text size at corners.
double clampedTextSize(double size);
TextResize resizedText(const platform::Rect& start, double angle, OverlayResizeHandle handle,
                       platform::Point pointer, const CaptureAnnotationStyle& startStyle,
                       const std::optional<std::string>& text);
struct NumberResize {
    double textSize;
    platform::Rect rect;
};
NumberResize resizedNumberMark(const platform::Rect& start, double startTextSize, platform::Point pointer);

// Drafts (view space).
// The corner of the square spanned from `start` towards `pointer` (its side the larger of the
// two distances): the Shift constraint of boxes.
platform::Point squareCorner(platform::Point pointer, platform::Point start);
// The area a change of the draft from `from` to `to` (selection space) redisplays: both drawn
// extents grown by 2 pt, within `bounds`, on whole points; null when neither draws.
platform::Rect draftDirtyRect(const std::optional<CaptureAnnotation>& from,
                              const std::optional<CaptureAnnotation>& to,
                              const std::optional<platform::Rect>& selection, const platform::Rect& bounds);

}  // namespace AnnotationGeometry

}  // namespace tarnix
