// The editing-scene tiles of an overlay frame: which scene a frame uses, what it receives, the
// tiles of the dirty rectangle, whether they cover it, and copying them onto the screen.
//
// The view's own scene is made over the frozen desktop cut to the locked selection, with the
// annotations in the selection's space: the same picture, the same list and the same renderer
// as the capture's final image, so the frame shows pixel for pixel what a copy, save or pin
// will hold (mosaic cells and blur edges included, which depend on the picture's edges).

#include <algorithm>
#include <cmath>

#include "overlay/layers/banded_image_copy.h"
#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_crop.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/number_mark_tool.h"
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

void SelectionOverlayView::releaseEditingScene() {
    // The allocator's usual policy first, so that the scene's frees return its memory.
    editingSceneMemoryHold_.reset();
    editingScene_.reset();
    editingSceneSourceIdentity_ = 0;
    editingSceneTilesForFrame_.reset();
    eraserPreviewScene_.reset();
}

// The own scene for the current base image and locked selection, made again when either
// changed; none when the frame must take the layered route.
std::optional<SelectionOverlayView::EditingSceneFrame> SelectionOverlayView::ownEditingScene() {
    const std::optional<platform::Image>& base =
        backgroundImage_ ? backgroundImage_
                         : (configuration_.isTeachingPen ? backgroundSamplingImage_ : backgroundImage_);
    if (!base || base->isNull() || !lockedSelectionRect_) return std::nullopt;
    const Rect b = bounds();
    if (std::fabs(base->pointSize().width - b.width()) >= 0.001 ||
        std::fabs(base->pointSize().height - b.height()) >= 0.001 || !suppressedAnnotationIDs_.empty())
        return std::nullopt;
    auto crop = selectionCrop(*base, *lockedSelectionRect_);
    if (!crop) return std::nullopt;
    const auto& [pixels, part] = *crop;
    if (!editingScene_ || editingSceneSourceIdentity_ != base->identity() ||
        editingSceneSourcePixels_ != pixels) {
        releaseEditingScene();
        // The scene only reads its source: the selection's pixels are shared with the desktop
        // picture, not copied (a copy of a whole selection was most of a first frame).
        auto cut = base->croppedView(pixels);
        if (!cut) return std::nullopt;
        editingScene_ = CaptureAnnotationRenderer::EditingScene::create(cut->withPointSize(part.size),
                                                                        configuration_.isTeachingPen);
        if (!editingScene_) return std::nullopt;
        editingSceneMemoryHold_.emplace();
        editingSceneSourceIdentity_ = base->identity();
        editingSceneSourcePixels_ = pixels;
    }
    return EditingSceneFrame{part, editingScene_.get()};
}

void SelectionOverlayView::prepareEditingSceneTiles() {
    editingSceneTilesForFrame_.reset();
    if (isRefreshingSelectionBackground_ || scrollCaptureOverlayState_.isActive() || !lockedSelectionRect_)
        return;
    // While the selection itself moves or changes size every frame would cut a new picture
    // and start a new scene: those frames take the layered route, and the scene is made once
    // the selection rests.
    if (interactionMode_ == InteractionMode::movingSelection ||
        interactionMode_ == InteractionMode::resizingSelection || selection_.isZoomAnimating())
        return;
    const Rect S = lockedSelectionRect_->standardized();
    const Rect b = bounds();
    const bool erasing = interactionMode_ == InteractionMode::drawingEraserRectangle;
    if (!erasing) eraserPreviewScene_.reset();
    if (erasing && eraserPreviewScene_ && eraserPreviewScene_->bounds == b &&
        eraserPreviewScene_->selection == S && eraserPreviewScene_->revision == editorDocumentRevision_) {
        editingSceneTilesForFrame_ = eraserPreviewScene_->tiles;
        return;
    }
    const Rect region = erasing ? b : currentDrawingDirtyRect_.value_or(b);
    const Rect R = region.intersection(S).intersection(b);
    if (isEmptyRect(R)) return;

    if (configuration_.editingSceneTiles) {
        prepareHostEditingSceneTiles(R, erasing);
        return;
    }
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    if (annotations_.empty() && !draft) return;
    // A first redaction being drawn out: the layered route draws it from redacted tiles of the
    // desktop computed once, where the scene would blur its whole area again at every step.
    if (annotations_.empty() && isRedaction(draft->kind)) return;
    std::optional<EditingSceneFrame> frame = ownEditingScene();
    if (!frame) return;
    const double h = frame->part.height();
    std::vector<CaptureAnnotation> list;
    list.reserve(annotations_.size() + 1);
    for (const CaptureAnnotation& a : annotations_)
        if (auto copy = editingSceneCopy(a)) list.push_back(copy->flippedVertically(h));
    if (draft) list.push_back(draft->flippedVertically(h));
    std::vector<EraserMask> masks = eraserMasks_;
    for (EraserMask& m : masks) m.rect = mirrored(m.rect.standardized(), h);

    CaptureAnnotationRenderer::EditingScene& scene = *frame->scene;
    scene.update(list, masks);
    // The dirty part in the scene's space: relative to the selection's corner, top-left origin.
    const Rect inScene = mirrored(R.offsetBy(-S.minX(), -S.minY()), h);
    auto tiles = scene.tiles(inScene, backingScaleFactor());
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
        eraserPreviewScene_ = EraserPreviewScene{b, S, editorDocumentRevision_, *editingSceneTilesForFrame_};
}

