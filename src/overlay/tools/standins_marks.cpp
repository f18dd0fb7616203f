// Stand-ins for operations other areas of the overlay own (history, hit tests, tool
// switching, text editing, redaction caches), as far as number marks, the eraser and the
// colour sampler need them until the real ones land. Each is the simplest faithful answer.

#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace nm = number_marks;

void SelectionOverlayView::recordAnnotationAdded(size_t) {
    ++editorDocumentRevision_;
}

void SelectionOverlayView::recordAnnotationDeleted(const CaptureAnnotation&, size_t,
                                                   std::vector<EraserMask>) {}

void SelectionOverlayView::recordEraserMaskAdded(const EraserMask&) {
    ++editorDocumentRevision_;
}

// Takes the given annotations out of the masks and returns the masks that listed them, as they
// were before. With ids {A}, a mask affecting {A, B} is returned with {A, B} and kept with {B}; a
// mask affecting {A} alone is returned and not kept.
std::vector<EraserMask> SelectionOverlayView::removeEraserMasks(
    const std::unordered_set<platform::Uuid>& ids) {
    std::vector<EraserMask> listed;
    std::vector<EraserMask> kept;
    for (const auto& mask : eraserMasks_) {
        const bool lists =
            std::ranges::any_of(ids, [&](const auto& id) { return mask.affectedAnnotationIDs.contains(id); });
        if (!lists) {
            kept.push_back(mask);
            continue;
        }
        listed.push_back(mask);
        // The ids are erased from a copy, so the returned mask keeps its full set.
        EraserMask rest = mask;
        for (const auto& id : ids) rest.affectedAnnotationIDs.erase(id);
        if (!rest.affectedAnnotationIDs.empty()) kept.push_back(std::move(rest));
    }
    // When no mask lists the ids, the masks stay as they are and no change is announced.
    if (!listed.empty()) {
        eraserMasks_ = std::move(kept);
        eraserMasksDidChange();
    }
    return listed;
}

std::optional<SelectionOverlayView::NumberMarkControl> SelectionOverlayView::numberMarkControl(
    Point p) const {
    // The selected index is checked against the list before use, since it is held apart from the
    // annotations.
    if (interactionMode_ != InteractionMode::annotating || !selectedAnnotationIndex_ ||
        *selectedAnnotationIndex_ >= annotations_.size())
        return std::nullopt;
    const CaptureAnnotation& mark = annotations_[*selectedAnnotationIndex_];
    if (mark.kind != CaptureAnnotationKind::numberSequence || !isSelectableByActiveTool(mark.kind))
        return std::nullopt;
    for (NumberMarkControl control : nm::kAllControls) {
        // A control that cannot step the number any further takes no hit.
        if (control == NumberMarkControl::increment && !canStepSelectedNumberMark(+1)) continue;
        if (control == NumberMarkControl::decrement && !canStepSelectedNumberMark(-1)) continue;
        // Each control can be hit 3 units beyond its edge. Where the widened areas overlap, the
        // earlier one in kAllControls wins.
        if (auto rect = numberMarkControlRect(mark, control); rect && rect->insetBy(-3, -3).contains(p))
            return control;
    }
    return std::nullopt;
}

// Searches from the last annotation to the first, so of overlapping marks the later one is found.
// The loop tests the index before lowering it, which lets it reach 0 without wrapping and skips an
// empty list.
std::optional<size_t> SelectionOverlayView::numberMarkIndex(Point p) const {
    for (size_t i = annotations_.size(); i-- > 0;) {
        const auto& a = annotations_[i];
        if (a.kind == CaptureAnnotationKind::numberSequence &&
            viewSpaceAnnotation(a).rect.standardized().contains(p))
            return i;
    }
    return std::nullopt;
}

std::optional<Rect> SelectionOverlayView::numberMarkControlRect(const CaptureAnnotation& a,
                                                                NumberMarkControl control) const {
    return nm::controlRect(a, viewSpaceAnnotation(a).rect, control);
}

void SelectionOverlayView::beginAnnotationMove(size_t, Point) {
    setInteractionMode(InteractionMode::movingShape);
}

void SelectionOverlayView::beginAnnotationResize(OverlayResizeHandle) {
    setInteractionMode(InteractionMode::resizingShape);
}

// Covers the annotation before and after the change, plus 40 units on every side for what is drawn
// outside the bare rects.
Rect SelectionOverlayView::annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                     const CaptureAnnotation& to) const {
    return viewSpaceAnnotation(from).rect.unionWith(viewSpaceAnnotation(to).rect).insetBy(-40, -40);
}

