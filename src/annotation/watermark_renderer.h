#pragma once
// Drawing of a watermark: its text block once at a corner, an edge or the centre, or tiled over
// the whole area on a grid rotated by 30 degrees; and the hit test of its visible pixels.
//
// All watermark geometry is in canvas pixels (a watermark's canvasPixelWidth x canvasPixelHeight),
// mapped onto whatever rectangle the caller draws over, so the picture only scales with it.
// The laid-out block (a cell) is cached per thread by its text, font and colour; opacity,
// placement, gap and canvas size are applied when drawing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/text_layout_cache.h"
#include "annotation/watermark_spec.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"
#include "platform/drawing/text_layout.h"

namespace tarnix::WatermarkRenderer {

// One laid-out text block, drawn with its lower-left corner at the origin of a y-up space, in
// canvas pixels. Immutable once built.
struct Cell {
    // The block rasterised when it was small enough (then lines is empty).
    std::optional<platform::Image> image;
    platform::Size size;  // whole pixels
    // One single-line layout per line of text, drawn directly when there is no image.
    std::vector<platform::TextLayout> lines;
    double baseline = 0;  // y of the first baseline, from the bottom of the block
    double left = 0;      // x at which every line starts
    double lineHeight = 0;

    // Draws the block at the origin of the context's user space (y up).
    void draw(platform::GraphicsContext& context) const;
};

inline constexpr const char* kCellCacheKey = "tarnix.watermark.cells";
inline constexpr size_t kCellCacheCountLimit = 12;
inline constexpr uint64_t kCellCacheCostLimit = 16 * 1024 * 1024;

using Cache = BoundedCache<std::shared_ptr<const Cell>>;

// Draws a spec over a rectangle of the context's user space (y up); nothing when a
// precondition fails. The context's state is the same afterwards.
void draw(const WatermarkSpec& spec, platform::GraphicsContext& context, const platform::Rect& rect);
// True when the watermark drawn over rect leaves a pixel with non-zero alpha at the point.
bool hitTest(const WatermarkSpec& spec, platform::Point point, const platform::Rect& rect);
// The watermark's cell from the current thread's cache, or newly built and stored; none when the
// watermark cannot be laid out.
std::shared_ptr<const Cell> cell(const WatermarkSpec& spec);
// The current thread's cell cache.
Cache& threadCache();

// The cell cache key: font identity, size, colour and expanded text.
std::string cellKey(const WatermarkSpec& spec, const std::string& fontIdentifier,
                    const std::string& expandedText);

// Top-left corner of a single placement's cell on a canvas (y down, canvas pixels); (0, 0) for
// `tile`, which has no single position.
platform::Point placementOrigin(WatermarkPlacement placement, platform::Size canvas, platform::Size cell,
                                double fontSizePx);
// The gap between tiles for a spec, in canvas pixels.
double tileGap(const WatermarkSpec& spec);

}  // namespace tarnix::WatermarkRenderer
