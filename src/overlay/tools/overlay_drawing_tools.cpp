// The drawing tools: the draft of the annotation being drawn, the Shift constraints, the
// sampling of freehand strokes, the area a draft change redisplays, the undo entry of an
// added annotation, the active tool's style and which kinds belong to the active tool.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/drag_geometry.h"
#include "overlay/tools/tool_colors.h"
#include "platform/key_codes.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

std::optional<CaptureAnnotation> SelectionOverlayView::draftAnnotation() const {
    if (!shapeStartPoint_ || !shapeCurrentPoint_ || !lockedSelectionRect_) return std::nullopt;
    const Point s = *shapeStartPoint_, c = *shapeCurrentPoint_;
    const Rect locked = *lockedSelectionRect_;
    const double ox = locked.minX(), oy = locked.minY();
    const Rect local = rectSpanning(s, c).offsetBy(-ox, -oy);
    auto toLocal = [ox, oy](Point p) { return Point(p.x - ox, p.y - oy); };
    CaptureAnnotation draft;
    if (isMagnifierToolActive_) {
        draft.id = magnifierDraftAnnotationID_.value_or(platform::Uuid::random());
        draft.kind = CaptureAnnotationKind::magnifier;
        draft.rect = local;
        draft.style.strokeColor = kSystemBlue;
        draft.style.fillColor = kSystemBlue;
        draft.style.strokeWidth = 2;
        draft.style.strokePattern = CaptureStrokePattern::solid;
        draft.style.fillEnabled = false;
        draft.magnifierShape = currentMagnifierShape_;
        draft.magnifierZoom = currentMagnifierZoom_;
        return draft;
    }
    draft.kind = currentShapeKind_;
    draft.style = currentStyle_;
    using K = CaptureAnnotationKind;
    switch (currentShapeKind_) {
        case K::arrowLine: {
            CaptureArrowLine line{toLocal(s), toLocal(c), toLocal(Point((s.x + c.x) / 2, (s.y + c.y) / 2)),
                                  currentStartArrowType_, currentEndArrowType_};
            draft.rect = boundingRect({line.start, line.end, line.control});
            draft.arrowLine = line;
            break;
        }
        case K::brush: {
            const auto points = pointsInSelectionSpace(
                brushDraftPoints_.empty() ? std::vector<Point>{s, c} : brushDraftPoints_, locked);
            draft.rect = boundingRect(points);
            draft.brushPath = CaptureBrushPath{points};
            break;
        }
        case K::marker:
            draft.markerLine = CaptureMarkerLine{toLocal(s), toLocal(c)};
            draft.rect = local;
            break;
        case K::mosaicStroke: {
            const auto points = pointsInSelectionSpace(
                mosaicDraftPoints_.empty() ? std::vector<Point>{s, c} : mosaicDraftPoints_, locked);
            draft.rect = boundingRect(points);
            draft.mosaicStroke = CaptureMosaicStroke{points};
            draft.mosaicRedaction =
                CaptureMosaicRedaction{mosaicRedactionType_, mosaicRedactionValue(mosaicRedactionType_)};
            break;
        }
        case K::mosaicRectangle:
            draft.rect = local;
            draft.mosaicRedaction =
                CaptureMosaicRedaction{mosaicRedactionType_, mosaicRedactionValue(mosaicRedactionType_)};
            break;
        default:
            draft.rect = local;
            break;
    }
    return draft;
}

Point SelectionOverlayView::constrainedShapePoint(Point p, uint64_t modifierFlags) const {
    if (!shapeStartPoint_) return p;
    const Point s = *shapeStartPoint_;
    const bool shift = (modifierFlags & platform::modifier_flag::shift) != 0;
    const double dx = p.x - s.x, dy = p.y - s.y;
    using K = CaptureAnnotationKind;
    if (shift &&
        (isMagnifierToolActive_ || currentShapeKind_ == K::rectangle || currentShapeKind_ == K::ellipse)) {
        const double side = std::max(std::fabs(dx), std::fabs(dy));
        return {s.x + (dx < 0 ? -side : side), s.y + (dy < 0 ? -side : side)};
    }
    if (currentShapeKind_ == K::mosaicStroke && shift)
        return std::fabs(dy) <= std::fabs(dx) ? Point(p.x, s.y) : Point(s.x, p.y);
    if (currentShapeKind_ == K::marker) return SelectionToolbarGeometry::angleSnappedPoint(p, s, shift);
    return p;
}

