/*
 * Prints a stage's name with a monotonic timestamp in milliseconds to stderr, when the environment
 * asks for it.
 */
#include "platform/core/latency_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarnix::platform {

bool latencyTraceEnabled() {
    // Read once, at the first call; an empty value also turns the trace on.
    static const bool enabled = std::getenv("TARNIX_LATENCY_TRACE") != nullptr;
    return enabled;
}

void traceLatency(std::string_view stage) {
    if (!latencyTraceEnabled()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "tarnix-latency %.*s %.2f\n", int(stage.size()), stage.data(), ms);
}

}  // namespace tarnix::platform
