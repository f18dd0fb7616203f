// Opening the help window warm: show() loads and checks the document in the interface
// language, builds the sidebar, lays out the capture chapter and maps the window. The
// baselines, measured in the same run, are decoding the shipped document alone and laying
// out the same chapter in a bare content view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include "help/help_content_loader.h"
#include "help/help_window_controller.h"
#include "platform/core/bundle.h"

namespace {

using namespace tarnix;

class FixedLanguage final : public AppSettingsStoring {
  public:
    explicit FixedLanguage(AppLanguage language) { settings_.language = language; }
    AppSettings load() override { return settings_; }
    std::expected<void, SettingsStoreError> save(const AppSettings&) override { return {}; }

  private:
    AppSettings settings_;
};

void BM_DecodeDocument(benchmark::State& state) {
    QFile file(*platform::Bundle::main().resourcePath("zh-Hans", "json", "Help"));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        auto document = decodeHelpDocument(std::span<const char>(bytes.constData(), size_t(bytes.size())));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeDocument)->Unit(benchmark::kMillisecond);

void BM_RenderCaptureChapter(benchmark::State& state) {
    HelpContentLoader loader(platform::Bundle::main());
    const HelpDocument document = *loader.loadDocument(AppLanguage::zhHans);
    const HelpChapter& chapter = document.chapters.at(1);
    HelpContentView view(QStringLiteral("unavailable"), [&](const std::string& name) {
        return loader.loadImage(name, AppLanguage::zhHans);
    });
    view.resize(789, 700);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.render(chapter);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RenderCaptureChapter)->Unit(benchmark::kMillisecond);

// Closing ends the session, so every show() is a fresh opening at the capture chapter.
void BM_OpenHelpWindowWarm(benchmark::State& state) {
    FixedLanguage settings(state.range(0) ? AppLanguage::english : AppLanguage::zhHans);
    HelpContentLoader loader(platform::Bundle::main());
    HelpWindowController controller(settings, loader);
    controller.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        controller.window()->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        controller.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OpenHelpWindowWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
