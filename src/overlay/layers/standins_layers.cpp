// Stand-ins for what the layer passes call of the editing scene, the tools, number marks,
// text editing and the redaction caches, until those land. They keep the picture right: where
// a redaction is concerned they render the frame's region with the final-image renderer.


#include <cmath>
#include <numbers>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// ---- scene ----

void SelectionOverlayView::prepareEditingSceneTiles() {}

bool SelectionOverlayView::editingSceneTilesCoverDirtyRect() const {
    return false;
}

bool SelectionOverlayView::drawAnnotationsFromStaticTiles(platform::GraphicsContext&) {
    return false;
}

// ---- tools ----







// ---- marks ----




void SelectionOverlayView::drawNumberMark(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool) {
    CaptureAnnotationRenderer::drawNumberMark(inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation,
                                              g, 1, 1);
}

// ---- text ----

bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation&) const {
    return false;
}

// ---- toolbar, options and marks: their painters ----

void SelectionOverlayView::drawOptionsToolbar(platform::GraphicsContext&) {}
void SelectionOverlayView::drawCornerRadiusPanel(platform::GraphicsContext&) {}
void SelectionOverlayView::drawStrokeStyleMenu(platform::GraphicsContext&) {}
void SelectionOverlayView::drawArrowTypeMenus(platform::GraphicsContext&, bool) {}
void SelectionOverlayView::drawNumberTypeDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawMagnifierZoomDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawTextDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawEyedropperMeasurement(platform::GraphicsContext&) {}
void SelectionOverlayView::drawColorSamplerLoupe(platform::GraphicsContext&) {}

}  // namespace tarnix
