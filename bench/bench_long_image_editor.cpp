// Long-image editor benchmarks, each figure beside a baseline from the same run:
//  - BM_ScrollWheel: a 2560x60000 image in the editor with its overlay, scrolled by synthetic
//    wheel notches over the overlay, each step painted (the merge, the new slice handed to the
//    overlay, the overlay's frame); counters give the slowest, the 95th-percentile and the mean
//    step (wall clock, and the main thread's processor time) and how many took over 16 ms, and
//    "baseline_max_ms" the bare cost of scaling one viewport of the image's rows with QPainter.
//  - BM_ScrollWheelAnnotated: the same with 100 annotations down the image, a third of them
//    mosaics and blurs, each step's whole overlay frame drawn into a picture.
//  - BM_OpenEditor: a 1920x29000 image to the first painted frame of its overlay, beside
//    BM_CopyPixels29000, a plain copy of the image's pixels.
//  - BM_CompleteRender: the complete image of a 1920x29000 document with 50 annotations (a
//    third of them mosaics and blurs) rendered in strips, beside BM_CopyPixels29000; counters
//    give the peak resident growth during the render against the output and one strip.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "annotation/final_image_rendering.h"
#include "overlay/core/scroll_capture_seed.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/drawing/image.h"
#include "results/long_image_editor/long_image_editor_window_controller.h"

namespace {

using tarnix::CaptureAnnotation;
using tarnix::CaptureAnnotationKind;
using tarnix::LongImageEditorWindowController;
using tarnix::platform::Image;
using tarnix::platform::Rect;
using Clock = std::chrono::steady_clock;

double statusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0;
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Rows of coloured bands and a checkerboard: every row differs from its neighbours.
Image tallImage(int width, int height) {
    auto image = Image::create(width, height);
    QImage& pixels = image->mutableQImage();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels.scanLine(y));
        const uint32_t band = 0xff000000u | uint32_t((y * 37) & 0xff) << 8 | uint32_t((y / 64 * 91) & 0xff);
        for (int x = 0; x < width; ++x) row[x] = ((x / 16 + y / 16) & 1) ? band : 0xffe0e0e0u;
    }
    return *image;
}

// The main thread's processor time, in milliseconds: on a loaded machine the wall clock says
// more about the other processes than about a frame.
double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// `annotations` in image points, top-left origin.
std::shared_ptr<LongImageEditorWindowController> openEditor(
    const Image& image, const std::vector<CaptureAnnotation>& annotations = {}) {
    tarnix::LongImageEditorActions actions{[](const Image&) { return true; },
                                           [](const Image&) { return true; },
                                           [](const Image&) { return true; }};
    tarnix::ScrollCaptureSeed seed;
    if (!annotations.empty()) {
        // The seed's annotations are y-up in its picture.
        seed.frozenImage = image;
        for (const auto& a : annotations)
            seed.annotations.push_back(a.flippedVertically(image.pointSize().height));
    }
    auto editor = LongImageEditorWindowController::create(image, seed, Rect(0, 0, 1920, 1080), std::nullopt,
                                                          std::move(actions), tarnix::AppLanguage::english);
    editor->present();
    return editor;
}

void paintOverlay(LongImageEditorWindowController& editor) {
    if (auto* overlay = editor.overlay(); overlay != nullptr && overlay->contentView() != nullptr)
        overlay->contentView()->repaint();
}

// The overlay's whole frame drawn into a picture, whether or not the platform shows the window.
void grabOverlay(LongImageEditorWindowController& editor) {
    if (auto* overlay = editor.overlay(); overlay != nullptr && overlay->contentView() != nullptr)
        benchmark::DoNotOptimize(overlay->contentView()->grab());
}

std::vector<CaptureAnnotation> spreadAnnotations(int count, double spacing);

