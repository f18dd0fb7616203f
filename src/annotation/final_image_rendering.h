#pragma once
// Turning an image and its annotations into a finished image: in one pass, for one rectangle
// of a possibly very large image, or in strips of 512 pixel rows.
//
// Spaces: render and renderAnnotations take annotation and mask geometry in points of the
// image with the origin at the bottom left, y up. renderRegion and renderInStrips take the
// rectangle, annotations and masks with the origin at the top left, y down, and move and
// mirror each annotation into the bottom-left space of the area they draw.
//
// Working bitmaps are RGBA8888 premultiplied, drawn without interpolation. Nothing here keeps
// state; every call owns its bitmaps and runs on the caller's thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "annotation/long_image_render_error.h"
#include "platform/drawing/image.h"

namespace tarnix::CaptureAnnotationRenderer {

// Rows per strip of renderInStrips.
inline constexpr int kStripRows = 512;

// The final image of a capture (for copy, save and pin, and for burning annotations into a
// pinned image). Without annotations, the input image itself (eraser masks alone change
// nothing). When the annotations cannot be drawn, the input image itself -- except when the
// annotations include a mosaic or blur: then nothing, and callers must treat the capture as
// failed rather than hand out the unredacted pixels.
std::optional<platform::Image> render(const platform::Image& image,
                                      const std::vector<CaptureAnnotation>& annotations,
                                      const std::vector<EraserMask>& eraserMasks);

struct BurnOptions {
    std::optional<double> canvasWidth;   // pixels; default the image's pixel width
    std::optional<double> canvasHeight;  // pixels; default the image's pixel height
    double offsetX = 0;
    double offsetY = 0;
};
// The whole image with the annotations burnt in, of the input's point size; nothing when a
// bitmap cannot be made.
std::optional<platform::Image> renderAnnotations(const platform::Image& image,
                                                 const std::vector<CaptureAnnotation>& annotations,
                                                 const std::vector<EraserMask>& eraserMasks,
                                                 const BurnOptions& options = {});

struct RegionOptions {
    // When false, failures fall back (to the input image, the unannotated region or the
    // uncut region) and no error is returned -- except when the annotations include a mosaic
    // or blur: a fallback would show pixels the redaction hides, so the error is returned.
    bool throwing = false;
    // Makes that step fail, for tests of the error paths.
    std::optional<LongImageRenderStage> failingStage;
};
// The finished pixels of rect (points, top-left origin), computed from only the annotations
// and source pixels it depends on. An empty 0 x 0 (null) image when rect misses the image.
std::expected<platform::Image, LongImageRenderError> renderRegion(
    const platform::Image& image, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& eraserMasks, const platform::Rect& rect,
    const RegionOptions& options = {});

struct StripOptions {
    // Makes that step fail, for tests of the error paths.
    std::optional<LongImageRenderStage> failingStage;
    // The largest output bitmap: by default any size an image may have.
    int64_t maxOutputBytes = platform::Image::kMaximumBytes;
};
// The whole image rendered in strips of kStripRows pixel rows (top-left space), so that the
// working memory beyond the output stays bounded by one strip; pixel for pixel the same as
// the one-pass render.
std::expected<platform::Image, LongImageRenderError> renderInStrips(
    const platform::Image& image, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& eraserMasks, const StripOptions& options = {});

// Runs draw on the one thread that draws every annotation list of the renders above, while the
// caller waits; at once when called from that thread. Other renderers of the same pixels (the
// editing scene) draw there too, so that their text rasterises exactly as the final image's.
void runOnListDrawingThread(const std::function<void()>& draw);

// Whether drawing the annotation involves no text at all (shapes, arrows, pens, markers,
// magnifiers, redactions): only such drawings may run off the list-drawing thread.
bool drawsNoText(const CaptureAnnotation& a);

// Tasks done beside the list-drawing thread on the worker threads the renders above keep for
// their redactions and vector annotations (one per two cores, at most four). One thread (the
// list-drawing thread) starts tasks and collects them as they finish. A task no worker has
// taken yet is taken back and run by the collecting thread itself, so that on a busy machine
// it never waits for a worker to get a processor. Tasks must draw no text: the first text a
// font engine draws on a thread rasterises a little differently.
class AsideTasks {
  public:
    struct Finished {
        int id = 0;
        bool aside = false;  // run by a worker
    };

    AsideTasks();
    // Takes back every task no worker has taken and waits for the others: none runs after.
    ~AsideTasks();
    AsideTasks(const AsideTasks&) = delete;
    AsideTasks& operator=(const AsideTasks&) = delete;

    // Whether tasks can go to workers: worker threads exist (Qt's global pool) and the machine
    // has more than one core. Without, started tasks run when collected.
    static bool available();
    // Hands task `id` to the workers.
    void start(int id, std::function<void()> task);
    // The next finished task: one a worker finished, else the first one no worker has taken,
    // run here, else the first a worker finishes. Nothing when no task is out. What a task
    // threw is thrown here.
    std::optional<Finished> finishNext();
    bool empty() const;

    struct State;  // what the tasks share with the workers

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnix::CaptureAnnotationRenderer
