#pragma once
// The pure parts of the overlay's eraser-masked drawing: the pixel-aligned crop of a picture,
// the rotated corners of a rectangle, and the rectangle around one annotation through which
// the eraser-masked composite is drawn.

#include <array>
#include <optional>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix {

struct PixelAlignedCrop {
    // The cropped pixels, of drawRect's point size.
    platform::Image image;
    // The crop in the source's pixels (top-left origin, whole pixels).
    platform::Rect pixelRect;
    // The same pixels in the source's points (bottom-left origin).
    platform::Rect drawRect;
};
// The whole pixels of image that rect (the image's points, y up) touches; nothing when it
// misses the image or the pixels cannot be copied.
std::optional<PixelAlignedCrop> pixelAlignedCrop(const platform::Image& image, const platform::Rect& rect);

// The corners (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY), turned by angle radians
// about the centre.
std::array<platform::Point, 4> rotatedCorners(const platform::Rect& rect, double angle);

// The area near one annotation where the composite is shown: its erasable bounds (the bounding
// box of their rotated corners for a turned text or mosaic rectangle), outset by
// max(minimum, factor x stroke width): 28 / 6 for arrows, 8 / 2 for text, 6 / 2 otherwise.
platform::Rect eraserCompositeClipRect(const CaptureAnnotation& annotation,
                                       const platform::Rect& erasableBounds);

// Whether the list holds a redaction.
bool containsMosaicAnnotation(const std::vector<CaptureAnnotation>& annotations);

}  // namespace tarnix
