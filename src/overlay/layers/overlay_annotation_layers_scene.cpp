// The editing-scene tiles of an overlay frame: which scene a frame uses, what it receives, the
// tiles of the dirty rectangle, whether they cover it, and copying them onto the screen.
//
// The view's own scene is made over the frozen desktop cut to the locked selection, with the
// annotations in the selection's space: the same picture, the same list and the same renderer
// as the capture's final image, so the frame shows pixel for pixel what a copy, save or pin
// will hold (mosaic cells and blur edges included, which depend on the picture's edges).

#include <algorithm>
#include <cmath>

#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/selection_crop.h"
#include "overlay/layers/banded_image_copy.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::GraphicsContext;
using platform::Rect;

namespace {

bool isEmptyRect(const Rect& r) {
    return r.isNull() || r.isEmpty();
}

// A rectangle of a space of the given height, mirrored between y-up and top-left origins.
Rect mirrored(const Rect& r, double height) {
    return Rect(r.minX(), height - r.maxY(), r.width(), r.height());
}

}  // namespace

void OverlayAnnotationLayers::releaseEditingScene() {
    // The allocator's usual policy first, so that the scene's frees return its memory.
    editingSceneMemoryHold_.reset();
    editingScene_.reset();
    editingSceneSourceIdentity_ = 0;
    editingSceneTilesForFrame_.reset();
    eraserPreviewScene_.reset();
}

// The own scene for the current base image and locked selection, made again when either
// changed; none when the frame must take the layered route.
std::optional<OverlayAnnotationLayers::EditingSceneFrame> OverlayAnnotationLayers::ownEditingScene() {
    const std::optional<platform::Image>& base =
        source_.backgroundImage() ? source_.backgroundImage()
                                  : (source_.configuration().isTeachingPen ? source_.backgroundSamplingImage()
                                                                           : source_.backgroundImage());
    if (!base || base->isNull() || !source_.lockedSelectionRect()) return std::nullopt;
    const Rect b = source_.bounds();
    if (std::fabs(base->pointSize().width - b.width()) >= 0.001 ||
        std::fabs(base->pointSize().height - b.height()) >= 0.001 ||
        !source_.suppressedAnnotationIDs().empty())
        return std::nullopt;
    auto crop = selectionCrop(*base, *source_.lockedSelectionRect());
    if (!crop) return std::nullopt;
    const auto& [pixels, part] = *crop;
    if (!editingScene_ || editingSceneSourceIdentity_ != base->identity() ||
        editingSceneSourcePixels_ != pixels) {
        releaseEditingScene();
        // The scene only reads its source: the selection's pixels are shared with the desktop
        // picture, not copied (a copy of a whole selection was most of a first frame).
        auto cut = base->croppedView(pixels);
        if (!cut) return std::nullopt;
        editingScene_ = CaptureAnnotationRenderer::EditingScene::create(
            cut->withPointSize(part.size), source_.configuration().isTeachingPen);
        if (!editingScene_) return std::nullopt;
        editingSceneMemoryHold_.emplace();
        editingSceneSourceIdentity_ = base->identity();
        editingSceneSourcePixels_ = pixels;
    }
    return EditingSceneFrame{part, editingScene_.get()};
}

