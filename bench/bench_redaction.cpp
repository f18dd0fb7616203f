// Drawing out a new redaction rectangle over text on a 3840 x 2160 frozen desktop: each frame
// is one pointer step of the drag (the rectangle grows towards 800 x 500, then its corner
// wobbles there) and the repaint of what the step invalidated -- the desktop under the old and
// new rectangle and the redaction preview through the rectangle -- into a bitmap in the
// backing store's pixel format. Reported per redaction: the median and the worst frame in
// milliseconds ("median_ms", "worst_ms", and the same in processor time), beside the baseline
// of a plain blit of a whole frame measured in the same run ("blit_ms"). Goal: no frame over
// 8 ms.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "overlay_bench_support.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

constexpr int kWidth = 3840, kHeight = 2160;

// The view with the draft redaction drawn after the frame, as the frame composer draws it.
class DraftView : public MeasuredView {
  public:
    using MeasuredView::MeasuredView;
    std::optional<CaptureAnnotation> draft;

  protected:
    void draw(platform::GraphicsContext& g, const Rect& dirtyRect) override {
        SelectionOverlayView::draw(g, dirtyRect);
        OverlayAnnotationLayers& layers = annotationLayers();
        if (draft && !layers.drawMosaicRectangleDraftDirectly(g, *draft))
            layers.drawRedactionThroughOutline(g, *draft, layers.mosaicDraftPreview(*draft));
    }
};

// A locked selection over a desktop of text; the mosaic tool's stored settings.
struct Overlay : OverlayFixture<DraftView> {
    explicit Overlay(std::optional<AnnotationToolPreferences> preferences = std::nullopt)
        : OverlayFixture(textDesktop(kWidth, kHeight), kWidth, kHeight, std::move(preferences)) {
        view->lockSelection(Rect(300, 200, 3200, 1760));
        present();
    }
};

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
    FrameTimes frames;
    std::optional<Rect> shown;
    int i = 0;
    for (auto _ : state) {
        frames.measure([&] {
            // The pointer step: a new draft, and the area of the old and the new one redisplayed.
            overlay.view->draft = draftAt(i++, type, value);
            const Rect now = overlay.view->viewSpaceAnnotation(*overlay.view->draft).rect.insetBy(-2, -2);
            overlay.view->setNeedsDisplayInRect(shown ? shown->unionWith(now) : now);
            shown = now;
            overlay.paint();
        });
        if (std::getenv("TARNIX_BENCH_TRACE") && frames.cpu.back() > 6)
            std::fprintf(stderr, "frame %d cpu %.2f\n", i - 1, frames.cpu.back());
    }
    frames.report(state);
    state.counters["blit_ms"] = blitMilliseconds(overlay.image);
    const auto usage = overlay.view->annotationLayers().redactionCacheUsage();
    state.counters["draft_previews_MiB"] = double(usage.draftPreviewBytes) / (1 << 20);  // budget 64
    state.counters["redacted_tiles_MiB"] = double(usage.redactedBaseBytes) / (1 << 20);  // budget 128
}

// The same gesture through the mosaic rectangle tool itself: the press, the drags (out to
// 800 x 500 points over 250 steps, then wobbling there) and the frames they ask for.
void dragOutWithTool(benchmark::State& state, CaptureMosaicRedactionType type, int value) {
    AnnotationToolPreferences preferences;
    preferences.mosaicRedactionType = type == CaptureMosaicRedactionType::gaussianBlur ? "blur" : "pixel";
    preferences.gaussianBlurValue = preferences.pixelMosaicValue = value;
    preferences.preferredMosaicKind = "rectangle";
    Overlay overlay(preferences);
    overlay.view->activateShapeTool(CaptureAnnotationKind::mosaicRectangle);
    const Point corner(1200, 900);  // y up
    overlay.view->mouseDown(Overlay::at(corner));
    overlay.paint();
    FrameTimes frames;
    int i = 0;
    for (auto _ : state) {
        const CaptureAnnotation d = draftAt(i++, type, value);
        platform::MouseEvent e = Overlay::at({corner.x + d.rect.width(), corner.y - d.rect.height()});
        e.timestamp =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        frames.measure([&] {
            overlay.view->mouseDragged(e);
            overlay.paint();
        });
    }
    overlay.view->mouseUp(Overlay::at({corner.x + 800, corner.y - 500}));
    frames.report(state);
    overlay.slowFrames.report(state);
    state.counters["blit_ms"] = blitMilliseconds(overlay.image);
    const auto usage = overlay.view->annotationLayers().redactionCacheUsage();
    state.counters["draft_previews_MiB"] = double(usage.draftPreviewBytes) / (1 << 20);  // budget 64
    state.counters["redacted_tiles_MiB"] = double(usage.redactedBaseBytes) / (1 << 20);  // budget 128
    state.counters["annotations"] = double(overlay.view->annotations().size());
}

void BM_ToolBlurRectangle(benchmark::State& state) {
    dragOutWithTool(state, CaptureMosaicRedactionType::gaussianBlur, int(state.range(0)));
}
BENCHMARK(BM_ToolBlurRectangle)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(400);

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
    return tarnix::bench::runBenchmarks(argc, argv);
}
