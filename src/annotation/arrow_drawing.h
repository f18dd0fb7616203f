#pragma once
// Drawing an arrowLine annotation: curved darts as filled outlines, other arrows as a stroked
// curve (shortened under a normal head) with their end decorations on top. Pixel space, y up.

#include "annotation/capture_annotation.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix::CaptureAnnotationRenderer {

void drawArrowLine(const CaptureAnnotation& annotation, platform::GraphicsContext& context, double scaleX,
                   double scaleY, double averageScale);
// One end decoration at point with the unit direction pointing outward from the line, in the
// context's current fill and stroke colours.
void drawArrowHead(CaptureArrowType type, platform::Point at, platform::Point direction, double lineWidth,
                   platform::GraphicsContext& context);
// Length by which a normal head shortens the stroked line, at a line width in pixels.
double normalHeadLength(double lineWidth);

}  // namespace tarnix::CaptureAnnotationRenderer
