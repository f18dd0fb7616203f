// Painting the options toolbar over a 3840 x 2160 overlay: the bar of each tool (with the open
// pop-up where the tool has a list), painted into a bitmap of the backing store's format.
// Reported: the median and worst paint in milliseconds ("median_ms", "worst_ms"), beside two
// baselines measured in the same run: a plain copy of the toolbar's own area of the frame
// ("area_blit_ms") and of the whole frame ("frame_blit_ms"). Goal: well under 1 ms a frame.
// BM_OpenFontList: the first whole frame after the press that opens the text font list,
// beside the frame budget of 16.7 ms.

#include <functional>

#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "overlay_bench_support.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

constexpr int kWidth = 3840, kHeight = 2160;

platform::Image plainDesktop() {
    QImage q(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
    q.fill(QColor(90, 130, 170));
    return platform::Image(q);
}

// A locked selection in annotating mode over a plain desktop.
struct Overlay : OverlayFixture<SelectionOverlayView> {
    Overlay() : OverlayFixture(plainDesktop(), kWidth, kHeight) {
        view->lockSelection(Rect(1000, 800, 1600, 900));
        view->setInteractionMode(SelectionOverlayView::InteractionMode::annotating);
    }
    void click(Point p) {
        view->mouseDown(at(p));
        view->mouseUp(at(p));
    }
};

void paintToolbar(benchmark::State& state, const std::function<void(Overlay&)>& setUp) {
    Overlay overlay;
    setUp(overlay);
    const auto frame = overlay.view->optionsToolbar().frame();
    if (!frame) {
        state.SkipWithError("no options toolbar");
        return;
    }
    // The toolbar and its pop-ups: the area a repaint of them covers.
    Rect area = *frame;
    for (const Rect& r : overlay.view->optionsToolbar().surfaceRects()) area = area.unionWith(r);
    std::vector<double> times, cpu;
    for (auto _ : state) {
        const double cpuStart = threadCpuMilliseconds();
        times.push_back(milliseconds([&] {
            QPainter painter(&overlay.target);
            platform::GraphicsContext g(painter, kHeight);
            overlay.view->optionsToolbar().draw(g);
        }));
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
    }
    // Processor time of the paint: the same figure without the waits of a shared machine.
    state.counters["cpu_median_ms"] = median(cpu);
    std::sort(times.begin(), times.end());
    const QImage source = overlay.image.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["area_blit_ms"] = blitMilliseconds(
        source, QRect(int(area.minX()), int(kHeight - area.maxY()), int(area.width()), int(area.height())));
    state.counters["frame_blit_ms"] = blitMilliseconds(source, QRect(0, 0, kWidth, kHeight));
}

void BM_ShapeOptions(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
    });
}
void BM_ShapeOptionsWithStrokeMenu(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
        o.click(o.view->optionsToolbar().layout(*o.view->optionsToolbar().frame()).strokeStyle.center());
    });
}
void BM_ArrowOptions(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::arrowLine);
    });
}
void BM_MosaicOptions(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::mosaicStroke);
    });
}
void BM_TextOptionsWithFontList(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateTextTool();
        o.click(o.view->optionsToolbar().layout(*o.view->optionsToolbar().frame()).textFont.center());
    });
}
void BM_CustomColorPanel(benchmark::State& state) {
    paintToolbar(state, [](Overlay& o) {
        o.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::brush);
        o.click(
            o.view->optionsToolbar().layout(*o.view->optionsToolbar().frame()).colorSwatches.back().center());
    });
}

// The press that opens the font list and the whole frame drawn after it (the view asks for a
// full redisplay), with a fresh font-label cache each time, as on the first opening; beside a
// whole frame of the same overlay without the list ("plain_frame_ms"). Frames are drawn into
// one kept frame-sized image, as the window draws into its kept backing store: a fresh 4K
// pixmap per frame (QWidget::grab) would time the first touch of 33 MB of new memory instead.
void BM_OpenFontListFirstFrame(benchmark::State& state) {
    std::vector<double> times, plain, cpu;
    // The catalogue's first computation in the process (asking the font database for every
    // family and sorting them), which the overlay starts ahead of the first list.
    const double catalogue = milliseconds([] { SelectionToolbarState::TextFontCatalog::fontFamilies(); });
    for (auto _ : state) {
        state.PauseTiming();
        Overlay overlay;
        overlay.view->toolSwitcher().activateTextTool();
        const Point field =
            overlay.view->optionsToolbar().layout(*overlay.view->optionsToolbar().frame()).textFont.center();
        overlay.view->render(&overlay.target);  // the frame shown before the press
        QCoreApplication::processEvents();      // the idle time before the press
        plain.push_back(milliseconds([&] { overlay.view->render(&overlay.target); }));
        state.ResumeTiming();
        const double cpuStart = threadCpuMilliseconds();
        times.push_back(milliseconds([&] {
            overlay.click(field);
            overlay.view->render(&overlay.target);
        }));
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
    }
    // Processor time of the main thread, which paints the list: the same figures without
    // the waits of a shared machine.
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_worst_ms"] = cpu.back();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["plain_frame_ms"] = median(plain);
    state.counters["budget_ms"] = 1000.0 / 60;
    state.counters["catalogue_first_ms"] = catalogue;
}

BENCHMARK(BM_ShapeOptions)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ShapeOptionsWithStrokeMenu)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_ArrowOptions)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MosaicOptions)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_TextOptionsWithFontList)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_CustomColorPanel)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_OpenFontListFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
