#pragma once
// The windows of the scrolling-capture panels: frameless, above the capture overlay, never
// taking the keyboard focus and left out of the application's own captures. A hit panel takes
// pointer presses (on X11 a window that refuses the focus still gets button presses, so its
// buttons work while the application beneath keeps the keyboard); a plain panel lets the
// pointer through to what is below.

#include <memory>
#include <string>

#include "platform/core/geometry.h"
#include "platform/ui/window.h"

namespace tarnix {

enum class ScrollCapturePanelKind { hit, plain };

platform::WindowStyle scrollCapturePanelStyle(ScrollCapturePanelKind kind, bool hasShadow,
                                              std::string identifier);

std::unique_ptr<platform::Window> makeScrollCapturePanel(const platform::Rect& frame,
                                                         ScrollCapturePanelKind kind, bool hasShadow,
                                                         std::string identifier);

}  // namespace tarnix
