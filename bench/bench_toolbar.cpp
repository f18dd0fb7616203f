// Painting the main toolbar (panel, grips, separators and 18 icons) into a 3840 x 2160 backing
// bitmap, at scale 1 (a 3840 x 2160-pt view) and at scale 2 (1920 x 1080 pt on the same
// pixels). Counters: "median_ms" and "worst_ms" of one toolbar paint beside "blit_ms", the
// baseline measured in the same run: a copy of the toolbar's own pixel area from a desktop
// picture; "first_ms" is the first paint, which renders the icons into their cache. Goal:
// well under 1 ms of a frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <vector>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay_bench_support.h"
#include "platform/drawing/graphics_context.h"
#include "support/null_tool_preferences_store.h"

namespace {

using namespace tarnix;
using platform::Rect;

constexpr int kPixelWidth = 3840, kPixelHeight = 2160;

double milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void paintToolbar(benchmark::State& state, double scale) {
    const double width = kPixelWidth / scale, height = kPixelHeight / scale;
    auto configuration = SelectionOverlayConfiguration::standard();
    configuration.windowFrame = Rect(0, 0, width, height);
    testing::NullToolPreferencesStore store;
    SelectionOverlayWindow window(configuration, [](auto) {});
    auto owned = std::make_unique<SelectionOverlayView>(
        std::nullopt, std::nullopt, AppSettings{}, configuration, Rect(0, 0, width, height), store, nullptr);
    SelectionOverlayView* view = owned.get();
    view->selection().setScreensProvider([=] {
        return std::vector<ScreenFrames>{{Rect(0, 0, width, height), Rect(0, 0, width, height)}};
    });
    window.setContentView(std::move(owned));
    view->lockSelection(Rect(width / 4, height / 4, width / 2, height / 2));
    view->mainToolbar().perform(MainToolbarButton::pen);  // one icon in the accent colour
    const Rect frame = *view->mainToolbar().frame();

    QImage target(kPixelWidth, kPixelHeight, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    target.fill(Qt::darkGray);
    QImage desktop(kPixelWidth, kPixelHeight, QImage::Format_ARGB32_Premultiplied);
    desktop.fill(Qt::gray);
    std::vector<double> paints, blits;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing);
            platform::GraphicsContext g(painter, height);
            view->mainToolbar().draw(g);
        }
        paints.push_back(milliseconds(start));
        start = std::chrono::steady_clock::now();
        {
            const QRect area(int(frame.minX() * scale), int((height - frame.maxY()) * scale),
                             int(frame.width() * scale), int(frame.height() * scale));
            QPainter painter(&target);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(
                QRectF(area.x() / scale, area.y() / scale, area.width() / scale, area.height() / scale),
                desktop, area);
        }
        blits.push_back(milliseconds(start));
    }
    const double first = paints.front();  // renders every icon once into the cache
    std::sort(paints.begin(), paints.end());
    std::sort(blits.begin(), blits.end());
    state.counters["median_ms"] = paints[paints.size() / 2];
    state.counters["worst_ms"] = paints.back();
    state.counters["first_ms"] = first;
    state.counters["blit_ms"] = blits[blits.size() / 2];
}

void BM_MainToolbarPaintScale1(benchmark::State& state) {
    paintToolbar(state, 1);
}
void BM_MainToolbarPaintScale2(benchmark::State& state) {
    paintToolbar(state, 2);
}

BENCHMARK(BM_MainToolbarPaintScale1)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MainToolbarPaintScale2)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
