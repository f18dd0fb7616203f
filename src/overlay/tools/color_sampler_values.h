#pragma once
// The colour sampler's pure rules: reading one pixel of a bitmap, mapping a point to a pixel,
// the two text forms of a colour, the copy key, the diagnostic text of a copy, where the loupe
// stands beside the pointer, and the measuring line's length and label box.
//
// Coordinates are the overlay view's (y up) unless a name says "top" (rows from the top).

#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/image.h"

namespace tarnix::color_sampler {

// The form of the value shown in the loupe and copied by C.
enum class CopyMode { hex, rgb };

// The sRGB colour of the pixel at column x, row y (row 0 at the top), the coordinates clamped
// into the bitmap; none for a null bitmap.
std::optional<platform::Color> sampledColor(int x, int y, const platform::Image& bitmap);

struct PixelCoordinate {
    int x = 0;
    int y = 0;
    friend bool operator==(const PixelCoordinate&, const PixelCoordinate&) = default;
};
// The pixel of a bitmap that covers `pointSize` (points, y up from its bottom-left corner)
// under a point: truncated towards zero and clamped into the bitmap.
PixelCoordinate pixelCoordinate(platform::Point point, platform::Size pointSize,
                                const platform::Image& bitmap);

// "#%02X%02X%02X" and "R, G, B" of a colour's components scaled to 0...255, rounded half away
// from zero.
std::string hexString(const platform::Color& color);
std::string rgbString(const platform::Color& color);
std::string valueText(const platform::Color& color, CopyMode mode);

// Whether a point lies in the selection, its edges included (the sampler follows the pointer
// onto the selection's border); never without a selection.
bool isInsideSelectionInclusive(const std::optional<platform::Rect>& selection, platform::Point point);

// The loupe's square grid (of square cells): as large as fits in `area`, centred in it.
platform::Rect squareGridRect(const platform::Rect& area);

// C in either case, with neither Ctrl, Alt nor Super held (Shift allowed).
bool isColorSamplerCopyShortcut(const std::optional<std::string>& characters, uint64_t modifierFlags);

// One log line describing the sampled pixel of a bitmap: its coordinates, the bitmap size and
// layout, the raw samples and both text forms of the copied colour.
std::string colorSamplerLogText(int x, int y, const platform::Image& bitmap, const platform::Color& color);

// The loupe's size and its frame beside the pointer: right of and below it, flipped to the left
// or above at the edges of `area` (the layout area inset by 8), then kept inside.
inline constexpr platform::Size kLoupeSize{184, 188};
platform::Rect loupeFrame(platform::Point pointer, const platform::Rect& layoutArea);

// The length of a measuring line in points, rounded half away from zero.
long roundedLength(platform::Point start, platform::Point end);
// The label of a measured length: "<n> px".
std::string lengthLabel(long length);
// The label box: text size + (14, 8), centred over the midpoint, above the higher end, kept
// 4 pt inside the layout area.
platform::Rect measurementLabelRect(platform::Size textSize, platform::Point start, platform::Point end,
                                    const platform::Rect& layoutArea);
// The point projected on the nearest of the eight 45-degree directions from `origin` when
// enabled (the first direction wins a tie); unchanged when not, or within 0.001 of origin.
platform::Point angleSnappedPoint(platform::Point point, platform::Point origin, bool enabled);

// The texts of the loupe in the interface language (English when `english`).
struct LoupeTexts {
    std::string hint;          // "Press C to copy HEX" ...
    std::string hintBoldPart;  // the "C" set in bold
    std::string copied;        // "Copied"
    std::string switchLine;    // "Press Shift to switch RGB/HEX"
    std::string switchBoldPart;
};
LoupeTexts loupeTexts(bool english, CopyMode mode);
// "(x , y)": the point with y counted from the top of a view of the given height, each
// truncated towards zero.
std::string coordinateText(platform::Point point, double viewHeight);

}  // namespace tarnix::color_sampler
