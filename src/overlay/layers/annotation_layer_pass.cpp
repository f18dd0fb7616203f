// The annotation side of every overlay frame: the redaction layer (mosaic and blur, drawn from
// composites of what lies below them) under the vector layer (every other annotation, the
// selected one last, with its decoration), and the annotation still being drawn. Each pass
// takes the cheapest route its state allows and keeps to the frame's dirty rectangle.

#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/layers/overlay_selection_decoration.h"
#include "overlay/layers/redaction_cache_keys.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Rect;
using Mode = SelectionOverlayView::InteractionMode;

namespace {

// Kinds that get handles when selected. Anything not listed, watermark among them, falls to the
// default and gets no decoration, so a new kind with handles has to be added here.
bool isDecoratedKind(CaptureAnnotationKind kind) {
    switch (kind) {
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
        case CaptureAnnotationKind::arrowLine:
        case CaptureAnnotationKind::text:
        case CaptureAnnotationKind::numberSequence:
        case CaptureAnnotationKind::magnifier:
        case CaptureAnnotationKind::mosaicRectangle:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- Shared tests of the passes ----

bool SelectionOverlayView::hasEffectiveEraserMask() const {
    // A mask counts only when it lists an annotation that is not suppressed. One that lists A and
    // B still counts while A alone is suppressed, but not once both are, so eraserMasks_ can be
    // non-empty while this is false.
    for (const EraserMask& mask : eraserMasks_) {
        for (const platform::Uuid& id : mask.affectedAnnotationIDs)
            if (!suppressedAnnotationIDs_.contains(id)) return true;
    }
    return false;
}

const std::optional<platform::Image>& SelectionOverlayView::layerBaseImage() const {
    return magnifierBaseImage();
}

bool SelectionOverlayView::isDecoratedSelection(size_t index) const {
    return index < annotations_.size() && isAnnotationEditable(index) &&
           isSelectableByActiveTool(annotations_[index].kind) && isDecoratedKind(annotations_[index].kind);
}

bool SelectionOverlayView::isCulledInShapeDrag(const CaptureAnnotation& annotation) const {
    // Skipping is limited to moving and drawing a shape. Without a dirty rectangle, or with an
    // empty one, there is nothing to test against, so the annotation is drawn.
    if (interactionMode_ != Mode::movingShape && interactionMode_ != Mode::drawingShape) return false;
    if (!currentDrawingDirtyRect_ || currentDrawingDirtyRect_->isEmpty()) return false;
    return !clippedDrawingBounds(annotation).intersects(*currentDrawingDirtyRect_);
}

bool SelectionOverlayView::needsOrderedRedactionComposite() const {
    if (!layerBaseImage()) return false;
    std::vector<CaptureAnnotation> visible;
    visible.reserve(annotations_.size() + 1);
    for (const CaptureAnnotation& a : annotations_)
        if (!suppressedAnnotationIDs_.contains(a.id)) visible.push_back(a);
    // The draft goes last because it lies above what is already committed.
    if (std::optional<CaptureAnnotation> draft = draftAnnotation()) visible.push_back(std::move(*draft));
    return annotationsNeedOrderedRedactionComposite(visible);
}

std::optional<size_t> SelectionOverlayView::rotatingMosaicRectangleIndex() const {
    if (interactionMode_ != Mode::rotatingMosaicRectangle || !selectedAnnotationIndex_ ||
        *selectedAnnotationIndex_ >= annotations_.size())
        return std::nullopt;
    if (annotations_[*selectedAnnotationIndex_].kind != CaptureAnnotationKind::mosaicRectangle)
        return std::nullopt;
    return selectedAnnotationIndex_;
}

std::optional<size_t> SelectionOverlayView::mosaicValueDragIndex() const {
    if (interactionMode_ != Mode::draggingMosaicValue || !selectedAnnotationIndex_ ||
        *selectedAnnotationIndex_ >= annotations_.size())
        return std::nullopt;
    if (!isRedaction(annotations_[*selectedAnnotationIndex_].kind)) return std::nullopt;
    return selectedAnnotationIndex_;
}

std::optional<size_t> SelectionOverlayView::mosaicGeometryEditingIndex() const {
    if (!selectedAnnotationIndex_ || *selectedAnnotationIndex_ >= annotations_.size()) return std::nullopt;
    if (!isRedaction(annotations_[*selectedAnnotationIndex_].kind)) return std::nullopt;
    // A value drag is not in this list: it changes the redaction's value and has a preview of its
    // own in drawMosaicValuePreview.
    const bool editing = interactionMode_ == Mode::movingShape || interactionMode_ == Mode::resizingShape ||
                         interactionMode_ == Mode::rotatingMosaicRectangle;
    return editing ? selectedAnnotationIndex_ : std::nullopt;
}

// ---- The redaction layer ----

void SelectionOverlayView::drawAnnotationLayers(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    const bool anyRedaction =
        std::any_of(annotations_.begin(), annotations_.end(), [&](const CaptureAnnotation& a) {
            return isRedaction(a.kind) && !suppressedAnnotationIDs_.contains(a.id);
        });
    if (!anyRedaction && !(draft && isRedaction(draft->kind))) return;
    // A slice holds the vector annotations as well as the redactions, so the flag tells
    // drawAnnotationsIndividually not to draw them again. When an effective eraser mask exists
    // outside teaching-pen mode, redactions are skipped here and drawAnnotationLayer takes its
    // eraser-masked route instead.
    if (drawMovingMosaicSlice(g)) {
        drewAllAnnotationsInMovingMosaicSlice_ = true;
    } else if (!hasEffectiveEraserMask() || configuration_.isTeachingPen) {
        drawRedactionRoutes(g);
    }
    // Handles come after the redactions, whose copy blending would otherwise replace them.
    drawSelectedMosaicRectangleDecoration(g);
}

void SelectionOverlayView::drawRedactionRoutes(platform::GraphicsContext& g) {
    const std::optional<size_t> rotating = rotatingMosaicRectangleIndex();
    const std::optional<size_t> valueDrag = mosaicValueDragIndex();
    // Tested first because the shortcuts below draw redactions as one layer, which is right only
    // when their order among the other annotations makes no difference.
    if (needsOrderedRedactionComposite()) {
        drawOrderedRedactionComposite(g, rotating, valueDrag);
        drawDraftRedactionPreview(g);
        return;
    }
    // The shortcut draws the rectangle and what lies under it, so it must be the topmost
    // annotation: of four, only index 3 passes. If it declines, nothing has been drawn yet and the
    // ordinary composite takes over.
    if (rotating && *rotating + 1 == annotations_.size() && drawRotatingMosaicRectangle(g, *rotating, true)) {
        drawDraftRedactionPreview(g);
        return;
    }
    std::vector<CaptureAnnotation> committed;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        // Comparing an index with an empty optional is false, so without a value drag nothing is
        // skipped for it. With one, that redaction is left out of the shared composite and drawn
        // afterwards from its own preview.
        if (!isRedaction(a.kind) || suppressedAnnotationIDs_.contains(a.id) || i == valueDrag) continue;
        if (!isCulledInShapeDrag(a)) committed.push_back(a);
    }
    if (!committed.empty()) {
        if (const auto composite = mosaicPreviewComposite(committed, true)) {
            const auto& [image, rect] = *composite;
            drawRedactionComposite(g, image, committed, rect);
        }
    }
    if (valueDrag) drawMosaicValuePreview(g, *valueDrag, std::nullopt);
    drawDraftRedactionPreview(g);
}

void SelectionOverlayView::drawOrderedRedactionComposite(platform::GraphicsContext& g,
                                                         std::optional<size_t> rotating,
                                                         std::optional<size_t> valueDrag) {
    // The routes are tried in turn and each answers whether it has done the drawing. A value drag
    // has no edited index, so it goes on to drawRedactionLayerOverPlainAnnotations; the last call
    // is the fallback and the only route in teaching-pen mode.
    if (!configuration_.isTeachingPen) {
        const std::optional<size_t> edited = mosaicGeometryEditingIndex();
        if (edited && drawCachedEditingComposite(g, *edited)) return;
        if (edited && drawEditedRedactionWithLocalPreview(g, *edited)) return;
        if (drawRedactionLayerOverPlainAnnotations(g, rotating, valueDrag)) return;
    }
    drawAnnotationsInOrderWithRedactionComposites(g, rotating, valueDrag);
}

void SelectionOverlayView::drawSelectedMosaicRectangleDecoration(platform::GraphicsContext& g) {
    if (!selectedAnnotationIndex_ || *selectedAnnotationIndex_ >= annotations_.size()) return;
    const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
    if (a.kind != CaptureAnnotationKind::mosaicRectangle || eraserMasksByAnnotationID_.contains(a.id)) return;
    if (isSelectableByActiveTool(CaptureAnnotationKind::mosaicRectangle)) drawSelectionDecoration(g, a);
}

bool SelectionOverlayView::drawMovingMosaicSlice(platform::GraphicsContext& g) {
    // True means that the dirty region needs nothing more from the annotation passes; false means
    // that nothing was drawn and the caller must use a full route. The shortcut is restricted to
    // moving an editable redaction while no eraser mask is in effect.
    if (interactionMode_ != Mode::movingShape || !selectedAnnotationIndex_ ||
        !isAnnotationEditable(*selectedAnnotationIndex_) ||
        !isRedaction(annotations_[*selectedAnnotationIndex_].kind) || configuration_.isTeachingPen ||
        hasEffectiveEraserMask() || !backgroundImage_ || !currentDrawingDirtyRect_)
        return false;
    const Rect b = bounds();
    // The slice is cut out of the background in view coordinates, which only fits when picture and
    // view have the same size in points; 0.001 allows for rounding.
    if (std::fabs(backgroundImage_->pointSize().width - b.width()) > 0.001 ||
        std::fabs(backgroundImage_->pointSize().height - b.height()) > 0.001)
        return false;
    const Rect r = currentDrawingDirtyRect_->intersection(b).integral();
    // No visible area is dirty, so there is nothing to paint and the frame counts as handled.
    if (!hasArea(r)) return true;
    // The renderer measures y from the top. In a view 800 high, a region from y 100 to 250 starts
    // 800 - 250 = 550 from the top and stays 150 high.
    const Rect topOrigin(r.minX(), b.height() - r.maxY(), r.width(), r.height());
    auto slice = CaptureAnnotationRenderer::renderRegion(*backgroundImage_, moveTopOriginAnnotations(), {},
                                                         topOrigin, {.failingStage = failingRenderStage_});
    // A slice the renderer refused (its redaction could not be applied) is left to the full
    // redaction layer, which covers what it cannot compute: never the clear background.
    if (!slice) return false;
    const platform::Image& image = *slice;
    // An image of another size would be stretched into r, so it is refused while nothing has been
    // painted.
    if (std::fabs(image.pointSize().width - r.width()) > 0.001 ||
        std::fabs(image.pointSize().height - r.height()) > 0.001)
        return false;
    g.saveGState();
    g.setInterpolation(false);
    // The slice includes the background, so it replaces the pixels instead of blending over what
    // an earlier pass left.
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(image, r);
    g.restoreGState();
    return true;
}

// Every visible annotation at its current place, in the view's top-left-origin space: the copy
// kept by the current move, or made now when the move keeps none.
std::vector<CaptureAnnotation> SelectionOverlayView::moveTopOriginAnnotations() const {
    if (!annotationMoveTopOriginAnnotations_.empty()) return annotationMoveTopOriginAnnotations_;
    std::vector<CaptureAnnotation> list;
    list.reserve(annotations_.size());
    // Annotations are converted to view coordinates first and flipped second, because the flip is
    // about the height of the whole view, not of the selection. One that the text editor draws
    // itself is left out, or it would appear twice.
    const double H = bounds().height();
    for (const CaptureAnnotation& a : annotations_) {
        if (!suppressedAnnotationIDs_.contains(a.id) && !isDrawnByTextEditor(a))
            list.push_back(viewSpaceAnnotation(a).flippedVertically(H));
    }
    return list;
}

std::vector<EraserMask> SelectionOverlayView::moveTopOriginEraserMasks() const {
    // When the document has no masks, the empty kept list is already the right answer; an empty
    // list with masks present means that the move kept none.
    if (!annotationMoveTopOriginEraserMasks_.empty() || eraserMasks_.empty())
        return annotationMoveTopOriginEraserMasks_;
    const platform::Point o = lockedSelectionRect_ ? lockedSelectionRect_->origin : platform::Point();
    const double H = bounds().height();
    std::vector<EraserMask> masks = eraserMasks_;
    for (EraserMask& m : masks) {
        // Standardized before the flip so that minX and maxY are true edges. With the selection at
        // y 50 in a view 600 high, a mask at local y 100 and 40 high spans 150 to 190 and ends up
        // at 600 - 190 = 410.
        const Rect r = m.rect.offsetBy(o.x, o.y).standardized();
        m.rect = Rect(r.minX(), H - r.maxY(), r.width(), r.height());
    }
    return masks;
}

bool SelectionOverlayView::drawRotatingMosaicRectangle(platform::GraphicsContext& g, size_t index,
                                                       bool drawsBase) {
    // Each refusal comes before the first drawing call, so after false the caller can start over
    // with another route.
    const std::optional<platform::Image>& base = layerBaseImage();
    if (!base || index >= annotations_.size()) return false;
    const CaptureAnnotation& a = annotations_[index];
    if (a.kind != CaptureAnnotationKind::mosaicRectangle || !a.mosaicRedaction) return false;
    const std::optional<platform::Path> outline = outlinePath(a);
    if (!outline) return false;
    const std::vector<CaptureAnnotation> below(annotations_.begin(), annotations_.begin() + long(index));
    // The rectangle redacts what lies under it: the base image, or the composite when the
    // annotations below produce one. The key changes together with the source, so that the
    // redaction of one picture is not taken for that of the other.
    platform::Image source = *base;
    std::string key = backgroundCacheKey(*base);
    if (const auto composite = mosaicPreviewComposite(below, false)) {
        const auto& [image, rect] = *composite;
        if (drawsBase) drawRedactionComposite(g, image, below, rect);
        source = image;
        key = mosaicCompositeCacheKey(below, *base);
    }
    // The whole source is redacted and only the clip follows the rectangle, so these arguments
    // stay the same while it turns.
    const platform::Image redacted =
        redactedBaseImage(source, key, a.mosaicRedaction->type, a.mosaicRedaction->value);
    g.saveGState();
    g.clipToPath(*outline);
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(redacted, bounds());
    g.restoreGState();
    return true;
}

void SelectionOverlayView::drawRedactionComposite(platform::GraphicsContext& g,
                                                  const platform::Image& composite,
                                                  const std::vector<CaptureAnnotation>& list,
                                                  const Rect& rect) {
    const platform::Point origin = lockedSelectionRect_ ? lockedSelectionRect_->origin : platform::Point();
    for (const CaptureAnnotation& a : list) {
        const std::optional<platform::Path> outline = outlinePath(a);
        if (!outline) continue;
        ++mosaicCounters_.compositeDraws;
        std::vector<Rect> erased;
        // drawAnnotationLayers lets effective masks through to these routes only in teaching-pen
        // mode, so erased rectangles are gathered only then. They are moved from selection
        // coordinates to view coordinates to match the outline.
        if (configuration_.isTeachingPen) {
            for (const EraserMask& m : eraserMasks_)
                if (m.affectedAnnotationIDs.contains(a.id))
                    erased.push_back(m.rect.offsetBy(origin.x, origin.y).standardized());
        }
        // Saved and restored for each annotation, because clips only narrow: without this the
        // second outline would show only where it overlaps the first.
        g.saveGState();
        g.clipToPath(*outline);
        // Erased parts of a redaction show what lies below it: the clip leaves them out.
        for (const Rect& r : erased) g.clipOutRect(r);
        g.setBlendMode(platform::BlendMode::copy);
        g.drawImage(composite, rect);
        g.restoreGState();
    }
}

bool SelectionOverlayView::drawMosaicValuePreview(platform::GraphicsContext& g, size_t index,
                                                  const std::optional<std::vector<CaptureAnnotation>>& base) {
    const std::optional<platform::Image>& background = layerBaseImage();
    if (!background || index >= annotations_.size()) return false;
    // A given base list is used as it stands. Otherwise the preview is built over the other
    // redactions, the dragged one left out so that its old copy does not lie beneath the new
    // value.
    std::vector<CaptureAnnotation> existing;
    if (base) {
        existing = *base;
    } else {
        for (size_t i = 0; i < annotations_.size(); ++i)
            if (i != index && isRedaction(annotations_[i].kind)) existing.push_back(annotations_[i]);
    }
    const CaptureAnnotation& a = annotations_[index];
    const auto preview = localRedactionPreviewWithBase(a, existing, *background);
    if (!preview) return false;
    const auto& [image, rect] = *preview;
    g.saveGState();
    if (const std::optional<platform::Path> outline = outlinePath(a)) g.clipToPath(*outline);
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(image, rect);
    g.restoreGState();
    return true;
}

// ---- The vector layer ----

void SelectionOverlayView::drawAnnotationLayer(platform::GraphicsContext& g) {
    // In a frame drawn from scene tiles, what is left to draw here is the parts outside the
    // selection, the handles and the draft's dashed outline. A selection that fills the view has
    // no outside part.
    if (editingSceneTilesForFrame_) {
        if (lockedSelectionRect_ && lockedSelectionRect_->standardized() != bounds())
            drawAnnotations(g, *lockedSelectionRect_);
        drawDecorationOfSelection(g);
        drawDraftRedactionPreview(g);
        return;
    }
    if (eraserMasks_.empty()) {
        drawAnnotationsIndividually(g);
        return;
    }
    drawAnnotationsThroughEraserMaskedComposite(g, eraserMasks_);
}

void SelectionOverlayView::drawDecorationOfSelection(platform::GraphicsContext& g) {
    if (selectedAnnotationIndex_ && isDecoratedSelection(*selectedAnnotationIndex_))
        drawSelectionDecoration(g, annotations_[*selectedAnnotationIndex_]);
}

void SelectionOverlayView::drawAnnotationsIndividually(platform::GraphicsContext& g) {
    if (drewAllAnnotationsInMovingMosaicSlice_ || drawAnnotationsFromStaticTiles(g)) return;
    // When order matters, the redaction pass has already drawn the vector annotations in their
    // places; drawing them again here would lay them over redactions that cover them.
    const bool ordered = needsOrderedRedactionComposite();
    const std::optional<size_t> selected = selectedAnnotationIndex_;
    if (!ordered) {
        for (size_t i = 0; i < annotations_.size(); ++i) {
            const CaptureAnnotation& a = annotations_[i];
            // The selected annotation is held back and drawn last so that it stands on top;
            // redactions belong to the layer below.
            if (i == selected || isRedaction(a.kind) || suppressedAnnotationIDs_.contains(a.id)) continue;
            drawAnnotation(g, a, true, true);
        }
    }
    if (!selected || !isAnnotationEditable(*selected) || isRedaction(annotations_[*selected].kind)) return;
    const CaptureAnnotation& a = annotations_[*selected];
    if (!ordered && !suppressedAnnotationIDs_.contains(a.id)) drawAnnotation(g, a, true, true);
    drawDecorationOfSelection(g);
}

void SelectionOverlayView::drawAnnotationsThroughEraserMaskedComposite(platform::GraphicsContext& g,
                                                                       const std::vector<EraserMask>& masks) {
    if (configuration_.isTeachingPen) {
        drawTeachingPenAnnotations(g);
        return;
    }
    // Drawing one by one works for a move only when no annotation takes its content from the
    // picture, as magnifiers and redactions do; with one of them present the rendered region or
    // the masked composite is tried.
    const bool plainMove =
        interactionMode_ == Mode::movingShape &&
        std::none_of(annotations_.begin(), annotations_.end(), [](const CaptureAnnotation& a) {
            return a.kind == CaptureAnnotationKind::magnifier || isRedaction(a.kind);
        });
    if (plainMove) {
        drawMovedAnnotationsApplyingEraserMasks(g);
        return;
    }
    if (drawRenderedMoveRegion(g, lockedSelectionRect_)) return;
    if (lockedSelectionRect_) {
        const Rect selection = lockedSelectionRect_->standardized();
        if (const auto entry = eraserMaskedComposite(masks, selection)) {
            g.saveGState();
            // Two clips narrow the composite, to the selection and to its own draw path, so the
            // parts of annotations outside the selection are added afterwards by drawAnnotations.
            g.clipToRect(selection);
            g.clipToPath(entry->drawClipPath);
            g.setInterpolation(false);
            g.drawImage(entry->image, entry->drawRect);
            g.restoreGState();
            drawAnnotations(g, selection);
            drawDecorationOfSelection(g);
            return;
        }
    }
    drawAnnotationsIndividually(g);
}

void SelectionOverlayView::drawAnnotations(platform::GraphicsContext& g, const Rect& rect) {
    const Rect R = rect.standardized();
    // Only what sticks out of R is drawn. With R from 0 to 100 across, an annotation from 80 to
    // 120 gets its outside part, while one from 20 to 60 is skipped because the caller covers the
    // inside by another route.
    auto drawOutside = [&](const CaptureAnnotation& a) {
        const std::optional<Rect> b = erasableBounds(a);
        if (!b || !hasArea(b->standardized()) || R.contains(b->standardized())) return;
        drawAnnotationOutsideSelection(g, a, R);
    };
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (i == selectedAnnotationIndex_ || isRedaction(a.kind) || isCulledInShapeDrag(a)) continue;
        drawOutside(a);
    }
    const std::optional<size_t> selected = selectedAnnotationIndex_;
    if (!selected || !isAnnotationEditable(*selected)) return;
    const CaptureAnnotation& a = annotations_[*selected];
    if (!isRedaction(a.kind) && !isCulledInShapeDrag(a)) drawOutside(a);
}

void SelectionOverlayView::drawTeachingPenAnnotations(platform::GraphicsContext& g) {
    const bool ordered = needsOrderedRedactionComposite();
    const std::optional<size_t> selected = selectedAnnotationIndex_;
    // The order test sits in the loop condition, so the loop does not run at all when the
    // redaction pass has drawn these annotations.
    for (size_t i = 0; i < annotations_.size() && !ordered; ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (i == selected || isRedaction(a.kind) || suppressedAnnotationIDs_.contains(a.id)) continue;
        if (isCulledInShapeDrag(a)) continue;
        drawAnnotationHonouringMasks(g, a);
    }
    if (!selected || !isAnnotationEditable(*selected) || isRedaction(annotations_[*selected].kind)) return;
    const CaptureAnnotation& a = annotations_[*selected];
    if (!ordered && !suppressedAnnotationIDs_.contains(a.id)) drawAnnotationApplyingEraserMasks(g, a);
    drawDecorationOfSelection(g);
}

void SelectionOverlayView::drawAnnotationHonouringMasks(platform::GraphicsContext& g,
                                                        const CaptureAnnotation& a) {
    const auto masks = eraserMasksByAnnotationID_.find(a.id);
    if (masks == eraserMasksByAnnotationID_.end()) {
        drawAnnotation(g, a, true, true);
        return;
    }
    if (const auto image = outsideMaskedAnnotationImage(a, masks->second)) {
        const auto& [picture, rect] = *image;
        g.drawImage(picture, rect);
    }
}

void SelectionOverlayView::drawMovedAnnotationsApplyingEraserMasks(platform::GraphicsContext& g) {
    // Stacking order is kept here, the selected annotation included; just its handles are put on
    // top.
    for (const CaptureAnnotation& a : annotations_) {
        if (suppressedAnnotationIDs_.contains(a.id) || isCulledInShapeDrag(a)) continue;
        drawAnnotationHonouringMasks(g, a);
    }
    drawDecorationOfSelection(g);
}

// ---- The draft ----

void SelectionOverlayView::drawDraftRedactionPreview(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    if (!draft || !isRedaction(draft->kind) || !isAnnotationLargeEnough(*draft)) return;
    // In a tile frame no redaction pixels are drawn here, just the dashed outline below. Otherwise
    // direct drawing is tried first and the preview image is made only when that declines.
    if (!editingSceneTilesForFrame_ && !drawMosaicRectangleDraftDirectly(g, *draft)) {
        if (const auto preview = mosaicDraftPreview(*draft)) {
            const auto& [image, rect] = *preview;
            g.saveGState();
            if (const std::optional<platform::Path> outline = outlinePath(*draft)) g.clipToPath(*outline);
            // Copy replaces the pixels below, so the unredacted picture cannot show through a
            // preview that is not fully opaque.
            g.setBlendMode(platform::BlendMode::copy);
            g.drawImage(image, rect);
            g.restoreGState();
        }
    }
    // Outside the condition above, so the outline appears in tile frames and without a preview
    // too, and after the pixels so that they do not cover it.
    if (draft->kind == CaptureAnnotationKind::mosaicRectangle) drawDashedOutline(g, *draft);
}

void SelectionOverlayView::drawDraftAnnotation(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = draftAnnotation();
    if (!draft || isRedaction(draft->kind)) return;
    if (!editingSceneTilesForFrame_) drawAnnotation(g, *draft, true, true);
    switch (draft->kind) {
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
        case CaptureAnnotationKind::text:
        case CaptureAnnotationKind::numberSequence:
        case CaptureAnnotationKind::magnifier: {
            // The draft's rectangle is relative to the selection, so it is moved by the
            // selection's corner, for example from x 5 to x 45 with the corner at 40. Without a
            // locked selection the offset is zero.
            const platform::Point o = lockedSelectionRect_ ? lockedSelectionRect_->origin : platform::Point();
            drawHandleKnobsAndDeleteBadge(g, draft->kind, draft->rect.offsetBy(o.x, o.y), 0);
            break;
        }
        case CaptureAnnotationKind::arrowLine:
            drawSelectionDecoration(g, *draft);
            break;
        default:
            break;
    }
}

}  // namespace tarnix
