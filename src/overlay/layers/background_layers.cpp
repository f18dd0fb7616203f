// The layers the frame's background pass draws inside the selection before anything else:
// the editing scene's tiles when the frame has them, else the redaction layer over the
// desktop. Outside the selection the veiled desktop stays as the plain background pass drew
// it; only the selection becomes the finished image.

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Rect;

void SelectionOverlayView::drawRedactionLayerInBackground(platform::GraphicsContext& g) {
    g.saveGState();
    g.clipToPath(selectionPath(*lockedSelectionRect_));
    drawAnnotationLayers(g);
    g.restoreGState();
}

void SelectionOverlayView::drawEditingSceneTiles(platform::GraphicsContext& g) {
    const Rect dirty = currentDrawingDirtyRect_.value_or(bounds());
    const double H = bounds().height();
    g.saveGState();
    g.clipToRect(dirty);
    g.clipToPath(selectionPath(*lockedSelectionRect_));
    g.setInterpolation(false);
    g.setBlendMode(platform::BlendMode::copy);
    for (const EditingSceneTileStandIn& tile : *editingSceneTilesForFrame_) {
        const Rect inView(tile.rect.minX(), H - tile.rect.maxY(), tile.rect.width(), tile.rect.height());
        if (inView.intersects(dirty)) g.drawImage(tile.image, inView);
    }
    g.restoreGState();
}

}  // namespace tarnix
