// The eraser tool: its press (a click that deletes, or the start of a rectangle), the
// rectangle's drag, outline and release, and its cursor.

#include "overlay/tools/eraser_tool.h"

#include <cmath>
#include <unordered_set>

#include "overlay/core/annotation_geometry.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/tool_colors.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using GestureMode = OverlayInteractionMode;

namespace {

// Applies to each side separately: 3 by 3 leaves a mask, 50 by 2 does not.
constexpr double kMinimumEraserSide = 3;
// Radians or not, a turn smaller than this in either direction is treated as none, and the plain
// bounds are tested instead.
constexpr double kEraserRotationEpsilon = 0.001;

}  // namespace

bool EraserTool::mouseDown(Point p, int /*clickCount*/, uint64_t /*modifierFlags*/) {
    return handleEraserMouseDown(p);
}

bool EraserTool::mouseDragged(Point p, uint64_t /*modifierFlags*/) {
    // A press that erased by clicking sets another mode, so dragging on from it deletes nothing
    // more here.
    if (host_.interactionMode() != GestureMode::drawingEraserRectangle) return false;
    dragEraserRectangle(p);
    return true;
}

bool EraserTool::mouseUp(Point p, uint64_t /*modifierFlags*/) {
    if (host_.interactionMode() != GestureMode::drawingEraserRectangle) return false;
    // The release point replaces the last dragged one before the commit, which reads both corners;
    // they're reset only afterwards.
    eraserRectangleCurrentPoint_ = clampedPoint(p, host_.viewBounds());
    commitEraserRectangle();
    eraserRectangleStartPoint_.reset();
    eraserRectangleCurrentPoint_.reset();
    host_.endGesture(p);
    return true;
}

void EraserTool::drawDecoration(platform::GraphicsContext& g, OverlayToolLayer layer) {
    if (layer == OverlayToolLayer::withAnnotations) drawEraserRectangleOutline(g);
}

std::optional<OverlayCursorStyle> EraserTool::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    if (host_.eraserMode() == OverlayEraserMode::rectangle) return S::crosshair;
    return host_.isBackgroundDarkAt(p) ? S::eraserLight : S::eraser;
}

void EraserTool::cancel() {
    // Dropping the corners is enough to leave no mask, but the interaction mode is not changed
    // here.
    eraserRectangleStartPoint_.reset();
    eraserRectangleCurrentPoint_.reset();
}

bool EraserTool::handleEraserMouseDown(Point p) {
    if (host_.isOnToolbars(p)) return false;
    // Pending edits are committed before the hit test below, so the index it finds belongs to the
    // list as it stands when the deletion runs.
    host_.commitEdits();
    if (host_.eraserMode() == OverlayEraserMode::rectangle) {
        const Point start = clampedPoint(p, host_.viewBounds());
        // Both corners start equal, so a press released without moving spans 0 by 0 and is
        // discarded by the size test.
        eraserRectangleStartPoint_ = start;
        eraserRectangleCurrentPoint_ = start;
        host_.setInteractionMode(GestureMode::drawingEraserRectangle);
        host_.clearAnnotationSelection();
    } else {
        // A click on empty space deletes nothing but still enters the erasing mode and counts as
        // handled.
        if (auto index = host_.topmostAnnotationIndex(p)) host_.deleteAnnotation(*index);
        host_.setInteractionMode(GestureMode::erasingAnnotation);
    }
    host_.redisplay();
    return true;
}

std::optional<Rect> EraserTool::eraserRectangle() const {
    if (!eraserRectangleStartPoint_ || !eraserRectangleCurrentPoint_) return std::nullopt;
    return rectSpanning(*eraserRectangleStartPoint_, *eraserRectangleCurrentPoint_);
}

