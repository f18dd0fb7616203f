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
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/large_mapping.h"
#include "platform/ui/view.h"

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
    // Shown on every desktop (workspace) of the window manager: sticky.
    bool onAllDesktops = false;
    WindowLevel level = WindowLevel::normal;
    std::string identifier;  // the X11 window role and Qt object name
    friend bool operator==(const WindowStyle&, const WindowStyle&) = default;
};

// Keeps one hidden native window, with its backing store, between the windows that use it in
// turn: a window given the reserve takes the kept native window when its frame and style match,
// and hands it back when destroyed. A desktop-sized window (the capture overlay) then shows
// without creating its native window and its backing store again, which is most of the time
// between show() and its first frame. The backing store's pixels are not kept: a prepared
// store is never touched, and a handed-back one gives its pages back to the system
// `kKeptPixelsTime` after it was hidden (the next frame is painted whole anyway), so an idle
// process holds no desktop-sized buffer. The kept window is dropped when a screen is added or
// removed, when the reserve is destroyed, and when a window of another frame or style takes
// its place.
class WindowReserve {
  public:
    ~WindowReserve();
    WindowReserve(const WindowReserve&) = delete;
    WindowReserve& operator=(const WindowReserve&) = delete;

    static constexpr std::chrono::milliseconds kKeptPixelsTime = kCaptureMemoryKeptFor;

    explicit WindowReserve(std::chrono::milliseconds keptPixelsTime = kKeptPixelsTime);
    // Makes the kept window for a frame and style now, backing store included (allocated,
    // not touched), so that the next window of that frame and style shows at once.
    void prepare(const Rect& frame, const WindowStyle& style);
    void release();
    bool holdsWindow(const Rect& frame, const WindowStyle& style) const;
    // Brings the kept window's backing store pages in on a thread of their own, in one system
    // call, and touches each page once from there (two threads, half the pages each): a capture calls it when
    // it starts, so that its first frame, drawn while the desktop is grabbed meanwhile, takes no page fault
    // per 4 KiB (hundreds of milliseconds on a virtual machine). The thread is waited for
    // before the kept window is taken, kept anew, released or its pages given back.
    void prefaultKeptPixels();
    // Bytes of the kept window's backing store resident in this process (0 without one).
    size_t keptPixelBytesResident() const;

  private:
    friend class Window;
    struct Kept;
    std::unique_ptr<QWidget> take(const QRect& geometry, const WindowStyle& style);
    void keep(std::unique_ptr<QWidget> host, const QRect& geometry, const WindowStyle& style);
    void finishPrefault();
    std::chrono::milliseconds keptPixelsTime_;
    std::vector<std::thread> prefault_;
    std::unique_ptr<Kept> kept_;
    std::unique_ptr<QObject> screenWatch_;
};

class Window {
  public:
    // With a reserve, the window takes the reserve's kept native window when it matches and
    // hands its own to the reserve when destroyed.
    Window(const Rect& frame, WindowStyle style, std::weak_ptr<WindowReserve> reserve = {});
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
    // Shows the window, activates it and gives its content view the keyboard focus. A window
    // of the overlay level, which the window manager never focuses, also grabs the keyboard
    // (retried until the server grants it, as a window must be viewable to grab).
    void makeKeyAndOrderFront();
    // Gives the keyboard back; also done by orderOut() and on destruction.
    void releaseKeyboardGrab();
    // Takes the keyboard again after releaseKeyboardGrab(), as makeKeyAndOrderFront() does
    // (retried until the server grants it); for a visible overlay-level window that takes focus.
    void retakeKeyboardGrab();
    bool holdsKeyboardGrab() const;
    // The window that holds the keyboard grab, else the active one; none when neither is ours.
    static Window* keyWindow();
    // Keeps a floating window above normal ones, or lets it sit among them. The toolkit makes
    // the native window anew for the change; it keeps its role and its place on every desktop.
    void setStaysOnTop(bool staysOnTop);
    // Lets pointer events through to what is below while set.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return style_.ignoresMouseEvents; }
    // Pointer and wheel events go to the windows beneath while set: an empty input shape on the
    // server (the window stays where it is in the stacking order, above the others).
    void setInputPassthrough(bool passthrough);
    bool hasInputPassthrough() const { return inputPassthrough_; }
    // Leaves a rectangle of the window (window coordinates, y-up from its bottom-left corner)
    // out of its output: the window's bounding shape is the window minus the hole, so the
    // screen there shows, and a read of the root window gets, what lies beneath. None gives
    // the whole window back.
    void setOutputHole(std::optional<Rect> holeInWindowPoints);
    std::optional<Rect> outputHole() const { return outputHole_; }
    // Limits the window's output to these rectangles (window coordinates, y-up), the hole still
    // left out; none gives the whole window back.
    void setOutputRegion(std::optional<std::vector<Rect>> rectsInWindowPoints);
    const std::optional<std::vector<Rect>>& outputRegion() const { return outputRegion_; }
    // Where the user works with the window, in window coordinates (y-up); without a provider the
    // whole window. A full-screen overlay names its toolbars, so that what keeps clear of the
    // application's controls (the shortcut bubble) is not kept off the whole screen.
    void setControlRectsProvider(std::function<std::vector<Rect>()> provider) {
        controlRectsProvider_ = std::move(provider);
    }
    // The screen rectangles of the controls of every shown top-level window of the application
    // (dialogs and menus whole), `except` left out.
    static std::vector<Rect> applicationControlFrames(const Window* except = nullptr);
    // Paints what is due now instead of on a later turn of the event loop, and hands it to the
    // X server ahead of any later request of the application (a read of the screen included).
    void displayNow();

    // Screen space from window coordinates (y-up from the window's bottom-left corner) and back.
    Rect convertRectToScreen(const Rect& rect) const;
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;
    // The window of a widget (any widget inside it), or none.
    static Window* fromWidget(const QWidget* widget);
    void orderOut();
    bool isVisible() const;

    // Animates the alpha to `target` over `seconds` with an ease-in-ease-out curve; then
    // calls `completion` on the main thread (also when a later animation replaces this one).
    void animateAlpha(double target, double seconds, std::function<void()> completion);

    // The X11 window id once shown, 0 before; for tests and window-list filters.
    uint64_t windowNumber() const;

  private:
    friend class WindowReserve;
    class ExposeWatcher;
    void applyStyle(QWidget* widget) const;
    // Creates the native window and its backing store at the window's size.
    void prepareBackingStore();
    void grabKeyboardAfterExpose();
    void showHost();
    void raiseBubblesAbove();
    bool tryGrabKeyboard();
    void scheduleGrabRetry(int attemptsLeft);
    WindowStyle style_;
    // The native window was made anew: its role is written again when it is shown.
    bool rewritesRoleOnShow_ = false;
    Rect frame_;
    double alpha_ = 1;
    View* content_ = nullptr;  // owned through the Qt parent chain of host_
    std::unique_ptr<QWidget> host_;
    std::weak_ptr<WindowReserve> reserve_;
    std::unique_ptr<ExposeWatcher> exposeWatcher_;
    QPointer<QPropertyAnimation> animation_;
    void applyShapes();
    bool inputPassthrough_ = false;
    std::optional<Rect> outputHole_;
    std::optional<std::vector<Rect>> outputRegion_;
    std::function<std::vector<Rect>()> controlRectsProvider_;
    bool wantsKeyboardGrab_ = false;
    bool holdsKeyboardGrab_ = false;
    std::shared_ptr<Window*> lifetime_ = std::make_shared<Window*>(this);
};

}  // namespace tarnix::platform