void OverlayAnnotationLayers::prepareEditingSceneTiles() {
    editingSceneTilesForFrame_.reset();
    if (source_.isRefreshingSelectionBackground() || source_.isScrollCaptureShown() ||
        !source_.lockedSelectionRect())
        return;
    // While the selection itself moves or changes size every frame would cut a new picture
    // and start a new scene: those frames take the layered route, and the scene is made once
    // the selection rests.
    if (source_.interactionMode() == InteractionMode::movingSelection ||
        source_.interactionMode() == InteractionMode::resizingSelection || source_.isSelectionWheelZooming())
        return;
    const Rect S = source_.lockedSelectionRect()->standardized();
    const Rect b = source_.bounds();
    const bool erasing = source_.interactionMode() == InteractionMode::drawingEraserRectangle;
    if (!erasing) eraserPreviewScene_.reset();
    if (erasing && eraserPreviewScene_ && eraserPreviewScene_->bounds == b &&
        eraserPreviewScene_->selection == S && eraserPreviewScene_->revision == source_.documentRevision()) {
        editingSceneTilesForFrame_ = eraserPreviewScene_->tiles;
        return;
    }
    const Rect region = erasing ? b : source_.drawingDirtyRect().value_or(b);
    const Rect R = region.intersection(S).intersection(b);
    if (isEmptyRect(R)) return;

    if (source_.configuration().editingSceneTiles) {
        prepareHostEditingSceneTiles(R, erasing);
        return;
    }
    const std::optional<CaptureAnnotation> draft = sceneDraft();
    if (source_.annotations().empty() && !draft) return;
    // A first redaction being drawn out: the layered route draws it from redacted tiles of the
    // desktop computed once, where the scene would blur its whole area again at every step.
    if (source_.annotations().empty() && isRedaction(draft->kind)) return;
    std::optional<EditingSceneFrame> frame = ownEditingScene();
    if (!frame) return;
    const double h = frame->part.height();
    std::vector<CaptureAnnotation> list;
    list.reserve(source_.annotations().size() + 1);
    for (const CaptureAnnotation& a : source_.annotations())
        if (auto copy = editingSceneCopy(a)) list.push_back(copy->flippedVertically(h));
    if (draft) list.push_back(draft->flippedVertically(h));
    std::vector<EraserMask> masks = source_.eraserMasks();
    for (EraserMask& m : masks) m.rect = mirrored(m.rect.standardized(), h);

    CaptureAnnotationRenderer::EditingScene& scene = *frame->scene;
    scene.update(list, masks);
    // The dirty part in the scene's space: relative to the selection's corner, top-left origin.
    const Rect inScene = mirrored(R.offsetBy(-S.minX(), -S.minY()), h);
    auto tiles = scene.tiles(inScene, source_.backingScaleFactor());
    if (!tiles) {
        platform::systemLogf("tarnix editing scene render failed: %s",
                             std::string(toString(tiles.error().stage())).c_str());
        return;
    }
    // Into view points with a top-left origin.
    const double viewHeight = b.height();
    for (EditingSceneTile& t : *tiles) {
        const Rect up = mirrored(t.rect, h).offsetBy(S.minX(), S.minY());
        t.rect = mirrored(up, viewHeight);
    }
    editingSceneTilesForFrame_ = std::move(*tiles);
    if (erasing)
        eraserPreviewScene_ =
            EraserPreviewScene{b, S, source_.documentRevision(), *editingSceneTilesForFrame_};
}

// The embedding editor's scene renders the frame: it gets every annotation (the suppressed ones
// too: its picture holds none of them), the masks and the dirty part, all in view points with a
// top-left origin, and answers tiles in that space. A failure leaves the frame to the layered
// route; the next frame asks again.
void OverlayAnnotationLayers::prepareHostEditingSceneTiles(const Rect& R, bool erasing) {
    const std::vector<CaptureAnnotation> list = editingSceneAnnotations();
    if (list.empty()) return;
    const Rect b = source_.bounds();
    auto tiles = source_.configuration().editingSceneTiles(list, source_.topOriginEraserMasks(),
                                                           mirrored(R, b.height()));
    if (!tiles) {
        platform::systemLogf("tarnix editing scene render failed: %s",
                             std::string(toString(tiles.error().stage())).c_str());
        return;
    }
    editingSceneTilesForFrame_ = std::move(*tiles);
    if (erasing && editingSceneTilesForFrame_)
        eraserPreviewScene_ = EraserPreviewScene{b, source_.lockedSelectionRect()->standardized(),
                                                 source_.documentRevision(), *editingSceneTilesForFrame_};
}

std::optional<CaptureAnnotation> OverlayAnnotationLayers::editingSceneCopy(const CaptureAnnotation& a) const {
    if (const std::optional<size_t> e = source_.liveEditedTextIndex();
        e && *e < source_.annotations().size()) {
        const CaptureAnnotation& edited = source_.annotations()[*e];
        if (edited.kind == CaptureAnnotationKind::text && a.kind == CaptureAnnotationKind::text &&
            edited.rect == a.rect && edited.text == a.text)
            return std::nullopt;
    }
    if (const std::optional<size_t> n = source_.numberMarkDraftIndex();
        n && *n < source_.annotations().size() && source_.annotations()[*n].id == a.id) {
        CaptureAnnotation copy = a;
        copy.numberDisplayText = source_.numberMarkDraftText();
        return copy;
    }
    return a;
}

