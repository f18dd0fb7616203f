// Stand-ins for operations of the toolbar, marks, text and layer areas that the editing
// tools call: the least each must do until its owner's real one replaces it.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/tool_colors.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// ---- toolbar ------------------------------------------------------------------------------



bool SelectionOverlayView::handleTextDropdownMouseDown(Point) {
    return false;
}
bool SelectionOverlayView::handleOptionsToolbarMouseDown(Point) {
    return false;
}
bool SelectionOverlayView::handleCornerRadiusPanelMouseDown(Point) {
    return false;
}
bool SelectionOverlayView::handleStrokeStyleMenuMouseDown(Point) {
    return false;
}
bool SelectionOverlayView::handleArrowTypeMenuMouseDown(Point) {
    return false;
}

// ---- marks --------------------------------------------------------------------------------

bool SelectionOverlayView::handleEraserMouseDown(Point) {
    return false;
}
bool SelectionOverlayView::handleNumberToolMouseDown(Point, int) {
    return false;
}
void SelectionOverlayView::selectAnnotationAdoptingStyle(size_t index) {
    if (isAnnotationEditable(index) && isSelectableByActiveTool(annotations_[index].kind))
        selectedAnnotationIndex_ = index;
    else
        selectedAnnotationIndex_.reset();
}
bool SelectionOverlayView::deleteSelectedAnnotation() {
    return false;
}
bool SelectionOverlayView::canStepSelectedNumberMark(int) const {
    return false;
}
void SelectionOverlayView::clearNumberEditingState() {}
void SelectionOverlayView::renumberNumberGroup(const std::optional<platform::Uuid>&) {}
bool SelectionOverlayView::isNumberGroupManual(const std::optional<platform::Uuid>&) const {
    return false;
}
std::vector<EraserMask> SelectionOverlayView::topOriginEraserMasks() const {
    return {};
}

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks) {
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> index;
    for (const EraserMask& mask : masks)
        for (const platform::Uuid& id : mask.affectedAnnotationIDs) index[id].push_back(mask);
    return index;
}

NumberGroupIDs numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations) {
    NumberGroupIDs groups;
    for (const CaptureAnnotation& a : annotations) {
        if (a.kind == CaptureAnnotationKind::numberSequence &&
            (!a.numberMarkType || *a.numberMarkType == CaptureNumberMarkType::number)) {
            groups.insert(a.numberSequenceGroupID);
        }
    }
    return groups;
}

bool isAnnotationLargeEnough(const CaptureAnnotation& a) {
    using K = CaptureAnnotationKind;
    auto length = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    switch (a.kind) {
        case K::arrowLine:
            return a.arrowLine && length(a.arrowLine->start, a.arrowLine->end) >= 8;
        case K::brush:
            return a.brushPath && a.brushPath->points.size() > 1;
        case K::marker: {
            if (!a.markerLine) return false;
            const double l = length(a.markerLine->start, a.markerLine->end);
            return l == 0 || l >= 8;
        }
        case K::mosaicStroke: {
            if (!a.mosaicStroke || a.mosaicStroke->points.empty()) return false;
            const auto& points = a.mosaicStroke->points;
            double total = 0;
            for (size_t i = 1; i < points.size(); ++i) total += length(points[i - 1], points[i]);
            return points.size() == 1 || total >= 2;
        }
        default:
            return a.rect.width() >= 8 && a.rect.height() >= 8;
    }
}

// ---- layers and redaction -------------------------------------------------------------------

void SelectionOverlayView::resetMosaicCaches() {}
void SelectionOverlayView::resetMosaicRedactionCaches() {}
void SelectionOverlayView::beginMosaicGeometryEditing() {}
void SelectionOverlayView::invalidateEraserComposites(bool) {
    annotationLayerCache_.reset();
}
void SelectionOverlayView::pruneAnnotationCaches(bool) {}
std::optional<platform::Image> SelectionOverlayView::cachedMagnifierSourceImage(const CaptureAnnotation&) {
    return std::nullopt;
}

namespace {

void drawKnob(platform::GraphicsContext& g, Point p) {
    const Rect knob(p.x - 4, p.y - 4, 8, 8);
    g.setFillColor(platform::Color::white());
    g.fillEllipse(knob.insetBy(-1.5, -1.5));
    g.setFillColor(kSystemBlue);
    g.fillEllipse(knob);
}

void drawFrame(platform::GraphicsContext& g, const std::vector<Point>& corners) {
    g.setLineWidth(1);
    g.setStrokeColor(kSystemBlue);
    g.setLineDash(0, {4, 3});
    g.strokePath(platform::Path::polygon(corners));
    g.setLineDash(0, {});
}

}  // namespace

// The draft over the committed annotations, then the selected annotation's dashed frame and
// knobs, until the layer renderer draws both.
void SelectionOverlayView::drawDraftAnnotation(platform::GraphicsContext& g) {
    const platform::Image empty;
    const platform::Image& source = backgroundImage_ ? *backgroundImage_ : empty;
    g.saveGState();
    if (auto draft = draftAnnotation()) {
        const CaptureAnnotation a = viewSpaceAnnotation(*draft);
        if (a.kind == CaptureAnnotationKind::mosaicStroke ||
            a.kind == CaptureAnnotationKind::mosaicRectangle) {
            const Rect r = erasableBounds(*draft);
            drawFrame(
                g, {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}});
        } else {
            CaptureAnnotationRenderer::drawAnnotation(a, g, source, 1, 1, 0, 0, bounds().width(),
                                                      bounds().height());
        }
    }
    if (auto selected = selectedEditableAnnotation(); selected && isSelectableByActiveTool(selected->kind)) {
        const CaptureAnnotation a = viewSpaceAnnotation(*selected);
        if (a.arrowLine) {
            for (Point p : {a.arrowLine->start, a.arrowLine->end, a.arrowLine->control}) drawKnob(g, p);
        } else if (a.markerLine) {
            drawKnob(g, a.markerLine->start);
            drawKnob(g, a.markerLine->end);
        } else {
            const auto corners = AnnotationGeometry::turnedCorners(a.rect, a.rotationAngle);
            drawFrame(g, {corners.begin(), corners.end()});
            if (a.kind != CaptureAnnotationKind::mosaicStroke && a.kind != CaptureAnnotationKind::brush) {
                for (Point p : AnnotationGeometry::resizeKnobPoints(a.rect, a.rotationAngle)) drawKnob(g, p);
            }
            if (auto knob = rotationHandlePosition(*selected)) drawKnob(g, *knob);
        }
    }
    g.restoreGState();
}

}  // namespace tarnix
