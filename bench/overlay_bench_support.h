#pragma once
// What the overlay and renderer benchmarks share: test desktops; the overlay fixture (the view
// in its window over a frozen desktop, its invalidations collected and repainted into a bitmap
// of the backing store's format as the window system would); frame timing in wall-clock and
// thread processor time; the baselines measured in the same run (a whole-frame blit, a memcpy
// of the same pixels); resident memory; the slow-frame events the view writes; and main().

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/diagnostic_logging.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"

namespace tarnix::bench {

using platform::Point;
using platform::Rect;

// ---- Clocks and figures ----

inline double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Processor time of the whole process: the drawing thread's helpers (the list-drawing thread,
// the workers, Qt's pool) as well.
inline double processCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename Work>
double milliseconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Frame times of one run: wall-clock, the drawing thread's processor time, and the processor
// time of every thread (the drawing thread hands much of a frame to the list-drawing thread and
// waits, so its own time alone understates the frame's work).
struct FrameTimes {
    std::vector<double> wall, cpu, allCpu;

    template <typename Frame>
    void measure(Frame&& frame) {
        pace();
        const double cpuStart = threadCpuMilliseconds(), allCpuStart = processCpuMilliseconds();
        wall.push_back(milliseconds(frame));
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
        allCpu.push_back(processCpuMilliseconds() - allCpuStart);
    }
    // median_ms, p99_ms, worst_ms and over_8ms, the same in the drawing thread's processor time,
    // and the median and worst of every thread's.
    void report(benchmark::State& state) const {
        if (wall.empty()) return;
        // TARNIX_BENCH_FRAMES=ms: which frames took longer than that (index, wall and thread ms).
        if (const char* over = std::getenv("TARNIX_BENCH_FRAMES"); over && std::atof(over) > 0)
            for (size_t i = 0; i < wall.size(); ++i)
                if (wall[i] > std::atof(over))
                    std::fprintf(stderr, "frame %zu: %.2f ms (%.2f thread)\n", i, wall[i], cpu[i]);
        auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        auto over8 = [](const std::vector<double>& v) {
            return double(std::count_if(v.begin(), v.end(), [](double f) { return f > 8; }));
        };
        const std::vector<double> w = sorted(wall), c = sorted(cpu), a = sorted(allCpu);
        state.counters["median_ms"] = w[w.size() / 2];
        state.counters["p99_ms"] = w[w.size() * 99 / 100];
        state.counters["worst_ms"] = w.back();
        state.counters["over_8ms"] = over8(w);
        state.counters["cpu_median_ms"] = c[c.size() / 2];
        state.counters["cpu_worst_ms"] = c.back();
        state.counters["cpu_over_8ms"] = over8(c);
        // The frame's work on every thread: what a frame costs a machine whose cores are all busy.
        state.counters["all_cpu_median_ms"] = a[a.size() / 2];
        state.counters["all_cpu_worst_ms"] = a.back();
        if (const double ms = paceMilliseconds(); ms > 0) state.counters["pace_ms"] = ms;
    }

