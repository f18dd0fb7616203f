/*
 * Splits a range of rows into adjoining bands and runs a callback over them, in parallel when
 * there are enough pixels. The calling thread takes the first band itself, and the jthreads join
 * when the function returns, so capturing `pass` by reference holds. Bands never overlap, but
 * `pass` must bear being called from several threads at once.
 */
#include "platform/parallel_rows.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnix::platform {

namespace {
// Below about a quarter of a megapixel the threads' start-up outweighs the work.
constexpr int64_t kThreadedMinPixels = int64_t(1) << 18;
constexpr int kMaxBands = 8;
}  // namespace

void forEachRowBand(int rows, int pixelsPerRow, const std::function<void(int begin, int end)>& pass) {
    if (rows <= 0) return;
    const int64_t pixels = int64_t(rows) * std::max(pixelsPerRow, 1);
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into one
    // band.
    int bands = pixels < kThreadedMinPixels
                    ? 1
                    : std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(kMaxBands, rows));
    // Rounded up so the bands cover every row: 10 rows in 4 bands give a step of 3, hence 0-3,
    // 3-6, 6-9 and 9-10.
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
    // True only after a thread failed to start: `begin` still marks the first row nobody was
    // given.
    if (begin < rows) pass(begin, rows);
}

}  // namespace tarnix::platform
