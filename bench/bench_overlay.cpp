// One frame of the selection overlay over a 3840 x 2160 frozen desktop (and, for the selection
// gestures, a 2560 x 1440 one at scale 2) while the user drags:
// a synthetic pointer event, then the repaint of what it invalidated, into a bitmap in the
// backing store's pixel format. Reported per gesture: the median and the worst frame in
// milliseconds (counters "median_ms", "worst_ms"), beside the baseline of a plain blit of a
// whole frame of the same size measured in the same run ("blit_ms"). Goal: no frame over 8 ms.
// AnnotationMoveDrag moves one of 100 annotations (20 of them mosaic or blur) over a locked
// selection of most of the screen, each frame drawn from the editing scene's tiles.
// The editing tools' gestures run the same way with 100 annotations in the selection, and the
// hit tests of 1,000 annotations under the pointer beside a plain scan of their rectangles.
//
// The annotation benchmarks move one of 100 annotations (20 of them mosaic or blur, with text,
// number marks and magnifiers among the rest) over a 3840 x 2160 desktop at scale 1 and a
// 2560 x 1440 desktop at scale 2 (run those with QT_SCALE_FACTOR=2, so that the backing store
// has the desktop's scale), each step a pointer event and the frame it asks for; beside the
// frame times they report the "editor_slow_frame" events the view wrote (at most one a second)
// with the editing scene's counters of the slowest, what the caches hold ("*_MiB"), and
// resident memory before the overlay opens ("rss_before_mb"), at its peak ("rss_peak_mb") and
// after it closed ("rss_after_mb").
//
// BareFrame/<tenths of a ms>/<threads> is the floor for those frame times on a busy machine:
// a frame that only burns that much processor time, on the drawing thread alone or a third
// there and two thirds on the list-drawing thread, handed over and waited for as a move frame
// does, with no drawing at all; back to back, or paced as the others with
// TARNIX_BENCH_PACE_MS. Run beside them under the same load, its over_8ms shows what the
// scheduler alone costs frames of that much work.

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "annotation/annotation_drawing.h"
#include "annotation/editing_scene.h"
#include "annotation/final_image_rendering.h"
#include "overlay_bench_support.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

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

// The overlay over the 3840 x 2160 desktop at scale 1, its first frame drawn.
struct Overlay : OverlayFixture<> {
    Overlay() : OverlayFixture(desktop(), kWidth, kHeight) { present(); }
    // The same over `width` x `height` points at the given scale (run those with
    // QT_SCALE_FACTOR set to the scale, so that text is laid out as on such a screen).
    Overlay(int width, int height, int scale)
        : OverlayFixture(gradientDesktop(width, height, scale), width, height) {
        present();
    }
    // The same over `picture` (width x height points).
    Overlay(platform::Image picture, double width, double height)
        : OverlayFixture(std::move(picture), width, height) {
        present();
    }
};

// Runs `step(i)` (one pointer event) and the repaint it asks for as one frame.
template <typename Step>
void measureFrames(benchmark::State& state, Overlay& overlay, Step step) {
    FrameTimes frames;
    int i = 0;
    for (auto _ : state) {
        frames.measure([&] {
            step(i++);
            overlay.paint();
        });
    }
    frames.report(state);
    state.counters["blit_ms"] = blitMilliseconds(overlay.image, int(overlay.target.devicePixelRatio()));
}

