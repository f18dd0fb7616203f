#include "overlay/selection/selection_overlay_window.h"

#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/dispatch.h"
#include "platform/core/screen.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

platform::WindowStyle overlayStyle(const SelectionOverlayConfiguration& configuration) {
    platform::WindowStyle style;
    style.borderless = true;
    style.hasShadow = false;
    style.isOpaque = false;
    style.excludedFromCapture = true;
    style.level = configuration.windowLevel >= kSelectionOverlayScreenSaverLevel
                      ? platform::WindowLevel::overlay
                      : platform::WindowLevel::floating;
    style.identifier = "tarnix-selection-overlay";
    return style;
}

bool isReturnKey(const platform::KeyEvent& event) {
    return event.keyCode == platform::vk::Return || event.keyCode == platform::vk::KeypadEnter;
}

bool isEscapeKey(const platform::KeyEvent& event) {
    return event.keyCode == platform::vk::Escape;
}

}  // namespace

// The local key-down monitor of the window: a platform monitor whose handler holds the
// window weakly.
class SelectionOverlayWindow::KeyMonitor {
  public:
    explicit KeyMonitor(platform::LocalKeyDownMonitor::Handler handler) : monitor_(std::move(handler)) {}

  private:
    platform::LocalKeyDownMonitor monitor_;
};

SelectionOverlayWindow::SelectionOverlayWindow(SelectionOverlayConfiguration configuration,
                                               SelectionHandler selectionHandler,
                                               std::weak_ptr<platform::WindowReserve> reserve)
    : selectionHandler_(std::move(selectionHandler)),
      configuration_(std::move(configuration)),
      window_(std::make_unique<platform::Window>(windowFrame(configuration_), overlayStyle(configuration_),
                                                 std::move(reserve))),
      lifetime_(std::make_shared<SelectionOverlayWindow*>(this)) {}

platform::Rect SelectionOverlayWindow::windowFrame(const SelectionOverlayConfiguration& configuration) {
    return configuration.windowFrame.value_or(platform::screensFrameUnion());
}

platform::WindowStyle SelectionOverlayWindow::windowStyle(
    const SelectionOverlayConfiguration& configuration) {
    return overlayStyle(configuration);
}

SelectionOverlayWindow::~SelectionOverlayWindow() {
    // A call that destroys the window from inside its own handling may still hold the lifetime
    // handle: the handle then points nowhere, and the callers look before they touch.
    *lifetime_ = nullptr;
    escapeKeyMonitor_.reset();
    releaseGrabs();
}

SelectionOverlaying* SelectionOverlayWindow::overlay() const {
    return view_;
}

void SelectionOverlayWindow::setContentView(std::unique_ptr<SelectionOverlayView> view) {
    view_ = view.get();
    if (view_ == nullptr) {
        window_->setContentView(nullptr);
        return;
    }
    std::weak_ptr<SelectionOverlayWindow*> weak = lifetime_;
    // The overlay's controls are its toolbars, not the whole window over the screen.
    window_->setControlRectsProvider([weak] {
        auto alive = weak.lock();
        if (!alive || !*alive || (*alive)->view_ == nullptr) return std::vector<platform::Rect>();
        return (*alive)->view_->toolbarCursorRects();
    });
    auto withWindow = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto alive = weak.lock(); alive && *alive)
                action(**alive, std::forward<decltype(args)>(args)...);
        };
    };
    connectSelectionDidFinish();
    view_->scrollCaptureDidRequest = withWindow([](SelectionOverlayWindow& w, ScrollCaptureSeed seed) {
        w.setScrollCaptureCapturing();
        if (w.onScrollCaptureRequested) w.onScrollCaptureRequested(std::move(seed));
    });
    view_->scrollCaptureCancelDidRequest =
        withWindow([](SelectionOverlayWindow& w) { w.sendTerminalAction(w.onScrollCaptureCancelRequested); });
    view_->scrollCaptureFinishDidRequest =
        withWindow([](SelectionOverlayWindow& w) { w.sendTerminalAction(w.onScrollCaptureFinishRequested); });
    view_->setOverlayWindow(this);
    window_->setContentView(std::move(view));
}

void SelectionOverlayWindow::connectSelectionDidFinish() {
    std::weak_ptr<SelectionOverlayWindow*> weak = lifetime_;
    view_->selectionDidFinish = [weak](std::optional<CaptureSelectionResult> result) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->completeSelection(std::move(result));
    };
}

void SelectionOverlayWindow::reopenAfterCompletion() {
    if (!didCompleteSelection_ || view_ == nullptr) return;
    didCompleteSelection_ = false;
    connectSelectionDidFinish();
    installEscapeKeyMonitor();
    view_->setNeedsDisplay();
    present();
}

void SelectionOverlayWindow::setAcceptsMouseMovedEvents(bool accepts) {
    if (view_ != nullptr) view_->setAcceptsMouseMovedEvents(accepts);
}

