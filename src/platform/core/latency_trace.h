#pragma once
// An opt-in trace of the capture road's stages, for measuring the time from the hot key to
// the overlay's first frame: with TARNIX_LATENCY_TRACE set in the environment, each stage
// writes one line "tarnix-latency <stage> <ms>" to stderr, the time on the monotonic clock
// (comparable with another process's CLOCK_MONOTONIC on the same machine). Without it a
// stage costs one test of a flag.

#include <string_view>

namespace tarnix::platform {

bool latencyTraceEnabled();
void traceLatency(std::string_view stage);

}  // namespace tarnix::platform
