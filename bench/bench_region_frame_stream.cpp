// The scrolling-capture frame stream on the running X display (skipped without DISPLAY), each
// figure beside its baseline from the same run:
//  - BM_StreamFrame: a 1920x1080 region changes (a small window inside it changes colour) and its
//    frame reaches the stream's handler: the server's damage report, the shared-memory read and
//    the conversion to an image.
//  - BM_BareShmGetImage: a bare MIT-SHM get-image of the same region, the limit of any read, and
//    BM_BareShmGetImageAndConvert: the same with the conversion to an image.
//  - BM_StreamFramesWhileStill: frames read and delivered over 2 s while nothing changes on screen
//    (counters reads and frames; the goal is none).

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/core/screen.h"
#include "platform/drawing/pixel_rows.h"
#include "platform/x11/region_frame_stream.h"

namespace {

using namespace tarnix::platform;

constexpr int kWidth = 1920, kHeight = 1080;

// The region in screen space: the top-left 1920x1080 pixels of the primary screen.
Rect benchRegion() {
    return rectFromQt(QRectF(0, 0, kWidth, kHeight));
}

// Counts the frames the handler receives and lets the bench wait for the next one.
struct FrameCounter {
    std::mutex mutex;
    std::condition_variable arrived;
    uint64_t frames = 0;
    void add() {
        std::lock_guard lock(mutex);
        ++frames;
        arrived.notify_all();
    }
    bool waitBeyond(uint64_t seen, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return frames > seen; });
    }
    uint64_t count() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

// A small window inside the region, on a connection of its own, that changes colour on demand.
class Changer {
  public:
    Changer() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {0x000000, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 32, 32, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        sync();
    }
    ~Changer() {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }
    void change() {
        colour_ = colour_ == 0x000000 ? 0xffffff : 0x000000;
        xcb_change_window_attributes(c_, window_, XCB_CW_BACK_PIXEL, &colour_);
        xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
        xcb_flush(c_);
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    uint32_t colour_ = 0;
};

void BM_StreamFrame(benchmark::State& state) {
    Changer changer;
    FrameCounter counter;
    auto stream = startRegionFrameStream(benchRegion(), [&](Image) { counter.add(); },
                                         {.maximumFramesPerSecond = 1000});
    if (!stream) {
        state.SkipWithError(describe(stream.error()));
        return;
    }
    counter.waitBeyond(0, std::chrono::seconds(5));
    for (auto _ : state) {
        const uint64_t seen = counter.count();
        changer.change();
        if (!counter.waitBeyond(seen, std::chrono::seconds(5))) {
            state.SkipWithError("no frame after a change");
            return;
        }
    }
    state.counters["reads"] = double((*stream)->framesRead());
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// The bare reads, on a connection and a segment of their own.
class BareReader {
  public:
    BareReader() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        id_ = shmget(IPC_PRIVATE, size_t(kWidth) * kHeight * 4, IPC_CREAT | 0600);
        address_ = shmat(id_, nullptr, 0);
        shmctl(id_, IPC_RMID, nullptr);
        segment_ = xcb_generate_id(c_);
        xcb_shm_attach(c_, segment_, uint32_t(id_), 0);
    }
    ~BareReader() {
        xcb_shm_detach(c_, segment_);
        shmdt(address_);
        xcb_disconnect(c_);
    }
    bool read() {
        auto* reply = xcb_shm_get_image_reply(
            c_,
            xcb_shm_get_image(c_, root_, 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr);
        std::free(reply);
        return reply != nullptr;
    }
    const uint8_t* data() const { return static_cast<const uint8_t*>(address_); }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    int id_ = -1;
    void* address_ = nullptr;
    uint32_t segment_ = 0;
};

void BM_BareShmGetImage(benchmark::State& state) {
    BareReader reader;
    if (!reader.read()) {
        state.SkipWithError("no shared-memory read");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(reader.read());
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_BareShmGetImageAndConvert(benchmark::State& state) {
    BareReader reader;
    if (!reader.read()) {
        state.SkipWithError("no shared-memory read");
        return;
    }
    for (auto _ : state) {
        reader.read();
        QImage image(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < kHeight; ++y)
            pixel_rows::swapRedBlue(reinterpret_cast<const uint32_t*>(reader.data() + size_t(y) * kWidth * 4),
                                    reinterpret_cast<uint32_t*>(image.scanLine(y)), kWidth, 0xFF000000u);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_StreamFramesWhileStill(benchmark::State& state) {
    FrameCounter counter;
    auto stream = startRegionFrameStream(benchRegion(), [&](Image) { counter.add(); });
    if (!stream) {
        state.SkipWithError(describe(stream.error()));
        return;
    }
    counter.waitBeyond(0, std::chrono::seconds(5));
    // Settled: what the start itself changed on screen has been read.
    for (uint64_t seen = ~uint64_t(0); seen != (*stream)->framesRead();) {
        seen = (*stream)->framesRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (auto _ : state) {
        const uint64_t reads = (*stream)->framesRead(), frames = (*stream)->framesDelivered();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["reads"] = double((*stream)->framesRead() - reads);
        state.counters["frames"] = double((*stream)->framesDelivered() - frames);
    }
}

BENCHMARK(BM_StreamFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareShmGetImageAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamFramesWhileStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("bench_region_frame_stream: skipped, no X display (DISPLAY is unset)\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
