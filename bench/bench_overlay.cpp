// One frame of the selection overlay over a 3840 x 2160 frozen desktop while the user drags:
// a synthetic pointer event, then the repaint of what it invalidated, into a bitmap in the
// backing store's pixel format. Reported per gesture: the median and the worst frame in
// milliseconds (counters "median_ms", "worst_ms"), beside the baseline of a plain blit of a
// whole frame of the same size measured in the same run ("blit_ms"). Goal: no frame over 8 ms.
// The editing tools' gestures run the same way with 100 annotations in the selection, and the
// hit tests of 1,000 annotations under the pointer beside a plain scan of their rectangles.
//
// The annotation benchmarks move one of 100 annotations (20 of them mosaic or blur, with text,
// number marks and magnifiers among the rest) over a 3840 x 2160 desktop at scale 1 and a
// 2560 x 1440 desktop at scale 2, and report resident memory before the overlay opens
// ("rss_before_mb"), at its peak ("rss_peak_mb") and after it closed ("rss_after_mb").

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"

namespace {

using namespace tarnix;
using platform::Point;
using platform::Rect;

constexpr int kWidth = 3840, kHeight = 2160;

platform::Image desktop() {
    QImage q(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 4 + 0] = uint8_t(x / 15);
            row[x * 4 + 1] = uint8_t(y / 9);
            row[x * 4 + 2] = uint8_t(((x / 32 + y / 32) % 2) ? 200 : 40);
            row[x * 4 + 3] = 255;
        }
    }
    return platform::Image(q);
}

class NullStore : public AnnotationToolPreferencesStoring {
  public:
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return {};
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(const AnnotationToolPreferences&,
                                                                  AnnotationToolPreferencesContext) override {
        return {};
    }
};

// The overlay view with its invalidations collected, so that each frame repaints exactly what
// the event invalidated, as the window system would.
class MeasuredView : public SelectionOverlayView {
  public:
    using SelectionOverlayView::SelectionOverlayView;
    void setNeedsDisplay() override { dirty = QRegion(rect()); }
    void setNeedsDisplayInRect(const Rect& r) override {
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
};

struct Overlay {
    Overlay() : image(desktop()), target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, kWidth, kHeight);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<MeasuredView>(image, image, AppSettings{}, configuration,
                                                    Rect(0, 0, kWidth, kHeight), store, nullptr);
        view = owned.get();
        view->setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight)}};
        });
        view->setWindowListProvider([] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        target.fill(Qt::black);
        // The first frame, drawn when the overlay is presented.
        view->setNeedsDisplay();
        paint();
    }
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

    NullStore store;
    platform::Image image;
    QImage target;
    std::unique_ptr<SelectionOverlayWindow> window;
    MeasuredView* view = nullptr;
};

double blitMilliseconds(const Overlay& overlay) {
    const platform::DisplayImage frame(overlay.image);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, frame.qimage());
        painter.end();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `step(i)` (one pointer event) and the repaint it asks for as one frame.
double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename Step>
void measureFrames(benchmark::State& state, Overlay& overlay, Step step) {
    std::vector<double> frames, cpu;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        step(i++);
        overlay.paint();
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
    state.counters["worst_ms"] = frames.back();
    // Processor time of the frame: the same figure without the waits of a shared machine.
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_worst_ms"] = cpu.back();
    state.counters["blit_ms"] = blitMilliseconds(overlay);
}

