#pragma once
// platform::View: a widget that draws in y-up coordinates through a GraphicsContext and
// receives input as the system's own event records (events.h).
//
// Bounds are in points with the origin at the view's bottom-left corner and y growing upward
// (the view is not flipped). Subclasses override draw(); setNeedsDisplay() schedules a full
// redraw and setNeedsDisplayInRect() a partial one: draw() then gets the bounding rectangle
// of everything invalidated since the last frame, and drawing outside it is clipped away.
//
// Input: a view that fills its window sees locations in window coordinates that are also its
// own. Presses, drags and releases of the left button go to mouseDown/Dragged/Up, of the
// right button to rightMouseDown/Up; pointer motion without a button (once
// setAcceptsMouseMovedEvents(true)) to mouseMoved; keys to keyDown/keyUp, except presses and
// releases of Shift, Ctrl, Alt and Super, which go to flagsChanged with the flags after the
// change. Text committed by an input method arrives in insertText, the text being composed
// in setMarkedText, once setAcceptsInputMethod(true).

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/cursor.h"
#include "platform/ui/events.h"

namespace tarnix::platform {

class Window;

class View : public QWidget {
  public:
    explicit View(const Rect& frame, QWidget* parent = nullptr);

    Rect bounds() const;
    virtual void setNeedsDisplay();
    virtual void setNeedsDisplayInRect(const Rect& rect);
    // The text a screen reader reads for the view, as static text.
    void setAccessibilityLabel(const std::string& label);

    // The window the view is the content of, or none.
    Window* window() const { return window_; }
    void setAcceptsMouseMovedEvents(bool accepts);
    void setAcceptsInputMethod(bool accepts);
    void setCurrentCursor(const Cursor& cursor);
    const Cursor& currentCursor() const { return cursor_; }
    // The pointer location in view coordinates, outside the event stream.
    Point mouseLocationOutsideOfEventStream() const;
    // The view's backing scale: device pixels per point.
    double backingScaleFactor() const;

    // Draws the given dirty rectangles (view coordinates) with a painter on the view's
    // device: what a repaint does, also usable to draw the view into a bitmap.
    void drawRects(QPainter& painter, const std::vector<Rect>& rects);
    // During draw(): the rectangles being redrawn, whose bounding box draw() received.
    const std::vector<Rect>& rectsBeingDrawn() const { return rectsBeingDrawn_; }

  protected:
    // Draws the dirty part of the view; the context is y-up in the view's points.
    virtual void draw(GraphicsContext& context, const Rect& dirtyRect) = 0;

    virtual void mouseDown(const MouseEvent&) {}
    virtual void mouseDragged(const MouseEvent&) {}
    virtual void mouseUp(const MouseEvent&) {}
    virtual void mouseMoved(const MouseEvent&) {}
    virtual void mouseExited() {}
    virtual void rightMouseDown(const MouseEvent&) {}
    virtual void rightMouseUp(const MouseEvent&) {}
    virtual void scrollWheel(const ScrollWheelEvent&) {}
    // A pinch: magnification is the change of scale (0.1 = 10 % larger).
    virtual void magnify(double /*magnification*/, Point /*locationInWindow*/) {}
    virtual void keyDown(const KeyEvent&) {}
    virtual void keyUp(const KeyEvent&) {}
    virtual void flagsChanged(uint64_t /*modifierFlags*/) {}
    virtual void insertText(const std::string&) {}
    virtual void setMarkedText(const std::string&) {}
    // Where the input method's candidate window goes: the caret, in view coordinates.
    virtual Rect inputMethodCaretRect() const { return {}; }
    // Called after the backing scale changed (the window moved to a screen of another scale).
    virtual void backingPropertiesDidChange() {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A view draws no focus indication: a focus change repaints nothing (Qt repaints the
    // whole widget by default, a second full frame right after an overlay's first).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool event(QEvent* event) override;

  private:
    friend class Window;
    Window* window_ = nullptr;
    Cursor cursor_;
    ClickCounter clicks_;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    double lastBackingScale_ = 0;
    std::vector<Rect> rectsBeingDrawn_;
};

}  // namespace tarnix::platform
