#pragma once
// The magnifier annotation: an enlarged copy of the pixels beneath its frame, in a circle or a
// rectangle, with an optional border in the stroke colour.

#include <functional>
#include <optional>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

inline constexpr double kMagnifierDefaultZoom = 2;
// Horizontal source shift and vertical destination lift in points; callers in other units pass
// these times their scale.
inline constexpr double kMagnifierSourceShift = 12;
inline constexpr double kMagnifierDestinationLift = 3;

struct MagnifierGeometry {
    platform::Rect source;       // the pixels to enlarge
    platform::Rect destination;  // where they are drawn
    friend bool operator==(const MagnifierGeometry&, const MagnifierGeometry&) = default;
};

// The nearest of the zoom steps 1.5, 2, 3 and 4 (ties keep the smaller; NaN gives 1.5).
double magnifierZoomStep(double zoom);

// Source and destination of a magnifier with frame R and zoom inside bounds, all in one
// coordinate space (y-up); none when the frame is empty or the source misses the bounds.
std::optional<MagnifierGeometry> magnifierGeometry(const platform::Rect& frame, double zoom,
                                                   const platform::Rect& bounds, double sourceShift,
                                                   double destinationLift);

// The magnifier case of annotation drawing. sourceImage holds what lies beneath (same pixel
// grid as the context, row 0 at the top); offsetX/offsetY place the context inside a canvas
// of canvasWidth x canvasHeight pixels.
void drawMagnifier(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                   const platform::Image& sourceImage, double scaleX, double scaleY, double offsetX,
                   double offsetY, double canvasWidth, double canvasHeight);
// The same with the pixels beneath read through sourcePixels(rect): the pixels of a y-up
// rectangle of the context's pixel grid, cut to the context (null when none lie inside), so
// that a lens over a bitmap being drawn copies only what it enlarges.
void drawMagnifier(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                   const std::function<platform::Image(const platform::Rect&)>& sourcePixels, double scaleX,
                   double scaleY, double offsetX, double offsetY, double canvasWidth, double canvasHeight);

}  // namespace tarnix::CaptureAnnotationRenderer
