// Stitching engine benchmarks:
//  - BM_AppendFrame: time of one append of a text-like frame (or one of flat colour bands)
//    scrolled by 120 rows, with the memcmp of the same two frames measured in the same run as
//    the baseline (counter append_over_memcmp, from the medians of both).
//  - BM_Stitch100kRows: resident memory while a 100,000-row picture is stitched under a
//    64 MiB budget (sampled after every append), which must not grow with the height.
//  - BM_WritePNG / BM_LibpngBaseline: the streaming PNG writer against libpng at the same
//    zlib level on the same picture (bytes per second of raw RGBA, and the file sizes).
//  - BM_WritePNGWorkers: the writer with 1, 2, 4 and all processors' workers, with its
//    speed-up over one worker measured in the same iterations.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "stitch/scroll_capture_bridge.h"
#include "stitch/scroll_stitch_session.h"
#include "stitch/streaming_png_writer.h"

namespace {

using namespace tarnix::stitch;
namespace fs = std::filesystem;

fs::path benchTemporaryDirectory() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = cache && *cache ? fs::path(cache) : fs::path(home ? home : "/tmp") / ".cache";
    fs::path dir = base / "tarnix" / "tmp";
    fs::create_directories(dir);
    return dir;
}

uint32_t mix(uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return uint32_t(v);
}

// Row y of an endless text-like document: lines of dark words on white paper.
void renderDocumentRow(int64_t y, int32_t width, uint8_t* bgra) {
    std::memset(bgra, 255, size_t(width) * 4);
    const int64_t line = y / 22, r = y % 22;
    if (r >= 14) return;
    uint32_t state = mix(uint64_t(line) + 1);
    int32_t x = 10 + int32_t(state % 40);
    while (x < width - 20) {
        state = mix(state);
        int32_t word = 8 + int32_t(state % 60);
        uint8_t ink = uint8_t(state >> 24) % 90;
        for (int32_t xx = x; xx < std::min(width, x + word); ++xx) {
            if ((xx * 7 + r * 13 + line) % 5 == 0) continue;
            uint8_t* p = bgra + size_t(xx) * 4;
            p[0] = ink, p[1] = uint8_t(ink + r * 3), p[2] = uint8_t(ink / 2 + (xx % 11) * 4);
        }
        x += word + 6 + int32_t((state >> 8) % 14);
    }
}

// Row y of an endless page of flat colour bands 40 rows tall, each its own colour, in a
// column beside a plain margin, with a 1-row grey line under every other band.
void renderBandRow(int64_t y, int32_t width, uint8_t* bgra) {
    std::memset(bgra, 250, size_t(width) * 4);
    const int64_t band = y / 40;
    const uint32_t c = mix(uint64_t(band) + 7);
    const bool line = band % 2 == 0 && y % 40 == 39;
    for (int32_t x = 24; x < std::min(width, 584); ++x) {
        uint8_t* p = bgra + size_t(x) * 4;
        p[0] = line ? 128 : uint8_t(40 + c % 200), p[1] = line ? 128 : uint8_t(40 + (c >> 8) % 200);
        p[2] = line ? 128 : uint8_t(40 + (c >> 16) % 200);
    }
}