void scrollWheel(benchmark::State& state, const std::vector<CaptureAnnotation>& annotations,
                 void (*paint)(LongImageEditorWindowController&) = paintOverlay) {
    const Image image = tallImage(2560, 60000);
    auto editor = openEditor(image, annotations);
    paintOverlay(*editor);
    double slowest = 0, total = 0, baselineSlowest = 0;
    int64_t steps = 0;
    std::vector<double> frames;
    double cpuSlowest = 0, cpuTotal = 0;
    QImage target(int(editor->window()->viewportSize().width), int(editor->window()->viewportSize().height),
                  QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* view = editor->overlay()->contentView();
        // One notch down, over the middle of the overlay.
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const auto start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        QCoreApplication::sendEvent(view, &wheel);
        paint(*editor);
        const double ms = milliseconds(Clock::now() - start);
        const double cpu = threadCpuMilliseconds() - cpuStart;
        cpuSlowest = std::max(cpuSlowest, cpu);
        cpuTotal += cpu;
        slowest = std::max(slowest, ms);
        frames.push_back(ms);
        total += ms;
        ++steps;
        if (editor->window()->scrollY() >= editor->window()->maximumScrollY()) editor->window()->scrollTo(0);

        // The baseline: the same visible rows scaled into a viewport-sized picture.
        const double s = editor->window()->documentScale();
        const auto baseStart = Clock::now();
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double top = editor->window()->scrollY() / s;
        painter.drawImage(QRectF(0, 0, target.width(), target.height()), image.qimage(),
                          QRectF(0, top, image.pixelWidth(), target.height() / s));
        painter.end();
        baselineSlowest = std::max(baselineSlowest, milliseconds(Clock::now() - baseStart));
    }
    state.counters["frame_max_ms"] = slowest;
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) state.counters["frame_p95_ms"] = frames[frames.size() * 95 / 100];
    state.counters["frames_over_16ms"] =
        double(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; }));
    state.counters["frame_mean_ms"] = steps > 0 ? total / double(steps) : 0;
    state.counters["baseline_max_ms"] = baselineSlowest;
    state.counters["frame_cpu_max_ms"] = cpuSlowest;
    state.counters["frame_cpu_mean_ms"] = steps > 0 ? cpuTotal / double(steps) : 0;
    editor->stop();
}

void BM_ScrollWheel(benchmark::State& state) {
    scrollWheel(state, {});
}
BENCHMARK(BM_ScrollWheel)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same over a document with 100 annotations (a third of them mosaics and blurs) down the
// image, each step's whole frame drawn into a picture: the frame draws them.
void BM_ScrollWheelAnnotated(benchmark::State& state) {
    scrollWheel(state, spreadAnnotations(100, 580), grabOverlay);
}
BENCHMARK(BM_ScrollWheelAnnotated)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_OpenEditor(benchmark::State& state) {
    const Image image = tallImage(1920, 29000);
    for (auto _ : state) {
        auto editor = openEditor(image);
        editor->setTitleStyle(tarnix::LongImageEditorTitleStyle::fullScreenCapture);
        paintOverlay(*editor);
        state.PauseTiming();
        editor->stop();
        editor.reset();
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CopyPixels29000(benchmark::State& state) {
    const Image image = tallImage(1920, 29000);
    for (auto _ : state) {
        QImage copy = image.qimage().copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_CopyPixels29000)->Iterations(5)->Unit(benchmark::kMillisecond);

std::vector<CaptureAnnotation> spreadAnnotations(int count, double spacing) {
    std::vector<CaptureAnnotation> annotations;
    for (int i = 0; i < count; ++i) {
        CaptureAnnotation a;
        const double y = 200 + i * spacing;
        a.rect = Rect(100 + (i % 5) * 300, y, 400, 240);
        a.style.strokeWidth = 4;
        if (i % 3 == 0) {
            a.kind = CaptureAnnotationKind::mosaicRectangle;
            a.mosaicRedaction =
                tarnix::CaptureMosaicRedaction{i % 2 ? tarnix::CaptureMosaicRedactionType::gaussianBlur
                                                     : tarnix::CaptureMosaicRedactionType::pixelMosaic,
                                               12};
        } else if (i % 3 == 1) {
            a.kind = CaptureAnnotationKind::ellipse;
        }
        annotations.push_back(a);
    }
    return annotations;
}

void BM_CompleteRender(benchmark::State& state) {
    const Image image = tallImage(1920, 29000);
    const auto annotations = spreadAnnotations(50, 560);
    double growth = 0;
    for (auto _ : state) {
        resetPeakResident();
        const double before = statusMegabytes("VmRSS:");
        auto rendered = tarnix::CaptureAnnotationRenderer::renderInStrips(image, annotations, {});
        growth = std::max(growth, statusMegabytes("VmHWM:") - before);
        if (!rendered) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(rendered);
    }
    const double bytesPerRow = 1920.0 * 4;
    state.counters["peak_growth_mb"] = growth;
    state.counters["output_mb"] = bytesPerRow * 29000 / (1024 * 1024);
    state.counters["strip_mb"] = bytesPerRow * tarnix::CaptureAnnotationRenderer::kStripRows / (1024 * 1024);
}
BENCHMARK(BM_CompleteRender)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Queued calls (an overlay's deferred release) run before the application object goes:
    // run from its destructor they would wait on the posted-event lock it holds.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
