/*
 * Splits an index range into contiguous chunks, runs the first on the caller and the others on
 * threads, and rethrows errors only after joining, because the workers refer to locals of this
 * call.
 */
#include "stitch/parallel_for.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace tarnix::stitch {

unsigned Parallelism::available() const {
    unsigned n = processors ? processors : std::thread::hardware_concurrency();
    return n ? n : 1;
}

void parallelFor(const Parallelism& parallelism, size_t count, size_t cap,
                 const std::function<void(size_t, size_t)>& work) {
    if (count == 0) return;
    size_t t = std::min<size_t>(parallelism.available(), count);
    if (cap) t = std::min(t, cap);
    t = std::max<size_t>(t, 1);
    // The 128-bit product cannot overflow. Ten indexes in 4 chunks begin at 0, 2, 5 and 7, so
    // sizes differ by at most one.
    auto chunkBegin = [&](size_t i) { return size_t((unsigned __int128)i * count / t); };
    if (t == 1) {
        work(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(t);
    std::vector<std::thread> workers;
    // Reserved so that push_back never allocates: a throw there would destroy a running thread and
    // end the process.
    workers.reserve(t - 1);
    std::exception_ptr startError;
    for (size_t i = 1; i < t; ++i) {
        size_t begin = chunkBegin(i), end = chunkBegin(i + 1);
        auto body = [&work, &errors, i, begin, end] {
            try {
                work(begin, end);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        };
        try {
            workers.push_back(parallelism.startThread ? parallelism.startThread(body) : std::thread(body));
        } catch (...) {
            startError = std::current_exception();
            break;
        }
    }
    if (!startError) {
        try {
            work(0, chunkBegin(1));
        } catch (...) {
            errors[0] = std::current_exception();
        }
    }
    for (auto& w : workers) {
        if (w.joinable()) w.join();
    }
    if (startError) std::rethrow_exception(startError);
    // The lowest chunk's error wins, not the earliest in time.
    for (auto& e : errors) {
        if (e) std::rethrow_exception(e);
    }
}

}  // namespace tarnix::stitch
