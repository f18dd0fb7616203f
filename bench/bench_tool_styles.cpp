// Saving the tool styles when an annotation is finished, beside the frame that finish draws.
//
// Every finished annotation (and every style change) hands the tool styles to the store. A
// write of the user defaults locks them, reads and parses the whole document, writes a
// temporary file, fsyncs and renames it: on the interface thread that delays the frame of the
// mouse-up. Each case finishes a rectangle in the overlay (2560 x 1440 at scale 1) over a
// settings document of the usual size, and times the mouse-up and its repaint as one frame:
//   store:0  no store (the frame alone: the baseline of the same run);
//   store:1  every save written at once on the interface thread (how saving used to work);
//   store:2  the tool-preferences store, the styles unchanged (nothing to write);
//   store:3  the tool-preferences store, a style changed before every finish (a write queued
//            for the store's own thread).
// The settings folder is below TARNIX_BENCH_DIR, else the working folder (a real disk: fsync
// is the larger part of a write).

#include <unistd.h>

#include <filesystem>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/watermark_spec.h"
#include "overlay_bench_support.h"
#include "platform/core/user_defaults.h"
#include "platform/core/uuid.h"

namespace {

using namespace tarnix;
using namespace tarnix::bench;

constexpr int kWidth = 2560, kHeight = 1440;

// What saving did before: encode, then replace the defaults there and then.
class WriteEverySave final : public AnnotationToolPreferencesStoring {
  public:
    explicit WriteEverySave(platform::UserDefaults& defaults) : defaults_(defaults) {}
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return AnnotationToolPreferences{};
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext context) override {
        auto text = preferences.encoded();
        if (!text) return std::unexpected(AnnotationToolPreferencesStoreError::encodingFailed);
        const std::string key = std::string(AnnotationToolPreferencesStore::defaultKeyPrefix) + "." +
                                std::string(keySuffix(context));
        if (!defaults_.setData(key, *text))
            return std::unexpected(AnnotationToolPreferencesStoreError::writeFailed);
        return {};
    }

  private:
    platform::UserDefaults& defaults_;
};

// Changes a remembered option before every save, so that every save has something to write.
class ChangeEverySave final : public AnnotationToolPreferencesStoring {
  public:
    explicit ChangeEverySave(AnnotationToolPreferencesStoring& store) : store_(store) {}
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext context) const override {
        return store_.load(context);
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext context) override {
        AnnotationToolPreferences changed = preferences;
        changed.gaussianBlurValue = 5 + (++saves_ % 16);
        return store_.save(changed, context);
    }

  private:
    AnnotationToolPreferencesStoring& store_;
    int saves_ = 0;
};

// A settings folder holding a document of the usual size: the application's settings, the
// tool styles and the watermark of every editing context.
struct SettingsFolder {
    std::filesystem::path path;
    std::unique_ptr<platform::UserDefaults> defaults;
    SettingsFolder() {
        const char* base = std::getenv("TARNIX_BENCH_DIR");
        path = std::filesystem::path(base ? base : ".") /
               ("tarnix-bench-tool-styles-" + platform::Uuid::random().lowercaseString());
        defaults = std::make_unique<platform::UserDefaults>(path);
        defaults->setData("appSettings.v1", R"({"language":"english","hotkeys":{}})");
        defaults->setData(
            "preferencesSettings.v1",
            R"({"filenameTemplate":"tarnix_{yyyyMMdd}_{HHmmss}","showsShortcutFeedback":true})");
        AnnotationToolPreferencesStore store(*defaults);
        for (auto context :
             {AnnotationToolPreferencesContext::capture, AnnotationToolPreferencesContext::longImage,
              AnnotationToolPreferencesContext::pinnedImage, AnnotationToolPreferencesContext::teachingPen}) {
            store.save(AnnotationToolPreferences{}, context);
            WatermarkPreferences watermark;
            watermark.template_ = "Confidential $yyyy-MM-dd$";
            saveWatermarkPreferences(*defaults, context, watermark);
        }
    }
    ~SettingsFolder() {
        defaults.reset();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The overlay over the desktop with the given store; a selection made and the rectangle tool on.
struct Overlay {
    explicit Overlay(AnnotationToolPreferencesStoring& store)
        : image(gradientDesktop(kWidth, kHeight)),
          target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, kWidth, kHeight);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<MeasuredView>(image, image, AppSettings{}, configuration,
                                                    Rect(0, 0, kWidth, kHeight), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        view->mouseDown(at({200, 200}));
        view->mouseUp(at({2200, 1200}));
        view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
        paint();
    }
    void paint() {
        if (view->dirty.isEmpty()) view->setNeedsDisplay();
        view->paintInto(target);
        view->dirty = QRegion();
    }
    static platform::MouseEvent at(Point p) {
        platform::MouseEvent e;
        e.locationInWindow = p;
        e.clickCount = 1;
        return e;
    }
    platform::Image image;
    QImage target;
    std::unique_ptr<SelectionOverlayWindow> window;
    MeasuredView* view = nullptr;
};

void BM_FinishRectangle(benchmark::State& state) {
    SettingsFolder settings;
    // Every case starts from the same remembered styles, so that every frame draws alike.
    NullStore none;
    none.preferences = AnnotationToolPreferences{};
    WriteEverySave everySave(*settings.defaults);
    AnnotationToolPreferencesStore store(*settings.defaults);
    ChangeEverySave changing(store);
    AnnotationToolPreferencesStoring* stores[] = {&none, &everySave, &store, &changing};
    const char* labels[] = {"no store (frame alone)", "written on the interface thread (before)",
                            "store, styles unchanged", "store, a style changed every time"};
    state.SetLabel(labels[state.range(0)]);
    Overlay overlay(*stores[state.range(0)]);
    FrameTimes frames;
    int i = 0;
    for (auto _ : state) {
        // A new rectangle of 200 x 150 points in the selection, drawn up to its mouse-up.
        const double x = 300 + (i % 8) * 220, y = 300 + (i / 8 % 4) * 200;
        ++i;
        overlay.view->mouseDown(Overlay::at({x, y}));
        overlay.view->mouseDragged(Overlay::at({x + 100, y + 75}));
        overlay.view->mouseDragged(Overlay::at({x + 200, y + 150}));
        overlay.paint();
        frames.measure([&] {
            overlay.view->mouseUp(Overlay::at({x + 200, y + 150}));
            overlay.paint();
        });
        // Keeps the list short, as in a real capture, so that every frame draws alike.
        if (i % 32 == 0) overlay.view->setAnnotations({});
    }
    frames.report(state);
    store.flush();
}

BENCHMARK(BM_FinishRectangle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    return tarnix::bench::runBenchmarks(argc, argv);
}
