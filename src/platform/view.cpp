/*
 * Turns Qt paint events into y-up drawing: a QPainter is wrapped in a GraphicsContext told the
 * view's height, and draw() gets the dirty rectangle flipped to match.
 */
#include "platform/view.h"

#include <QPaintEvent>
#include <QPainter>

namespace tarnix::platform {

View::View(const Rect& frame, QWidget* parent) : QWidget(parent) {
    resize(static_cast<int>(std::ceil(frame.size.width)), static_cast<int>(std::ceil(frame.size.height)));
}

Rect View::bounds() const {
    return Rect(0, 0, width(), height());
}

void View::setAccessibilityLabel(const std::string& label) {
    setAccessibleName(QString::fromStdString(label));
    setAccessibleDescription(QString::fromStdString(label));
}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    GraphicsContext context(painter, height());
    const QRect r = event->rect();
    // In a view 100 high, a Qt rectangle at y 10, 20 high, starts at y 70.
    draw(context, Rect(r.x(), height() - (r.y() + r.height()), r.width(), r.height()));
}

}  // namespace tarnix::platform
