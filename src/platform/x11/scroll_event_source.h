#pragma once
// The scroll events of every application, seen without taking them from it: the vertical
// scrolls the user makes anywhere on the display while a scrolling capture runs.
//
// deltaY follows the system's sign: greater than 0 when the content moves down, toward the
// top of the document (the wheel turned "up"), less than 0 toward its end. On X11 the source
// listens to XInput 2 raw events on the root window:
// - wheel buttons 4 ("up") and 5 ("down") give +1 and -1 line, without precise deltas;
// - a device with smooth-scroll valuators gives precise deltas in points: the valuator's
//   change divided by its increment (one increment is one wheel line) times
//   kScrollPointsPerLine, with the sign turned (the valuator grows when scrolling down).
// A device with scroll valuators also sends emulated button 4/5 events, and the server
// emulates valuator motion for plain wheel buttons: events the server marks as emulated are
// skipped, so each scroll is counted once. Horizontal scrolls (buttons 6, 7, horizontal
// valuators) are not reported.

#include <functional>
#include <memory>
#include <optional>

namespace tarnix::platform {

struct ScrollEventRecord {
    double deltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    friend bool operator==(const ScrollEventRecord&, const ScrollEventRecord&) = default;
};

// Points per wheel line for smooth-scroll valuators, the distance the system gives a line.
inline constexpr double kScrollPointsPerLine = 24;

// The record of a raw wheel button (4 or 5); none for other buttons.
std::optional<ScrollEventRecord> scrollRecordForWheelButton(int button);
// The record of a change of a vertical scroll valuator by `valuatorDelta` (the raw event's
// value) with the device's `increment`; none when nothing moved or the increment is 0 or not
// finite.
std::optional<ScrollEventRecord> scrollRecordForValuator(double valuatorDelta, double increment);

class ScrollEventSource {
  public:
    virtual ~ScrollEventSource() = default;
    // Starts listening; the handler runs on the main thread, once per scroll event. Starting a
    // running source keeps the first handler. False when the display cannot report scrolls
    // (no X display, no XInput 2.1); the source then stays idle.
    virtual bool start(std::function<void(ScrollEventRecord)> onScroll) = 0;
    // Stops listening; no handler runs afterwards, not even for events already queued.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The X11 source when the application runs on an X display; otherwise one whose start()
    // answers false. Requires a QGuiApplication; main thread.
    static std::unique_ptr<ScrollEventSource> create();
};

}  // namespace tarnix::platform
