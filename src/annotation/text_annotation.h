#pragma once
// Text annotations: the text attributes of a style, where the laid-out text sits inside the
// annotation's box, its drawing (rotated with the annotation) and the box size a string needs.
//
// Text is laid out in points of the annotated image and drawn scaled to pixels. The outline
// switch and width of a style only pad the box (the outline itself is not painted).

#include <optional>
#include <string_view>

#include "annotation/capture_annotation.h"
#include "annotation/text_layout_cache.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/text_layout.h"

namespace tarnix::CaptureAnnotationRenderer {

inline constexpr double kTextObliqueness = 0.22;

// Font of a style: 3 x textSize clamped to 3...300, the style's family (regular weight) or the
// system font (medium, bold when bold), with bold and italic traits as the style says.
platform::Font textFont(const CaptureAnnotationStyle& style);
// Font, foreground colour (strokeColor) and, for italic, obliqueness 0.22.
platform::TextAttributes textAttributes(const CaptureAnnotationStyle& style);
// The outline padding: 0 with the outline off; ceil(max(width, 0) + 1), or 3 for a width
// that is not finite.
double textOutlinePadding(const CaptureAnnotationStyle& style);
// The rectangle the layout is drawn in, inside the standardised box.
platform::Rect textDrawingRect(const CaptureAnnotationStyle& style, const platform::Rect& rect);
// Draws a layout with its top-left corner at the top-left corner of textRect (y-up space),
// clipped to clip. The context's state is the same afterwards.
void drawTextLayout(const TextLayout& layout, const platform::Rect& textRect, const platform::Rect& clip,
                    platform::GraphicsContext& context);
// The box size for a layout's used rectangle and optional extra-line rectangle.
platform::Size textFrameSize(const std::optional<platform::Rect>& extraLineRect,
                             const CaptureAnnotationStyle& style, const platform::Rect& usedRect);
// The box size a string needs in a style (points).
platform::Size measureText(std::string_view text, const CaptureAnnotationStyle& style);

// The text case of annotation drawing: the annotation's text in its box, rotated about the
// box centre, drawn at pixel scale into a context whose user space is y-up pixels.
void drawTextAnnotation(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                        double scaleX, double scaleY);

}  // namespace tarnix::CaptureAnnotationRenderer