// The embedding editor's scene renders the frame: it gets every annotation (the suppressed ones
// too: its picture holds none of them), the masks and the dirty part, all in view points with a
// top-left origin, and answers tiles in that space. A failure leaves the frame to the layered
// route; the next frame asks again.
void SelectionOverlayView::prepareHostEditingSceneTiles(const Rect& R, bool erasing) {
    const std::vector<CaptureAnnotation> list = editingSceneAnnotations();
    if (list.empty()) return;
    const Rect b = bounds();
    auto tiles = configuration_.editingSceneTiles(list, topOriginEraserMasks(), mirrored(R, b.height()));
    if (!tiles) {
        platform::systemLogf("tarnix editing scene render failed: %s",
                             std::string(toString(tiles.error().stage())).c_str());
        return;
    }
    editingSceneTilesForFrame_ = std::move(*tiles);
    if (erasing && editingSceneTilesForFrame_)
        eraserPreviewScene_ = EraserPreviewScene{b, lockedSelectionRect_->standardized(),
                                                 editorDocumentRevision_, *editingSceneTilesForFrame_};
}

std::optional<CaptureAnnotation> SelectionOverlayView::editingSceneCopy(const CaptureAnnotation& a) const {
    if (const std::optional<size_t> e = textEditing_.editingTextAnnotationIndex();
        e && *e < annotations_.size() && textEditing_.textEditorShowsVisibleText()) {
        const CaptureAnnotation& edited = annotations_[*e];
        if (edited.kind == CaptureAnnotationKind::text && a.kind == CaptureAnnotationKind::text &&
            edited.rect == a.rect && edited.text == a.text)
            return std::nullopt;
    }
    if (const NumberMarkTool* tool = numberMarkTool()) {
        if (const std::optional<size_t> n = tool->editingNumberAnnotationIndex();
            n && *n < annotations_.size() && annotations_[*n].id == a.id && tool->editingNumberHasDraft()) {
            CaptureAnnotation copy = a;
            copy.numberDisplayText = tool->editingNumberDraft();
            return copy;
        }
    }
    return a;
}

std::vector<CaptureAnnotation> SelectionOverlayView::editingSceneAnnotations() const {
    const Rect S = lockedSelectionRect_ ? lockedSelectionRect_->standardized() : Rect::zero();
    const double viewHeight = bounds().height();
    auto toScene = [&](const CaptureAnnotation& a) {
        return a.offsetBy(S.minX(), S.minY()).flippedVertically(viewHeight);
    };
    std::vector<CaptureAnnotation> list;
    list.reserve(annotations_.size() + 1);
    for (const CaptureAnnotation& a : annotations_) {
        if (suppressedAnnotationIDs_.contains(a.id) && !configuration_.editingSceneTiles) continue;
        if (auto copy = editingSceneCopy(a)) list.push_back(toScene(*copy));
    }
    if (auto draft = draftAnnotation()) list.push_back(toScene(*draft));
    return list;
}

// The part of `area` (view points, y-up) that the frame's tiles will paint over opaquely, kept
// a point away from the selection's edges and from the area's own edges (where the tiles'
// clips round to the pixel grid and the rounded corners' path clip blends): the background
// need not be drawn there. Nothing when the tiles do not cover that part, or are drawn over
// transparency.
std::optional<Rect> SelectionOverlayView::editingSceneTilesHole(const Rect& area) const {
    if (configuration_.isTeachingPen || !lockedSelectionRect_ || !editingSceneTilesForFrame_)
        return std::nullopt;
    const Rect S = lockedSelectionRect_->standardized();
    const Rect hole = area.intersection(S.insetBy(1, 1)).insetBy(1, 1);
    if (hole.isNull() || isEmptyRect(hole)) return std::nullopt;
    const Rect up = mirrored(hole, bounds().height());
    double covered = 0;
    for (const EditingSceneTile& t : *editingSceneTilesForFrame_) {
        if (t.rect.contains(up)) return hole;
        const Rect common = t.rect.intersection(up);
        if (!common.isNull()) covered += common.width() * common.height();
    }
    if (covered < hole.width() * hole.height() - 0.001) return std::nullopt;
    return hole;
}

void SelectionOverlayView::copyEditingSceneTiles(GraphicsContext& g) {
    if (!editingSceneTilesForFrame_ || !lockedSelectionRect_) return;
    const Rect S = lockedSelectionRect_->standardized();
    const Rect b = bounds();
    const double radius = std::min({selectionCornerRadius_, S.width() / 2, S.height() / 2});
    // The own scene's tiles are the view's pixels; an editor's are scaled into place.
    const bool ownScene = !configuration_.editingSceneTiles;
    std::vector<Rect> areas = rectsBeingDrawn();
    if (areas.empty()) areas.push_back(currentDrawingDirtyRect_.value_or(b));
    // In an eraser drag the tiles of the whole view are kept; only what changes is copied.
    const bool erasing = interactionMode_ == InteractionMode::drawingEraserRectangle;
    for (Rect area : areas) {
        area = area.intersection(S).intersection(b);
        if (erasing) {
            const double px = 4 / std::max(backingScaleFactor(), 1.0);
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
