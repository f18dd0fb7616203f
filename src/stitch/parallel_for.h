#pragma once
// The partition rule of every parallel loop of the matcher: N indexes split into T chunks,
// chunk 0 on the calling thread and chunks 1..T-1 on new worker threads that are always
// joined before the loop returns, even when starting one of them fails.

#include <cstddef>
#include <functional>
#include <thread>

namespace tarnix::stitch {

struct Parallelism {
    // Processors to use; 0 asks the system (a system answer of 0 counts as 1).
    unsigned processors = 0;
    // Starts one worker; empty means std::thread. A starter that throws makes the loop fail.
    std::function<std::thread(std::function<void()>)> startThread;

    unsigned available() const;
};

// Runs work(begin, end) over [0, count) in T = min(processors, cap, count) chunks (cap 0: no
// cap). When a worker cannot be started, or a chunk throws, the workers already started are
// joined and the first exception is rethrown.
void parallelFor(const Parallelism& parallelism, size_t count, size_t cap,
                 const std::function<void(size_t begin, size_t end)>& work);

}  // namespace tarnix::stitch