Point wobble(Point centre, int i, double radius) {
    const double a = i * 0.07;
    return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

void BM_RubberBandDrag(benchmark::State& state) {
    Overlay overlay;
    overlay.view->mouseDown(Overlay::at({500, 400}));
    measureFrames(state, overlay, [&](int i) {
        overlay.view->mouseDragged(Overlay::at(wobble({2200, 1300}, i, 600)));
    });
}

void BM_SelectionMoveDrag(benchmark::State& state) {
    Overlay overlay;
    overlay.view->mouseDown(Overlay::at({1000, 600}));
    overlay.view->mouseUp(Overlay::at({2600, 1500}));
    overlay.view->mouseDown(Overlay::at({1800, 1000}));
    measureFrames(state, overlay, [&](int i) {
        overlay.view->mouseDragged(Overlay::at(wobble({1800, 1000}, i, 500)));
    });
}

void BM_SelectionResizeDrag(benchmark::State& state) {
    Overlay overlay;
    overlay.view->mouseDown(Overlay::at({1000, 600}));
    overlay.view->mouseUp(Overlay::at({2600, 1500}));
    overlay.view->mouseDown(Overlay::at({2600, 1050}));  // the right edge's handle
    measureFrames(state, overlay, [&](int i) {
        overlay.view->mouseDragged(Overlay::at(wobble({2600, 1050}, i, 700)));
    });
}

// ---- editing tools: each tool's gesture with 100 annotations present --------------------------

// A locked selection (1000, 600, 1600, 900) holding 100 rectangles, ellipses, arrows and pen
// strokes in a grid, away from the gestures' paths.
void addAnnotations(Overlay& overlay, int count) {
    overlay.view->mouseDown(Overlay::at({1000, 600}));
    overlay.view->mouseUp(Overlay::at({2600, 1500}));
    std::vector<CaptureAnnotation> annotations;
    for (int i = 0; i < count; ++i) {
        CaptureAnnotation a;
        const double x = 20 + (i % 25) * 62, y = 20 + (i / 25 % 40) * 20;
        a.rect = Rect(x, y, 40, 12);
        switch (i % 4) {
            case 0:
                a.kind = CaptureAnnotationKind::rectangle;
                break;
            case 1:
                a.kind = CaptureAnnotationKind::ellipse;
                break;
            case 2:
                a.kind = CaptureAnnotationKind::arrowLine;
                a.arrowLine = CaptureArrowLine{{x, y}, {x + 40, y + 12}, {x + 20, y + 6}};
                break;
            default:
                a.kind = CaptureAnnotationKind::brush;
                a.brushPath = CaptureBrushPath{{{x, y}, {x + 20, y + 12}, {x + 40, y}}};
                break;
        }
        annotations.push_back(std::move(a));
    }
    overlay.view->setAnnotations(std::move(annotations));
    overlay.view->setNeedsDisplay();
    overlay.paint();
}

// One drawing gesture of a tool in the free part of the selection (y 1100 ... 1450).
void measureToolGesture(benchmark::State& state, std::optional<CaptureAnnotationKind> kind) {
    Overlay overlay;
    addAnnotations(overlay, 100);
    if (kind)
        overlay.view->activateShapeTool(*kind);
    else
        overlay.view->activateMagnifierTool();
    overlay.view->mouseDown(Overlay::at({1600, 1250}));
    overlay.paint();
    measureFrames(state, overlay, [&](int i) {
        overlay.view->mouseDragged(Overlay::at(wobble({1800, 1250}, i, 150)));
    });
}

void BM_ToolRectangleDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::rectangle);
}
void BM_ToolEllipseDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::ellipse);
}
void BM_ToolArrowDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::arrowLine);
}
void BM_ToolPenDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::brush);
}
void BM_ToolMarkerDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::marker);
}
void BM_ToolMosaicBrushDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::mosaicStroke);
}
void BM_ToolMosaicRectangleDrag(benchmark::State& state) {
    measureToolGesture(state, CaptureAnnotationKind::mosaicRectangle);
}
void BM_ToolMagnifierDrag(benchmark::State& state) {
    measureToolGesture(state, std::nullopt);
}

// Moving one of the 100 annotations by its outline.
void BM_ToolMoveAnnotation(benchmark::State& state) {
    Overlay overlay;
    addAnnotations(overlay, 100);
    overlay.view->activateShapeTool(CaptureAnnotationKind::rectangle);
    overlay.view->mouseDown(Overlay::at({1020, 626}));  // the left edge of the first rectangle
    overlay.paint();
    measureFrames(state, overlay, [&](int i) {
        overlay.view->mouseDragged(Overlay::at(wobble({1400, 1250}, i, 150)));
    });
}

// Hit testing under the pointer with 1,000 annotations: the cursor choice and the annotation a
// press addresses, per pointer position, beside a plain scan of 1,000 rectangles' containment.
void BM_ToolHitTest1000(benchmark::State& state) {
    Overlay overlay;
    addAnnotations(overlay, 1000);
    overlay.view->activateShapeTool(CaptureAnnotationKind::rectangle);
    std::vector<Rect> rects;
    for (const auto& a : overlay.view->annotations()) rects.push_back(a.rect.offsetBy(1000, 600));
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const Point p = wobble({1800, 1000}, i++, 500);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(overlay.view->cursorStyle(p));
        benchmark::DoNotOptimize(overlay.view->annotationIndexForActiveTool(p));
// ---- Moving one of 100 annotations ----

// Resident and peak resident memory of the process, in MiB.
double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
    }
    return 0;
}

