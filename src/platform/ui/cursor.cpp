/*
 * Builds the QCursor behind a Cursor, either by a switch over the standard shapes or from an
 * image. The record of how it was made (shape, hot spot, image identity) is kept beside it,
 * because equality compares those fields and not the QCursor.
 */
#include "platform/ui/cursor.h"

#include <QPixmap>

namespace tarnix::platform {

namespace {

Qt::CursorShape qtShape(StandardCursor shape) {
    switch (shape) {
        case StandardCursor::arrow:
            return Qt::ArrowCursor;
        case StandardCursor::crosshair:
            return Qt::CrossCursor;
        case StandardCursor::iBeam:
            return Qt::IBeamCursor;
        case StandardCursor::pointingHand:
            return Qt::PointingHandCursor;
        case StandardCursor::openHand:
            return Qt::OpenHandCursor;
        case StandardCursor::closedHand:
            return Qt::ClosedHandCursor;
        case StandardCursor::resizeLeftRight:
            return Qt::SizeHorCursor;
        case StandardCursor::resizeUpDown:
            return Qt::SizeVerCursor;
        case StandardCursor::resizeNorthWestSouthEast:
            return Qt::SizeFDiagCursor;
        case StandardCursor::resizeNorthEastSouthWest:
            return Qt::SizeBDiagCursor;
        case StandardCursor::move:
            return Qt::SizeAllCursor;
        case StandardCursor::operationNotAllowed:
            return Qt::ForbiddenCursor;
    }
    // Reached only by a value outside the enumerators; the switch has no default case, so a
    // compiler can warn when a new shape is left out.
    return Qt::ArrowCursor;
}

}  // namespace

Cursor::Cursor(StandardCursor shape) : standard_(shape), cursor_(qtShape(shape)) {}

Cursor Cursor::fromImage(const Image& image, Point hotSpot) {
    if (image.isNull()) return Cursor();
    Cursor cursor;
    // An empty standard_ is what makes isImage() true.
    cursor.standard_.reset();
    cursor.hotSpot_ = hotSpot;
    cursor.imageIdentity_ = image.identity();
    QPixmap pixmap = QPixmap::fromImage(image.qimage());
    // At 2 pixels per point a 64-pixel image shows 32 points wide; a scale of zero or less counts
    // as 1.
    const double ratio = image.scaleX() > 0 ? image.scaleX() : 1;
    pixmap.setDevicePixelRatio(ratio);
    // Qt takes the hot spot in the pixmap's device-independent pixels, which are points here.
    cursor.cursor_ =
        QCursor(pixmap, static_cast<int>(std::lround(hotSpot.x)), static_cast<int>(std::lround(hotSpot.y)));
    return cursor;
}

}  // namespace tarnix::platform
