// Drawing annotations under eraser masks: the composite of the selection with every annotation
// and mask rendered by the final renderer (one per revision of the document), the region
// rendered afresh while an annotation moves, and single erased annotations on their own
// transparent images, cached by annotation.

#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix {

using platform::GraphicsContext;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

// Compares position by position, so the same masks in another order count as different. For a
// cache check that costs at most an extra render and cannot let a stale picture through.
bool masksEqual(const std::vector<EraserMask>& a, const std::vector<EraserMask>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].rect != b[i].rect ||
            a[i].affectedAnnotationIDs != b[i].affectedAnnotationIDs)
            return false;
    return true;
}

bool sizesNearlyEqual(platform::Size a, platform::Size b) {
    return std::fabs(a.width - b.width) <= 0.001 && std::fabs(a.height - b.height) <= 0.001;
}

}  // namespace

// Puts the bounds and the selection into one path. It must be used with the even-odd rule, under
// which the selection becomes a hole and the area around it remains.
Path OverlayAnnotationLayers::outsideSelectionClipPath(const Rect& selectionRect) const {
    Path path = Path::rect(source_.bounds());
    const Rect s = selectionRect.standardized();
    // The corner radius is capped at half the shorter side, so the arcs cannot overlap: a radius
    // of 12 on a 40 by 16 selection becomes 8.
    const double radius = std::min({source_.selectionCornerRadius(), s.width() / 2, s.height() / 2});
    if (source_.selectionCornerRadius() > 0)
        path.addRoundedRect(s, radius, radius);
    else
        path.addRect(s);
    return path;
}

// Raising the revision makes an entry from before this call recognizable as outdated. The images
// of single erased annotations may be kept, since outsideMaskedAnnotationImage compares their
// stored inputs before reusing them.
void OverlayAnnotationLayers::invalidateEraserComposites(bool includingOutsideMaskedCache) {
    eraserMaskedCompositeCache_.reset();
    eraserMaskedCompositeInputs_.reset();
    ++eraserMaskedCompositeRevision_;
    if (includingOutsideMaskedCache) outsideMaskedAnnotationCache_.clear();
}

std::optional<OverlayAnnotationLayers::EraserMaskedCompositeCacheEntry>
OverlayAnnotationLayers::eraserMaskedComposite(const std::vector<EraserMask>& masks,
                                               const Rect& selectionRect) {
    // Fetched ahead of the cache check because its identity is part of that check, with 0 standing
    // for no background.
    const std::optional<Image> background = redactionBackground();
    const Rect sel = selectionRect.standardized();
    // Valid while the revision holds and nothing it was made of changed, announced or not.
    if (eraserMaskedCompositeCache_ &&
        eraserMaskedCompositeCache_->revision == eraserMaskedCompositeRevision_ &&
        eraserMaskedCompositeInputs_ && eraserMaskedCompositeInputs_->annotations == source_.annotations() &&
        masksEqual(eraserMaskedCompositeInputs_->masks, masks) &&
        eraserMaskedCompositeInputs_->background == (background ? background->identity() : 0))
        return eraserMaskedCompositeCache_;
    if (!background) return std::nullopt;
    const std::optional<PixelAlignedCrop> crop = pixelAlignedCrop(*background, sel);
    if (!crop) return std::nullopt;
    // Annotations and masks are placed relative to the crop's drawing origin, not the selection's,
    // because pixel alignment can make the two differ by a fraction.
    const Point origin = crop->drawRect.origin;
    std::vector<CaptureAnnotation> list;
    // An annotation that the text editor draws is left out, or its text would appear twice.
    for (const CaptureAnnotation& a : source_.annotations())
        if (!source_.isDrawnByTextEditor(a)) list.push_back(viewSpaceAnnotation(a, origin));
    std::vector<EraserMask> moved = masks;
    // Masks are stored relative to the selection, so they need the distance between the two
    // origins. With the selection at x 100.4 and the crop at x 100, a mask at x 10 moves to 10.4.
    for (EraserMask& m : moved) {
        const Rect r = m.rect.standardized();
        m.rect =
            Rect(r.minX() + sel.minX() - origin.x, r.minY() + sel.minY() - origin.y, r.width(), r.height());
    }
    const Image image = burnedOrCovered(crop->image, list, moved, Rect(Point(), crop->image.pixelSize()),
                                        crop->image.pixelSize());
    // Collects an area for each annotation with non-empty erasable bounds. The clip is kept with
    // the composite, so both describe the same state of the document.
    Path clip;
    for (const CaptureAnnotation& a : source_.annotations()) {
        const Rect erasable = source_.erasableBounds(a).standardized();
        if (erasable.isEmpty()) continue;
        clip.addRect(eraserCompositeClipRect(a, erasable));
    }
    eraserMaskedCompositeCache_ = EraserMaskedCompositeCacheEntry{eraserMaskedCompositeRevision_, image,
                                                                  crop->pixelRect, crop->drawRect, clip};
    // Stored together with the entry: the check at the top needs both, and an entry without its
    // inputs would not be reused.
    eraserMaskedCompositeInputs_ =
        EraserCompositeInputs{source_.annotations(), masks, sel, background->identity()};
    return eraserMaskedCompositeCache_;
}