platform::Image scaledDesktop(int width, int height, int scale) {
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

// 100 annotations spread over a selection of `area` (selection-local): 20 mosaic or blur,
// the others rectangles, ellipses, arrows, pen strokes, highlighters, text, number marks and
// three magnifiers. The first one is the one moved.
std::vector<CaptureAnnotation> hundredAnnotations(platform::Size area, bool redactions) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> ux(40, area.width - 300), uy(40, area.height - 200);
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 100; ++i) {
        CaptureAnnotation a;
        const Point p(ux(random), uy(random));
        a.rect = Rect(p.x, p.y, 160, 90);
        switch (i % 10) {
            case 0:
            case 5: {
                if (!redactions) {
                    a.kind = CaptureAnnotationKind::ellipse;
                    break;
                }
                a.kind = i % 20 == 0 ? CaptureAnnotationKind::mosaicRectangle
                                     : CaptureAnnotationKind::mosaicStroke;
                a.mosaicRedaction =
                    CaptureMosaicRedaction{i % 3 == 0 ? CaptureMosaicRedactionType::gaussianBlur
                                                      : CaptureMosaicRedactionType::pixelMosaic,
                                           8};
                if (a.kind == CaptureAnnotationKind::mosaicStroke) {
                    a.style.strokeWidth = 24;
                    a.mosaicStroke = CaptureMosaicStroke{{p, {p.x + 60, p.y + 40}, {p.x + 140, p.y + 10}}};
                    a.rect = boundingRect(a.mosaicStroke->points);
                }
                break;
            }
            case 1:
                a.kind = CaptureAnnotationKind::rectangle;
                break;
            case 2:
                a.kind = CaptureAnnotationKind::ellipse;
                break;
            case 3:
                a.kind = CaptureAnnotationKind::arrowLine;
                a.arrowLine = CaptureArrowLine{p, {p.x + 150, p.y + 80}, {p.x + 40, p.y + 90}};
                a.rect = boundingRect({p, {p.x + 150, p.y + 80}});
                break;
            case 4:
                a.kind = CaptureAnnotationKind::brush;
                a.brushPath =
                    CaptureBrushPath{{p, {p.x + 30, p.y + 20}, {p.x + 80, p.y + 5}, {p.x + 150, p.y + 60}}};
                a.rect = boundingRect(a.brushPath->points);
                break;
            case 6:
                a.kind = CaptureAnnotationKind::text;
                a.text = "Release notes " + std::to_string(i);
                a.rect = Rect(p.x, p.y, 260, 48);
                a.style.textSize = 10;
                break;
            case 7:
                a.kind = CaptureAnnotationKind::numberSequence;
                a.numberMarkType = CaptureNumberMarkType::number;
                a.numberSequenceIndex = i / 10 + 1;
                a.rect = Rect(p.x, p.y, 36, 36);
                break;
            case 8:
                a.kind = CaptureAnnotationKind::marker;
                a.markerLine = CaptureMarkerLine{p, {p.x + 180, p.y}};
                a.style.strokeWidth = 14;
                a.rect = boundingRect({p, {p.x + 180, p.y}});
                break;
            default:
                a.kind = i % 30 == 9 ? CaptureAnnotationKind::magnifier : CaptureAnnotationKind::rectangle;
                a.rect = Rect(p.x, p.y, 120, 120);
                break;
        }
        list.push_back(std::move(a));
    }
    // The moved one is a plain rectangle near the middle, above most of the others.
    CaptureAnnotation moved;
    moved.kind = CaptureAnnotationKind::rectangle;
    moved.rect = Rect(area.width / 2 - 80, area.height / 2 - 50, 160, 100);
    list.insert(list.begin() + 60, moved);
    list.pop_back();
    return list;
}

struct AnnotatedOverlay {
    AnnotatedOverlay(int width, int height, int scale, bool redactions)
        : width(width),
          height(height),
          image(scaledDesktop(width, height, scale)),
          target(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied) {
        target.setDevicePixelRatio(scale);
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, width, height);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<MeasuredView>(image, image, AppSettings{}, configuration,
                                                    Rect(0, 0, width, height), store, nullptr);
        view = owned.get();
        view->setScreensProvider([width, height] {
            return std::vector<ScreenFrames>{{Rect(0, 0, width, height), Rect(0, 0, width, height)}};
        });
        view->setWindowListProvider([] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        selection = Rect(width * 0.1, height * 0.1, width * 0.8, height * 0.8);
        annotations = hundredAnnotations(selection.size, redactions);
        view->replaceDocument(image, annotations, {}, {}, selection);
        target.fill(Qt::black);
        view->setNeedsDisplay();
        paint();
    }
    void paint() {
        if (view->dirty.isEmpty()) return;
        view->paintInto(target);
        view->dirty = QRegion();
    }
    // One pointer step of the move: the moved rectangle's new place, its old and new area
    // redrawn.
    void moveStep(int i) {
        CaptureAnnotation& moved = annotations[60];
        const Rect before = moved.rect;
        const Point centre(selection.width() / 2 - 80, selection.height() / 2 - 50);
        const Point p = wobble(centre, i, 300);
        moved.rect.origin = p;
        view->setInteractionMode(SelectionOverlayView::InteractionMode::movingShape);
        view->setAnnotations(annotations);
        const double margin = 8;
        view->setNeedsDisplayInRect(before.unionWith(moved.rect)
                                        .offsetBy(selection.minX(), selection.minY())
                                        .insetBy(-margin, -margin));
    }

