#pragma once
// Number marks: round numbered badges and their check-mark and cross variants, plus the sizing
// rules the number tool, the options toolbar and the long-image editor share with the
// renderer (font size inside a badge, contrasting text colour, text size <-> diameter).

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "annotation/capture_annotation.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix::CaptureAnnotationRenderer {

// (text size, badge diameter) in points; the rows 12 and 14 share the diameter 47.
inline constexpr std::array<std::pair<double, double>, 20> numberMarkSizeTable = {{
    {1, 15},  {2, 18},  {3, 21},  {4, 24},  {5, 27},  {6, 30},   {7, 33},   {8, 36},   {9, 38},   {10, 41},
    {12, 47}, {14, 47}, {16, 54}, {20, 70}, {24, 82}, {32, 105}, {40, 128}, {48, 152}, {60, 186}, {72, 221},
}};

// The text a number-type mark shows: numberDisplayText verbatim when present, else the index
// clamped to 1...999 (1 when absent).
std::string numberMarkText(const CaptureAnnotation& annotation);
// The largest whole-point-stepped font size, from max(0.72 d, 7) down to 6, at which the text
// fits in 0.78 d both ways (bold monospaced-digit system font).
double numberMarkFontSize(std::string_view text, double diameter);
// Black at alpha 0.86 on a light badge (luminance above 0.68), white otherwise.
platform::Color numberMarkTextColor(const platform::Color& badgeColor);
// Badge diameter for the number style's text size, interpolated in the table (not rounded).
double numberMarkDiameter(double textSize);
// The inverse: text size for a badge diameter.
double textSizeForNumberMarkDiameter(double diameter);

// Draws the mark of an annotation into a context whose user space is y-up pixels, with the
// point-to-pixel scale.
void drawNumberMark(const CaptureAnnotation& annotation, platform::GraphicsContext& context, double scaleX,
                    double scaleY);

}  // namespace tarnix::CaptureAnnotationRenderer