// The selection gestures: argument 0 picks the desktop (0: 3840 x 2160 at scale 1, 1: 2560 x
// 1440 at scale 2), argument 1 set repaints the whole view on every step, as the gestures did
// before they redisplayed only what changed: the baseline of the same run. Positions are
// given on the 3840 x 2160 desktop and scaled to the other.
struct Gesture {
    std::unique_ptr<Overlay> overlay;
    double k = 1;
    explicit Gesture(benchmark::State& state) {
        overlay =
            state.range(0) == 0 ? std::make_unique<Overlay>() : std::make_unique<Overlay>(2560, 1440, 2);
        k = state.range(0) == 0 ? 1 : 2.0 / 3;
        overlay->view->wholeViewRepaints = state.range(1) != 0;
        state.SetLabel(std::string(state.range(0) == 0 ? "3840x2160@1" : "2560x1440@2") +
                       (state.range(1) ? " whole view (baseline)" : ""));
    }
    Point at(double x, double y) const { return {x * k, y * k}; }
    void down(double x, double y) { overlay->view->mouseDown(Overlay::at(at(x, y))); }
    void up(double x, double y) { overlay->view->mouseUp(Overlay::at(at(x, y))); }
    void measure(benchmark::State& state, Point centre, double radius) {
        measureFrames(state, *overlay, [&](int i) {
            overlay->view->mouseDragged(Overlay::at(wobble(at(centre.x, centre.y), i, radius * k)));
        });
    }
};

void BM_RubberBandDrag(benchmark::State& state) {
    Gesture g(state);
    g.down(500, 400);
    g.measure(state, {2200, 1300}, 600);
}

void BM_SelectionMoveDrag(benchmark::State& state) {
    Gesture g(state);
    g.down(1000, 600);
    g.up(2600, 1500);
    g.down(1800, 1000);
    g.measure(state, {1800, 1000}, 500);
}

void BM_SelectionResizeDrag(benchmark::State& state) {
    Gesture g(state);
    g.down(1000, 600);
    g.up(2600, 1500);
    g.down(2600, 1050);  // the right edge's handle
    g.measure(state, {2600, 1050}, 700);
}

// Whole gestures one after another: the press, six pointer steps and the release, each event
// and its repaint one frame (all of them in the frame counters). A rubber band grows to 1700 x
// 900 points, on a fresh overlay each time; a move or resize goes up to 120 points out and
// back, the selection ending where it began. The press
// and release frames are also counted alone: "edge_worst_ms", "edge_over_8ms" and their
// processor-time twins "edge_cpu_worst_ms", "edge_cpu_over_8ms".
constexpr int kCycleEvents = 8;

struct FrameEdges {
    FrameTimes times;
    void report(benchmark::State& state) const {
        if (times.wall.empty()) return;
        auto over8 = [](const std::vector<double>& v) {
            return double(std::count_if(v.begin(), v.end(), [](double f) { return f > 8; }));
        };
        state.counters["edge_worst_ms"] = *std::max_element(times.wall.begin(), times.wall.end());
        state.counters["edge_over_8ms"] = over8(times.wall);
        state.counters["edge_cpu_worst_ms"] = *std::max_element(times.cpu.begin(), times.cpu.end());
        state.counters["edge_cpu_over_8ms"] = over8(times.cpu);
    }
};

// `begin(cycle)` readies a cycle (not timed); `at(cycle, k)` is the pointer of its event k.
template <typename Begin, typename At>
void measureGestureCycles(benchmark::State& state, Gesture& g, Begin begin, At at) {
    FrameTimes frames;
    FrameEdges edges;
    int i = 0;
    for (auto _ : state) {
        const int cycle = i / kCycleEvents, k = i % kCycleEvents;
        ++i;
        if (k == 0) begin(cycle);
        const Point p = at(cycle, k);
        auto frame = [&] {
            if (k == 0)
                g.overlay->view->mouseDown(Overlay::at(p));
            else if (k == kCycleEvents - 1)
                g.overlay->view->mouseUp(Overlay::at(p));
            else
                g.overlay->view->mouseDragged(Overlay::at(p));
            g.overlay->paint();
        };
        const size_t n = frames.wall.size();
        frames.measure(frame);
        if (k == 0 || k == kCycleEvents - 1) {
            edges.times.wall.push_back(frames.wall[n]);
            edges.times.cpu.push_back(frames.cpu[n]);
        }
    }
    frames.report(state);
    edges.report(state);
    state.counters["blit_ms"] = blitMilliseconds(g.overlay->image, int(g.overlay->target.devicePixelRatio()));
}

