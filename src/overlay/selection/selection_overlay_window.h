#pragma once
// SelectionOverlayWindow: the frameless window that carries the selection overlay in every
// role. Its content view is a SelectionOverlayView, which holds the overlay's whole state.
//
// The window sees its own key-down events before the view does (a local key monitor) and
// hands them to the view's key dispatcher; while it is up it holds the keyboard grab, so
// Escape and the tool keys arrive although the window manager never focuses it. It
// completes once: completeSelection() tears the view down, gives every grab back and then
// hands an optional CaptureSelectionResult (none means cancelled) to the selection handler,
// in one of three orders (see completeSelection). Only the handler's owner may take the
// completion back (reopenAfterCompletion), when the user cancels what the result asked for.
//
// While a scrolling capture runs, the window lets mouse events through to the application
// below and turns Escape and Return into one cancel or finish request per capturing phase.
//
// Lifetime: callbacks that the window hands out (to its view, to the main queue, to event
// monitors) hold it weakly and do nothing once it is destroyed.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "overlay/core/capture_selection_result.h"
#include "overlay/core/scroll_capture_overlay_state.h"
#include "overlay/core/scroll_capture_seed.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "platform/ui/events.h"
#include "platform/ui/window.h"

namespace tarnix {

class SelectionOverlaying;
class SelectionOverlayView;

class SelectionOverlayWindow {
  public:
    using SelectionHandler = std::function<void(std::optional<CaptureSelectionResult>)>;

    // A borderless, transparent, unmovable window over configuration.windowFrame, or over
    // the union of all screens when that is none. Not shown until present(). With a reserve,
    // the native window is taken from it when one of the same frame is kept there, and goes
    // back to it when this window is destroyed.
    SelectionOverlayWindow(SelectionOverlayConfiguration configuration, SelectionHandler selectionHandler,
                           std::weak_ptr<platform::WindowReserve> reserve = {});
    // The frame and style of the window a configuration makes, for preparing a reserve.
    static platform::Rect windowFrame(const SelectionOverlayConfiguration& configuration);
    static platform::WindowStyle windowStyle(const SelectionOverlayConfiguration& configuration);
    ~SelectionOverlayWindow();
    SelectionOverlayWindow(const SelectionOverlayWindow&) = delete;
    SelectionOverlayWindow& operator=(const SelectionOverlayWindow&) = delete;

    // Installs the overlay view as content view and wires its four callbacks to this window
    // (finishing to completeSelection, the scrolling-capture request, cancel and finish).
    void setContentView(std::unique_ptr<SelectionOverlayView> view);
    SelectionOverlayView* contentView() const { return view_; }
    // The content view as the overlay's hosts see it (overlay/selection_overlay.h).
    SelectionOverlaying* overlay() const;
    void setAcceptsMouseMovedEvents(bool accepts);
    // Adds the local key-down monitor; once, after the content view is set.
    void installEscapeKeyMonitor();

    // Shows the window above everything, takes the keyboard and makes the view first responder.
    void present();
    // Ends the overlay once; later calls are ignored.
    void completeSelection(std::optional<CaptureSelectionResult> result);
    // Takes a completion back when its result could not be carried out and the user goes on
    // (the save dialog cancelled): the window shows again with the view as the completion left
    // it (selection, annotations, tool, history), holds the keyboard and can complete again.
    void reopenAfterCompletion();
    // The Escape path: an editor's overlay finishes editing, a running scrolling capture is
    // asked to cancel, any other overlay completes with no result.
    void cancelSelection();
    // The platform's cancel command.
    void cancelOperation();
    // A key that reached the window itself rather than the monitor.
    void keyDown(const platform::KeyEvent& event);

    void orderOut();
    bool isVisible() const;
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    void setAlphaValue(double alpha);
    platform::Rect frame() const;
    // Screen space from the view's (y-up, window-relative) coordinates.
    platform::Rect convertRectToScreen(const platform::Rect& rect) const;
    platform::Point convertPointToScreen(platform::Point point) const;
    platform::Point convertPointFromScreen(platform::Point point) const;

    const SelectionOverlayConfiguration& configuration() const { return configuration_; }
    bool didCompleteSelection() const { return didCompleteSelection_; }
    // True while this window holds the keyboard grab.
    bool holdsKeyboardGrab() const;
    platform::Window& platformWindow() { return *window_; }

    // Scrolling-capture mode, driven by the coordinator.
    ScrollCaptureOverlayState scrollCaptureOverlayState() const { return scrollCaptureOverlayState_; }
    void setScrollCaptureCapturing();
    void setScrollCapturePaused(std::string message);
    void leaveScrollCaptureMode();
    void closeAfterScrollCapture();
    // Lets the window pass on one more finish or cancel request (after a finish that did not end
    // the capture).
    void rearmScrollCaptureTerminalAction() { scrollCaptureTerminalActionTriggered_ = false; }
    // Makes the locked selection the hole in the window's output, and what the view draws
    // round it the rest of the output (after the selection was aligned, or the size label
    // changed).
    void updateScrollCaptureOutputHole();

    std::function<void(ScrollCaptureSeed)> onScrollCaptureRequested;
    std::function<void()> onScrollCaptureFinishRequested;
    std::function<void()> onScrollCaptureCancelRequested;

  private:
    class KeyMonitor;

    bool handleMonitoredKeyDown(const platform::KeyEvent& event);
    bool handleOwnKey(const platform::KeyEvent& event);
    void connectSelectionDidFinish();
    void sendTerminalAction(const std::function<void()>& callback);
    void deactivateScrollCaptureMode();
    void setScrollCaptureState(ScrollCaptureOverlayState state);
    void forceArrowCursor();
    void releaseGrabs();
    void deliver(std::optional<CaptureSelectionResult> result);

    SelectionHandler selectionHandler_;
    SelectionOverlayConfiguration configuration_;
    bool didCompleteSelection_ = false;
    std::unique_ptr<KeyMonitor> escapeKeyMonitor_;
    ScrollCaptureOverlayState scrollCaptureOverlayState_;
    bool scrollCaptureTerminalActionTriggered_ = false;
    bool ignoresMouseEvents_ = false;

    std::unique_ptr<platform::Window> window_;
    SelectionOverlayView* view_ = nullptr;  // owned by window_
    // Weak handle for deferred work and callbacks: expired once the window is destroyed.
    std::shared_ptr<SelectionOverlayWindow*> lifetime_;
};

}  // namespace tarnix
