// The least stand-ins for what other parts of the overlay will provide; each goes once its
// owner's real function is in.

#include "annotation/capture_annotation_renderer.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::GraphicsContext;
using platform::Rect;

// stand-in until layers lands: the final renderer's drawing of one vector annotation.
void SelectionOverlayView::drawAnnotation(GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool) {
    const CaptureAnnotation a = inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation;
    const platform::Image source = backgroundImage_.value_or(platform::Image());
    CaptureAnnotationRenderer::drawAnnotation(a, g, source, 1, 1, 0, 0, bounds().width(), bounds().height());
}

// stand-in until layers lands: the composite through each annotation's outline.
void SelectionOverlayView::drawRedactionComposite(GraphicsContext& g, const platform::Image& composite,
                                                  const std::vector<CaptureAnnotation>& annotations,
                                                  const Rect& rect) {
    for (const CaptureAnnotation& a : annotations)
        drawRedactionThroughOutline(g, a, std::pair(composite, rect));
}

// stand-in until layers lands
bool SelectionOverlayView::drawMosaicValuePreview(GraphicsContext&, size_t,
                                                  const std::optional<std::vector<CaptureAnnotation>>&) {
    return false;
}

// stand-in until layers lands
bool SelectionOverlayView::drawRotatingMosaicRectangle(GraphicsContext&, size_t, bool) {
    return false;
}

// stand-in until layers lands
void SelectionOverlayView::drawAnnotations(GraphicsContext&, const Rect&) {}

// stand-in until layers lands
void SelectionOverlayView::drawSelectionDecoration(GraphicsContext&, const CaptureAnnotation&) {}

// stand-in until layers lands
void SelectionOverlayView::logMosaicPerformanceEvent(std::string_view, std::string_view,
                                                     std::optional<double>) {}

// stand-in until text lands: no live text editor yet.
bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation&) const {
    return false;
}

}  // namespace tarnix