  private:
    // TARNIX_BENCH_PACE_MS=ms: frames start that many milliseconds apart, as a pointer reports
    // its moves at a fixed rate (125 Hz: 8 ms) and the overlay's thread sleeps in its event loop
    // between them. Without it frames run back to back, and on a busy machine the scheduler
    // treats the drawing thread as one more busy loop and shares its core out in whole slices.
    static double paceMilliseconds() {
        const char* pace = std::getenv("TARNIX_BENCH_PACE_MS");
        return pace ? std::max(0.0, std::atof(pace)) : 0;
    }
    void pace() {
        const double ms = paceMilliseconds();
        if (ms <= 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (nextStart_ > now) std::this_thread::sleep_until(nextStart_);
        nextStart_ =
            std::max(now, nextStart_) + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double, std::milli>(ms));
    }
    std::chrono::steady_clock::time_point nextStart_{};
};

// 100 annotations spread over spanX x spanY points from (margin, margin): 10 mosaic and 10
// blur rectangles, shapes, arrows, strokes, markers and texts.
inline std::vector<CaptureAnnotation> mixedAnnotations(int spanX, int spanY, double margin) {
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 100; ++i) {
        const double x = margin + (i * 211) % spanX, y = margin + (i * 137) % spanY;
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
                a.rect = boundingRect({{x, y}, {x + 150, y + 100}});
                break;
            case 7: {
                a.kind = CaptureAnnotationKind::brush;
                std::vector<platform::Point> points;
                for (int k = 0; k < 60; ++k) points.push_back({x + k * 2.5, y + 30 + 30 * std::sin(k * 0.2)});
                a.brushPath = CaptureBrushPath{points};
                a.rect = boundingRect(points);
                break;
            }
            case 8:
                a.kind = CaptureAnnotationKind::marker;
                a.markerLine = CaptureMarkerLine{{x, y}, {x + 160, y}};
                a.rect = Rect(x, y, 160, 0);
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

// ---- Baselines of the same run ----

// The median of 20 timed draws into target (cleared to black first), each with a fresh
// painter that copies its source.
template <typename Draw>
double medianBlitMilliseconds(QImage& target, Draw draw) {
    target.fill(Qt::black);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        times.push_back(milliseconds([&] {
            QPainter painter(&target);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            draw(painter);
        }));
    }
    return median(times);
}

// A plain blit of a whole frame of the image (in the backing store's format) into a bitmap of
// the same size at the given scale: the median of 20.
inline double blitMilliseconds(const platform::Image& image, int scale = 1) {
    const platform::DisplayImage frame(image);
    QImage target(image.pixelWidth(), image.pixelHeight(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    return medianBlitMilliseconds(target, [&](QPainter& painter) {
        painter.drawImage(
            QRectF(0, 0, image.pixelWidth() / double(scale), image.pixelHeight() / double(scale)),
            frame.qimage());
    });
}

// A plain blit of one area of source into a bitmap of its size: the median of 20.
inline double blitMilliseconds(const QImage& source, const QRect& area) {
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    return medianBlitMilliseconds(
        target, [&](QPainter& painter) { painter.drawImage(area.topLeft(), source, area); });
}

// One memcpy of all the image's pixels into a bitmap allocated and touched beforehand (so that
// the figure is the copy, not the system's page faults): seconds, the mean of `reps`.
inline double memcpySeconds(const platform::Image& image, int reps = 5) {
    QImage copy(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888_Premultiplied);
    copy.fill(Qt::transparent);
    const size_t rowBytes = size_t(image.pixelWidth()) * 4;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        for (int y = 0; y < image.pixelHeight(); ++y)
            std::memcpy(copy.scanLine(y), image.constRow(y), rowBytes);
        benchmark::DoNotOptimize(copy.constBits());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

// ---- Memory ----

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
inline double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    return 0;
}

// ---- Desktops ----

// Gradients under a checkerboard, `width` x `height` points at `scale` pixels per point.
inline platform::Image gradientDesktop(int width, int height, int scale = 1) {
    QImage q(width * scale, height * scale, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < q.height(); ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < q.width(); ++x) {
            row[x * 4 + 0] = uint8_t(x / (4 * scale));
            row[x * 4 + 1] = uint8_t(y / (3 * scale));
            row[x * 4 + 2] = uint8_t(((x / (24 * scale) + y / (24 * scale)) % 2) ? 210 : 50);
            row[x * 4 + 3] = 255;
        }
    }
    return platform::Image(q, {double(width), double(height)});
}

// Diagonal stripes over colour ramps: detailed content that a redaction changes everywhere.
inline platform::Image stripedPicture(int pixelWidth, int pixelHeight, platform::Size points) {
    QImage q(pixelWidth, pixelHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < pixelHeight; ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < pixelWidth; ++x) {
            row[x * 4 + 0] = uint8_t(((x + y) / 6) % 2 ? 240 : x);
            row[x * 4 + 1] = uint8_t(y * 3);
            row[x * 4 + 2] = uint8_t(x ^ y);
            row[x * 4 + 3] = 255;
        }
    }
    return platform::Image(q, points);
}

// Lines of small black and grey text on white, as a document window shows, at scale 1.
inline platform::Image textDesktop(int width, int height) {
    QImage q(width, height, QImage::Format_RGBA8888_Premultiplied);
    q.fill(Qt::white);
    QPainter painter(&q);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    painter.setFont(font);
    const QString line = QStringLiteral(
        "Invoice 2026-0417  account 4417 1234 5678 9113  customer jane.doe@example.com  total 1,284.50 EUR "
        " ");
    for (int y = 18, i = 0; y < height; y += 21, ++i) {
        painter.setPen(i % 3 ? QColor(30, 30, 30) : QColor(90, 90, 160));
        painter.drawText(8 - (i * 37) % 200, y, line + line + line);
    }
    painter.end();
    return platform::Image(q);
}

// ---- The overlay ----

// Tool preferences that are never saved: none, or the ones a benchmark starts from.
class NullStore : public AnnotationToolPreferencesStoring {
  public:
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return preferences;
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(const AnnotationToolPreferences&,
                                                                  AnnotationToolPreferencesContext) override {
        return {};
    }
    std::optional<AnnotationToolPreferences> preferences;
};

// The view with its invalidations collected, so that each frame repaints exactly what the
// events invalidated, as the window system would.
class MeasuredView : public SelectionOverlayView {
  public:
    using SelectionOverlayView::SelectionOverlayView;
    void setNeedsDisplay() override { dirty = QRegion(rect()); }
    void setNeedsDisplayInRect(const Rect& r) override {
        if (wholeViewRepaints) return setNeedsDisplay();
        const Rect a = r.standardized().intersection(bounds()).integral();
        if (a.isNull() || a.isEmpty()) return;
        dirty += QRect(int(a.minX()), int(height() - a.maxY()), int(a.width()), int(a.height()));
    }
    // What the backing store's repaint does: a painter on the window's persistent bitmap,
    // clipped to the dirty region, drawing its rectangles.
    void paintInto(QImage& target) {
        QPainter painter(&target);
        painter.setClipRegion(dirty);
        std::vector<Rect> rects;
        for (const QRect& r : dirty)
            rects.emplace_back(r.x(), height() - (r.y() + r.height()), r.width(), r.height());
        drawRects(painter, rects);
    }
    QRegion dirty;
    // Every invalidation repaints the whole view (a baseline of the benchmarks).
    bool wholeViewRepaints = false;
};

// The "editor_slow_frame" events the view writes, kept instead of logged.
class SlowFrameRecorder : public DiagnosticLogging {
  public:
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view event, DiagnosticMetadata metadata,
             bool) override {
        if (event == "editor_slow_frame") events.push_back(std::move(metadata));
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
    // slow_frames (events written, at most one a second), and of the slowest of them its draw_ms
    // and the editing scene's counters it carried.
    void report(benchmark::State& state) const {
        state.counters["slow_frames"] = double(events.size());
        const DiagnosticMetadata* slowest = nullptr;
        for (const auto& e : events)
            if (!slowest || std::stod(e.at("draw_ms")) > std::stod(slowest->at("draw_ms"))) slowest = &e;
        if (!slowest) return;
        state.counters["slow_draw_ms"] = std::stod(slowest->at("draw_ms"));
        state.counters["slow_effect_renders"] = std::stod(slowest->at("effect_renders"));
        state.counters["slow_cache_evictions"] = std::stod(slowest->at("cache_evictions"));
        state.counters["slow_cached_MiB"] = std::stod(slowest->at("cached_bytes")) / (1 << 20);
    }
    std::vector<DiagnosticMetadata> events;
};

// The overlay in its window over `image` (width x height points), drawing into `target`.
template <typename View = MeasuredView>
struct OverlayFixture {
    OverlayFixture(platform::Image picture, double width, double height,
                   std::optional<AnnotationToolPreferences> preferences = std::nullopt)
        : image(std::move(picture)),
          target(image.pixelWidth(), image.pixelHeight(), QImage::Format_ARGB32_Premultiplied) {
        store.preferences = std::move(preferences);
        target.setDevicePixelRatio(image.pixelWidth() / width);
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, width, height);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<View>(image, image, AppSettings{}, configuration,
                                            Rect(0, 0, width, height), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([width, height] {
            return std::vector<ScreenFrames>{{Rect(0, 0, width, height), Rect(0, 0, width, height)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        view->annotationLayers().setSlowFrameLogger(&slowFrames);
        window->setContentView(std::move(owned));
        target.fill(Qt::black);
    }
    // The first frame, drawn when the overlay is presented.
    void present() {
        view->setNeedsDisplay();
        paint();
    }
    // The repaint of what the events since the last frame invalidated.
    void paint() {
        if (view->dirty.isEmpty()) return;
        view->paintInto(target);
        view->dirty = QRegion();
    }
    static platform::MouseEvent at(Point p) {
        platform::MouseEvent e;
        e.locationInWindow = p;
        e.clickCount = 1;
        return e;
    }
    // A pointer move stamped now: the next frame answers an input event (what the slow-frame
    // report measures).
    void pointerMovedTo(Point p) {
        platform::MouseEvent e = at(p);
        e.timestamp =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        view->mouseMoved(e);
    }

    NullStore store;
    SlowFrameRecorder slowFrames;
    platform::Image image;
    QImage target;
    std::unique_ptr<SelectionOverlayWindow> window;
    View* view = nullptr;
};

// A point that circles `centre` with the step.
inline Point wobble(Point centre, int i, double radius) {
    const double a = i * 0.07;
    return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

// main() of every benchmark: Qt's offscreen platform (text needs an application).
inline int runBenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarnix::bench
