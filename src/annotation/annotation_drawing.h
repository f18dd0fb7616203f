#pragma once
// Drawing one annotation into a context at pixel size, the drawn extent of an annotation, the
// region a rectangle of the rendered image depends on, and the point lists of the hand-drawn
// ("sketch") stroke patterns.
//
// Coordinates: annotation geometry is in points of the annotated image with the origin at the
// bottom left and y growing upward; the context's user space is y-up pixels. A point (x, y)
// is drawn at pixel (x * scaleX, y * scaleY). Widths, dash lengths and radii are points drawn
// times the average scale. offsetX/offsetY give the context's origin inside the whole canvas
// of canvasWidth x canvasHeight pixels (0, 0 and the context's size for a whole-image render).

#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

// Draws one annotation; nothing for the two mosaic kinds (see drawRedaction). Never fails;
// missing geometry draws nothing. sourceImage has the context's pixel grid (row 0 at the top):
// what the magnifier enlarges and the highlighter samples.
void drawAnnotation(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                    const platform::Image& sourceImage, double scaleX, double scaleY, double offsetX,
                    double offsetY, double canvasWidth, double canvasHeight);

// The area (points) the annotation's drawing can touch, with margins.
platform::Rect visualBounds(const CaptureAnnotation& annotation);

struct DependencyRegion {
    // Integral rectangle whose pixels the rendered rectangle depends on; null when the
    // rectangle misses the canvas.
    platform::Rect rect;
    std::unordered_set<platform::Uuid> annotationIDs;
};
// What rendering rect correctly needs: the grown source area and the annotations taking part.
// All in the annotations' units.
DependencyRegion dependencyRegion(const platform::Rect& rect,
                                  const std::vector<CaptureAnnotation>& annotations, double canvasWidth,
                                  double canvasHeight);

// Colours are kept in sRGB already; this is the identity, kept as the one place colours reach
// the drawing layer.
platform::Color sRGBCGColor(const platform::Color& color);
double luminance(const platform::Color& color);
// True when at least 12 of 17 samples along the line (points) are dark.
bool markerBackgroundIsDark(const platform::Image& image, platform::Point from, platform::Point to,
                            double scaleX, double scaleY);

std::vector<platform::Point> segmentPoints(platform::Point from, platform::Point to, double spacing,
                                           bool includingEnd);
std::vector<platform::Point> rectangleOutline(const platform::Rect& rect);
std::vector<platform::Point> roundedRectangleOutline(const platform::Rect& rect, double cornerRadius);
std::vector<platform::Point> ellipseOutline(const platform::Rect& rect);
// A wobble that depends only on each point's index, so every frame and tile wobbles alike.
std::vector<platform::Point> sketchJitter(const std::vector<platform::Point>& points, double amplitude);
platform::Path sketchLinePath(platform::Point from, platform::Point to, double amplitude);

// Stroke settings shared by the shape, brush and arrow drawing: colour, width, round joins and
// caps, the pattern's dash lengths times the average scale.
void applyStrokeStyle(platform::GraphicsContext& context, const CaptureAnnotationStyle& style,
                      double averageScale);

}  // namespace tarnix::CaptureAnnotationRenderer
