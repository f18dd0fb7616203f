// Static cells during moves and drawings: while one annotation moves (or a new one is drawn)
// over many others, the annotations the gesture leaves alone are drawn once into 192-point
// cells, kept for the gesture, and each frame copies the cells of its dirty region and draws
// only what moves.

#include "overlay/layers/scene_static_tiles.h"

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix {

using platform::Rect;

// Draws the annotations that stay still during a move or a new drawing from cached bitmap cells,
// and the moved one live on top of them. drawAnnotationsFromStaticTiles checks that the cache
// applies, empties it when the gesture it was made for has changed, and copies the cells named by
// staticTileSpan. buildAnnotationMoveStaticTile hands back a kept cell or renders and keeps a new
// one. A false result comes before anything is drawn, so the caller still has the whole drawing to
// do.
StaticTileSpan staticTileSpan(const Rect& g) {
    if (g.isNull() || g.isEmpty()) return {};
    const double s = kAnnotationStaticTileSize;
    // A region from x 100 to 384 gives columns 0 to 1, since 383.999 / 192 floors to 1. The max
    // with the near edge keeps a region thinner than 0.001 from ending a column before it starts.
    return {int(std::floor(g.minX() / s)), int(std::floor(std::max(g.minX(), g.maxX() - 0.001) / s)),
            int(std::floor(g.minY() / s)), int(std::floor(std::max(g.minY(), g.maxY() - 0.001) / s))};
}

size_t SelectionOverlayView::AnnotationStaticTileKeyHash::operator()(
    const AnnotationStaticTileKey& key) const {
    // The column fills the high 32 bits and the row the low ones. Without the unsigned cast a row
    // of -1 would extend its sign and flip the column's bits too.
    return std::hash<int64_t>()((int64_t(key.column) << 32) ^ int64_t(uint32_t(key.row)));
}

bool SelectionOverlayView::drawAnnotationsFromStaticTiles(platform::GraphicsContext& g) {
    if (!annotationMoveUsesStaticTileCache_) {
        annotationMoveStaticTiles_.clear();
        annotationMoveStaticTilesGesture_.reset();
        return false;
    }
    // Stays empty while a shape is being drawn; every annotation then belongs in the cells.
    std::optional<size_t> moved;
    if (interactionMode_ == InteractionMode::movingShape) {
        if (!selectedAnnotationIndex_ || !isAnnotationEditable(*selectedAnnotationIndex_)) return false;
        moved = selectedAnnotationIndex_;
    } else if (interactionMode_ != InteractionMode::drawingShape || needsOrderedRedactionComposite()) {
        return false;
    }
    // The moved index is part of the key because the cells leave that annotation out.
    const StaticTileGesture gesture{interactionMode_, moved, editorDocumentRevision_, annotations_.size()};
    if (annotationMoveStaticTilesGesture_ != gesture) {
        annotationMoveStaticTiles_.clear();
        annotationMoveStaticTilesGesture_ = gesture;
    }
    const Rect b = bounds();
    const Rect G = currentDrawingDirtyRect_ ? currentDrawingDirtyRect_->intersection(b) : b;
    const StaticTileSpan span = staticTileSpan(G);
    g.saveGState();
    g.setBlendMode(platform::BlendMode::normal);
    g.setAlpha(1);
    for (int row = span.firstRow; row <= span.lastRow; ++row) {
        for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
            auto tile = buildAnnotationMoveStaticTile(column, row, moved.value_or(SIZE_MAX), !moved);
            if (!tile) continue;
            const Rect D = tile->rect.intersection(G);
            if (D.isNull() || D.isEmpty()) continue;
            // The source is in the cell's own points: a copy starting at x 200 in the cell at 192
            // reads from 8.
            g.drawImage(tile->image, D, D.offsetBy(-tile->rect.minX(), -tile->rect.minY()));
        }
    }
    g.restoreGState();
    if (moved) {
        // Drawn after the cells, the moved annotation shows above all its neighbours during the
        // gesture, whatever its place in the list.
        const CaptureAnnotation& a = annotations_[*moved];
        if (!suppressedAnnotationIDs_.contains(a.id)) drawAnnotation(g, a, true, true);
        if (isDecoratedSelection(*moved)) drawSelectionDecoration(g, a);
    }
    return true;
}

std::optional<SelectionOverlayView::AnnotationStaticTile> SelectionOverlayView::buildAnnotationMoveStaticTile(
    int column, int row, size_t movedIndex, bool includesAll) {
    const AnnotationStaticTileKey key{column, row};
    if (auto it = annotationMoveStaticTiles_.find(key); it != annotationMoveStaticTiles_.end())
        return it->second;
    const double s = kAnnotationStaticTileSize;
    const Rect b = bounds();
    // Cells at the far edges are cut to the view: at a width of 500, column 2 covers 384 to 500.
    const Rect cell = Rect(column * s, row * s, s, s).intersection(b);
    if (cell.isNull() || cell.isEmpty()) return std::nullopt;
    const Rect rect = cell.integral();
    const double scale = std::max(backingScaleFactor(), 1.0);
    auto bitmap = platform::BitmapContext::create(int(std::lround(rect.width() * scale)),
                                                  int(std::lround(rect.height() * scale)), rect.size);
    if (!bitmap) return std::nullopt;
    platform::GraphicsContext& g = (*bitmap)->context();
    g.scale(scale, scale);
    // Comes after the scaling, so the shift counts in points and view coordinates land inside the
    // bitmap.
    g.translate(-rect.minX(), -rect.minY());
    const bool tracked =
        interactionMode_ == InteractionMode::movingShape || interactionMode_ == InteractionMode::drawingShape;
    const platform::Point origin =
        lockedSelectionRect_ ? platform::Point(lockedSelectionRect_->minX(), lockedSelectionRect_->minY())
                             : platform::Point();
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if ((i == movedIndex && !includesAll) || suppressedAnnotationIDs_.contains(a.id)) continue;
        auto cached = annotationMoveStaticDrawingBounds_.find(a.id);
        // Bounds kept for the gesture spare measuring each annotation again for each cell; one
        // without an entry is measured here.
        const Rect drawn = tracked && cached != annotationMoveStaticDrawingBounds_.end()
                               ? cached->second
                               : CaptureAnnotationRenderer::visualBounds(a.offsetBy(origin.x, origin.y))
                                     .intersection(b)
                                     .standardized();
        if (drawn.intersects(rect)) drawAnnotation(g, a, true, false);
    }
    AnnotationStaticTile tile{rect, platform::DisplayImage((*bitmap)->takeImage(rect.size))};
    annotationMoveStaticTiles_.emplace(key, tile);
    return tile;
}

}  // namespace tarnix
