#pragma once
// The two redaction kinds: mosaicRectangle (a possibly rotated rectangle) and mosaicStroke (a
// free-hand stroke), each a pixel mosaic (value = cell size in context pixels) or a Gaussian
// blur (value = radius in context pixels). The pixels around the outline are copied, processed,
// and written back inside the outline.
//
// Redaction fails closed: where the pixels cannot be processed, the outline is covered with an
// opaque fill of the area's average colour, so no original pixel of a redacted area survives.
//
// Also the crop used by region rendering and the long-image editor.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "annotation/capture_annotation.h"
#include "annotation/long_image_render_error.h"
#include "platform/drawing/bitmap_context.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

// How much memory one redaction may use for its copy and processing, checked before allocating.
struct RedactionLimits {
    int64_t maxWorkingBytes = int64_t(1) << 31;
    // Threads one blur may use; 0: every core for large areas.
    int maxThreads = 0;
};

// Draws a mosaicRectangle or mosaicStroke (ignores other kinds). Without a source image the
// pixels are read from the context as drawn so far. offsetX/offsetY place the context inside
// a canvas of canvasHeight pixels, which anchors the mosaic grid to the canvas's top-left
// corner so that regions rendered apart show the same cells.
void drawRedaction(const CaptureAnnotation& annotation, platform::BitmapContext& context,
                   const std::optional<platform::Image>& sourceImage, double scaleX, double scaleY,
                   double offsetX, double offsetY, double canvasHeight, const RedactionLimits& limits = {});

// A redaction worked out apart from its drawing: the processed pixels of its area, or
// (failing closed) the opaque colour that covers its outline.
struct PreparedRedaction {
    std::optional<platform::Path> outline;  // none: nothing to draw
    platform::Rect area;                    // context pixels, y up
    std::optional<platform::Image> pixels;  // the processed area; none: covered with `cover`
    platform::Color cover;
};
// The pixels a redaction reads and may write (context pixels, y up, within the W x H
// context); nothing when it draws nothing.
std::optional<platform::Rect> redactionReadArea(const CaptureAnnotation& annotation, double scaleX,
                                                double scaleY, double offsetX, double offsetY,
                                                double canvasHeight, int W, int H);
// A redaction's pixels taken from the context as drawn so far, to be processed on any thread
// while the context goes on with other pixels; drawPreparedRedaction then draws what
// drawRedaction would have drawn at that moment, bit for bit.
class RedactionWork {
  public:
    RedactionWork();
    ~RedactionWork();
    RedactionWork(RedactionWork&&) noexcept;
    RedactionWork& operator=(RedactionWork&&) noexcept;
    // Mosaics or blurs the taken pixels (once); maxThreads, when given, replaces the limits'
    // (the thread that needs the result now may use every core).
    PreparedRedaction process(std::optional<int> maxThreads = std::nullopt);

  private:
    struct State;
    std::unique_ptr<State> state_;
    friend std::optional<RedactionWork> takeRedactionPixels(const CaptureAnnotation&,
                                                            const platform::BitmapContext&, double, double,
                                                            double, double, double, const RedactionLimits&);
};
// Nothing when the redaction draws nothing or its area is over the limit or cannot be copied:
// then drawRedaction draws it in its turn.
std::optional<RedactionWork> takeRedactionPixels(const CaptureAnnotation& annotation,
                                                 const platform::BitmapContext& context, double scaleX,
                                                 double scaleY, double offsetX, double offsetY,
                                                 double canvasHeight, const RedactionLimits& limits = {});
void drawPreparedRedaction(const PreparedRedaction& prepared, platform::BitmapContext& context);

// The processed image of the same pixel size: a mosaic of cell max(amount, 1) or a blur of
// radius max(amount, 1). When processing fails, an opaque fill of the input's average colour;
// when even that cannot be made, a null image (never the unredacted input).
platform::Image redactedImage(const platform::Image& image, bool pixelMosaic, int amount,
                              const RedactionLimits& limits = {});

// Cells of cellSize pixels from the image's top-left corner (the last row and column of cells
// may be narrower), each filled with the average of its pixels; the image itself for
// cellSize <= 1. Nothing when the limit or memory runs out.
std::optional<platform::Image> pixelMosaic(const platform::Image& image, int cellSize,
                                           const RedactionLimits& limits = {});
// The same with the grid shifted: cell edges lie at x = -phaseX + k * cellSize (likewise y).
std::optional<platform::Image> pixelMosaic(const platform::Image& image, int cellSize, int phaseX, int phaseY,
                                           const RedactionLimits& limits = {});

// The opaque average colour of the pixels of area (pixels, row 0 at the top, clipped to the
// image; premultiplied average, alpha forced to opaque). Mid grey when nothing is left.
platform::Color averageOpaqueColor(const platform::Image& image, const platform::PixelRect& area);
platform::Color averageOpaqueColor(const platform::BitmapContext& context, const platform::PixelRect& area);

// A copy of the pixels of rect (context pixels, y up); nothing when it misses the context.
std::optional<platform::Image> regionImage(const platform::BitmapContext& context,
                                           const platform::Rect& rect);
// A copy of all the context's pixels.
platform::Image snapshotImage(const platform::BitmapContext& context);

// The closed pixel outline of rect (points) rotated by angle about its centre; nothing when
// |angle| < 0.001.
std::optional<platform::Path> rotatedRectPath(const platform::Rect& rect, double angle, double scaleX,
                                              double scaleY);

// The part of image inside rect (points, y measured from the image's top edge), of the
// rectangle's point size, sampled without interpolation. failingStage makes that step fail
// (for tests of the callers' error paths).
std::expected<platform::Image, LongImageRenderError> croppedImage(
    const platform::Image& image, const platform::Rect& rect, CropStages stages,
    std::optional<LongImageRenderStage> failingStage = std::nullopt);

}  // namespace tarnix::CaptureAnnotationRenderer
