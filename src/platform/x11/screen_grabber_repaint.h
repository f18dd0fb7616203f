#pragma once
// When a grab without a compositing manager may read the screen after windows of ours were
// unmapped: the server paints the root's background itself while it handles an unmap, but
// another client's window uncovered by ours repaints in its own time, and until it does the
// screen still shows our window's pixels there.

#include <QObject>
#include <chrono>
#include <mutex>
#include <span>
#include <vector>

#include "platform/drawing/image.h"

namespace tarnix::platform {

// A window of ours unmapped at `at`, where it was (root pixels, with its frame).
struct UnmappedOwnWindow {
    PixelRect area;
    std::chrono::steady_clock::time_point at;
};

// How long to wait before grabbing `grabbed`: the rest of `settle` since the latest unmap of an
// area inside it that lies over another client's window (`others`, their outer rectangles);
// nothing when only the root lies under what was unmapped, or when it is settled already.
std::chrono::milliseconds repaintWait(std::span<const UnmappedOwnWindow> unmapped,
                                      std::span<const PixelRect> others, PixelRect grabbed,
                                      std::chrono::steady_clock::time_point now,
                                      std::chrono::milliseconds settle);

// Remembers where and when top-level windows of this process were hidden (unmapped), for the
// settle time after: their place may show their pixels until what they uncovered repaints.
// Watches the application's hide events from construction on (main thread); read on any thread.
class OwnWindowHideWatcher final : public QObject {
  public:
    explicit OwnWindowHideWatcher(std::chrono::milliseconds settle);
    // The windows hidden less than the settle time before `now`.
    std::vector<UnmappedOwnWindow> recent(std::chrono::steady_clock::time_point now);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void forgetSettled(std::chrono::steady_clock::time_point now);

    const std::chrono::milliseconds settle_;
    std::mutex mutex_;
    std::vector<UnmappedOwnWindow> hidden_;
};

}  // namespace tarnix::platform