void SelectionOverlayWindow::installEscapeKeyMonitor() {
    std::weak_ptr<SelectionOverlayWindow*> weak = lifetime_;
    escapeKeyMonitor_ =
        std::make_unique<KeyMonitor>([weak](const platform::KeyEvent& event, platform::Window* target) {
            auto alive = weak.lock();
            if (!alive || !*alive) return false;
            SelectionOverlayWindow& self = **alive;
            // The overlay's own key: for its window, or for no window while it holds the keyboard.
            const bool own = target == self.window_.get() ||
                             (target == nullptr && platform::Window::keyWindow() == self.window_.get());
            if (!own || self.didCompleteSelection_) return false;
            return self.handleMonitoredKeyDown(event);
        });
}

bool SelectionOverlayWindow::handleMonitoredKeyDown(const platform::KeyEvent& event) {
    if (handleOwnKey(event)) return true;
    if (isEscapeKey(event)) {
        cancelSelection();
        return true;
    }
    return false;
}

// Steps shared by the monitor and keyDown: the scrolling-capture keys, then the view's dispatcher.
bool SelectionOverlayWindow::handleOwnKey(const platform::KeyEvent& event) {
    if (scrollCaptureOverlayState_.isActive() && isEscapeKey(event)) {
        sendTerminalAction(onScrollCaptureCancelRequested);
        return true;
    }
    if (scrollCaptureOverlayState_.isActive() && isReturnKey(event)) {
        sendTerminalAction(onScrollCaptureFinishRequested);
        return true;
    }
    return view_ != nullptr && view_->handleKeyDown(event);
}

void SelectionOverlayWindow::keyDown(const platform::KeyEvent& event) {
    if (didCompleteSelection_) return;
    if (handleOwnKey(event)) return;
    if (isEscapeKey(event)) cancelSelection();
}

void SelectionOverlayWindow::sendTerminalAction(const std::function<void()>& callback) {
    if (!scrollCaptureOverlayState_.isActive() || scrollCaptureTerminalActionTriggered_) return;
    scrollCaptureTerminalActionTriggered_ = true;
    if (callback) callback();
}

void SelectionOverlayWindow::cancelOperation() {
    if (scrollCaptureOverlayState_.isActive()) {
        sendTerminalAction(onScrollCaptureCancelRequested);
        return;
    }
    completeSelection(std::nullopt);
}

void SelectionOverlayWindow::cancelSelection() {
    if (view_ != nullptr && view_->configuration().showsFinishEditingButton) {
        view_->finishSelection(CaptureCompletionAction::finishEditing);
        return;
    }
    if (scrollCaptureOverlayState_.isActive()) {
        sendTerminalAction(onScrollCaptureCancelRequested);
        return;
    }
    completeSelection(std::nullopt);
}

void SelectionOverlayWindow::present() {
    window_->makeKeyAndOrderFront();
    if (view_ != nullptr) view_->setFocus();
    if (scrollCaptureOverlayState_.isActive()) forceArrowCursor();
    std::weak_ptr<SelectionOverlayWindow*> weak = lifetime_;
    platform::MainQueue::async([weak] {
        auto alive = weak.lock();
        if (!alive || !*alive || (*alive)->didCompleteSelection_ || (*alive)->view_ == nullptr) return;
        (*alive)->view_->setFocus();
    });
}

void SelectionOverlayWindow::completeSelection(std::optional<CaptureSelectionResult> result) {
    if (didCompleteSelection_) return;
    didCompleteSelection_ = true;
    if (scrollCaptureOverlayState_.isActive()) deactivateScrollCaptureMode();
    escapeKeyMonitor_.reset();
    if (view_ != nullptr) {
        view_->tearDown();
        view_->clearFocus();
    }
    // The keyboard goes back before the handler runs, so nothing the handler does (an
    // exception included) can leave the desktop without its keyboard.
    releaseGrabs();
    deliver(std::move(result));
}

void SelectionOverlayWindow::deliver(std::optional<CaptureSelectionResult> result) {
    const bool isPin = result && result->action == CaptureCompletionAction::pin;
    // The handler may destroy this window (and its view): it runs from a copy, and nothing of
    // the window is touched afterwards unless the window is still alive.
    if (isPin) {
        if (auto handler = selectionHandler_) handler(std::move(result));
        return;
    }
    if (configuration_.completesBeforeOrderingOut) {
        const std::shared_ptr<SelectionOverlayWindow*> self = lifetime_;
        if (auto handler = selectionHandler_) handler(std::move(result));
        if (*self) window_->orderOut();
        return;
    }
    window_->orderOut();
    std::weak_ptr<SelectionOverlayWindow*> weak = lifetime_;
    platform::MainQueue::async([weak, result = std::move(result)]() mutable {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        if ((*alive)->selectionHandler_) (*alive)->selectionHandler_(std::move(result));
    });
}

