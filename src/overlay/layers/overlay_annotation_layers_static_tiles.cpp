// Static cells during moves and drawings: while one annotation moves (or a new one is drawn)
// over many others, the annotations the gesture leaves alone are drawn once into 192-point
// cells, kept for the gesture, and each frame copies the cells of its dirty region and draws
// only what moves.

#include <cmath>

#include "annotation/annotation_drawing.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "overlay/layers/scene_static_tiles.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix {

using platform::Rect;

// Answers a frame of a move or a drawing from cached bitmaps. The drawing method first decides
// whether the gesture qualifies, returning false before it draws anything if not, then drops cells
// kept for a different gesture. It turns the dirty region into an inclusive span of cells, gets
// each from the cache or the builder, copies the overlapping part and draws the moved annotation
// last. The span subtracts 0.001 from the far edge so that a region ending exactly on a cell
// border leaves out the next cell: x from 0 to 192 gives column 0 alone.
StaticTileSpan staticTileSpan(const Rect& g) {
    if (g.isNull() || g.isEmpty()) return {};
    const double s = kAnnotationStaticTileSize;
    return {int(std::floor(g.minX() / s)), int(std::floor(std::max(g.minX(), g.maxX() - 0.001) / s)),
            int(std::floor(g.minY() / s)), int(std::floor(std::max(g.minY(), g.maxY() - 0.001) / s))};
}

size_t OverlayAnnotationLayers::AnnotationStaticTileKeyHash::operator()(
    const AnnotationStaticTileKey& key) const {
    // The column fills the upper 32 bits and the row the lower ones. Casting the row to uint32_t
    // first keeps a negative row's sign bits out of the column's half: column 1, row -1 packs to
    // 0x1FFFFFFFF.
    return std::hash<int64_t>()((int64_t(key.column) << 32) ^ int64_t(uint32_t(key.row)));
}

bool OverlayAnnotationLayers::drawAnnotationsFromStaticTiles(platform::GraphicsContext& g) {
    if (!source_.moveSnapshot().usesStaticTiles) {
        annotationMoveStaticTiles_.clear();
        annotationMoveStaticTilesGesture_.reset();
        return false;
    }
    std::optional<size_t> moved;
    if (source_.interactionMode() == InteractionMode::movingShape) {
        // A move without a selected, editable annotation has nothing to leave out of the cells, so
        // it returns false.
        if (!source_.selectedAnnotationIndex() ||
            !source_.isAnnotationEditable(*source_.selectedAnnotationIndex()))
            return false;
        moved = source_.selectedAnnotationIndex();
    } else if (source_.interactionMode() != InteractionMode::drawingShape ||
               needsOrderedRedactionComposite()) {
        return false;
    }
    const StaticTileGesture gesture{source_.interactionMode(), moved, source_.documentRevision(),
                                    source_.annotations().size()};
    // The cell key holds no gesture data, so a changed mode, moved index, document revision or
    // annotation count must empty the cache here, or old pictures would be copied. The first frame
    // also differs, from the empty optional.
    if (annotationMoveStaticTilesGesture_ != gesture) {
        annotationMoveStaticTiles_.clear();
        annotationMoveStaticTilesGesture_ = gesture;
    }
    const Rect b = source_.bounds();
    const Rect G = source_.drawingDirtyRect() ? source_.drawingDirtyRect()->intersection(b) : b;
    const StaticTileSpan span = staticTileSpan(G);
    g.saveGState();
    g.setBlendMode(platform::BlendMode::normal);
    g.setAlpha(1);
    for (int row = span.firstRow; row <= span.lastRow; ++row) {
        for (int column = span.firstColumn; column <= span.lastColumn; ++column) {
            // While drawing, moved is empty: SIZE_MAX matches no index and includesAll is true, so
            // no annotation is left out as the moved one.
            auto tile = buildAnnotationMoveStaticTile(column, row, moved.value_or(SIZE_MAX), !moved);
            if (!tile) continue;
            const Rect D = tile->rect.intersection(G);
            if (D.isNull() || D.isEmpty()) continue;
            // The source rectangle is the target relative to the cell's corner: with a cell
            // starting at x 192, a target from 200 to 250 reads 8 to 58.
            g.drawImage(tile->image, D, D.offsetBy(-tile->rect.minX(), -tile->rect.minY()));
        }
    }
    g.restoreGState();
    if (moved) {
        const CaptureAnnotation& a = source_.annotations()[*moved];
        if (!source_.suppressedAnnotationIDs().contains(a.id)) drawAnnotation(g, a, true, true);
        if (isDecoratedSelection(*moved)) drawSelectionDecoration(g, a);
    }
    return true;
}

std::optional<OverlayAnnotationLayers::AnnotationStaticTile>
OverlayAnnotationLayers::buildAnnotationMoveStaticTile(int column, int row, size_t movedIndex,
                                                       bool includesAll) {
    const AnnotationStaticTileKey key{column, row};
    if (auto it = annotationMoveStaticTiles_.find(key); it != annotationMoveStaticTiles_.end())
        return it->second;
    const double s = kAnnotationStaticTileSize;
    const Rect b = source_.bounds();
    const Rect cell = Rect(column * s, row * s, s, s).intersection(b);
    if (cell.isNull() || cell.isEmpty()) return std::nullopt;
    const Rect rect = cell.integral();
    // The bitmap has device resolution, at least one pixel per point: 192 points at scale 2 become
    // 384 pixels.
    const double scale = std::max(source_.backingScaleFactor(), 1.0);
    auto bitmap = platform::BitmapContext::create(int(std::lround(rect.width() * scale)),
                                                  int(std::lround(rect.height() * scale)), rect.size);
    if (!bitmap) return std::nullopt;
    platform::GraphicsContext& g = (*bitmap)->context();
    g.scale(scale, scale);
    // Shifting by the cell's corner lets annotations be drawn at their usual view position: at
    // scale 2, view x 200 in a cell starting at 192 lands on pixel 16.
    g.translate(-rect.minX(), -rect.minY());
    const bool tracked = source_.interactionMode() == InteractionMode::movingShape ||
                         source_.interactionMode() == InteractionMode::drawingShape;
    const platform::Point origin =
        source_.lockedSelectionRect()
            ? platform::Point(source_.lockedSelectionRect()->minX(), source_.lockedSelectionRect()->minY())
            : platform::Point();
    for (size_t i = 0; i < source_.annotations().size(); ++i) {
        const CaptureAnnotation& a = source_.annotations()[i];
        if ((i == movedIndex && !includesAll) || source_.suppressedAnnotationIDs().contains(a.id)) continue;
        auto cached = source_.moveSnapshot().staticDrawingBounds.find(a.id);
        const Rect drawn = tracked && cached != source_.moveSnapshot().staticDrawingBounds.end()
                               ? cached->second
                               : CaptureAnnotationRenderer::visualBounds(a.offsetBy(origin.x, origin.y))
                                     .intersection(b)
                                     .standardized();
        // An annotation that crosses a border is drawn into each cell it touches, and the bitmaps'
        // edges cut it. The loop follows document order, which keeps the stacking.
        if (drawn.intersects(rect)) drawAnnotation(g, a, true, false);
    }
    AnnotationStaticTile tile{rect, platform::DisplayImage((*bitmap)->takeImage(rect.size))};
    annotationMoveStaticTiles_.emplace(key, tile);
    return tile;
}

}  // namespace tarnix
