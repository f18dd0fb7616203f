#include "platform/window.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QWindow>

#include "platform/dispatch.h"
#include "platform/screen.h"

namespace tarnix::platform {

namespace {

// The ease-in-ease-out timing curve: a cubic Bezier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

Window::Window(const Rect& frame, WindowStyle style)
    : style_(std::move(style)), host_(std::make_unique<QWidget>()) {
    applyStyle(host_.get());
    setFrame(frame);
}

Window::~Window() {
    if (animation_) animation_->stop();
}

void Window::applyStyle(QWidget* widget) const {
    Qt::WindowFlags flags = Qt::Window;
    if (style_.borderless) flags |= Qt::FramelessWindowHint;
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
}

void Window::setContentView(std::unique_ptr<View> view) {
    if (content_) delete content_;
    content_ = view.release();
    if (!content_) return;
    content_->setParent(host_.get());
    if (style_.ignoresMouseEvents) content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setGeometry(0, 0, host_->width(), host_->height());
    content_->show();
}

void Window::setFrame(const Rect& frame) {
    frame_ = frame;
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
    host_->hide();
}

bool Window::isVisible() const {
    return host_->isVisible();
}

void Window::animateAlpha(double target, double seconds, std::function<void()> completion) {
    if (animation_) animation_->stop();
    auto* animation = new QPropertyAnimation(host_.get(), "windowOpacity");
    animation->setStartValue(host_->windowOpacity());
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEasingCurve(easeInEaseOut());
    alpha_ = target;
    // Stopped or finished, the completion runs once, on a later turn of the main loop.
    QObject::connect(animation, &QAbstractAnimation::stateChanged, animation,
                     [animation, completion = std::move(completion)](QAbstractAnimation::State state) {
                         if (state != QAbstractAnimation::Stopped) return;
                         if (completion) MainQueue::async(completion);
                         animation->deleteLater();
                     });
    animation_ = animation;
    animation->start();
}

uint64_t Window::windowNumber() const {
    return host_->isVisible() ? static_cast<uint64_t>(host_->winId()) : 0;
}

}  // namespace tarnix::platform
