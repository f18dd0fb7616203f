// The editing scene's frames on a 3840 x 2160-pixel desktop (1920 x 1080 points at scale 2)
// with 100 annotations, 20 of them mosaic or blur rectangles. Each figure is also reported as
// a ratio to a plain copy (memcpy) of the whole frame's pixels measured in the same run
// (counter "x_copy", with "copy_ms"):
// - Frame/cold: the first frame: every tile rendered, effect layers included, and copied
//   into a frame buffer in the backing store's format;
// - Frame/warm: a frame of the whole screen from the scene's cache (an update with the
//   unchanged lists, the tile query, the copy into the frame buffer);
// - FinalRender: for reference, the one-pass final render of the same picture and list;
// - MoveStep/<kind>: one pointer step of a drag: one annotation moved by a few points, the
//   scene updated, the tiles of the old and new place rendered and copied.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/editing_scene.h"
#include "annotation/final_image_rendering.h"
#include "overlay_bench_support.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;
using Scene = CaptureAnnotationRenderer::EditingScene;

constexpr int kWidth = 3840, kHeight = 2160;

platform::Image pattern() {
    return stripedPicture(kWidth, kHeight, platform::Size(kWidth / 2.0, kHeight / 2.0));
}

// The tiles of a rectangle copied into the frame buffer, as the overlay copies them.
void compose(QImage& frame, const std::vector<Scene::Tile>& tiles) {
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& t : tiles)
        painter.drawImage(QPoint(int(std::lround(t.rect.minX() * 2)), int(std::lround(t.rect.minY() * 2))),
                          t.image.qimage());
}

struct Setup {
    platform::Image image = pattern();
    std::vector<CaptureAnnotation> list = mixedAnnotations(1700, 900, 30);
    double baseline = memcpySeconds(image, 10);
};

Setup& setup() {
    static Setup s;
    return s;
}

template <typename Fn>
void measure(benchmark::State& state, Fn&& step) {
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        step(state);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_copy"] = (total / double(state.iterations())) / setup().baseline;
    state.counters["copy_ms"] = setup().baseline * 1000;
}

void BM_Frame(benchmark::State& state, bool warm) {
    Setup& s = setup();
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    std::unique_ptr<Scene> scene;
    if (warm) {
        scene = Scene::create(s.image, false);
        scene->update(s.list, {});
        compose(frame, *scene->gridTiles(scene->imageBounds()));
    }
    measure(state, [&](benchmark::State& st) {
        if (!warm) {
            st.PauseTiming();
            scene = Scene::create(s.image, false);
            st.ResumeTiming();
        }
        scene->update(s.list, {});
        auto tiles = scene->gridTiles(scene->imageBounds());
        if (!tiles) st.SkipWithError("tile request failed");
        compose(frame, *tiles);
    });
    state.counters["cached_MiB"] = double(scene->metrics().cachedBytes) / (1 << 20);
    state.counters["budget_MiB"] = double(scene->byteLimit()) / (1 << 20);
    const auto& m = scene->metrics();
    state.counters["draws"] = double(m.annotationDraws);
    state.counters["effects"] = double(m.effectRenders);
    state.counters["effect_ms"] = m.effectDuration * 1000;
    state.counters["assembly_ms"] = m.assemblyDuration * 1000;
    state.counters["assembled_Mpx"] = double(m.assembledPixels) / 1e6;
    state.counters["source_tiles"] = double(m.sourceTileCopies);
    state.counters["tiles_in_part"] = double(m.tilePartRenders);
}
BENCHMARK_CAPTURE(BM_Frame, cold, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK_CAPTURE(BM_Frame, warm, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference: the one-pass final render of the same picture and list.
void BM_FinalRender(benchmark::State& state) {
    Setup& s = setup();
    std::vector<CaptureAnnotation> upward;
    for (const auto& a : s.list) upward.push_back(a.flippedVertically(kHeight / 2.0));
    measure(state, [&](benchmark::State&) {
        auto out = CaptureAnnotationRenderer::render(s.image, upward, {});
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_FinalRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_MoveStep(benchmark::State& state, int index) {
    Setup& s = setup();
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    auto scene = Scene::create(s.image, false);
    scene->update(s.list, {});
    compose(frame, *scene->gridTiles(scene->imageBounds()));
    auto list = s.list;
    int step = 0;
    double worst = 0;
    measure(state, [&](benchmark::State& st) {
        auto start = std::chrono::steady_clock::now();
        const CaptureAnnotation before = list[size_t(index)];
        // A drag back and forth: 3 points a step.
        const double dx = (step++ / 20) % 2 ? -3 : 3;
        list[size_t(index)] = before.offsetBy(dx, 2 * (dx > 0 ? 1 : -1));
        scene->update(list, {});
        const Rect dirty = CaptureAnnotationRenderer::visualBounds(before).unionWith(
            CaptureAnnotationRenderer::visualBounds(list[size_t(index)]));
        auto tiles = scene->gridTiles(dirty);
        if (!tiles) st.SkipWithError("tile request failed");
        compose(frame, *tiles);
        worst =
            std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
    state.counters["worst_ms"] = worst * 1000;
    state.counters["cached_MiB"] = double(scene->metrics().cachedBytes) / (1 << 20);
}
// A rectangle, a blur rectangle and a text, each in the middle of the list.
BENCHMARK_CAPTURE(BM_MoveStep, rectangle, 52)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MoveStep, blur, 51)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MoveStep, text, 49)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
