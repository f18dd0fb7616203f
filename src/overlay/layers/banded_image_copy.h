#pragma once
// Copies of pictures into an overlay frame on the frame's own thread.

#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix {

// Device rows per band of drawImageInBands: below the 96 rows from which Qt's raster engine
// splits a fill over its thread pool.
inline constexpr int kFrameCopyBandRows = 64;

// GraphicsContext::drawImage(image, destination, source), drawn in bands of at most
// kFrameCopyBandRows device rows, each under its own clip. Qt's raster engine hands every fill
// of 96 rows or more to its global thread pool and waits for it, unless it already runs on one
// of that pool's threads. A frame's copies take a few hundred microseconds; waking the pool's
// threads for them took longer than the copy, and on a busy machine the frame then waited for
// those threads to get a processor. The bands meet on whole device rows (for a context whose
// transform is the view's own) and only restrict where the same drawing lands, so the pixels
// are those of one call.
void drawImageInBands(platform::GraphicsContext& g, const platform::DisplayImage& image,
                      const platform::Rect& destination, const platform::Rect& source);

}  // namespace tarnix
