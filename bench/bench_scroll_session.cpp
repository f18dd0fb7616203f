// Scrolling-capture session benchmarks, the real session over the real stitching worker with a
// synthetic frame source (a text-like document of numbered lines, 1920 x 1080 frames moved 120
// rows a frame):
//  - BM_SessionKeepsUp: a source that delivers 10 frames a second for 6 s while the user
//    "scrolls" steadily; counters frames_delivered / frames_taken / frames_appended /
//    frames_dropped, output_height and the stitcher's answers (kind_*), beside the engine's bare
//    append of the same frames measured in the same run (bare_append_ms).
//  - BM_Session100kRows: resident memory (MiB) sampled after every append while the session
//    stitches 100,000 rows from a source that answers at once: rss_first, rss_at_25k/50k/75k,
//    rss_last, rss_max, beside the process before the session started (rss_before), the
//    engine's byte budget and the size the output would have in memory (output_mib).
// Every wait is bounded: a run that stops appending ends the program with the stitcher's answers.
// Run one benchmark per process (--benchmark_filter) for memory figures: an earlier one leaves
// the allocator's pages behind.
//  - BM_ReturnToFinalImage20kRows: from finish() to the final image handed over for a 20,000-row
//    capture, beside the bridge's own finalImage() of the same height (bare_final_ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/core/task.h"
#include "scroll/scroll_capture_bridge_worker.h"
#include "scroll/scroll_capture_session.h"

namespace {

using namespace tarnix;
using platform::Image;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStep = 120;

uint32_t mix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return uint32_t(v);
}

constexpr int kLineHeight = 22;
constexpr int kGlyphRows = 14;   // the text rows of a line; the rest is leading
constexpr int kGutter = 130;     // the line number's column, left of the text
constexpr int kNumberBits = 20;  // enough for every line of the longest run

// The body text of the document scrolled to `offset`: lines of dark words on white paper. The
// words repeat every `period` lines, so a rendered stretch of the body wraps round seamlessly;
// the gutter is left blank for the line numbers.
Image renderBody(int64_t offset, int height, int64_t period) {
    auto made = Image::create(kWidth, height);
    Image image = *made;
    QImage& q = image.mutableQImage();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = q.scanLine(y);
        std::memset(row, 255, size_t(kWidth) * 4);
        const int64_t docY = offset + y;
        const int64_t line = (docY / kLineHeight) % period, r = docY % kLineHeight;
        if (r >= kGlyphRows) continue;
        uint32_t state = mix(uint64_t(line) + 1);
        int x = kGutter + int(state % 40);
        while (x < kWidth - 80) {
            state = mix(state);
            const int word = 8 + int(state % 60);
            for (int i = x; i < x + word; ++i) {
                if (mix(uint64_t(i) * 31 + uint64_t(line) * 7 + uint64_t(r)) % 3 == 0) {
                    row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = 30;
                }
            }
            x += word + 6 + int(state % 9);
        }
    }
    return image;
}

// Frames are cut from one rendered stretch of the body (a copy, as a stream's frame is), so that
// making a frame costs what a stream's delivery does, not the drawing. Each line then gets its
// own number in the gutter, drawn as dark glyph-sized marks, as an editor or a numbered listing
// shows it: like a real page, no two stretches of the document are alike, however long the run.
// (Cutting frames from a stretch that jumps back to its start gives a page whose content
// repeats, which the stitcher rightly refuses or reports as already captured.)
Image documentFrame(int64_t offset) {
    static constexpr int64_t kPeriodLines = 728;
    static constexpr int64_t kStretch = kPeriodLines * kLineHeight;
    static const Image body = renderBody(0, int(kStretch + kHeight), kPeriodLines);
    const int64_t start = offset % kStretch;
    Image frame(body.qimage().copy(0, int(start), kWidth, kHeight));
    QImage& q = frame.mutableQImage();
    for (int y = 0; y < kHeight; ++y) {
        const int64_t docY = offset + y;
        const int64_t r = docY % kLineHeight;
        if (r >= kGlyphRows) continue;
        const uint64_t line = uint64_t(docY / kLineHeight);
        uint8_t* row = q.scanLine(y);
        for (int bit = 0; bit < kNumberBits; ++bit) {
            if (!((line >> bit) & 1)) continue;
            const int x0 = 8 + bit * 6;
            for (int i = x0; i < x0 + 4; ++i) {
                if ((r + i) % 5 == 0) continue;  // glyph-like strokes, not solid blocks
                row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = 30;
            }
        }
    }
    return frame;
}

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// The synthetic source: frame n is the document at n * kStep; with a pace, frames appear at
// that rate and a request gets the newest one (older ones are dropped, as a stream's are).
class SyntheticSource final : public ScrollRegionCapturing {
  public:
    explicit SyntheticSource(std::chrono::milliseconds pace) : pace_(pace) {}
    platform::Task<ScrollCaptureResult<Image>> captureImage(platform::Rect) override {
        // The scrolling starts with the first request (the first scroll arms sampling).
        if (!clock_.isValid()) clock_.start();
        ++taken;
        int64_t frame = 0;
        if (pace_.count() > 0) {
            // Wait for the next frame the stream would deliver, then take the newest.
            const int64_t next = std::max<int64_t>(lastFrame_ + 1, clock_.elapsed() / pace_.count());
            const int64_t due = next * pace_.count() - clock_.elapsed();
            if (due > 0) co_await platform::sleepFor(std::chrono::milliseconds(due));
            frame = clock_.elapsed() / pace_.count();
        } else {
            frame = lastFrame_ + 1;
        }
        delivered = std::max(delivered, frame);
        lastFrame_ = frame;
        co_return documentFrame(frame * kStep);
    }
    int64_t taken = 0;
    int64_t delivered = 0;

