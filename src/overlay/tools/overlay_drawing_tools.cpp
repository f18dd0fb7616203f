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
    if (activeTool_.isMagnifier()) {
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
    using AK = CaptureAnnotationKind;
    switch (currentShapeKind_) {
        case AK::arrowLine: {
            CaptureArrowLine line{toLocal(s), toLocal(c), toLocal(Point((s.x + c.x) / 2, (s.y + c.y) / 2)),
                                  currentStartArrowType_, currentEndArrowType_};
            draft.rect = boundingRect({line.start, line.end, line.control});
            draft.arrowLine = line;
            break;
        }
        case AK::brush: {
            const auto points = pointsInSelectionSpace(
                brushDraftPoints_.empty() ? std::vector<Point>{s, c} : brushDraftPoints_, locked);
            draft.rect = boundingRect(points);
            draft.brushPath = CaptureBrushPath{points};
            break;
        }
        case AK::marker:
            draft.markerLine = CaptureMarkerLine{toLocal(s), toLocal(c)};
            draft.rect = local;
            break;
        case AK::mosaicStroke: {
            const auto points = pointsInSelectionSpace(
                mosaicDraftPoints_.empty() ? std::vector<Point>{s, c} : mosaicDraftPoints_, locked);
            draft.rect = boundingRect(points);
            draft.mosaicStroke = CaptureMosaicStroke{points};
            draft.mosaicRedaction =
                CaptureMosaicRedaction{mosaicRedactionType_, mosaicRedactionValue(mosaicRedactionType_)};
            break;
        }
        case AK::mosaicRectangle:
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
    using AK = CaptureAnnotationKind;
    if (shift && (activeTool_.isMagnifier() || currentShapeKind_ == AK::rectangle ||
                  currentShapeKind_ == AK::ellipse)) {
        const double side = std::max(std::fabs(dx), std::fabs(dy));
        return {s.x + (dx < 0 ? -side : side), s.y + (dy < 0 ? -side : side)};
    }
    if (currentShapeKind_ == AK::mosaicStroke && shift)
        return std::fabs(dy) <= std::fabs(dx) ? Point(p.x, s.y) : Point(s.x, p.y);
    if (currentShapeKind_ == AK::marker) return SelectionToolbarGeometry::angleSnappedPoint(p, s, shift);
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
    using AK = CaptureAnnotationKind;
    if (activeTool_.isText()) {
        textStyle_ = currentStyle_;
    } else if (activeTool_.isNumberMark()) {
        numberStyle_ = currentStyle_;
        numberStyle_.textSize = std::clamp(numberStyle_.textSize, 1.0, 72.0);
    } else if (activeTool_.isMagnifier()) {
        magnifierStyle_ = currentStyle_;
        magnifierStyle_.strokePattern = CaptureStrokePattern::solid;
    } else if (activeTool_.isDrawing()) {
        switch (currentShapeKind_) {
            case AK::rectangle:
            case AK::ellipse:
                shapeStyle_ = currentStyle_;
                preferredShapeKind_ = currentShapeKind_;
                break;
            case AK::arrowLine:
                arrowStyle_ = currentStyle_;
                break;
            case AK::brush:
                brushStyle_ = currentStyle_;
                break;
            case AK::marker:
                markerStyle_ = currentStyle_;
                break;
            case AK::mosaicStroke:
            case AK::mosaicRectangle:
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
    using AK = CaptureAnnotationKind;
    if (activeTool_.isText()) return kind == AK::text;
    if (activeTool_.isNumberMark()) return kind == AK::numberSequence;
    if (activeTool_.isMagnifier()) return kind == AK::magnifier;
    if (!activeTool_.isDrawing()) return false;
    switch (currentShapeKind_) {
        case AK::rectangle:
        case AK::ellipse:
            return kind == AK::rectangle || kind == AK::ellipse;
        case AK::mosaicStroke:
        case AK::mosaicRectangle:
            return kind == AK::mosaicStroke || kind == AK::mosaicRectangle;
        case AK::arrowLine:
        case AK::marker:
        case AK::text:
        case AK::numberSequence:
        case AK::magnifier:
            return kind == currentShapeKind_;
        case AK::brush:
        case AK::watermark:
            return false;
    }
    return false;
}

}  // namespace tarnix
