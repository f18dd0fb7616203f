/*
 * Wraps a hidden QWidget as a top-level window: the style becomes Qt flags and attributes, and the
 * content view becomes a child that fills the widget. The frame is kept in y-up screen points and
 * converted when it is handed to Qt. Showing an overlay that takes focus also starts a keyboard
 * grab, tried at once and then from a timer until it is granted, given up or released. Alpha
 * changes go through one animation at a time, and starting another or setting the alpha directly
 * stops the running one first.
 */
#include "platform/window.h"

#include <QApplication>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWindow>

#include "platform/dispatch.h"
#include "platform/latency_trace.h"
#include "platform/screen.h"

namespace tarnix::platform {

namespace {

// The ease-in-ease-out timing curve: a cubic Bezier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Traces the native window's expose and update events (TARNIX_LATENCY_TRACE only).
class ExposeTracer final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) traceLatency("window_expose");
        if (event->type() == QEvent::UpdateRequest) traceLatency("window_update_request");
        // Returning false passes the event on, so tracing does not change how the window behaves.
        return false;
    }
};

}  // namespace

Window::Window(const Rect& frame, WindowStyle style)
    : style_(std::move(style)), host_(std::make_unique<QWidget>()) {
    applyStyle(host_.get());
    setFrame(frame);
}

// Both steps need host_, which is destroyed only after this body. Stopping a running animation
// also queues its completion, so a caller waiting for the fade still hears of it.
Window::~Window() {
    if (animation_) animation_->stop();
    releaseKeyboardGrab();
}

void Window::applyStyle(QWidget* widget) const {
    Qt::WindowFlags flags = Qt::Window;
    if (style_.borderless) flags |= Qt::FramelessWindowHint;
    // The levels build on each other: an overlay gets the floating flags here and the window
    // manager bypass on the next line.
    if (style_.level != WindowLevel::normal) flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
    if (style_.level == WindowLevel::overlay) flags |= Qt::X11BypassWindowManagerHint;
    if (style_.takesNoFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    if (style_.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
    if (!style_.hasShadow) flags |= Qt::NoDropShadowWindowHint;
    widget->setWindowFlags(flags);
    if (style_.takesNoFocus) {
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        widget->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    }
    if (!style_.isOpaque) {
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setAutoFillBackground(false);
    }
    if (style_.ignoresMouseEvents) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setObjectName(QString::fromStdString(style_.identifier));
    widget->setWindowRole(QString::fromStdString(style_.identifier));
    widget->setProperty("tarnixExcludedFromCapture", style_.excludedFromCapture);
    // The way back from a widget to its Window, read by fromWidget().
    widget->setProperty("tarnixWindow", QVariant::fromValue(static_cast<void*>(const_cast<Window*>(this))));
}

void Window::setContentView(std::unique_ptr<View> view) {
    // The old view is deleted before the new one is adopted; passing null just leaves the window
    // empty.
    if (content_) delete content_;
    content_ = view.release();
    if (!content_) return;
    content_->setParent(host_.get());
    content_->window_ = this;
    if (style_.ignoresMouseEvents) content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setGeometry(0, 0, host_->width(), host_->height());
    // setParent() hides a widget, so the view has to be shown explicitly, even in a window already
    // on screen.
    content_->show();
}

void Window::setFrame(const Rect& frame) {
    frame_ = frame;
    // toAlignedRect() rounds outward, so a span from 0.5 to 10.2 becomes 0 to 11. frame_ keeps the
    // unrounded values, which frame() and the coordinate conversions use.
    const QRect qt = rectToQt(frame).toAlignedRect();
    host_->setGeometry(qt);
    if (content_) content_->setGeometry(0, 0, qt.width(), qt.height());
}

Rect Window::frame() const {
    return frame_;
}

void Window::setAlphaValue(double alpha) {
    if (animation_) animation_->stop();  // its completion still runs (see animateAlpha)
    alpha_ = alpha;
    host_->setWindowOpacity(alpha);
}

double Window::alphaValue() const {
    return alpha_;
}

void Window::orderFrontRegardless() {
    host_->show();
    host_->raise();
}

void Window::orderOut() {
    releaseKeyboardGrab();
    host_->hide();
}

void Window::makeKeyAndOrderFront() {
    if (latencyTraceEnabled() && host_->property("tarnixExposeTracer").isNull()) {
        // winId() forces the native window into being; before that windowHandle() may be null, and
        // the tracer has to be in place before show() to see the first expose. The property keeps
        // a second call from installing another tracer.
        host_->winId();
        host_->windowHandle()->installEventFilter(new ExposeTracer(host_.get()));
        host_->setProperty("tarnixExposeTracer", true);
        traceLatency("native_window_created");
    }
    host_->show();
    host_->raise();
    host_->activateWindow();
    if (content_) content_->setFocus(Qt::ActiveWindowFocusReason);
    // Other windows rely on activateWindow() alone for the keyboard.
    if (style_.level != WindowLevel::overlay || style_.takesNoFocus) return;
    wantsKeyboardGrab_ = true;
    if (!tryGrabKeyboard()) scheduleGrabRetry(50);
}

bool Window::tryGrabKeyboard() {
    if (!wantsKeyboardGrab_ || !host_->isVisible()) return false;
    QWindow* handle = host_->windowHandle();
    if (handle == nullptr || !handle->isExposed()) return false;
    // QWidget::grabKeyboard routes Qt's key delivery to the window; the QWindow grab is the
    // server-side one, which reports whether the X server granted it.
    host_->grabKeyboard();
    holdsKeyboardGrab_ = handle->setKeyboardGrabEnabled(true);
    if (holdsKeyboardGrab_) traceLatency("keyboard_grabbed");
    // Undoes the Qt half when the server refuses, so that Qt does not keep routing keys here and
    // keyWindow() does not report a window without the grab.
    if (!holdsKeyboardGrab_) host_->releaseKeyboard();
    return holdsKeyboardGrab_;
}

// The window becomes viewable some turns of the event loop after show(); until then the
// server refuses a grab. Retries every 10 ms for half a second.
void Window::scheduleGrabRetry(int attemptsLeft) {
    if (attemptsLeft <= 0) return;
    // The timer may fire after the Window is gone; the weak pointer then fails to lock and nothing
    // is touched.
    std::weak_ptr<Window*> weak = lifetime_;
    QTimer::singleShot(10, host_.get(), [weak, attemptsLeft] {
        auto alive = weak.lock();
        if (!alive) return;
        Window* self = *alive;
        // A release between two tries clears wantsKeyboardGrab_, which ends the chain here.
        if (self->holdsKeyboardGrab_ || !self->wantsKeyboardGrab_) return;
        if (!self->tryGrabKeyboard()) self->scheduleGrabRetry(attemptsLeft - 1);
    });
}

void Window::releaseKeyboardGrab() {
    // Cleared before the early return, so that a retry still pending cannot take the keyboard
    // after the window was ordered out.
    wantsKeyboardGrab_ = false;
    if (!holdsKeyboardGrab_) return;
    holdsKeyboardGrab_ = false;
    if (QWindow* handle = host_->windowHandle()) handle->setKeyboardGrabEnabled(false);
    host_->releaseKeyboard();
}

bool Window::holdsKeyboardGrab() const {
    return holdsKeyboardGrab_;
}

Window* Window::fromWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    const QVariant value = widget->window()->property("tarnixWindow");
    // Top-level widgets not made by a Window lack the property and give null.
    return value.isValid() ? static_cast<Window*>(value.value<void*>()) : nullptr;
}

Window* Window::keyWindow() {
    // The grabber is asked first because an overlay bypasses the window manager and may hold the
    // keyboard without being the active window. A grabber outside any Window falls through to the
    // active one.
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
        if (Window* window = fromWidget(grabber)) return window;
    }
    return fromWidget(QApplication::activeWindow());
}