  private:
    std::chrono::milliseconds pace_;
    QElapsedTimer clock_;
    int64_t lastFrame_ = 0;
};

class NoMonitor final : public ScrollActivityMonitoring {
  public:
    std::function<void(ScrollCaptureScrollActivity)> onScroll;
    void start(std::function<void(ScrollCaptureScrollActivity)> scroll,
               std::function<void(ScrollCaptureTerminalCommand)>) override {
        onScroll = std::move(scroll);
    }
    void stop() override {}
};

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_scroll_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done`; a wait that runs past `limit` ends the bench loudly
// instead of spinning for ever when the session stops appending.
template <typename Pred>
void spin(Pred done, std::chrono::seconds limit, const char* what) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > std::chrono::milliseconds(limit).count()) {
            std::fprintf(stderr, "bench_scroll_session: gave up waiting for %s after %lld s\n", what,
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct Run {
    std::shared_ptr<ScrollCaptureSession> session;
    std::shared_ptr<SyntheticSource> source;
    std::shared_ptr<NoMonitor> monitor;
    int64_t appended = 0;
    int64_t outputHeight = 0;
    std::map<int64_t, int64_t> kinds;
};

// Waits until the stitched output is `target` rows tall. Ends the bench loudly, with what the
// stitcher answered, when nothing has been appended for 20 s or sampling has stopped.
void waitForHeight(const Run& run, int64_t target) {
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
    int64_t height = run.outputHeight;
    while (run.outputHeight < target) {
        if (run.outputHeight != height) {
            height = run.outputHeight;
            sinceGrowth.restart();
        }
        const bool stalled = sinceGrowth.elapsed() > 20'000;
        if (stalled || !run.session->isSamplingArmed()) {
            std::fprintf(stderr, "bench_scroll_session: output stopped at %lld of %lld rows (%s); answers:",
                         static_cast<long long>(run.outputHeight), static_cast<long long>(target),
                         stalled ? "nothing appended for 20 s" : "sampling stopped");
            for (const auto& [kind, count] : run.kinds)
                std::fprintf(stderr, " %s=%lld", appendKindName(kind).c_str(), static_cast<long long>(count));
            std::fprintf(stderr, "\n");
            std::fflush(stderr);
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A session over the real worker, started and armed with a scroll down.
std::unique_ptr<Run> startRun(std::chrono::milliseconds pace,
                              std::function<void(const Run&)> afterAppend = {}) {
    application();
    auto run = std::make_unique<Run>();
    run->source = std::make_shared<SyntheticSource>(pace);
    run->monitor = std::make_shared<NoMonitor>();
    auto worker = std::make_shared<ScrollCaptureBridgeWorker>(
        stitch::ScrollCaptureImageBridge::create(scrollCaptureByteBudget(physicalMemoryBytes())));
    ScrollCaptureSeed seed;
    seed.screenRect = {{0, 0}, {double(kWidth), double(kHeight)}};
    seed.frozenImage = documentFrame(0);
    Run* raw = run.get();
    auto lastAppend = std::make_shared<QElapsedTimer>();
    run->session = ScrollCaptureSession::create(
        seed, {run->source, worker, std::make_shared<ContinuousScrollCaptureClock>(), run->monitor, nullptr},
        [raw, afterAppend](const ScrollCapturePresentationUpdate& u) {
            if (auto* a = std::get_if<ScrollCapturePresentationUpdate::Append>(&u.value)) {
                if (a->update.kind == int64_t(ScrollCaptureAppendKind::appended)) ++raw->appended;
                ++raw->kinds[a->update.kind];
                raw->outputHeight = a->update.outputHeight;
                if (afterAppend) afterAppend(*raw);
            }
        });
    auto started = run->session->start();
    spin([&] { return started.isDone(); }, std::chrono::seconds(10), "the session to start");
    run->monitor->onScroll({ScrollCaptureDirection::up, 120, ScrollCaptureDirection::down});
    return run;
}

// The engine's bare append of the same frames, in this run.
double bareAppendMs(int frames) {
    auto bridge = stitch::ScrollCaptureImageBridge::create(scrollCaptureByteBudget(physicalMemoryBytes()));
    std::vector<Image> images;
    for (int i = 0; i <= frames; ++i) images.push_back(documentFrame(int64_t(i) * kStep));
    (void)bridge->appendImage(images[0]);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i)
        (void)bridge->appendImage(images[size_t(i)], int64_t(ScrollCaptureDirection::up));
    return double(t.nsecsElapsed()) / 1e6 / frames;
}

void BM_SessionKeepsUp(benchmark::State& state) {
    for (auto _ : state) {
        auto run = startRun(std::chrono::milliseconds(100));
        QElapsedTimer t;
        t.start();
        spin([&] { return t.elapsed() > 6000; }, std::chrono::seconds(10), "6 s of scrolling");
        auto finished = run->session->finish();
        spin([&] { return finished.isDone(); }, std::chrono::seconds(120), "the final image");
        const int64_t delivered = run->source->delivered;
        state.counters["frames_delivered"] = double(delivered);
        state.counters["frames_taken"] = double(run->source->taken);
        state.counters["frames_appended"] = double(run->appended);
        state.counters["frames_dropped"] = double(std::max<int64_t>(0, delivered - run->appended));
        state.counters["output_height"] = double(run->outputHeight);
        for (const auto& [kind, count] : run->kinds)
            state.counters["kind_" + appendKindName(kind)] = double(count);
        state.counters["bare_append_ms"] = bareAppendMs(20);
    }
}
BENCHMARK(BM_SessionKeepsUp)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Session100kRows(benchmark::State& state) {
    for (auto _ : state) {
        // The baseline: this process before the session starts, the document already rendered.
        (void)documentFrame(0);
        const double before = residentMiB();
        double first = 0, last = 0, most = 0;
        std::map<int64_t, double> atQuarter;  // resident memory as the output passes 25k, 50k, 75k rows
        auto run = startRun(std::chrono::milliseconds(0), [&](const Run& r) {
            const double rss = residentMiB();
            if (first == 0) first = rss;
            const int64_t quarter = r.outputHeight / 25'000;
            if (quarter >= 1 && quarter <= 3 && !atQuarter.contains(quarter)) atQuarter[quarter] = rss;
            last = rss;
            most = std::max(most, rss);
        });
        waitForHeight(*run, 100'000);
        run->session->cancel();
        state.counters["rss_before_mib"] = before;
        state.counters["budget_mib"] =
            double(scrollCaptureByteBudget(physicalMemoryBytes())) / (1024.0 * 1024.0);
        state.counters["output_mib"] = double(run->outputHeight) * kWidth * 4 / (1024.0 * 1024.0);
        state.counters["rss_first_mib"] = first;
        for (const auto& [quarter, rss] : atQuarter)
            state.counters["rss_at_" + std::to_string(quarter * 25) + "k_mib"] = rss;
        state.counters["rss_last_mib"] = last;
        state.counters["rss_max_mib"] = most;
        state.counters["output_height"] = double(run->outputHeight);
    }
}
BENCHMARK(BM_Session100kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReturnToFinalImage20kRows(benchmark::State& state) {
    for (auto _ : state) {
        auto run = startRun(std::chrono::milliseconds(0));
        waitForHeight(*run, 20'000);
        QElapsedTimer t;
        t.start();
        auto finished = run->session->finish();
        spin([&] { return finished.isDone(); }, std::chrono::seconds(120), "the final image");
        const double sessionMs = double(t.nsecsElapsed()) / 1e6;
        const int64_t height =
            finished.result() && finished.result()->has_value() ? (*finished.result())->pixelHeight() : 0;

        auto bridge =
            stitch::ScrollCaptureImageBridge::create(scrollCaptureByteBudget(physicalMemoryBytes()));
        (void)bridge->appendImage(documentFrame(0));
        for (int64_t i = 1; i * kStep + kHeight <= height; ++i)
            (void)bridge->appendImage(documentFrame(i * kStep), int64_t(ScrollCaptureDirection::up));
        t.restart();
        auto bare = bridge->finalImage();
        state.counters["return_to_image_ms"] = sessionMs;
        state.counters["bare_final_ms"] = double(t.nsecsElapsed()) / 1e6;
        state.counters["final_height"] = double(height);
    }
}
BENCHMARK(BM_ReturnToFinalImage20kRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