namespace {

// Straight with Shift; otherwise a point at least 1.5 pt from the last one joins the stroke.
bool appendFreehandPoint(std::vector<Point>& points, Point p, const std::optional<Point>& start, bool shift) {
    if (shift && start) {
        points = {*start, p};
        return true;
    }
    if (!points.empty() && std::hypot(p.x - points.back().x, p.y - points.back().y) < 1.5) return false;
    points.push_back(p);
    return true;
}

}  // namespace

void SelectionOverlayView::appendBrushDraftPoint(Point p, uint64_t modifierFlags) {
    if (currentShapeKind_ != CaptureAnnotationKind::brush) return;
    appendFreehandPoint(brushDraftPoints_, p, shapeStartPoint_,
                        (modifierFlags & platform::modifier_flag::shift) != 0);
}

void SelectionOverlayView::appendMosaicDraftPoint(Point p, uint64_t modifierFlags) {
    if (currentShapeKind_ != CaptureAnnotationKind::mosaicStroke) return;
    if (appendFreehandPoint(mosaicDraftPoints_, p, shapeStartPoint_,
                            (modifierFlags & platform::modifier_flag::shift) != 0)) {
        resetMosaicRedactionCaches();
    }
}

Rect SelectionOverlayView::draftDirtyRect(const std::optional<CaptureAnnotation>& from,
                                          const std::optional<CaptureAnnotation>& to) const {
    auto extent = [this](const std::optional<CaptureAnnotation>& draft) {
        if (!draft) return Rect::null();
        const Rect r =
            CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(*draft)).intersection(bounds());
        return r.standardized();
    };
    const Rect both = extent(from).unionWith(extent(to));
    if (both.isNull()) return Rect::null();
    const Rect grown = both.insetBy(-2, -2).intersection(bounds());
    return grown.isNull() ? grown : grown.integral();
}

void SelectionOverlayView::recordAnnotationAdded(size_t index) {
    if (index >= annotations_.size()) return;
    undoAnnotationEntries_.push_back({AnnotationHistoryEntry::Add{annotations_[index], index}});
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
}

void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    using K = CaptureAnnotationKind;
    if (isTextToolActive_) {
        textStyle_ = currentStyle_;
    } else if (isNumberToolActive_) {
        numberStyle_ = currentStyle_;
        numberStyle_.textSize = std::clamp(numberStyle_.textSize, 1.0, 72.0);
    } else if (isMagnifierToolActive_) {
        magnifierStyle_ = currentStyle_;
        magnifierStyle_.strokePattern = CaptureStrokePattern::solid;
    } else if (isShapeToolActive_) {
        switch (currentShapeKind_) {
            case K::rectangle:
            case K::ellipse:
                shapeStyle_ = currentStyle_;
                preferredShapeKind_ = currentShapeKind_;
                break;
            case K::arrowLine:
                arrowStyle_ = currentStyle_;
                break;
            case K::brush:
                brushStyle_ = currentStyle_;
                break;
            case K::marker:
                markerStyle_ = currentStyle_;
                break;
            case K::mosaicStroke:
            case K::mosaicRectangle:
                mosaicStyle_ = currentStyle_;
                preferredMosaicKind_ = currentShapeKind_;
                break;
            default:
                break;
        }
    } else {
        return;
    }
    saveToolPreferences();
}

bool SelectionOverlayView::isSelectableByActiveTool(CaptureAnnotationKind kind) const {
    using K = CaptureAnnotationKind;
    if (isTextToolActive_) return kind == K::text;
    if (isNumberToolActive_) return kind == K::numberSequence;
    if (isMagnifierToolActive_) return kind == K::magnifier;
    if (!isShapeToolActive_) return false;
    switch (currentShapeKind_) {
        case K::rectangle:
        case K::ellipse:
            return kind == K::rectangle || kind == K::ellipse;
        case K::mosaicStroke:
        case K::mosaicRectangle:
            return kind == K::mosaicStroke || kind == K::mosaicRectangle;
        case K::arrowLine:
        case K::marker:
        case K::text:
        case K::numberSequence:
        case K::magnifier:
            return kind == currentShapeKind_;
        case K::brush:
        case K::watermark:
            return false;
    }
    return false;
}

}  // namespace tarnix
