#pragma once
// What applications tell assistive technologies about their user interface: the element under
// a screen point, its parent, its vertical scroll bar, the bar's range and value, whether it
// is enabled, and where the element lies. For finding the scrollable area under a selection.
//
// On Linux this is AT-SPI 2 (libatspi) over the accessibility bus. Every call may be made from
// any thread (one thread at a time per reader) and blocks at most for the messaging timeout of
// the element it asks (AT-SPI's default is far longer; setMessagingTimeout shortens it). Without
// an accessibility bus every call answers none at once. An attribute that cannot be read, is
// missing or has another type reads as none.
//
// Coordinates: positions and sizes are in root-window pixels (origin at the top-left corner of
// the X screen, y down), which is what AT-SPI reports in screen coordinates. RootPixelMapping
// converts them to and from the top-left space the detection works in (points, origin at the
// top-left corner of the primary screen, y down).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/geometry.h"

namespace tarnix::platform {

// An element of an application's accessibility tree. Copies refer to the same element; two
// handles are equal when they refer to the same object of the same application.
class AccessibleElement {
  public:
    // What a back end keeps for one element.
    class Handle {
      public:
        virtual ~Handle() = default;
        virtual bool sameElement(const Handle& other) const = 0;
        virtual size_t hash() const = 0;
    };

    explicit AccessibleElement(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}
    const Handle& handle() const { return *handle_; }
    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b) {
        return a.handle_ == b.handle_ || a.handle_->sameElement(*b.handle_);
    }

  private:
    std::shared_ptr<const Handle> handle_;
};

class AccessibilityReader {
  public:
    virtual ~AccessibilityReader() = default;

    // The application element of a process; none when it exposes nothing.
    virtual std::optional<AccessibleElement> applicationElement(int32_t processIdentifier) = 0;
    // Bounds every later call about this element (and, for an application, its elements);
    // false when the element cannot take one.
    virtual bool setMessagingTimeout(const AccessibleElement& element, double seconds) = 0;
    // The deepest element of the application at a screen point (root-window pixels).
    virtual std::optional<AccessibleElement> elementAtPoint(const AccessibleElement& application,
                                                            Point rootPixels) = 0;
    virtual std::optional<AccessibleElement> parent(const AccessibleElement& element) = 0;
    // The element's vertical scroll bar: a child with the scroll-bar role and the vertical
    // state (or what stands for it, see docs/platform-scroll.md).
    virtual std::optional<AccessibleElement> verticalScrollBar(const AccessibleElement& element) = 0;
    // The value of a scroll bar (or another element with a value).
    virtual std::optional<double> minimumValue(const AccessibleElement& element) = 0;
    virtual std::optional<double> maximumValue(const AccessibleElement& element) = 0;
    virtual std::optional<double> currentValue(const AccessibleElement& element) = 0;
    virtual std::optional<bool> isEnabled(const AccessibleElement& element) = 0;
    // The top-left corner and the size of the element on screen, in root-window pixels.
    virtual std::optional<Point> position(const AccessibleElement& element) = 0;
    virtual std::optional<Size> size(const AccessibleElement& element) = 0;
    // Equal for equal elements.
    size_t hash(const AccessibleElement& element) const { return element.handle().hash(); }

    // The AT-SPI reader (its connection to the accessibility bus is made on first use).
    static std::unique_ptr<AccessibilityReader> create();
};

// Root-window pixels and the top-left space (points, origin at the top-left corner of the
// primary screen, y down): rootPixels = primaryTopLeftPixels + point * scale.
struct RootPixelMapping {
    Point primaryTopLeftPixels;
    double scale = 1;

    // From the current screens (main thread): the primary screen's place and scale.
    static RootPixelMapping current();
    Point rootPixelsFromTopLeft(Point topLeftPoint) const;
    Point topLeftFromRootPixels(Point rootPixels) const;
    Size sizeFromPixels(Size pixels) const;
    friend bool operator==(const RootPixelMapping&, const RootPixelMapping&) = default;
};

}  // namespace tarnix::platform
