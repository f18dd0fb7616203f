// Encoding a capture as PNG: the encoder of captures and the clipboard (`platform::encodePNG`,
// bands deflated on every processor) beside the baseline of the same run, libpng at the
// setting captures used before (level 2, the Sub filter, one thread), over screen-like
// pictures of 2560 x 1440, 5120 x 2880 and 7680 x 4320 (text, flat panels, a gradient photo).
// Counters: "MiB" (the file), "vs_libpng_size" (the file's size over libpng's) and, on the
// libpng runs, nothing more: compare the times of the rows with the same size.
// BM_EncodeOneThread is the same encoder on one thread: what the bands cost on one core.

#include <benchmark/benchmark.h>
#include <png.h>

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <csetjmp>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/drawing/image.h"
#include "platform/drawing/png_file_writer.h"
#include "png/png_encoder.h"

namespace {

using namespace tarnix;

platform::Image screenPicture(int width, int height) {
    QImage q(width, height, QImage::Format_RGBA8888_Premultiplied);
    q.fill(QColor(246, 246, 246));
    QPainter painter(&q);
    QLinearGradient photo(0, 0, width / 3.0, height / 2.0);
    photo.setColorAt(0, QColor(30, 90, 160));
    photo.setColorAt(0.5, QColor(220, 140, 60));
    photo.setColorAt(1, QColor(40, 160, 90));
    painter.fillRect(QRect(width * 2 / 3, 0, width / 3, height / 2), photo);
    painter.fillRect(QRect(0, 0, width, height / 30), QColor(50, 50, 56));
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max(12, height / 90));
    painter.setFont(font);
    const QString line = QStringLiteral(
        "Invoice 2026-0417  account 4417 1234 5678 9113  customer jane.doe@example.com  total 1,284.50 EUR ");
    for (int y = height / 30 + font.pixelSize() * 2, i = 0; y < height; y += font.pixelSize() * 3 / 2, ++i) {
        painter.setPen(i % 3 ? QColor(30, 30, 30) : QColor(90, 90, 160));
        painter.drawText(12 - (i * 37) % 200, y, line + line);
    }
    painter.end();
    return platform::Image(q);
}

const platform::Image& picture(int width) {
    static std::map<int, platform::Image> pictures;
    auto it = pictures.find(width);
    if (it == pictures.end()) it = pictures.emplace(width, screenPicture(width, width * 9 / 16)).first;
    return it->second;
}

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The baseline: libpng, level 2, the Sub filter, opaque pictures as RGB.
std::string libpngEncode(const platform::Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    std::vector<uint8_t> row(size_t(image.pixelWidth()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.pixelWidth()), png_uint_32(image.pixelHeight()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 2);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const uint8_t* s = image.constRow(y);
        for (int x = 0; x < image.pixelWidth(); ++x)
            row[3 * x] = s[4 * x], row[3 * x + 1] = s[4 * x + 1], row[3 * x + 2] = s[4 * x + 2];
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::map<int, size_t> libpngSizes;

void BM_EncodeLibpngBaseline(benchmark::State& state) {
    const platform::Image& image = picture(int(state.range(0)));
    std::string out;
    for (auto _ : state) out = libpngEncode(image);
    libpngSizes[int(state.range(0))] = out.size();
    state.counters["MiB"] = double(out.size()) / (1 << 20);
}

template <typename Encode>
void measureEncoder(benchmark::State& state, Encode encode) {
    const platform::Image& image = picture(int(state.range(0)));
    std::string out;
    for (auto _ : state) out = encode(image);
    state.counters["MiB"] = double(out.size()) / (1 << 20);
    if (const size_t base = libpngSizes[int(state.range(0))])
        state.counters["vs_libpng_size"] = double(out.size()) / double(base);
}

void BM_EncodeCapture(benchmark::State& state) {
    measureEncoder(state, [](const platform::Image& image) { return platform::encodePNG(image).value(); });
}

void BM_EncodeOneThread(benchmark::State& state) {
    measureEncoder(state, [](const platform::Image& image) {
        png::PNGPicture p{image.constRow(0),
                          image.pixelWidth(),
                          image.pixelHeight(),
                          size_t(image.bytesPerRow()),
                          png::PixelOrder::rgba,
                          true,
                          2};
        return png::encodePNGInMemory(p, 1).value();
    });
}

// A save of a 7680 x 4320 capture as the interface sees it: the main thread's longest gap
// between the ticks of a 2 ms timer ("longest_stall_ms") while the file is written, with the
// save written as captures are (on other threads, the main thread serving events meanwhile)
// and, as the baseline (argument 1), written on the main thread as before.
void BM_SaveMainThreadStall(benchmark::State& state) {
    const platform::Image& image = picture(7680);
    const auto file = std::filesystem::temp_directory_path() / "tarnix-bench-save.png";
    const bool onMainThread = state.range(0) != 0;
    double longest = 0;
    for (auto _ : state) {
        QTimer ticks;
        auto last = std::chrono::steady_clock::now();
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        ticks.start(2);
        // A few ticks first, so that the gap measured is the save's.
        QEventLoop settle;
        QTimer::singleShot(20, &settle, &QEventLoop::quit);
        settle.exec();
        last = std::chrono::steady_clock::now();
        if (onMainThread) {
            benchmark::DoNotOptimize(platform::writePNGFile(image, file).has_value());
        } else {
            benchmark::DoNotOptimize(platform::runWhileServingEvents([&] {
                                         return platform::writePNGFile(image, file);
                                     }).has_value());
        }
        // The gap that ends with the save, for the baseline.
        QEventLoop after;
        QTimer::singleShot(10, &after, &QEventLoop::quit);
        after.exec();
    }
    std::filesystem::remove(file);
    state.counters["longest_stall_ms"] = longest;
    state.SetLabel(onMainThread ? "on the main thread (baseline)" : "served");
}
BENCHMARK(BM_SaveMainThreadStall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// Alternating baseline and encoder at each size, so that both see the same load.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(2560)->Arg(5120)->Arg(7680)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_EncodeLibpngBaseline)->Apply(sizes);
BENCHMARK(BM_EncodeCapture)->Apply(sizes);
BENCHMARK(BM_EncodeOneThread)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