namespace {

// Projects the point onto the line and clamps to the segment's ends. From (0, 0) to (10, 0), the
// point (5, 3) gives t = 0.5 and distance 3, while (13, 4) clamps to t = 1 and gives 5. A segment
// of no length is measured as a single point.
double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// With no points the distance is infinite, so no reach can match it. Starting from the first point
// lets a stroke of one point be hit.
double distanceToPolyline(Point p, const std::vector<Point>& points) {
    if (points.empty()) return INFINITY;
    double best = std::hypot(p.x - points[0].x, p.y - points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        best = std::min(best, distanceToSegment(p, points[i - 1], points[i]));
    return best;
}

// Turns the corners about the rect's centre by an angle in radians. They come out in order around
// the shape, which the polygon and the edge tests in rotatedAnnotation rely on.
std::vector<Point> rotatedCorners(const Rect& r, double angle) {
    const Point c = r.center();
    const double cs = std::cos(angle), sn = std::sin(angle);
    std::vector<Point> corners;
    for (Point q : {Point(r.minX(), r.minY()), Point(r.maxX(), r.minY()), Point(r.maxX(), r.maxY()),
                    Point(r.minX(), r.maxY())}) {
        const double dx = q.x - c.x, dy = q.y - c.y;
        corners.emplace_back(c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs);
    }
    return corners;
}

// Each segment's ends must lie on different sides of the other's line. A cross product of zero
// counts as not positive, so segments lying on one line do not cross.
bool segmentsCross(Point a, Point b, Point c, Point d) {
    const auto cross = [](Point o, Point p, Point q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

}  // namespace

bool SelectionOverlayView::annotation(const CaptureAnnotation& a, Point p) const {
    const CaptureAnnotation v = viewSpaceAnnotation(a);
    // Thin strokes are still easy to hit: a width of 6 reaches 8 units from the line, a width of
    // 30 reaches 15.
    const double reach = std::max(v.style.strokeWidth / 2, 8.0);
    // An arrow is tested as two straight pieces meeting at its control point, with a fixed reach
    // of 7 whatever its stroke width.
    if (v.arrowLine)
        return distanceToPolyline(p, {v.arrowLine->start, v.arrowLine->control, v.arrowLine->end}) <= 7;
    if (v.markerLine) return distanceToSegment(p, v.markerLine->start, v.markerLine->end) <= reach;
    if (v.brushPath) return distanceToPolyline(p, v.brushPath->points) <= reach;
    if (v.mosaicStroke) return distanceToPolyline(p, v.mosaicStroke->points) <= reach;
    if (std::abs(v.rotationAngle) >= 0.001)
        return platform::Path::polygon(rotatedCorners(v.rect.standardized(), v.rotationAngle)).contains(p);
    return v.rect.standardized().contains(p);
}

std::optional<Rect> SelectionOverlayView::erasableBounds(const CaptureAnnotation& a) const {
    const CaptureAnnotation v = viewSpaceAnnotation(a);
    std::vector<Point> points;
    if (v.arrowLine) points = {v.arrowLine->start, v.arrowLine->control, v.arrowLine->end};
    if (v.markerLine) points = {v.markerLine->start, v.markerLine->end};
    if (v.brushPath) points = v.brushPath->points;
    if (v.mosaicStroke) points = v.mosaicStroke->points;
    // Half the stroke width is added on each side, so a level line of width 10 gets a height of 10
    // instead of an empty box.
    Rect r = points.empty()
                 ? v.rect.standardized()
                 : boundingRect(points).insetBy(-v.style.strokeWidth / 2, -v.style.strokeWidth / 2);
    if (r.isNull() || r.isEmpty()) return std::nullopt;
    return r;
}

// The other rect is used as given, so it must already be in view space; only the annotation is
// moved there.
bool SelectionOverlayView::rotatedAnnotation(const CaptureAnnotation& a, const Rect& other) const {
    const Rect r = viewSpaceAnnotation(a).rect.standardized();
    if (r.isEmpty() || other.isEmpty()) return false;
    const auto corners = rotatedCorners(r, a.rotationAngle);
    const platform::Path shape = platform::Path::polygon(corners);
    const std::vector<Point> box = {Point(other.minX(), other.minY()), Point(other.maxX(), other.minY()),
                                    Point(other.maxX(), other.maxY()), Point(other.minX(), other.maxY())};
    for (Point c : corners)
        if (other.contains(c)) return true;
    for (Point c : box)
        if (shape.contains(c)) return true;
    // Two bars laid as a plus sign overlap though neither holds a corner of the other, so the
    // edges are compared too. The remainder by 4 joins the last corner to the first.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            if (segmentsCross(corners[i], corners[(i + 1) % 4], box[j], box[(j + 1) % 4])) return true;
    return false;
}

// Returns a copy moved by the locked selection's corner, the reverse of the shift made when a
// shape is stored. Without a locked selection the coordinates stay as they are.
CaptureAnnotation SelectionOverlayView::viewSpaceAnnotation(const CaptureAnnotation& a) const {
    if (!lockedSelectionRect_) return a;
    return a.offsetBy(lockedSelectionRect_->minX(), lockedSelectionRect_->minY());
}

void SelectionOverlayView::removeTextEditor() {}
bool SelectionOverlayView::textEditorShowsVisibleText() const {
    return false;
}

void SelectionOverlayView::invalidateEraserComposites(bool) {
    annotationLayerCache_.reset();
    retainedColorSamplerCache_.reset();
}

void SelectionOverlayView::resetMosaicCaches() {}

}  // namespace tarnix
