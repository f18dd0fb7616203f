#pragma once
// Small stateless rules the overlay's layer passes, decorations and tools share: which
// annotations count as drawn, the rotated-rectangle outline, when redactions need an ordered
// composite, the eight resize-handle points, colour contrast, textual keys for rectangles, and
// the contrast rule of highlighter strokes. View coordinates: points, y up.

#include <string>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix {

double distance(platform::Point a, platform::Point b);
// A non-null rectangle of positive width and height.
bool hasArea(const platform::Rect& rect);
// The square of the given side centred on a point.
platform::Rect squareAround(platform::Point centre, double side);

// Whether a drawn annotation is big enough to be kept (tiny slips are dropped).
bool isAnnotationLargeEnough(const CaptureAnnotation& annotation);
// The rectangle's outline turned by angle (radians) about its centre; the plain rectangle
// below 0.001 rad.
platform::Path rotatedRectPath(const platform::Rect& rect, double angle);
// True when a list draws redactions that must see what lies below them: two or more
// redactions, or a vector annotation below a redaction.
bool annotationsNeedOrderedRedactionComposite(const std::vector<CaptureAnnotation>& annotations);

bool rectsNearlyEqual(const platform::Rect& a, const platform::Rect& b);
bool pointListsNearlyEqual(const std::vector<platform::Point>& a, const std::vector<platform::Point>& b);

// 0.2126 R + 0.7152 G + 0.0722 B of the sRGB components; alpha ignored.
double relativeLuminance(const platform::Color& color);
// Black at alpha 0.86 on colours lighter than 0.68, opaque white otherwise.
platform::Color contrastingTextColor(const platform::Color& color);
// "floor(minX):floor(minY):ceil(width):ceil(height)".
std::string rectCacheKey(const platform::Rect& rect);
// The eight handle points of a rectangle shrunk by 1 pt, in handle order: top-left, top,
// top-right, left, right, bottom-left, bottom, bottom-right (top is maxY), turned by rotation
// about the rectangle's centre from 0.001 rad on.
std::vector<platform::Point> resizeHandlePoints(const platform::Rect& rect, double rotation);
// A bold system-font label whose point size is the rectangle's height, centred in it.
void drawCenteredBoldText(platform::GraphicsContext& g, const std::string& text, const platform::Color& color,
                          const platform::Rect& rect);

// How a highlighter stroke from start to end (view points) looks over the background: 17
// samples along it, read from `bitmap` whose point size is `samplingSize`; dark when at least
// three quarters of the samples taken (at least one) have a luminance below 0.12.
struct MarkerContrast {
    int samples = 0;
    int darkSamples = 0;
    bool isDark() const;
};
MarkerContrast markerContrast(const platform::Image* bitmap, platform::Size samplingSize,
                              platform::Point start, platform::Point end);
// The colour and blending of a marker: over a dark background a 15 % wash (white for a dark
// stroke colour); otherwise the opaque colour multiplied onto the background.
struct MarkerPaint {
    platform::Color color;
    platform::BlendMode blendMode = platform::BlendMode::multiply;
};
MarkerPaint markerPaint(const platform::Color& strokeColor, bool darkBackground);

}  // namespace tarnix
