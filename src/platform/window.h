#pragma once
// platform::Window: a top-level window holding one View, placed in screen space (points,
// y-up from the primary screen's bottom-left corner; see screen.h).
//
// Levels: `normal` windows are managed by the window manager; `floating` windows stay above
// normal ones; `overlay` windows (shortcut bubbles, capture overlays) bypass the window
// manager and stay above everything. A window that `takesNoFocus` never becomes active and
// never activates the application; one that `ignoresMouseEvents` lets clicks through to
// what is below it. `excludedFromCapture` marks the window so that the application's own
// screen captures leave it out (X11 has no server-side protection of window contents).

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/geometry.h"
#include "platform/view.h"

class QPropertyAnimation;

namespace tarnix::platform {

enum class WindowLevel { normal, floating, overlay };

struct WindowStyle {
    bool borderless = false;
    bool takesNoFocus = false;
    bool ignoresMouseEvents = false;
    bool hasShadow = true;
    bool isOpaque = true;
    bool excludedFromCapture = false;
    WindowLevel level = WindowLevel::normal;
    std::string identifier;  // the X11 window role and Qt object name
};

class Window {
  public:
    Window(const Rect& frame, WindowStyle style);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window takes ownership; the view fills the window.
    void setContentView(std::unique_ptr<View> view);
    View* contentView() const { return content_; }

    void setFrame(const Rect& frame);
    Rect frame() const;
    void setAlphaValue(double alpha);
    double alphaValue() const;
    // Shows the window above the others of its level without activating the application.
    void orderFrontRegardless();
    void orderOut();
    bool isVisible() const;

    // Animates the alpha to `target` over `seconds` with an ease-in-ease-out curve; then
    // calls `completion` on the main thread (also when a later animation replaces this one).
    void animateAlpha(double target, double seconds, std::function<void()> completion);

    // The X11 window id once shown, 0 before; for tests and window-list filters.
    uint64_t windowNumber() const;

  private:
    void applyStyle(QWidget* widget) const;
    WindowStyle style_;
    Rect frame_;
    double alpha_ = 1;
    View* content_ = nullptr;  // owned through the Qt parent chain of host_
    std::unique_ptr<QWidget> host_;
    QPointer<QPropertyAnimation> animation_;
};

}  // namespace tarnix::platform