// A point `radius` from `from` in the cycle's direction, out and back over the steps.
Point outAndBack(Point from, int cycle, int k, double radius) {
    const double a = cycle * 0.9, reach = radius * std::sin(M_PI * std::min(k, kCycleEvents - 2) / 6);
    return {from.x + reach * std::cos(a), from.y + reach * std::sin(a)};
}

void BM_RubberBandGestures(benchmark::State& state) {
    Gesture g(state);
    const bool whole = g.overlay->view->wholeViewRepaints;
    measureGestureCycles(
        state, g,
        [&](int cycle) {
            // A rubber band starts on an overlay without a selection: a fresh one each time.
            if (cycle > 0) {
                platform::Image picture = g.overlay->image;
                const Rect b = g.overlay->view->bounds();
                g.overlay.reset();
                g.overlay = std::make_unique<Overlay>(std::move(picture), b.width(), b.height());
            }
            g.overlay->view->wholeViewRepaints = whole;
        },
        [&](int cycle, int k) {
            const Point press = g.at(500 + 40 * (cycle % 5), 400 + 30 * (cycle % 7));
            const double t = std::min(k, kCycleEvents - 2) / 6.0;
            return Point(press.x + t * g.k * 1700, press.y + t * g.k * 900);
        });
}

// Gestures on a drawn selection, each pressed at `grab` (desktop points) and going out and back.
void measureSelectionGestures(benchmark::State& state, Point grab) {
    Gesture g(state);
    g.down(1000, 600);
    g.up(2600, 1500);
    g.overlay->paint();
    measureGestureCycles(
        state, g, [](int) {},
        [&](int cycle, int k) { return outAndBack(g.at(grab.x, grab.y), cycle, k, 120 * g.k); });
}

void BM_SelectionMoveGestures(benchmark::State& state) {
    measureSelectionGestures(state, {1800, 1000});
}

// From the right edge's handle.
void BM_SelectionResizeGestures(benchmark::State& state) {
    measureSelectionGestures(state, {2600, 1050});
}

void gestureCases(benchmark::internal::Benchmark* b) {
    // Baseline and new side by side for each desktop.
    for (int desktop : {0, 1})
        for (int whole : {1, 0}) b->Args({desktop, whole});
    b->Unit(benchmark::kMillisecond)->Iterations(400);
}

// 100 annotations in selection-local points (y up): 10 mosaic and 10 blur rectangles, shapes,
// arrows, strokes and texts.
std::vector<CaptureAnnotation> hundredAnnotations() {
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 100; ++i) {
        const double x = 40 + (i * 331) % 3300, y = 40 + (i * 197) % 1700;
        CaptureAnnotation a;
        a.rect = Rect(x, y, 240, 160);
        a.style.strokeWidth = 4;
        switch (i % 5) {
            case 0:
                a.kind = CaptureAnnotationKind::mosaicRectangle;
                a.mosaicRedaction = CaptureMosaicRedaction{i % 10 ? CaptureMosaicRedactionType::gaussianBlur
                                                                  : CaptureMosaicRedactionType::pixelMosaic,
                                                           12};
                break;
            case 1:
                a.kind = CaptureAnnotationKind::rectangle;
                break;
            case 2:
                a.kind = CaptureAnnotationKind::ellipse;
                break;
            case 3:
                a.kind = CaptureAnnotationKind::arrowLine;
                a.arrowLine = CaptureArrowLine{{x, y},
                                               {x + 220, y + 150},
                                               {x + 120, y + 30},
                                               CaptureArrowType::none,
                                               CaptureArrowType::normal};
                a.rect = boundingRect({{x, y}, {x + 220, y + 150}});
                break;
            case 4:
                a.kind = CaptureAnnotationKind::text;
                a.text = "Note " + std::to_string(i);
                break;
        }
        list.push_back(std::move(a));
    }
    return list;
}

