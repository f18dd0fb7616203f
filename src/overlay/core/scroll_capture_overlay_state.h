#pragma once
// The overlay's scrolling-capture mode. The mode is "active" whenever it is not inactive;
// a paused capture counts as active.

#include <string>

namespace tarnix {

struct ScrollCaptureOverlayState {
    enum class Kind { paused, inactive, capturing };
    Kind kind = Kind::inactive;
    std::string message;  // shown while paused

    static ScrollCaptureOverlayState inactive() { return {}; }
    static ScrollCaptureOverlayState capturing() { return {Kind::capturing, {}}; }
    static ScrollCaptureOverlayState paused(std::string message) {
        return {Kind::paused, std::move(message)};
    }

    bool isActive() const { return kind != Kind::inactive; }
    friend bool operator==(const ScrollCaptureOverlayState&, const ScrollCaptureOverlayState&) = default;
};

}  // namespace tarnix
