#pragma once
// platform::Cursor: a pointer shape, either one of the standard shapes or an image with a
// hot spot. Cheap to copy. A view shows a cursor with View::setCurrentCursor().

#include <QCursor>
#include <cstdint>
#include <optional>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class StandardCursor {
    arrow,
    crosshair,
    iBeam,
    pointingHand,
    openHand,
    closedHand,
    resizeLeftRight,
    resizeUpDown,
    resizeNorthWestSouthEast,
    resizeNorthEastSouthWest,
    move,
    operationNotAllowed,
};

class Cursor {
  public:
    Cursor() : Cursor(StandardCursor::arrow) {}
    explicit Cursor(StandardCursor shape);
    // An image cursor. hotSpot is in points from the image's top-left corner; the image's
    // pixels per point make it sharp on HiDPI screens. A null image gives the arrow.
    static Cursor fromImage(const Image& image, Point hotSpot);

    std::optional<StandardCursor> standardShape() const { return standard_; }
    bool isImage() const { return !standard_.has_value(); }
    // For an image cursor: its hot spot in points and its image's identity.
    Point hotSpot() const { return hotSpot_; }
    qint64 imageIdentity() const { return imageIdentity_; }

    const QCursor& qcursor() const { return cursor_; }

    friend bool operator==(const Cursor& a, const Cursor& b) {
        return a.standard_ == b.standard_ && a.hotSpot_ == b.hotSpot_ && a.imageIdentity_ == b.imageIdentity_;
    }

  private:
    std::optional<StandardCursor> standard_;
    Point hotSpot_;
    qint64 imageIdentity_ = 0;
    QCursor cursor_;
};

}  // namespace tarnix::platform
