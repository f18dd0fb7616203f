#pragma once
// Drawing an annotation list while honouring eraser masks: inside a mask's rectangle the
// annotations it lists leave no pixels, while the canvas underneath and every other
// annotation stay visible. Each masked annotation is drawn in a layer that starts as a copy of
// the canvas, has the mask rectangles cleared, and is composited back over the canvas.

#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/drawing/bitmap_context.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

// Draws annotation number index of a list straight into context: redactions read the context
// as drawn so far; a magnifier after the first annotation enlarges a fresh copy of the
// context; everything else gets sourceImage.
void drawAnnotationInList(const CaptureAnnotation& annotation, size_t index, platform::BitmapContext& context,
                          const platform::Image& sourceImage, double scaleX, double scaleY, double offsetX,
                          double offsetY, double canvasWidth, double canvasHeight);

// Draws the list first to last with the masks (rectangles in annotation points, y up).
// canvasWidth/canvasHeight default to the context's pixel size.
void drawAnnotations(const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks,
                     platform::BitmapContext& context, const platform::Image& sourceImage, double scaleX,
                     double scaleY, double offsetX, double offsetY,
                     std::optional<double> canvasWidth = std::nullopt,
                     std::optional<double> canvasHeight = std::nullopt);

}  // namespace tarnix::CaptureAnnotationRenderer