void SelectionOverlayWindow::releaseGrabs() {
    window_->releaseKeyboardGrab();
}

bool SelectionOverlayWindow::holdsKeyboardGrab() const {
    return window_->holdsKeyboardGrab();
}

void SelectionOverlayWindow::orderOut() {
    window_->orderOut();
}

bool SelectionOverlayWindow::isVisible() const {
    return window_->isVisible();
}

void SelectionOverlayWindow::setIgnoresMouseEvents(bool ignores) {
    ignoresMouseEvents_ = ignores;
    window_->setIgnoresMouseEvents(ignores);
}

void SelectionOverlayWindow::setAlphaValue(double alpha) {
    window_->setAlphaValue(alpha);
}

platform::Rect SelectionOverlayWindow::frame() const {
    return window_->frame();
}

platform::Rect SelectionOverlayWindow::convertRectToScreen(const platform::Rect& rect) const {
    return window_->convertRectToScreen(rect);
}

platform::Point SelectionOverlayWindow::convertPointToScreen(platform::Point point) const {
    return window_->convertPointToScreen(point);
}

platform::Point SelectionOverlayWindow::convertPointFromScreen(platform::Point point) const {
    return window_->convertPointFromScreen(point);
}

void SelectionOverlayWindow::setScrollCaptureState(ScrollCaptureOverlayState state) {
    scrollCaptureOverlayState_ = state;
    if (view_ == nullptr) return;
    view_->selection().setScrollCaptureOverlayState(std::move(state));
    view_->scrollCaptureOverlayStateDidChange();
}

void SelectionOverlayWindow::setScrollCaptureCapturing() {
    scrollCaptureTerminalActionTriggered_ = false;
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::capturing();
    if (view_ != nullptr) view_->selection().setScrollCaptureOverlayState(scrollCaptureOverlayState_);
    setIgnoresMouseEvents(true);
    // The pointer, the wheel and the keys go to the application beneath; the selection is a
    // hole in the window's output, so the live application shows there and the frame stream
    // never reads the overlay.
    window_->setInputPassthrough(true);
    updateScrollCaptureOutputHole();
    window_->releaseKeyboardGrab();
    forceArrowCursor();
    if (view_ != nullptr) view_->scrollCaptureOverlayStateDidChange();
}

// The window shows only what the overlay draws during the capture: the live desktop is seen
// everywhere else, also without a compositing manager to blend a translucent veil (there the
// veil would be black).
void SelectionOverlayWindow::updateScrollCaptureOutputHole() {
    if (!scrollCaptureOverlayState_.isActive() || view_ == nullptr || !view_->lockedSelectionRect()) return;
    window_->setOutputRegion(view_->scrollCaptureDrawnRects());
    window_->setOutputHole(view_->lockedSelectionRect()->standardized());
}

void SelectionOverlayWindow::setScrollCapturePaused(std::string message) {
    if (!scrollCaptureOverlayState_.isActive()) return;
    setScrollCaptureState(ScrollCaptureOverlayState::paused(std::move(message)));
}

void SelectionOverlayWindow::deactivateScrollCaptureMode() {
    if (!scrollCaptureOverlayState_.isActive()) return;
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::inactive();
    setIgnoresMouseEvents(false);
    window_->setInputPassthrough(false);
    window_->setOutputHole(std::nullopt);
    window_->setOutputRegion(std::nullopt);
    if (view_ != nullptr) view_->clearScrollCaptureOverlayState();
}

void SelectionOverlayWindow::leaveScrollCaptureMode() {
    const bool wasActive = scrollCaptureOverlayState_.isActive();
    deactivateScrollCaptureMode();
    // The overlay takes the keyboard back that the capture let go of.
    if (wasActive && window_->isVisible()) window_->retakeKeyboardGrab();
    if (view_ != nullptr) view_->restoreSelectionAfterScrollCapture();
}

void SelectionOverlayWindow::closeAfterScrollCapture() {
    deactivateScrollCaptureMode();
    if (view_ != nullptr) view_->forgetScrollCaptureTarget();
    onScrollCaptureRequested = nullptr;
    onScrollCaptureFinishRequested = nullptr;
    onScrollCaptureCancelRequested = nullptr;
    window_->orderOut();
}

// The overlay's own cursor is the arrow while a capture runs. The pointer itself passes through
// the window to the application below, which shows its own cursors there: an X client can set
// the cursor only of its own windows (short of grabbing the pointer, which would take the wheel
// from the application), so nothing is forced over the other applications.
void SelectionOverlayWindow::forceArrowCursor() {
    if (!scrollCaptureOverlayState_.isActive() || view_ == nullptr) return;
    view_->setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow));
}

}  // namespace tarnix