// Returns false before anything has been drawn, which leaves the caller free to draw the frame the
// ordinary way. True means that the frame's annotations are done, including the selected one's
// decoration.
bool OverlayAnnotationLayers::drawRenderedMoveRegion(GraphicsContext& g,
                                                     const std::optional<Rect>& selectionRect) {
    if (source_.interactionMode() != InteractionMode::movingShape || !source_.backgroundImage() ||
        source_.backgroundImage()->isNull() || !selectionRect || !source_.drawingDirtyRect())
        return false;
    if (!sizesNearlyEqual(source_.backgroundImage()->pointSize(), source_.bounds().size)) return false;
    const Rect sel = selectionRect->standardized();
    const Rect D = *source_.drawingDirtyRect();
    // Whole points keep the rendered region and its destination the same size. Rounding can carry
    // the rectangle past the selection, which the clip below takes back.
    const Rect R = D.intersection(sel).intersection(source_.bounds()).integral();
    // The dirty area misses the selection, so there is no region to render and the ordinary
    // drawing handles the frame.
    if (R.isNull() || R.isEmpty()) {
        drawAnnotations(g, sel);
        return true;
    }
    // The final image is rendered from the selection's pixels alone: so is the region.
    const std::optional<PixelAlignedCrop> canvas = pixelAlignedCrop(*source_.backgroundImage(), sel);
    if (!canvas) return false;
    const Rect c = canvas->drawRect;
    std::vector<CaptureAnnotation> topOrigin;
    // The renderer measures from the top while the view measures from the bottom, so annotations,
    // masks and region are flipped within the crop's height. In a crop 100 high, a mask from y 10
    // to 30 starts at 70.
    for (const CaptureAnnotation& a : source_.annotations())
        topOrigin.push_back(viewSpaceAnnotation(a, c.origin).flippedVertically(c.height()));
    std::vector<EraserMask> topMasks = viewSpaceMasks(c.origin);
    for (EraserMask& m : topMasks)
        m.rect = Rect(m.rect.minX(), c.height() - m.rect.maxY(), m.rect.width(), m.rect.height());
    const Rect region(R.minX() - c.minX(), c.maxY() - R.maxY(), R.width(), R.height());
    auto rendered = CaptureAnnotationRenderer::renderRegion(canvas->image, topOrigin, topMasks, region);
    // A result of another size would be stretched over the destination, so it is refused while
    // falling back is still possible.
    if (!rendered || !sizesNearlyEqual(rendered->pointSize(), R.size)) return false;
    g.saveGState();
    g.clipToRect(sel);
    g.setInterpolation(false);
    // The rendered region already contains the background, so it replaces the pixels below it
    // instead of being blended with them.
    g.setBlendMode(platform::BlendMode::copy);
    g.setAlpha(1);
    g.drawImage(*rendered, R);
    g.restoreGState();
    // The region covers the selection's part of the dirty area. When that area reaches beyond the
    // selection, the ordinary drawing has to run for the rest.
    if (!(D.minX() >= sel.minX() && D.minY() >= sel.minY() && D.maxX() <= sel.maxX() &&
          D.maxY() <= sel.maxY()))
        drawAnnotations(g, sel);
    // The renderer was given annotations and masks but no editing controls, so the decoration is
    // added last, on top of the region.
    if (source_.selectedAnnotationIndex() &&
        source_.isAnnotationEditable(*source_.selectedAnnotationIndex())) {
        const CaptureAnnotation& a = source_.annotations()[*source_.selectedAnnotationIndex()];
        const bool decorated = a.kind != CaptureAnnotationKind::watermark &&
                               a.kind != CaptureAnnotationKind::marker &&
                               a.kind != CaptureAnnotationKind::mosaicStroke;
        if (decorated && source_.isSelectableByActiveTool(a.kind)) drawSelectionDecoration(g, a);
    }
    return true;
}

