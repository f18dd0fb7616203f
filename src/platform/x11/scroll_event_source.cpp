#include "platform/x11/scroll_event_source.h"

#include <cmath>

namespace tarnix::platform {

std::optional<ScrollEventRecord> scrollRecordForWheelButton(int button) {
    if (button == 4) return ScrollEventRecord{1, false};
    if (button == 5) return ScrollEventRecord{-1, false};
    return std::nullopt;
}

std::optional<ScrollEventRecord> scrollRecordForValuator(double valuatorDelta, double increment) {
    if (!std::isfinite(valuatorDelta) || !std::isfinite(increment) || increment == 0 || valuatorDelta == 0)
        return std::nullopt;
    // The valuator grows while the content moves toward the document's end, the opposite of
    // the system's sign; a negative increment (an inverted axis) turns it once more.
    return ScrollEventRecord{-valuatorDelta / increment * kScrollPointsPerLine, true};
}

}  // namespace tarnix::platform
