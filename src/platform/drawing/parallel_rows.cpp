#include "platform/drawing/parallel_rows.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnix::platform {

namespace {
// Below a megapixel the thread's start-up, and on a busy machine its wait for a processor,
// outweigh the work: a pass over a 512 x 512 tile, which the overlay's editing scene converts
// for display on every frame of an annotation's move, takes a tenth of a millisecond alone.
constexpr int64_t kThreadedMinPixels = int64_t(1) << 20;
// A pass over a whole desktop is bound by memory and by the page faults of its fresh buffer
// more than by arithmetic: past two bands, more threads only wait longer to be scheduled on a
// busy machine (measured: one 2560 x 1440 pass takes about 6 ms alone, 7 in two bands and 11
// in eight with every core busy, and two bands halve it on an idle machine).
constexpr int kMaxBands = 2;
}  // namespace

void forEachRowBand(int rows, int pixelsPerRow, const std::function<void(int begin, int end)>& pass) {
    if (rows <= 0) return;
    const int64_t pixels = int64_t(rows) * std::max(pixelsPerRow, 1);
    int bands = pixels < kThreadedMinPixels
                    ? 1
                    : std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(kMaxBands, rows));
    const int step = (rows + bands - 1) / bands;
    std::vector<std::jthread> threads;
    int begin = step;
    for (; begin < rows; begin += step) {
        const int end = std::min(rows, begin + step);
        try {
            threads.emplace_back([&pass, begin, end] { pass(begin, end); });
        } catch (const std::system_error&) {
            break;  // the calling thread takes the rest
        }
    }
    pass(0, std::min(rows, step));
    if (begin < rows) pass(begin, rows);
}

}  // namespace tarnix::platform
