#pragma once
// platform::View: a widget that draws in y-up coordinates through a GraphicsContext.
//
// Bounds are in points with the origin at the view's bottom-left corner and y growing upward
// (the view is not flipped). Subclasses override draw(); setNeedsDisplay() schedules it.

#include <QWidget>
#include <string>

#include "platform/geometry.h"
#include "platform/graphics_context.h"

namespace tarnix::platform {

class View : public QWidget {
  public:
    explicit View(const Rect& frame, QWidget* parent = nullptr);

    Rect bounds() const;
    void setNeedsDisplay() { update(); }
    // The text a screen reader reads for the view, as static text.
    void setAccessibilityLabel(const std::string& label);

  protected:
    // Draws the dirty part of the view; the context is y-up in the view's points.
    virtual void draw(GraphicsContext& context, const Rect& dirtyRect) = 0;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnix::platform
