/*
 * Works out how long a grab must wait for other clients' windows to repaint, and records the hides
 * of our own windows that this depends on. The event filter stores a rectangle and a time for a
 * hidden window, and recent() returns a copy of the entries still unsettled, in the form
 * repaintWait() takes. The list is guarded by a mutex, and both ways into it drop settled entries
 * first, so it needs no timer to stay short.
 */
#include "platform/x11/screen_grabber_repaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace tarnix::platform {

namespace {

// The common part of two rectangles; empty (width or height 0) when they do not meet.
PixelRect overlapOf(const PixelRect& a, const PixelRect& b) {
    // Edges are computed in 64 bits, since x + width can exceed an int. Rectangles that only touch
    // count as not meeting: 0..100 and 100..150 give right == left.
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (right <= left || bottom <= top) return {};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

bool hasNoArea(const PixelRect& r) {
    return r.width <= 0 || r.height <= 0;
}

}  // namespace

std::chrono::milliseconds repaintWait(std::span<const UnmappedOwnWindow> unmapped,
                                      std::span<const PixelRect> others, PixelRect grabbed,
                                      std::chrono::steady_clock::time_point now,
                                      std::chrono::milliseconds settle) {
    using std::chrono::milliseconds;
    milliseconds wait{0};
    for (const UnmappedOwnWindow& window : unmapped) {
        const PixelRect uncovered = overlapOf(window.area, grabbed);
        if (hasNoArea(uncovered)) continue;
        // Tested on the part inside the grab, so a window covered only outside it costs no wait.
        const bool overOthers = std::ranges::any_of(
            others, [&](const PixelRect& other) { return !hasNoArea(overlapOf(other, uncovered)); });
        if (!overOthers) continue;
        // Rounded up: a grab a fraction of a millisecond early may still catch the old pixels.
        const auto left = std::chrono::ceil<milliseconds>(window.at + settle - now);
        // Keeps the longest wait so far: with a settle of 80 ms, unmaps 50 and 30 ms ago leave 30,
        // then 50. A negative rest changes nothing.
        wait = std::clamp(left, wait, settle);
    }
    return wait;
}

OwnWindowHideWatcher::OwnWindowHideWatcher(std::chrono::milliseconds settle) : settle_(settle) {
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

std::vector<UnmappedOwnWindow> OwnWindowHideWatcher::recent(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    forgetSettled(now);
    return hidden_;
}

bool OwnWindowHideWatcher::eventFilter(QObject* object, QEvent* event) {
    // Returns false on every path, so the widget still receives its event.
    if (event->type() != QEvent::Hide || !object->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow() || widget->windowHandle() == nullptr) return false;
    const QRect g = widget->frameGeometry();
    const double dpr = widget->devicePixelRatioF();
    // One pixel around, as for the windows a grab leaves out: a border may be drawn there.
    const PixelRect area{int(g.x() * dpr) - 1, int(g.y() * dpr) - 1, int(g.width() * dpr) + 3,
                         int(g.height() * dpr) + 3};
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    forgetSettled(now);
    hidden_.push_back({area, now});
    return false;
}

void OwnWindowHideWatcher::forgetSettled(std::chrono::steady_clock::time_point now) {
    // An entry exactly settle_ old is dropped, as its remaining wait would be zero.
    std::erase_if(hidden_, [&](const UnmappedOwnWindow& window) { return window.at + settle_ <= now; });
}

}  // namespace tarnix::platform