// The frame showing document rows [top, top + height), stored bottom row first.
SharedFrame renderFrame(int64_t top, int32_t width, int32_t height, bool bands = false) {
    auto frame = std::make_shared<ScrollFrame>(*ScrollFrame::make(width, height));
    for (int32_t k = 0; k < height; ++k) {
        if (bands) {
            renderBandRow(top + height - 1 - k, width, frame->mutableRow(k));
        } else {
            renderDocumentRow(top + height - 1 - k, width, frame->mutableRow(k));
        }
    }
    return frame;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_AppendFrame(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    ScrollStitchConfiguration config;
    config.maximumAcceptedBytes = 4ull << 30;
    ScrollStitchSession session(config, {benchTemporaryDirectory(), {}});
    int64_t top = 0;
    const bool bands = state.range(3) != 0;
    SharedFrame previous = renderFrame(top, width, height, bands);
    session.append(previous, 0, 0);
    std::vector<double> appendTimes, memcmpTimes;
    std::vector<uint8_t> copy;
    const int32_t preferred = int32_t(state.range(2));
    int64_t appended = 0;
    for (auto _ : state) {
        top += 120;
        SharedFrame next = renderFrame(top, width, height, bands);
        auto t0 = std::chrono::steady_clock::now();
        AppendResult r = session.append(next, preferred, 0);
        auto t1 = std::chrono::steady_clock::now();
        // memcmp stops at the first difference, so the baseline compares the frame with an
        // equal copy of the previous one: one full pass over two frames.
        copy.assign(next->bytes.begin(), next->bytes.end());
        auto t1b = std::chrono::steady_clock::now();
        int same = std::memcmp(copy.data(), next->bytes.data(), next->bytes.size());
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(same);
        if (r.kind == 1) {
            ++appended;
        } else if (r.kind != 5) {
            state.SkipWithError("unexpected append result");
            break;
        }
        const double appendSeconds = std::chrono::duration<double>(t1 - t0).count();
        appendTimes.push_back(appendSeconds);
        memcmpTimes.push_back(std::chrono::duration<double>(t2 - t1b).count());
        state.SetIterationTime(appendSeconds);
        previous = next;
    }
    const double a = median(appendTimes), m = median(memcmpTimes);
    state.counters["append_median_ms"] = a * 1e3;
    state.counters["memcmp_median_ms"] = m * 1e3;
    state.counters["append_over_memcmp"] = m > 0 ? a / m : 0;
    // Frames the engine could not place (kind 5) leave the reference where it was, so the
    // next frame is matched over twice the distance.
    state.counters["appended_share"] = double(appended) / double(state.iterations());
}
// Arguments: width, height, preferred direction (0 none, 2 the scrolling direction, as the
// capture session passes it while the user scrolls), content (0 text, 1 flat colour bands).
BENCHMARK(BM_AppendFrame)
    ->Args({1280, 900, 2, 0})
    ->Args({1280, 900, 2, 1})
    ->Args({1920, 1080, 0, 0})
    ->Args({3840, 2160, 0, 0})
    ->Args({1920, 1080, 2, 0})
    ->Args({3840, 2160, 2, 0})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int64_t residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

void BM_Stitch100kRows(benchmark::State& state) {
    const int32_t width = 800, height = 1000, step = 400;
    const uint64_t budget = 64ull << 20;
    for (auto _ : state) {
        ScrollStitchConfiguration config;
        config.maximumAcceptedBytes = budget;
        ScrollStitchSession session(config, {benchTemporaryDirectory(), {}});
        const int64_t before = residentKiB();
        int64_t peak = before, atQuarter = 0, top = 0;
        session.append(renderFrame(0, width, height), 0, 0);
        while (session.outputHeight(true) < 100000) {
            top += step;
            AppendResult r = session.append(renderFrame(top, width, height), 0, 0);
            if (r.kind != 1) {
                state.SkipWithError("append failed");
                break;
            }
            peak = std::max(peak, residentKiB());
            if (!atQuarter && session.outputHeight(true) >= 25000) atQuarter = peak;
        }
        state.counters["rows"] = session.outputHeight(true);
        state.counters["rss_before_MiB"] = double(before) / 1024;
        state.counters["rss_peak_MiB"] = double(peak) / 1024;
        state.counters["rss_peak_at_25k_rows_MiB"] = double(atQuarter) / 1024;
        state.counters["engine_used_MiB"] = double(session.usedBytes()) / (1 << 20);
        state.counters["budget_MiB"] = double(budget) / (1 << 20);
    }
}
BENCHMARK(BM_Stitch100kRows)->Iterations(1)->Unit(benchmark::kSecond);

struct PngFixture {
    std::unique_ptr<ScrollCaptureBridge> bridge;
    std::vector<uint8_t> rgba;  // the same picture, straight RGBA top row first (opaque)
    int32_t width = 1920, height = 8000;

    PngFixture() {
        bridge = ScrollCaptureBridge::create(1ull << 30, {benchTemporaryDirectory(), {}});
        bridge->appendFrame({renderFrame(0, width, height), 1.0});
        auto image = bridge->finalImage(StitchedPixelOrder::rgba);
        rgba.assign(image->storage.data(), image->storage.data() + image->storage.length());
    }
    static PngFixture& get() {
        static PngFixture fixture;
        return fixture;
    }
};

void BM_WritePNG(benchmark::State& state) {
    PngFixture& f = PngFixture::get();
    const fs::path out = benchTemporaryDirectory() / "bench-stitch-own.png";
    for (auto _ : state) {
        if (!f.bridge->writePNG(out)) state.SkipWithError("export failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rgba.size()));
    state.counters["file_MiB"] = double(fs::file_size(out)) / (1 << 20);
    fs::remove(out);
}
BENCHMARK(BM_WritePNG)->Iterations(3)->Unit(benchmark::kMillisecond);

// The writer with a given number of workers (0: one per processor); each iteration also
// writes the picture with one worker, the baseline of the speed-up counter.
void BM_WritePNGWorkers(benchmark::State& state) {
    PngFixture& f = PngFixture::get();
    const unsigned workers = unsigned(state.range(0));
    const fs::path out = benchTemporaryDirectory() / "bench-stitch-workers.png";
    StreamingPNGRequest request{out, benchTemporaryDirectory(), {}, {}, nullptr};
    auto timed = [&](unsigned n) {
        auto t0 = std::chrono::steady_clock::now();
        if (!encodeStreamingPNG(*f.bridge->engine(), request, n)) state.SkipWithError("export failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> many, one;
    for (auto _ : state) {
        many.push_back(timed(workers));
        state.SetIterationTime(many.back());
        state.PauseTiming();
        one.push_back(timed(1));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rgba.size()));
    state.counters["file_MiB"] = double(fs::file_size(out)) / (1 << 20);
    state.counters["workers"] = double(workers ? workers : std::max(1u, std::thread::hardware_concurrency()));
    state.counters["one_worker_ms"] = median(one) * 1e3;
    state.counters["speedup_over_one"] = median(one) / median(many);
    fs::remove(out);
}
BENCHMARK(BM_WritePNGWorkers)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LibpngBaseline(benchmark::State& state) {
    PngFixture& f = PngFixture::get();
    const fs::path out = benchTemporaryDirectory() / "bench-stitch-libpng.png";
    for (auto _ : state) {
        FILE* file = std::fopen(out.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_compression_level(png, -1);  // zlib's default level, as the streaming writer uses
        png_set_IHDR(png, info, uint32_t(f.width), uint32_t(f.height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < f.height; ++y)
            png_write_row(png, f.rgba.data() + size_t(y) * size_t(f.width) * 4);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.rgba.size()));
    state.counters["file_MiB"] = double(fs::file_size(out)) / (1 << 20);
    fs::remove(out);
}
BENCHMARK(BM_LibpngBaseline)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
