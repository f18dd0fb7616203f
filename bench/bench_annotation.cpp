// The annotation renderer's hot paths, each reported also as a ratio to a plain copy of the
// same pixels measured in the same run (counter "x_copy"):
// - the final render of a 5120 x 2880 capture with 100 mixed annotations, 10 of them mosaic
//   and 10 blur rectangles;
// - blur and pixel mosaic of a 1920 x 1080 region.

#include <cmath>

#include "annotation/final_image_rendering.h"
#include "annotation/redaction_effects.h"
#include "overlay_bench_support.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

platform::Image pattern(int w, int h) {
    return stripedPicture(w, h, platform::Size(w / 2.0, h / 2.0));
}

template <typename Fn>
void runWithRatio(benchmark::State& state, const platform::Image& image, Fn&& fn) {
    const double baseline = memcpySeconds(image);
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fn();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_copy"] = (total / double(state.iterations())) / baseline;
    state.counters["copy_ms"] = baseline * 1000;
    state.SetBytesProcessed(int64_t(state.iterations()) * image.pixelWidth() * image.pixelHeight() * 4);
}

// 100 annotations over a 2560 x 1440-point capture (5120 x 2880 pixels), bottom-left space.
std::vector<CaptureAnnotation> mixedAnnotations() {
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 100; ++i) {
        const double x = 40 + (i * 211) % 2300, y = 40 + (i * 137) % 1250;
        CaptureAnnotation a;
        a.rect = Rect(x, y, 160, 110);
        switch (i % 10) {
            case 0:
                a.kind = CaptureAnnotationKind::mosaicRectangle;
                a.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 12};
                break;
            case 1:
                a.kind = CaptureAnnotationKind::mosaicRectangle;
                a.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 10};
                break;
            case 2:
            case 3:
                a.kind = CaptureAnnotationKind::rectangle;
                break;
            case 4:
                a.kind = CaptureAnnotationKind::ellipse;
                a.style.strokePattern = CaptureStrokePattern::dashLong;
                break;
            case 5:
            case 6:
                a.kind = CaptureAnnotationKind::arrowLine;
                a.arrowLine =
                    CaptureArrowLine{{x, y},
                                     {x + 150, y + 100},
                                     {x + 90, y + 20},
                                     CaptureArrowType::none,
                                     i % 2 ? CaptureArrowType::normal : CaptureArrowType::solidArrow};
                break;
            case 7: {
                a.kind = CaptureAnnotationKind::brush;
                std::vector<platform::Point> points;
                for (int k = 0; k < 60; ++k) points.push_back({x + k * 2.5, y + 30 * std::sin(k * 0.2)});
                a.brushPath = CaptureBrushPath{points};
                break;
            }
            case 8:
                a.kind = CaptureAnnotationKind::marker;
                a.markerLine = CaptureMarkerLine{{x, y}, {x + 160, y}};
                a.style.strokeWidth = 14;
                break;
            case 9:
                a.kind = CaptureAnnotationKind::text;
                a.text = "Annotation " + std::to_string(i);
                break;
        }
        list.push_back(std::move(a));
    }
    return list;
}

void BM_FinalRender5K(benchmark::State& state) {
    static const platform::Image image = pattern(5120, 2880);
    static const auto annotations = mixedAnnotations();
    runWithRatio(state, image, [&] {
        auto out = CaptureAnnotationRenderer::render(image, annotations, {});
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_FinalRender5K)->Unit(benchmark::kMillisecond)->UseRealTime();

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
