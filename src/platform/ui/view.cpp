/*
 * Turns Qt's widget events into calls of handlers that work with y growing upwards from the view's
 * bottom edge. Mouse, wheel and key events are converted to the platform's own records and then
 * passed to handlers such as mouseDown, scrollWheel and keyDown. Repaint requests go through
 * update() and come back in paintEvent, which flips the dirty region and gives it to drawRects,
 * which in turn calls draw. Every flip uses the current height().
 */
#include "platform/ui/view.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <string>
#include <typeinfo>

#include "platform/core/latency_trace.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {

// Only the size of the frame is used, not its origin. Fractions round up so that the content fits:
// a width of 100.2 gives 101.
View::View(const Rect& frame, QWidget* parent) : QWidget(parent) {
    resize(static_cast<int>(std::ceil(frame.size.width)), static_cast<int>(std::ceil(frame.size.height)));
    setFocusPolicy(Qt::StrongFocus);
}

Rect View::bounds() const {
    return Rect(0, 0, width(), height());
}

void View::setNeedsDisplay() {
    update();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    const Rect r = rect.standardized().intersection(bounds());
    if (r.isNull() || r.isEmpty()) return;
    const Rect aligned = r.integral();
    // Qt wants the top edge measured downwards, which is the height less the upper edge: in a view
    // 100 high, y from 10 to 30 becomes top 70, height 20.
    update(QRect(static_cast<int>(aligned.minX()), static_cast<int>(height() - aligned.maxY()),
                 static_cast<int>(aligned.width()), static_cast<int>(aligned.height())));
}

void View::setAccessibilityLabel(const std::string& label) {
    setAccessibleName(QString::fromStdString(label));
    setAccessibleDescription(QString::fromStdString(label));
}

void View::setAcceptsMouseMovedEvents(bool accepts) {
    setMouseTracking(accepts);
}

void View::setAcceptsInputMethod(bool accepts) {
    setAttribute(Qt::WA_InputMethodEnabled, accepts);
}

void View::setCurrentCursor(const Cursor& cursor) {
    // An equal cursor is skipped only if the widget has one set; otherwise a first call that
    // matches the initial cursor_ would have no effect.
    if (cursor == cursor_ && testAttribute(Qt::WA_SetCursor)) return;
    cursor_ = cursor;
    setCursor(cursor.qcursor());
}

// Asks for the pointer's position now, not at the last event. It may lie outside the view, giving
// negative values or ones beyond the bounds.
Point View::mouseLocationOutsideOfEventStream() const {
    const QPoint local = mapFromGlobal(QCursor::pos());
    return {double(local.x()), height() - double(local.y())};
}

double View::backingScaleFactor() const {
    return devicePixelRatioF();
}

void View::paintEvent(QPaintEvent* event) {
    // Qt 6.4 sends no event of its own when the window moves to a screen of another scale;
    // the first frame at the new scale reports it.
    const double ratio = devicePixelRatioF();
    // Zero means that no frame has been painted yet, so the first paint is not taken for a change
    // of scale.
    if (lastBackingScale_ != 0 && ratio != lastBackingScale_) backingPropertiesDidChange();
    lastBackingScale_ = ratio;
    if (latencyTraceEnabled()) {
        const QRect r = event->region().boundingRect();
        traceLatency(std::string("paint_begin_") + typeid(*this).name() + "_" + std::to_string(r.width()) +
                     "x" + std::to_string(r.height()));
    }
    QPainter painter(this);
    std::vector<Rect> rects;
    for (const QRect& r : event->region())
        rects.emplace_back(r.x(), height() - (r.y() + r.height()), r.width(), r.height());
    drawRects(painter, rects);
    painter.end();
    traceLatency("paint_end");
}

void View::drawRects(QPainter& painter, const std::vector<Rect>& rects) {
    if (rects.empty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Rect bounding = Rect::null();
    for (const Rect& r : rects) bounding = bounding.unionWith(r);
    // Holds the separate rectangles only while draw runs, since draw itself is given just their
    // union, which can cover areas that are not dirty.
    rectsBeingDrawn_ = rects;
    GraphicsContext context(painter, height());
    draw(context, bounding);
    rectsBeingDrawn_.clear();
}

void View::mousePressEvent(QMouseEvent* event) {
    const MouseEvent record = mouseEventFromQt(*event, height(), clicks_);
    // Set before the handler runs and cleared after the release handler, so both see the button. A
    // middle press is recorded here but calls no handler.
    pressedButton_ = event->button();
    if (event->button() == Qt::LeftButton)
        mouseDown(record);
    else if (event->button() == Qt::RightButton)
        rightMouseDown(record);
}

// Qt reports the second press of a double click separately; it is a press like any other.
void View::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void View::mouseMoveEvent(QMouseEvent* event) {
    const MouseEvent record = mouseEventFromQt(*event, height(), clicks_);
    // A move with the left button held is a drag even if others are down too; one with only other
    // buttons held is dropped.
    if (event->buttons().testFlag(Qt::LeftButton))
        mouseDragged(record);
    else if (event->buttons() == Qt::NoButton)
        mouseMoved(record);
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    const MouseEvent record = mouseEventFromQt(*event, height(), clicks_);
    if (event->button() == Qt::LeftButton)
        mouseUp(record);
    else if (event->button() == Qt::RightButton)
        rightMouseUp(record);
    pressedButton_ = Qt::NoButton;
}

void View::wheelEvent(QWheelEvent* event) {
    scrollWheel(scrollWheelEventFromQt(*event, height()));
    event->accept();
}

void View::keyPressEvent(QKeyEvent* event) {
    // Modifier keys never reach keyDown. The key's own flag is added here, and taken away on
    // release, so the result is right for that key whatever the event's modifiers say.
    if (const uint64_t flag = modifierFlagOfQtKey(event->key())) {
        flagsChanged(modifierFlagsFromQt(event->modifiers().toInt()) | flag);
        return;
    }
    keyDown(keyEventFromQt(*event));
}

void View::keyReleaseEvent(QKeyEvent* event) {
    if (const uint64_t flag = modifierFlagOfQtKey(event->key())) {
        flagsChanged(modifierFlagsFromQt(event->modifiers().toInt()) & ~flag);
        return;
    }
    keyUp(keyEventFromQt(*event));
}

void View::leaveEvent(QEvent*) {
    mouseExited();
}

void View::focusInEvent(QFocusEvent*) {}

void View::focusOutEvent(QFocusEvent*) {}

void View::inputMethodEvent(QInputMethodEvent* event) {
    // The commit goes in before the new composition is set. An empty preedit is passed on as well,
    // which tells setMarkedText that the composition has ended.
    if (!event->commitString().isEmpty()) insertText(event->commitString().toStdString());
    setMarkedText(event->preeditString().toStdString());
    event->accept();
}

QVariant View::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        const Rect caret = inputMethodCaretRect();
        // The input method places its window by this rectangle, so it needs Qt's downward y: in a
        // view 200 high, a caret from y 50 to 70 has its top at 130.
        return QRectF(caret.minX(), height() - caret.maxY(), caret.width(), caret.height());
    }
    if (query == Qt::ImEnabled) return testAttribute(Qt::WA_InputMethodEnabled);
    return QWidget::inputMethodQuery(query);
}

bool View::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const QPointF p = gesture->position();
            magnify(gesture->value(), Point(p.x(), height() - p.y()));
            return true;
        }
    }
    // Tab and Backtab are keys like any other here, not focus moves.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Called directly because QWidget::event would try to move the focus first. Other
            // gestures and keys fall through to it below.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace tarnix::platform
