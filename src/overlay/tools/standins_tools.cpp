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


// ---- layers and redaction -------------------------------------------------------------------

void SelectionOverlayView::pruneAnnotationCaches(bool) {}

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


}  // namespace tarnix
