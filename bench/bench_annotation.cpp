// The annotation renderer's hot paths, each reported also as a ratio to a plain copy of the
// same pixels measured in the same run (counter "x_copy"):
// - the final render of a 5120 x 2880 capture with 100 mixed annotations, 10 of them mosaic
//   and 10 blur rectangles;
// - blur and pixel mosaic of a 1920 x 1080 region.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstring>

#include "annotation/final_image_rendering.h"
#include "annotation/redaction_effects.h"

namespace {

using namespace tarnix;
using platform::Rect;

platform::Image pattern(int w, int h) {
    QImage q(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = uint8_t(((x + y) / 6) % 2 ? 240 : x);
            row[x * 4 + 1] = uint8_t(y * 3);
            row[x * 4 + 2] = uint8_t(x ^ y);
            row[x * 4 + 3] = 255;
        }
    }
    return platform::Image(q, platform::Size(w / 2.0, h / 2.0));
}

// The baseline: copying the pixels into a bitmap of the same size (allocated and touched once
// beforehand, so that the figure is the copy itself, not the system's page faults).
double copySeconds(const platform::Image& image) {
    constexpr int reps = 5;
    QImage copy(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888_Premultiplied);
    copy.fill(Qt::transparent);
    const size_t rowBytes = size_t(image.pixelWidth()) * 4;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        for (int y = 0; y < image.pixelHeight(); ++y)
            std::memcpy(copy.scanLine(y), image.constRow(y), rowBytes);
        benchmark::DoNotOptimize(copy.constBits());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

template <typename Fn>
void runWithRatio(benchmark::State& state, const platform::Image& image, Fn&& fn) {
    const double baseline = copySeconds(image);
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // text annotations need it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