void Window::setIgnoresMouseEvents(bool ignores) {
    // Stored as well as applied, since setContentView() reads it for a view set later.
    style_.ignoresMouseEvents = ignores;
    host_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    if (content_) content_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // The input shape on the server lets the pointer reach the windows below.
    if (QWindow* handle = host_->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, ignores);
}

Rect Window::convertRectToScreen(const Rect& rect) const {
    return rect.standardized().offsetBy(frame_.minX(), frame_.minY());
}

// In a window at (100, 200), the point (10, 20) becomes (110, 220); both spaces are y-up, so no
// flip is needed.
Point Window::convertPointToScreen(Point point) const {
    return {point.x + frame_.minX(), point.y + frame_.minY()};
}

Point Window::convertPointFromScreen(Point point) const {
    return {point.x - frame_.minX(), point.y - frame_.minY()};
}

bool Window::isVisible() const {
    return host_->isVisible();
}

void Window::animateAlpha(double target, double seconds, std::function<void()> completion) {
    if (animation_) animation_->stop();
    auto* animation = new QPropertyAnimation(host_.get(), "windowOpacity");
    // Starts from the opacity now on screen, not from alpha_, which already holds the target of an
    // earlier animation. A fade from 1 to 0 replaced at 0.5 goes on from 0.5 without a jump.
    animation->setStartValue(host_->windowOpacity());
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEasingCurve(easeInEaseOut());
    alpha_ = target;
    // Stopped or finished, the completion runs once, on a later turn of the main loop.
    QObject::connect(animation, &QAbstractAnimation::stateChanged, animation,
                     [animation, completion = std::move(completion)](QAbstractAnimation::State state) {
                         // This also fires on the change to running, which must not count as the
                         // end.
                         if (state != QAbstractAnimation::Stopped) return;
                         if (completion) MainQueue::async(completion);
                         // The animation has no parent and frees itself here; animation_ is a
                         // QPointer and becomes null once it is deleted.
                         animation->deleteLater();
                     });
    animation_ = animation;
    animation->start();
}

uint64_t Window::windowNumber() const {
    // winId() would create a native window if there were none, so it is not called while hidden.
    return host_->isVisible() ? static_cast<uint64_t>(host_->winId()) : 0;
}

}  // namespace tarnix::platform
