#pragma once
// platform::ScrollDocumentWindow: an ordinary titled, resizable top-level window whose content
// is a vertically scrolling view of one tall image fitted to the window's width. Only the rows
// that are visible are scaled and drawn, so a very tall image costs one viewport per frame.
//
// The host learns of every change through Handlers (scroll, resize, move, screen or scale
// change, minimise and restore, close) and may lay a borderless platform::Window over the
// viewport as a native child window (embed): the child then moves, minimises and restores
// with the editor, is clipped to it, stays above it and below other applications' windows,
// under any window manager, without any work on each move.
//
// Coordinates: frames are in screen space (y-up, see screen.h); scroll positions and document
// heights are in the view's points with y growing downwards from the image's top edge.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "platform/ui/events.h"

class QWidget;

namespace tarnix::platform {

class Window;

class ScrollDocumentWindow {
  public:
    struct Handlers {
        std::function<void()> scrolled;  // the visible part moved (user or program)
        std::function<void()> resized;
        std::function<void()> moved;
        std::function<void()> backingChanged;  // another screen or another scale
        std::function<void()> minimized;
        std::function<void()> restored;
        std::function<void()> willClose;               // the user closed the window (not close())
        std::function<bool(const KeyEvent&)> keyDown;  // true: used
        std::function<void(uint64_t)> flagsChanged;    // modifier flags after the change
        std::function<void(Point)> contextMenu;        // screen location
    };

    // The window's content (below the title bar) at contentFrame; hidden until shown.
    ScrollDocumentWindow(const Rect& contentFrame, const std::string& title, Image image);
    ~ScrollDocumentWindow();
    ScrollDocumentWindow(const ScrollDocumentWindow&) = delete;
    ScrollDocumentWindow& operator=(const ScrollDocumentWindow&) = delete;

    void setHandlers(Handlers handlers);
    void setTitle(const std::string& title);
    std::string title() const;
    // The picture shown; of the same point size as the first (only its pixels change).
    void setImage(Image image);
    const Image& image() const { return image_; }

    // The scrolled area (without the scroll bar), in points.
    Size viewportSize() const;
    // Viewport width over the image's point width; 1 for an image without width.
    double documentScale() const;
    double documentHeight() const;
    // The top of the visible part, in view points (0 at the image's top).
    double scrollY() const;
    double maximumScrollY() const;
    // Scrolls, clamped to [0, maximumScrollY()]; reports through `scrolled` when it moved.
    void scrollTo(double y);

    Rect contentFrame() const;
    void setContentFrame(const Rect& frame);
    // The viewport on the screen.
    Rect viewportFrameOnScreen() const;
    // At least 240 x 160 points, and what setMinimumViewportSize asks for.
    Size minimumContentSize() const;
    // The smallest viewport the window may be resized to (the scroll bar comes on top).
    void setMinimumViewportSize(Size size);
    double backingScaleFactor() const;

    void show();
    void makeKeyAndOrderFront();
    // Gives the keyboard focus to the document view.
    void focusDocument();
    void orderOut();
    bool isVisible() const;
    bool isMinimized() const;
    // The close button's effect, for tests and the close command: willClose, then hidden.
    void performClose();

    // A borderless window laid over the viewport as a native child of this window; frames
    // given to placeEmbedded are screen rectangles, clipped to the window. release() makes it
    // a top-level window again (hidden), which it must be before either window is destroyed.
    void embed(Window& child);
    void placeEmbedded(Window& child, const Rect& screenFrame);
    void release(Window& child);

    QWidget* widget() const;

  private:
    class Host;
    class Area;
    Handlers handlers_;
    Image image_;
    std::unique_ptr<Host> host_;
    Area* area_ = nullptr;  // owned by host_
    bool closing_ = false;
};

}  // namespace tarnix::platform
