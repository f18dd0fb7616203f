#include "scroll/scroll_capture_hit_panel.h"

namespace tarnix {

platform::WindowStyle scrollCapturePanelStyle(ScrollCapturePanelKind kind, bool hasShadow,
                                              std::string identifier) {
    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    style.ignoresMouseEvents = kind == ScrollCapturePanelKind::plain;
    style.hasShadow = hasShadow;
    style.isOpaque = false;
    style.excludedFromCapture = true;
    // Overlay-level windows that take no focus stay above the capture overlay, even when it is
    // ordered front again after them.
    style.level = platform::WindowLevel::overlay;
    style.identifier = std::move(identifier);
    return style;
}

std::unique_ptr<platform::Window> makeScrollCapturePanel(const platform::Rect& frame,
                                                         ScrollCapturePanelKind kind, bool hasShadow,
                                                         std::string identifier) {
    return std::make_unique<platform::Window>(
        frame, scrollCapturePanelStyle(kind, hasShadow, std::move(identifier)));
}

}  // namespace tarnix
