// Diagnostic log store: events written per second when four threads log at once (log()
// calls plus the flush that waits for the writes), and how long one log() call holds its
// caller. Baseline: appending the same line with open/write/close, the least the store
// does per record.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "diagnostics/diagnostic_log_store.h"

namespace {

namespace fs = std::filesystem;
using tarnix::DiagnosticLogCategory;
using tarnix::DiagnosticLogLevel;
using tarnix::DiagnosticLogStore;

fs::path benchFolder(const char* name) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarnix-bench-diagnostics-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    return folder;
}

std::unique_ptr<DiagnosticLogStore> makeStore(const fs::path& folder) {
    DiagnosticLogStore::Environment environment;
    environment.osLogSink = [](DiagnosticLogLevel, std::string_view) {};  // keep the system log out of it
    return std::make_unique<DiagnosticLogStore>(folder, DiagnosticLogStore::Configuration{}, environment);
}

const tarnix::DiagnosticMetadata kMetadata = {{"mode", "region"}, {"width", "1280"}, {"height", "800"}};

void logOne(DiagnosticLogStore& store) {
    store.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "capture_save_completed", kMetadata,
              false);
}

// Four threads log `perThread` events each; the time runs until flush() saw them written.
void BM_LogFromFourThreadsUntilWritten(benchmark::State& state) {
    const auto perThread = static_cast<int>(state.range(0));
    const fs::path folder = benchFolder("threads");
    auto store = makeStore(folder);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) logOne(*store);
            });
        }
        for (auto& thread : threads) thread.join();
        store->flush();
    }
    state.SetItemsProcessed(state.iterations() * 4 * perThread);
    store.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_LogFromFourThreadsUntilWritten)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time log() keeps its caller, with the store's queue busy writing: mean per call
// (the benchmark's own figure), and the 99th percentile and worst call in microseconds.
void BM_LogCallerBlocking(benchmark::State& state) {
    const fs::path folder = benchFolder("blocking");
    auto store = makeStore(folder);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int64_t sinceFlush = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logOne(*store);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if (++sinceFlush == 20000) {  // bounds the queue's memory between flushes
            state.PauseTiming();
            store->flush();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    store->flush();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["max_us"] = micros.back();
    }
    store.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_LogCallerBlocking)->Iterations(200000)->Unit(benchmark::kMicrosecond);

// Baseline: one line appended with open/write/close, on the calling thread.
void BM_BaselineAppendLine(benchmark::State& state) {
    const fs::path folder = benchFolder("baseline");
    fs::create_directories(folder);
    const fs::path file = folder / "baseline.jsonl";
    const std::string line =
        R"({"schemaVersion":1,"timestamp":"2025-03-04T09:05:07Z","category":"capture","level":"info",)"
        R"("event":"capture_save_completed","metadata":{"height":"800","mode":"region","width":"1280"}})"
        "\n";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
        ::close(fd);
        if (state.iterations() % 20000 == 0) {
            state.PauseTiming();
            fs::remove(file);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(folder);
}
BENCHMARK(BM_BaselineAppendLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
