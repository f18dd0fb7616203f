// The annotation renderer's hot paths, each reported also as a ratio to a plain copy of the
// same pixels measured in the same run (counter "x_copy"):
// - the final render of a 5120 x 2880 capture with 100 mixed annotations, 10 of them mosaic
//   and 10 blur rectangles, into kept and into fresh memory;
// - blur and pixel mosaic of a 1920 x 1080 region.

#include <cmath>

#include "annotation/final_image_rendering.h"
#include "annotation/redaction_effects.h"
#include "overlay_bench_support.h"
#include "platform/drawing/large_mapping.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

platform::Image pattern(int w, int h) {
    return stripedPicture(w, h, platform::Size(w / 2.0, h / 2.0));
}

// fn() runs once untimed first; between() runs before each timed call, untimed.
template <typename Fn, typename Between = void (*)()>
void runWithRatio(
    benchmark::State& state, const platform::Image& image, Fn&& fn, Between between = [] {}) {
    const double baseline = memcpySeconds(image);
    // Untimed: the process's first text, threads and memory are not what is measured.
    fn();
    double total = 0;
    for (auto _ : state) {
        between();
        auto start = std::chrono::steady_clock::now();
        fn();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_copy"] = (total / double(state.iterations())) / baseline;
    state.counters["copy_ms"] = baseline * 1000;
    state.SetBytesProcessed(int64_t(state.iterations()) * image.pixelWidth() * image.pixelHeight() * 4);
}

void BM_FinalRender5K(benchmark::State& state) {
    static const platform::Image image = pattern(5120, 2880);
    // Over a 2560 x 1440-point capture (5120 x 2880 pixels).
    static const auto annotations = mixedAnnotations(2300, 1250, 40);
    runWithRatio(state, image, [&] {
        auto out = CaptureAnnotationRenderer::render(image, annotations, {});
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_FinalRender5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same render into fresh memory, as the first render of a session finds it (the memory
// of released large bitmaps is kept for the next ones for a few seconds): what is kept is
// unmapped before each render.
void BM_FinalRender5KFreshMemory(benchmark::State& state) {
    static const platform::Image image = pattern(5120, 2880);
    static const auto annotations = mixedAnnotations(2300, 1250, 40);
    runWithRatio(
        state, image,
        [&] {
            auto out = CaptureAnnotationRenderer::render(image, annotations, {});
            benchmark::DoNotOptimize(out);
        },
        [] { platform::LargeMappings::shared().releaseKept(); });
}
BENCHMARK(BM_FinalRender5KFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Redaction1080(benchmark::State& state, bool mosaic) {
    static const platform::Image image = pattern(1920, 1080);
    const int amount = int(state.range(0));
    runWithRatio(state, image, [&] {
        auto out = CaptureAnnotationRenderer::redactedImage(image, mosaic, amount);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK_CAPTURE(BM_Redaction1080, blur, false)
    ->Arg(8)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Redaction1080, mosaic, true)
    ->Arg(8)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