// Draws the annotation alone on a transparent bitmap and cuts the masks out of it, so erasing does
// not touch what lies beneath. The returned rectangle is where the image belongs in the view.
std::optional<std::pair<Image, Rect>> OverlayAnnotationLayers::outsideMaskedAnnotationImage(
    const CaptureAnnotation& annotation, const std::vector<EraserMask>& masks) {
    // Masks are relative to the selection, so its origin is part of what a cached image must
    // match. Without a locked selection they are used as they stand.
    const std::optional<Point> origin =
        source_.lockedSelectionRect() ? std::optional(source_.lockedSelectionRect()->standardized().origin)
                                      : std::nullopt;
    // A magnifier shows what lies below it, which the cache check does not compare. During a move
    // it is therefore drawn anew even if the annotation itself is unchanged.
    const bool rendersAgain = source_.interactionMode() == InteractionMode::movingShape &&
                              annotation.kind == CaptureAnnotationKind::magnifier;
    if (!rendersAgain) {
        if (const OutsideMaskedAnnotationCacheEntry* entry =
                outsideMaskedAnnotationCache_.find(annotation.id)) {
            if (entry->annotation == annotation && masksEqual(entry->masks, masks) &&
                entry->selectionOrigin == origin)
                return std::pair(entry->image, entry->rect);
        }
    }
    const Rect erasable = source_.erasableBounds(annotation).standardized();
    if (erasable.isEmpty()) return std::nullopt;
    const Rect rect = erasable.insetBy(-2, -2).intersection(source_.bounds()).standardized();
    if (rect.isNull() || !(rect.width() > 0 && rect.height() > 0)) return std::nullopt;
    // At the background's pixel density, so the image is as sharp as the direct drawing.
    const double scale =
        source_.backgroundImage() && source_.bounds().width() > 0
            ? std::max(1.0, source_.backgroundImage()->pixelWidth() / source_.bounds().width())
            : 1.0;
    // Rounding up keeps the last partial pixel: 100.3 points at scale 2 need 201 pixels.
    auto bitmap = platform::BitmapContext::create(int(std::ceil(rect.width() * scale)),
                                                  int(std::ceil(rect.height() * scale)), rect.size);
    if (!bitmap) return std::nullopt;
    GraphicsContext& c = (*bitmap)->context();
    // Scaling comes first, so the translation is in view units and the annotation can be drawn
    // with its view coordinates, the rectangle's corner landing at the bitmap's origin.
    c.scale(scale, scale);
    c.translate(-rect.minX(), -rect.minY());
    drawAnnotation(c, annotation, true, false);
    // This mode removes existing pixels according to the opacity of what is painted, so black
    // serves as an opaque fill and its colour does not show.
    c.setBlendMode(platform::BlendMode::destinationOut);
    c.setFillColor(platform::Color::black());
    for (const EraserMask& m : masks) {
        const Rect r = origin ? m.rect.standardized().offsetBy(origin->x, origin->y) : m.rect.standardized();
        // Growing the mask by 1 on each side avoids a thin rim along the erased edge: a 10 by 10
        // mask clears 12 by 12.
        c.fillRect(r.insetBy(-1, -1));
    }
    Image image = (*bitmap)->takeImage(rect.size);
    if (image.isNull()) return std::nullopt;
    outsideMaskedAnnotationCache_.insert(annotation.id, {annotation, masks, origin, image, rect});
    return std::pair(image, rect);
}

void OverlayAnnotationLayers::drawAnnotationApplyingEraserMasks(GraphicsContext& g,
                                                                const CaptureAnnotation& annotation) {
    // While dragging, an annotation that does not touch the dirty area is skipped. A missing or
    // empty dirty area skips nothing, so the annotation is still drawn.
    const bool drags = source_.interactionMode() == InteractionMode::movingShape ||
                       source_.interactionMode() == InteractionMode::drawingShape;
    if (drags && source_.drawingDirtyRect() && !source_.drawingDirtyRect()->isEmpty() &&
        !source_.clippedDrawingBounds(annotation).intersects(*source_.drawingDirtyRect()))
        return;
    const auto found = source_.eraserMasksByAnnotationID().find(annotation.id);
    if (found == source_.eraserMasksByAnnotationID().end() || found->second.empty()) {
        drawAnnotation(g, annotation, true, true);
        return;
    }
    // If no image can be made, nothing is drawn; drawing the annotation directly would bring the
    // erased parts back.
    if (auto image = outsideMaskedAnnotationImage(annotation, found->second)) {
        g.saveGState();
        g.setBlendMode(platform::BlendMode::normal);
        g.setAlpha(1);
        g.drawImage(image->first, image->second);
        g.restoreGState();
    }
}

void OverlayAnnotationLayers::drawAnnotationOutsideSelection(GraphicsContext& g,
                                                             const CaptureAnnotation& annotation,
                                                             const Rect& selectionRect) {
    const auto found = source_.eraserMasksByAnnotationID().find(annotation.id);
    const bool masked = found != source_.eraserMasksByAnnotationID().end() && !found->second.empty();
    g.saveGState();
    // Set before the branch, so the masked image and the direct drawing are both kept out of the
    // selection.
    g.clipToPath(outsideSelectionClipPath(selectionRect), platform::FillRule::evenOdd);
    if (masked) {
        if (auto image = outsideMaskedAnnotationImage(annotation, found->second)) {
            g.setBlendMode(platform::BlendMode::normal);
            g.setAlpha(1);
            g.drawImage(image->first, image->second);
        }
    } else {
        drawAnnotation(g, annotation, true, true);
    }
    g.restoreGState();
}

}  // namespace tarnix
