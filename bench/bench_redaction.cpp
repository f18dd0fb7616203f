// Drawing out a new redaction rectangle over text on a 3840 x 2160 frozen desktop: each frame
// is one pointer step of the drag (the rectangle grows towards 800 x 500, then its corner
// wobbles there) and the repaint of what the step invalidated -- the desktop under the old and
// new rectangle and the redaction preview through the rectangle -- into a bitmap in the
// backing store's pixel format. Reported per redaction: the median and the worst frame in
// milliseconds ("median_ms", "worst_ms", and the same in processor time), beside the baseline
// of a plain blit of a whole frame measured in the same run ("blit_ms"). Goal: no frame over
// 8 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"

namespace {

using namespace tarnix;
using platform::Point;
using platform::Rect;

constexpr int kWidth = 3840, kHeight = 2160;

// A desktop of text: lines of small black and grey text on white, as a document window shows.
platform::Image textDesktop() {
    QImage q(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
    q.fill(Qt::white);
    QPainter painter(&q);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    painter.setFont(font);
    const QString line = QStringLiteral(
        "Invoice 2026-0417  account 4417 1234 5678 9113  customer jane.doe@example.com  total 1,284.50 EUR "
        " ");
    for (int y = 18, i = 0; y < kHeight; y += 21, ++i) {
        painter.setPen(i % 3 ? QColor(30, 30, 30) : QColor(90, 90, 160));
        painter.drawText(8 - (i * 37) % 200, y, line + line + line);
    }
    painter.end();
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

// The view with its invalidations collected and the draft redaction drawn after the frame, as
// the frame composer draws it.
class MeasuredView : public SelectionOverlayView {
  public:
    using SelectionOverlayView::SelectionOverlayView;
    void setNeedsDisplay() override { dirty = QRegion(rect()); }
    void setNeedsDisplayInRect(const Rect& r) override {
        const Rect a = r.standardized().intersection(bounds()).integral();
        if (a.isNull() || a.isEmpty()) return;
        dirty += QRect(int(a.minX()), int(height() - a.maxY()), int(a.width()), int(a.height()));
    }
    void paintInto(QImage& target) {
        QPainter painter(&target);
        painter.setClipRegion(dirty);
        std::vector<Rect> rects;
        for (const QRect& r : dirty)
            rects.emplace_back(r.x(), height() - (r.y() + r.height()), r.width(), r.height());
        drawRects(painter, rects);
    }
    QRegion dirty;
    std::optional<CaptureAnnotation> draft;

  protected:
    void draw(platform::GraphicsContext& g, const Rect& dirtyRect) override {
        SelectionOverlayView::draw(g, dirtyRect);
        // What the frame composer does for a redaction draft.
        if (draft && !drawMosaicRectangleDraftDirectly(g, *draft))
            drawRedactionThroughOutline(g, *draft, mosaicDraftPreview(*draft));
    }
};

struct Overlay {
    Overlay() : image(textDesktop()), target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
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
        view->lockSelection(Rect(300, 200, 3200, 1760));
        target.fill(Qt::black);
        view->setNeedsDisplay();
        paint();
    }
    void paint() {
        if (view->dirty.isEmpty()) return;
        view->paintInto(target);
        view->dirty = QRegion();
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

double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The draft of step i, in selection-local points: out to 800 x 500 over 250 steps, then the
// corner wobbles about there.
CaptureAnnotation draftAt(int i, CaptureMosaicRedactionType type, int value) {
    double w, h;
    if (i < 250) {
        w = 4 + 796.0 * i / 249;
        h = 3 + 497.0 * i / 249;
    } else {
        w = 800 + 40 * std::sin(i * 0.11);
        h = 500 + 30 * std::cos(i * 0.07);
    }
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::mosaicRectangle;
    a.rect = Rect(900, 700, w, h);
    a.mosaicRedaction = CaptureMosaicRedaction{type, value};
    return a;
}

void dragOutRedaction(benchmark::State& state, CaptureMosaicRedactionType type, int value) {
    Overlay overlay;
    std::vector<double> frames, cpu;
    std::optional<Rect> shown;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        // The pointer step: a new draft, and the area of the old and the new one redisplayed.
        overlay.view->draft = draftAt(i++, type, value);
        const Rect now = overlay.view->viewSpaceAnnotation(*overlay.view->draft).rect.insetBy(-2, -2);
        overlay.view->setNeedsDisplayInRect(shown ? shown->unionWith(now) : now);
        shown = now;
        const size_t tilesBefore = overlay.view->redactionCacheUsage().redactedBaseEntries;
        overlay.paint();
        if (std::getenv("BENCH_TRACE") && threadCpuMilliseconds() - cpuStart > 6)
            std::fprintf(stderr, "frame %d cpu %.2f tiles %zu\n", i - 1, threadCpuMilliseconds() - cpuStart,
                         overlay.view->redactionCacheUsage().redactedBaseEntries - tilesBefore);
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
    state.counters["worst_ms"] = frames.back();
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_worst_ms"] = cpu.back();
    state.counters["blit_ms"] = blitMilliseconds(overlay);
}

void BM_DrawBlurRectangle(benchmark::State& state) {
    dragOutRedaction(state, CaptureMosaicRedactionType::gaussianBlur, int(state.range(0)));
}
void BM_DrawMosaicRectangle(benchmark::State& state) {
    dragOutRedaction(state, CaptureMosaicRedactionType::pixelMosaic, int(state.range(0)));
}

BENCHMARK(BM_DrawBlurRectangle)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_DrawMosaicRectangle)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