    int width, height;
    NullStore store;
    platform::Image image;
    QImage target;
    std::unique_ptr<SelectionOverlayWindow> window;
    MeasuredView* view = nullptr;
    Rect selection;
    std::vector<CaptureAnnotation> annotations;
};

double blitMilliseconds(const platform::Image& image, int scale) {
    const platform::DisplayImage frame(image);
    QImage target(int(image.pixelWidth()), int(image.pixelHeight()), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, image.pointSize().width, image.pointSize().height), frame.qimage());
        painter.end();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::vector<double> scans;
    for (int k = 0; k < 200; ++k) {
        const Point p = wobble({1800, 1000}, k, 500);
        const auto start = std::chrono::steady_clock::now();
        int hits = 0;
        for (const Rect& r : rects) hits += r.contains(p);
        benchmark::DoNotOptimize(hits);
        scans.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(scans.begin(), scans.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["rect_scan_ms"] = scans[scans.size() / 2];
    return times[times.size() / 2];
}

void measureAnnotationMove(benchmark::State& state, int width, int height, int scale,
                           bool redactions = true) {
    const double rssBefore = statusMegabytes("VmRSS:");
    std::vector<double> frames, cpu;
    double blit = 0;
    {
        AnnotatedOverlay overlay(width, height, scale, redactions);
        int i = 0;
        for (auto _ : state) {
            overlay.moveStep(i++);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMilliseconds();
            overlay.paint();
            cpu.push_back(threadCpuMilliseconds() - cpuStart);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (std::getenv("TARNIX_BENCH_TRACE") && cpu.back() > 8)
                std::fprintf(stderr, "slow frame %d: %.2f ms cpu\n", i, cpu.back());
        }
        blit = blitMilliseconds(overlay.image, scale);
        if (const char* picture = std::getenv("TARNIX_BENCH_PICTURE"))
            overlay.target.save(QString::fromUtf8(picture) + QString::number(scale) + ".png");
        overlay.view->tearDown();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["over_8ms"] =
        double(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 8; }));
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_worst_ms"] = cpu.back();
    state.counters["cpu_over_8ms"] =
        double(std::count_if(cpu.begin(), cpu.end(), [](double f) { return f > 8; }));
    state.counters["blit_ms"] = blit;
    state.counters["rss_before_mb"] = rssBefore;
    state.counters["rss_peak_mb"] = statusMegabytes("VmHWM:");
    state.counters["rss_after_mb"] = statusMegabytes("VmRSS:");
    // What the allocator keeps for reuse is not held by the overlay: the same figure once the
    // allocator has returned its free pages.
    malloc_trim(0);
    state.counters["rss_after_trim_mb"] = statusMegabytes("VmRSS:");
}

void BM_MoveOneOfHundredAnnotations4K(benchmark::State& state) {
    measureAnnotationMove(state, 3840, 2160, 1);
}

// The same without redactions: the vector layer alone, drawn annotation by annotation.
void BM_MoveOneOfHundredVectorAnnotations4K(benchmark::State& state) {
    measureAnnotationMove(state, 3840, 2160, 1, false);
}

void BM_MoveOneOfHundredVectorAnnotationsScale2(benchmark::State& state) {
    measureAnnotationMove(state, 2560, 1440, 2, false);
}

void BM_MoveOneOfHundredAnnotationsScale2(benchmark::State& state) {
    measureAnnotationMove(state, 2560, 1440, 2);
}

BENCHMARK(BM_RubberBandDrag)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_SelectionMoveDrag)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_SelectionResizeDrag)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_ToolRectangleDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolEllipseDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolArrowDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolPenDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolMarkerDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolMosaicBrushDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolMosaicRectangleDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolMagnifierDrag)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolMoveAnnotation)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ToolHitTest1000)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_MoveOneOfHundredAnnotations4K)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MoveOneOfHundredVectorAnnotations4K)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MoveOneOfHundredVectorAnnotationsScale2)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MoveOneOfHundredAnnotationsScale2)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
