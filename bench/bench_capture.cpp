// Capture benchmarks on a 2560x1440 desktop-like picture (windows, flat areas, text lines,
// a photo-like gradient), each figure beside its baseline from the same run:
//  - BM_EncodePNG / BM_QtEncodePNG: our PNG encoder against Qt's PNG writer, in memory.
//  - BM_SavePNGFile / BM_QtSavePNGFile: a saved capture (ours: temporary file beside the
//    destination, fsync, rename) against QImage::save to the same folder.
//  - BM_CopyToPasteboard / BM_EncodeForCopy: what a copy costs the user (the lazy pasteboard
//    item) against encoding the PNG eagerly.
//  - BM_CaptureAllScreens / BM_RootGrabBaseline: the service's all-displays image against a
//    bare grab of the root (on an X display; skipped elsewhere).
//  - BM_VeilRows / BM_VeilOnePixelAtATime / BM_DesktopCopyBaseline: the overlay's veil pass over a
//    desktop into a buffer in use, four pixels at a time, against the one-pixel form and a plain
//    copy of the same bytes.
//  - BM_VeiledDesktopReserved / BM_VeiledDesktopFresh: the veiled copy the overlay's first frame
//    shows, its buffer from the reserve kept since launch against fresh memory.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <cstring>
#include <filesystem>

#include "capture/screen_capture_service.h"
#include "platform/drawing/image.h"
#include "platform/drawing/large_mapping.h"
#include "platform/drawing/pixel_rows.h"
#include "platform/drawing/png_file_writer.h"
#include "platform/ui/pasteboard.h"
#include "platform/x11/screen_grabber.h"

namespace {

namespace fs = std::filesystem;
using tarnix::platform::Image;

const Image& desktop() {
    static const Image image = [] {
        QImage canvas(2560, 1440, QImage::Format_RGBA8888_Premultiplied);
        QPainter painter(&canvas);
        QLinearGradient gradient(0, 0, 2560, 1440);
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(200, 120, 60));
        painter.fillRect(canvas.rect(), gradient);
        QRandomGenerator random(12);
        for (int w = 0; w < 12; ++w) {
            const QRect window(random.bounded(2000), random.bounded(1000), 400 + random.bounded(800),
                               300 + random.bounded(500));
            painter.fillRect(window, QColor(245, 245, 245));
            painter.fillRect(window.adjusted(0, 0, 0, 30 - window.height()), QColor(60, 60, 70));
            painter.setPen(QColor(30, 30, 30));
            for (int line = 0; line < window.height() / 22 - 2; ++line)
                painter.drawText(
                    window.left() + 12, window.top() + 56 + line * 22,
                    QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 %1").arg(line));
        }
        painter.end();
        return Image(canvas);
    }();
    return image;
}

fs::path scratch() {
    fs::path dir = fs::temp_directory_path() / "tarnix-bench-capture";
    fs::create_directories(dir);
    return dir;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * desktop().pixelWidth() * desktop().pixelHeight() *
                            4);
}

void BM_EncodePNG(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) size = tarnix::platform::encodePNG(desktop())->size();
    state.counters["png_bytes"] = double(size);
    setBytes(state);
}

void BM_QtEncodePNG(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(desktop().qimage());
        size = bytes.size();
    }
    state.counters["png_bytes"] = double(size);
    setBytes(state);
}

void BM_SavePNGFile(benchmark::State& state) {
    const fs::path file = scratch() / "ours.png";
    for (auto _ : state) benchmark::DoNotOptimize(tarnix::platform::writePNGFile(desktop(), file));
    setBytes(state);
}

void BM_QtSavePNGFile(benchmark::State& state) {
    const QString file = QString::fromStdString((scratch() / "qt.png").string());
    for (auto _ : state) benchmark::DoNotOptimize(desktop().qimage().save(file, "PNG"));
    setBytes(state);
}

void BM_CopyToPasteboard(benchmark::State& state) {
    auto pasteboard = tarnix::platform::makePasteboard();
    for (auto _ : state) benchmark::DoNotOptimize(pasteboard->writeImage(desktop()));
}

void BM_EncodeForCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tarnix::platform::encodePNG(desktop()));
}

void BM_CaptureAllScreens(benchmark::State& state) {
    auto grabber = tarnix::platform::makeScreenGrabber();
    tarnix::ScreenCaptureService service(*grabber);
    service.warmUp();
    if (!service.captureAllScreens(false)) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(service.captureAllScreens(false));
}

void BM_RootGrabBaseline(benchmark::State& state) {
    auto grabber = tarnix::platform::makeScreenGrabber();
    grabber->warmUp();
    auto content = grabber->shareableContent();
    if (!content || content->displays.empty()) {
        state.SkipWithError("no X display");
        return;
    }
    const auto area = content->displays.front().rootPixels;
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber->grab(area, tarnix::platform::OwnWindows::include,
                                               tarnix::platform::Composition::screen));
}

// Rows of the desktop into a same-sized buffer already in use, one call per row.
template <typename RowPass>
void passOverDesktop(benchmark::State& state, RowPass pass) {
    const QImage& source = desktop().qimage();
    QImage target(source.size(), source.format());
    target.fill(0);
    for (auto _ : state) {
        for (int y = 0; y < source.height(); ++y)
            pass(reinterpret_cast<const uint32_t*>(source.constScanLine(y)),
                 reinterpret_cast<uint32_t*>(target.scanLine(y)), source.width());
        benchmark::DoNotOptimize(target.constBits());
    }
    setBytes(state);
}

void BM_VeilRows(benchmark::State& state) {
    passOverDesktop(state, [](const uint32_t* from, uint32_t* to, int width) {
        tarnix::platform::pixel_rows::veil(from, to, width, 89, true);
    });
}

void BM_VeilOnePixelAtATime(benchmark::State& state) {
    namespace pr = tarnix::platform::pixel_rows;
    passOverDesktop(state, [](const uint32_t* from, uint32_t* to, int width) {
        for (int x = 0; x < width; ++x) to[x] = pr::veil(pr::swapRedBlue(from[x]), 89);
    });
}

void BM_DesktopCopyBaseline(benchmark::State& state) {
    passOverDesktop(state, [](const uint32_t* from, uint32_t* to, int width) {
        std::memcpy(to, from, size_t(width) * 4);
    });
}

void BM_VeiledDesktopReserved(benchmark::State& state) {
    tarnix::platform::reserveLargeImages(desktop().pixelWidth(), desktop().pixelHeight(), 2);
    // The reserve's buffers are touched on a worker thread: the first pictures wait for them.
    for (int i = 0; i < 50; ++i)
        benchmark::DoNotOptimize(tarnix::platform::DisplayImage::veiled(desktop(), 0.35));
    for (auto _ : state) benchmark::DoNotOptimize(tarnix::platform::DisplayImage::veiled(desktop(), 0.35));
    tarnix::platform::reserveLargeImages(0, 0, 0);
    setBytes(state);
}

// Into fresh memory: what is released is unmapped at once (timed, as freeing the picture is),
// none of it kept for the next picture.
void BM_VeiledDesktopFresh(benchmark::State& state) {
    tarnix::platform::reserveLargeImages(0, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnix::platform::DisplayImage::veiled(desktop(), 0.35));
        tarnix::platform::LargeMappings::shared().releaseKept();
    }
    setBytes(state);
}

BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtEncodePNG)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SavePNGFile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_QtSavePNGFile)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyToPasteboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeForCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureAllScreens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootGrabBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VeilRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VeilOnePixelAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopCopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VeiledDesktopReserved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VeiledDesktopFresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