void BM_AnnotationMoveDrag(benchmark::State& state) {
    Overlay overlay;
    const Rect selection(60, 60, 3720, 2040);
    overlay.view->lockSelection(selection);
    std::vector<CaptureAnnotation> list = hundredAnnotations();
    overlay.view->setAnnotations(list);
    overlay.view->setNeedsDisplay();
    overlay.paint();          // the first frame renders every tile
    const size_t moved = 51;  // a rectangle in the middle of the list
    const CaptureAnnotation start = list[moved];
    measureFrames(state, overlay, [&](int i) {
        const Rect before = CaptureAnnotationRenderer::visualBounds(list[moved]);
        const Point p = wobble({0, 0}, i, 120);
        list[moved] = start.offsetBy(p.x, p.y);
        overlay.view->setAnnotations(list);
        const Rect after = CaptureAnnotationRenderer::visualBounds(list[moved]);
        overlay.view->setNeedsDisplayInRect(
            before.unionWith(after).offsetBy(selection.minX(), selection.minY()));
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
}

// ---- Moving one of 100 annotations ----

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

struct AnnotatedOverlay : OverlayFixture<> {
    AnnotatedOverlay(int width, int height, int scale, bool redactions)
        : OverlayFixture(gradientDesktop(width, height, scale), width, height) {
        selection = Rect(width * 0.1, height * 0.1, width * 0.8, height * 0.8);
        annotations = hundredAnnotations(selection.size, redactions);
        view->replaceDocument(image, annotations, {}, {}, selection);
        present();
    }
    // One pointer step of the move: the pointer event, the moved rectangle's new place, its
    // old and new area redrawn.
    void moveStep(int i) {
        CaptureAnnotation& moved = annotations[60];
        const Rect before = moved.rect;
        const Point centre(selection.width() / 2 - 80, selection.height() / 2 - 50);
        const Point p = wobble(centre, i, 300);
        moved.rect.origin = p;
        view->setInteractionMode(SelectionOverlayView::InteractionMode::movingShape);
        pointerMovedTo({p.x + selection.minX(), p.y + selection.minY()});
        view->setAnnotations(annotations);
        const double margin = 8;
        view->setNeedsDisplayInRect(before.unionWith(moved.rect)
                                        .offsetBy(selection.minX(), selection.minY())
                                        .insetBy(-margin, -margin));
    }

    Rect selection;
    std::vector<CaptureAnnotation> annotations;
};

// What the overlay's caches hold, beside their budgets (MiB).
void reportCaches(benchmark::State& state, const SelectionOverlayView& view) {
    const auto usage = view.annotationLayers().redactionCacheUsage();
    auto mib = [](int64_t bytes) { return double(bytes) / (1 << 20); };
    state.counters["composites_MiB"] = mib(usage.compositeBytes);          // budget 256
    state.counters["draft_previews_MiB"] = mib(usage.draftPreviewBytes);   // budget 64
    state.counters["redacted_tiles_MiB"] = mib(usage.redactedBaseBytes);   // budget 128
    state.counters["outside_masked_MiB"] = mib(usage.outsideMaskedBytes);  // budget 64
    if (const auto* scene = view.annotationLayers().editingScene()) {
        state.counters["scene_MiB"] = mib(scene->metrics().cachedBytes);
        state.counters["scene_budget_MiB"] = mib(scene->byteLimit());
        state.counters["text_rasters_MiB"] = mib(scene->metrics().textRasterBytes);  // budget 64
    }
}

// Minor page faults of the whole process so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void measureAnnotationMove(benchmark::State& state, int width, int height, int scale,
                           bool redactions = true) {
    const double rssBefore = statusMegabytes("VmRSS:");
    FrameTimes frames;
    long frameFaults = 0;
    double blit = 0;
    {
        AnnotatedOverlay overlay(width, height, scale, redactions);
        // The window's backing store must have the desktop's scale, as on a real screen (Qt's
        // offscreen screens take theirs from QT_SCALE_FACTOR when the process starts).
        if (std::fabs(overlay.view->backingScaleFactor() - scale) > 0.01) {
            state.SkipWithError(scale == 1 ? "run without QT_SCALE_FACTOR" : "run with QT_SCALE_FACTOR=2");
            return;
        }
        int i = 0;
        for (auto _ : state) {
            overlay.moveStep(i++);
            const auto* scene = overlay.view->annotationLayers().editingScene();
            const auto before = scene ? scene->metrics() : CaptureAnnotationRenderer::EditingScene::Metrics{};
            const long faultsBefore = minorFaults();
            const double processCpuBefore = processCpuMilliseconds();
            frames.measure([&] { overlay.paint(); });
            const double processCpu = processCpuMilliseconds() - processCpuBefore;
            const long faults = minorFaults() - faultsBefore;
            frameFaults += faults;
            // TARNIX_BENCH_TRACE=ms: what the scene did in each frame over that many milliseconds
            // (8 when no number is given).
            if (const char* trace = std::getenv("TARNIX_BENCH_TRACE");
                trace && frames.wall.back() > (std::atof(trace) > 0 ? std::atof(trace) : 8) &&
                overlay.view->annotationLayers().editingScene()) {
                const auto& m = overlay.view->annotationLayers().editingScene()->metrics();
                std::fprintf(
                    stderr,
                    "slow frame %d: %.2f ms (%.2f cpu, all threads %.2f) draws %lld effects %lld "
                    "(%lld in part, %.2f ms) tiles in part %lld "
                    "assembled %.2f Mpx evictions %lld page faults %ld pieces %lld (%lld on workers)\n",
                    i, frames.wall.back(), frames.cpu.back(), processCpu,
                    (long long)(m.annotationDraws - before.annotationDraws),
                    (long long)(m.effectRenders - before.effectRenders),
                    (long long)(m.effectPartRenders - before.effectPartRenders),
                    (m.effectDuration - before.effectDuration) * 1000,
                    (long long)(m.tilePartRenders - before.tilePartRenders),
                    double(m.assembledPixels - before.assembledPixels) / 1e6,
                    (long long)(m.cacheEvictions - before.cacheEvictions), faults,
                    (long long)(m.renderedPieces - before.renderedPieces),
                    (long long)(m.asidePieces - before.asidePieces));
            }
        }
        blit = blitMilliseconds(overlay.image, scale);
        if (const char* picture = std::getenv("TARNIX_BENCH_PICTURE"))
            overlay.target.save(QString::fromUtf8(picture) + QString::number(scale) + ".png");
        overlay.slowFrames.report(state);
        reportCaches(state, *overlay.view);
        state.counters["rss_peak_mb"] = statusMegabytes("VmHWM:");
        overlay.view->tearDown();
    }
    frames.report(state);
    // Page faults of the whole process (the drawing threads too) during the measured frames.
    state.counters["faults_per_frame"] =
        frames.wall.empty() ? 0 : double(frameFaults) / double(frames.wall.size());
    state.counters["blit_ms"] = blit;
    state.counters["rss_before_mb"] = rssBefore;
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

// Burns ms of this thread's processor time.
void burn(double ms) {
    const double until = threadCpuMilliseconds() + ms;
    while (threadCpuMilliseconds() < until) {
    }
}

void BM_BareFrame(benchmark::State& state) {
    const double work = double(state.range(0)) / 10;
    const bool handOver = state.range(1) == 2;
    FrameTimes frames;
    for (auto _ : state) {
        frames.measure([&] {
            if (!handOver) return burn(work);
            burn(work / 6);
            CaptureAnnotationRenderer::runOnListDrawingThread([&] { burn(work * 2 / 3); });
            burn(work / 6);
        });
    }
    frames.report(state);
}

BENCHMARK(BM_BareFrame)->ArgsProduct({{10, 20, 30}, {1, 2}})->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_RubberBandDrag)->Apply(gestureCases);
BENCHMARK(BM_SelectionMoveDrag)->Apply(gestureCases);
BENCHMARK(BM_SelectionResizeDrag)->Apply(gestureCases);
BENCHMARK(BM_RubberBandGestures)->Apply(gestureCases);
BENCHMARK(BM_SelectionMoveGestures)->Apply(gestureCases);
BENCHMARK(BM_SelectionResizeGestures)->Apply(gestureCases);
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
BENCHMARK(BM_AnnotationMoveDrag)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
