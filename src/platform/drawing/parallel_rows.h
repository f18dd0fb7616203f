#pragma once
// Runs a pass over the rows of a picture in bands, two at most for large pictures (see
// parallel_rows.cpp), and returns when every band is done. Small pictures (or a machine that cannot start a
// thread) run on the calling thread alone. The pass must only touch its own rows.

#include <functional>

namespace tarnix::platform {

// Calls pass(begin, end) for consecutive row bands covering [0, rows). `pixelsPerRow` lets
// small areas skip the threads, whose start costs more than the work.
void forEachRowBand(int rows, int pixelsPerRow, const std::function<void(int begin, int end)>& pass);

}  // namespace tarnix::platform