std::vector<CaptureAnnotation> OverlayAnnotationLayers::editingSceneAnnotations() const {
    const Rect S =
        source_.lockedSelectionRect() ? source_.lockedSelectionRect()->standardized() : Rect::zero();
    const double viewHeight = source_.bounds().height();
    auto toScene = [&](const CaptureAnnotation& a) {
        return a.offsetBy(S.minX(), S.minY()).flippedVertically(viewHeight);
    };
    std::vector<CaptureAnnotation> list;
    list.reserve(source_.annotations().size() + 1);
    for (const CaptureAnnotation& a : source_.annotations()) {
        if (source_.suppressedAnnotationIDs().contains(a.id) && !source_.configuration().editingSceneTiles)
            continue;
        if (auto copy = editingSceneCopy(a)) list.push_back(toScene(*copy));
    }
    if (auto draft = sceneDraft()) list.push_back(toScene(*draft));
    return list;
}

// The draft a scene shows on top of the document: only one large enough to be kept when the
// gesture ends (a smaller one shows its handles alone).
std::optional<CaptureAnnotation> OverlayAnnotationLayers::sceneDraft() const {
    std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
    if (draft && !isAnnotationLargeEnough(*draft)) return std::nullopt;
    return draft;
}

// The part of `area` (view points, y-up) that the frame's tiles will paint over opaquely, kept
// a point away from the selection's edges and from the area's own edges (where the tiles'
// clips round to the pixel grid and the rounded corners' path clip blends): the background
// need not be drawn there. Nothing when the tiles do not cover that part, or are drawn over
// transparency.
std::optional<Rect> OverlayAnnotationLayers::editingSceneTilesHole(const Rect& area) const {
    if (source_.configuration().isTeachingPen || !source_.lockedSelectionRect() ||
        !editingSceneTilesForFrame_)
        return std::nullopt;
    const Rect S = source_.lockedSelectionRect()->standardized();
    const Rect hole = area.intersection(S.insetBy(1, 1)).insetBy(1, 1);
    if (hole.isNull() || isEmptyRect(hole)) return std::nullopt;
    const Rect up = mirrored(hole, source_.bounds().height());
    double covered = 0;
    for (const EditingSceneTile& t : *editingSceneTilesForFrame_) {
        if (t.rect.contains(up)) return hole;
        const Rect common = t.rect.intersection(up);
        if (!common.isNull()) covered += common.width() * common.height();
    }
    if (covered < hole.width() * hole.height() - 0.001) return std::nullopt;
    return hole;
}

void OverlayAnnotationLayers::copyEditingSceneTiles(GraphicsContext& g) {
    if (!editingSceneTilesForFrame_ || !source_.lockedSelectionRect()) return;
    const Rect S = source_.lockedSelectionRect()->standardized();
    const Rect b = source_.bounds();
    const double radius = std::min({source_.selectionCornerRadius(), S.width() / 2, S.height() / 2});
    // The own scene's tiles are the view's pixels; an editor's are scaled into place.
    const bool ownScene = !source_.configuration().editingSceneTiles;
    std::vector<Rect> areas = source_.rectsBeingDrawn();
    if (areas.empty()) areas.push_back(source_.drawingDirtyRect().value_or(b));
    // In an eraser drag the tiles of the whole view are kept; only what changes is copied.
    const bool erasing = source_.interactionMode() == InteractionMode::drawingEraserRectangle;
    for (Rect area : areas) {
        area = area.intersection(S).intersection(b);
        if (erasing) {
            const double px = 4 / std::max(source_.backingScaleFactor(), 1.0);
            area = area.insetBy(-px, -px).integral().intersection(S);
        }
        if (isEmptyRect(area)) continue;
        g.saveGState();
        g.clipToRect(area);
        // The path clip is slow: only where the dirty area reaches a rounded corner.
        if (radius > 0 && !S.insetBy(0, radius).contains(area) && !S.insetBy(radius, 0).contains(area))
            g.clipToPath(platform::Path::roundedRect(S, radius, radius));
        g.setBlendMode(platform::BlendMode::copy);
        g.setInterpolation(!ownScene);
        for (const EditingSceneTile& t : *editingSceneTilesForFrame_) {
            const Rect tile = mirrored(t.rect, b.height());
            const Rect part = tile.intersection(area);
            if (isEmptyRect(part)) continue;
            const double sx = tile.width() > 0 ? t.image.pointSize().width / tile.width() : 1;
            const double sy = tile.height() > 0 ? t.image.pointSize().height / tile.height() : 1;
            const Rect source((part.minX() - tile.minX()) * sx, (part.minY() - tile.minY()) * sy,
                              part.width() * sx, part.height() * sy);
            drawImageInBands(g, t.image, part, source);
        }
        g.restoreGState();
    }
}

}  // namespace tarnix