// Only the bands along the old and the new dashed outline are redrawn, not the inside.
void EraserTool::dragEraserRectangle(Point p) {
    if (!eraserRectangleStartPoint_) return;
    const Rect bounds = host_.viewBounds();
    // Taken before the corner moves, so the old outline's bands are redrawn too and leave no
    // trail.
    const std::optional<Rect> before = eraserRectangle();
    eraserRectangleCurrentPoint_ = clampedPoint(p, bounds);
    for (const std::optional<Rect>& r : {before, eraserRectangle()}) {
        if (!r) continue;
        // Each band is 6 pt wide and centred on an edge, which covers the 2 pt line with room to
        // spare; the horizontal ones run 3 pt past both ends to take in the corners. A rectangle
        // (10, 20, 100, 50) gives a first band of (7, 17, 106, 6).
        const Rect strips[] = {Rect(r->minX() - 3, r->minY() - 3, r->width() + 6, 6),
                               Rect(r->minX() - 3, r->maxY() - 3, r->width() + 6, 6),
                               Rect(r->minX() - 3, r->minY(), 6, r->height()),
                               Rect(r->maxX() - 3, r->minY(), 6, r->height())};
        for (const Rect& strip : strips) {
            const Rect visible = strip.intersection(bounds);
            if (!visible.isNull() && !visible.isEmpty()) host_.redisplayRect(visible.integral());
        }
    }
}

// The dashed outline of the eraser rectangle being dragged.
void EraserTool::drawEraserRectangleOutline(platform::GraphicsContext& g) {
    if (host_.eraserMode() != OverlayEraserMode::rectangle ||
        host_.interactionMode() != GestureMode::drawingEraserRectangle)
        return;
    const std::optional<Rect> r = eraserRectangle();
    if (!r || r->width() < 1 || r->height() < 1) return;
    // The saved state keeps the colour, width and dash pattern from reaching whatever is drawn
    // next.
    g.saveGState();
    g.setStrokeColor(kSystemBlue);
    g.setLineWidth(2);
    g.setLineDash(0, {6, 4});
    g.strokeRect(*r);
    g.restoreGState();
}

// The mask covers the rectangle and lists every annotation it touches (a turned mosaic
// rectangle or text by its turned body); a rectangle below 3 pt or touching nothing leaves none.
void EraserTool::commitEraserRectangle() {
    const std::optional<Rect> spanned = eraserRectangle();
    const std::optional<Rect> selection = host_.lockedSelection();
    // Masks are stored relative to the locked selection, so without one there is nothing to place
    // them by; the redisplay still removes the outline.
    if (!spanned || spanned->width() < kMinimumEraserSide || spanned->height() < kMinimumEraserSide ||
        !selection)
        return host_.redisplay();
    const Rect rect = *spanned;
    std::unordered_set<platform::Uuid> touched;
    for (const auto& a : host_.toolAnnotations()) {
        // The dragged rectangle is in view space, so each annotation is converted before the two
        // are compared.
        const CaptureAnnotation view = host_.viewSpaceAnnotation(a);
        const bool rotated =
            (a.kind == CaptureAnnotationKind::mosaicRectangle || a.kind == CaptureAnnotationKind::text) &&
            std::abs(a.rotationAngle) >= kEraserRotationEpsilon;
        if (rotated) {
            if (AnnotationGeometry::rotatedBodyIntersects(view, rect)) touched.insert(a.id);
        } else if (const Rect bounds = AnnotationGeometry::erasableBounds(view);
                   !bounds.isEmpty() && bounds.intersects(rect)) {
            touched.insert(a.id);
        }
    }
    if (touched.empty()) return host_.redisplay();
    EraserMask mask;
    // Shifted into selection space: with the selection at (100, 50), a rectangle at (130, 90) is
    // stored at (30, 40), its size unchanged.
    mask.rect = rect.offsetBy(-selection->minX(), -selection->minY()).standardized();
    mask.affectedAnnotationIDs = std::move(touched);
    host_.addEraserMask(std::move(mask));
    host_.redisplay();
}

}  // namespace tarnix
