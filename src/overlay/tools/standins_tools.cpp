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



// ---- layers and redaction -------------------------------------------------------------------

void SelectionOverlayView::pruneAnnotationCaches(bool) {}

namespace {

[[maybe_unused]] void drawKnob(platform::GraphicsContext& g, Point p) {
    const Rect knob(p.x - 4, p.y - 4, 8, 8);
    g.setFillColor(platform::Color::white());
    g.fillEllipse(knob.insetBy(-1.5, -1.5));
    g.setFillColor(kSystemBlue);
    g.fillEllipse(knob);
}

[[maybe_unused]] void drawFrame(platform::GraphicsContext& g, const std::vector<Point>& corners) {
    g.setLineWidth(1);
    g.setStrokeColor(kSystemBlue);
    g.setLineDash(0, {4, 3});
    g.strokePath(platform::Path::polygon(corners));
    g.setLineDash(0, {});
}

}  // namespace


}  // namespace tarnix
