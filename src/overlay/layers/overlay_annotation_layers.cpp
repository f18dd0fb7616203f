// The annotation side of every overlay frame: the redaction layer (mosaic and blur, drawn from
// composites of what lies below them) under the vector layer (every other annotation, the
// selected one last, with its decoration), and the annotation still being drawn. Each pass
// takes the cheapest route its state allows and keeps to the frame's dirty rectangle.

#include "overlay/layers/overlay_annotation_layers.h"

#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_selection_decoration.h"
#include "overlay/layers/redaction_cache_keys.h"

namespace tarnix {

using platform::Rect;
using Mode = OverlayInteractionMode;

namespace {

// The kinds that carry a decoration in isDecoratedSelection; a kind not named here is drawn
// without one even while it is selected.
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

bool OverlayAnnotationLayers::hasEffectiveEraserMask() const {
    // A mask is effective when at least one annotation it affects is not suppressed. A mask over A
    // and B still counts while only A is suppressed, and stops counting once both are; a mask with
    // no affected annotations does not count.
    for (const EraserMask& mask : source_.eraserMasks()) {
        for (const platform::Uuid& id : mask.affectedAnnotationIDs)
            if (!source_.suppressedAnnotationIDs().contains(id)) return true;
    }
    return false;
}

// Returns a reference to the optional itself, so callers must test it for a value first.
// Redactions and magnifiers start from the same picture this way.
const std::optional<platform::Image>& OverlayAnnotationLayers::layerBaseImage() const {
    return magnifierBaseImage();
}

// The range test comes first because the tests after it index the list, so a stale index answers
// false instead of reading past the end.
bool OverlayAnnotationLayers::isDecoratedSelection(size_t index) const {
    return index < source_.annotations().size() && source_.isAnnotationEditable(index) &&
           source_.isSelectableByActiveTool(source_.annotations()[index].kind) &&
           isDecoratedKind(source_.annotations()[index].kind);
}

// Culling applies only while a shape is moved or drawn. In other modes, and whenever the dirty
// rectangle is missing or empty, nothing is culled and the caller draws the annotation.
bool OverlayAnnotationLayers::isCulledInShapeDrag(const CaptureAnnotation& annotation) const {
    if (source_.interactionMode() != Mode::movingShape && source_.interactionMode() != Mode::drawingShape)
        return false;
    if (!source_.drawingDirtyRect() || source_.drawingDirtyRect()->isEmpty()) return false;
    return !source_.clippedDrawingBounds(annotation).intersects(*source_.drawingDirtyRect());
}

// Both the redaction pass and the vector pass ask this, and their answers must agree within a
// frame: on true the redaction pass draws the vector annotations in list order too, and the vector
// pass then leaves them out.
bool OverlayAnnotationLayers::needsOrderedRedactionComposite() const {
    if (!layerBaseImage()) return false;
    std::vector<CaptureAnnotation> visible;
    // One extra place is for the draft, which goes last because it lies above the committed
    // annotations.
    visible.reserve(source_.annotations().size() + 1);
    for (const CaptureAnnotation& a : source_.annotations())
        if (!source_.suppressedAnnotationIDs().contains(a.id)) visible.push_back(a);
    if (std::optional<CaptureAnnotation> draft = source_.draftAnnotation())
        visible.push_back(std::move(*draft));
    return annotationsNeedOrderedRedactionComposite(visible);
}

// The index is checked against the list before it is used, so a selection that outlived its
// annotation gives nothing.
std::optional<size_t> OverlayAnnotationLayers::rotatingMosaicRectangleIndex() const {
    if (source_.interactionMode() != Mode::rotatingMosaicRectangle || !source_.selectedAnnotationIndex() ||
        *source_.selectedAnnotationIndex() >= source_.annotations().size())
        return std::nullopt;
    if (source_.annotations()[*source_.selectedAnnotationIndex()].kind !=
        CaptureAnnotationKind::mosaicRectangle)
        return std::nullopt;
    return source_.selectedAnnotationIndex();
}

// Accepts any redaction kind, where the rotation test accepts only mosaicRectangle. The annotation
// found here is kept out of the shared composite and drawn as a preview of its own.
std::optional<size_t> OverlayAnnotationLayers::mosaicValueDragIndex() const {
    if (source_.interactionMode() != Mode::draggingMosaicValue || !source_.selectedAnnotationIndex() ||
        *source_.selectedAnnotationIndex() >= source_.annotations().size())
        return std::nullopt;
    if (!isRedaction(source_.annotations()[*source_.selectedAnnotationIndex()].kind)) return std::nullopt;
    return source_.selectedAnnotationIndex();
}

// Covers moving, resizing and rotating, but not dragging the value, which changes how the
// redaction looks and not where it lies.
std::optional<size_t> OverlayAnnotationLayers::mosaicGeometryEditingIndex() const {
    if (!source_.selectedAnnotationIndex() ||
        *source_.selectedAnnotationIndex() >= source_.annotations().size())
        return std::nullopt;
    if (!isRedaction(source_.annotations()[*source_.selectedAnnotationIndex()].kind)) return std::nullopt;
    const bool editing = source_.interactionMode() == Mode::movingShape ||
                         source_.interactionMode() == Mode::resizingShape ||
                         source_.interactionMode() == Mode::rotatingMosaicRectangle;
    return editing ? source_.selectedAnnotationIndex() : std::nullopt;
}

// ---- The redaction layer ----

void OverlayAnnotationLayers::drawAnnotationLayers(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
    // Suppressed redactions do not count, so a document whose redactions are all suppressed leaves
    // here unless a redaction is being drawn.
    const bool anyRedaction = std::any_of(
        source_.annotations().begin(), source_.annotations().end(), [&](const CaptureAnnotation& a) {
            return isRedaction(a.kind) && !source_.suppressedAnnotationIDs().contains(a.id);
        });
    if (!anyRedaction && !(draft && isRedaction(draft->kind))) return;
    // The slice holds the vector annotations as well as the redactions. The flag tells
    // drawAnnotationsIndividually to draw nothing more, so this pass has to run before the vector
    // pass, and beginFrame has to clear the flag for the next frame.
    if (drawMovingMosaicSlice(g)) {
        drewAllAnnotationsInMovingMosaicSlice_ = true;
    } else if (!hasEffectiveEraserMask() || source_.configuration().isTeachingPen) {
        drawRedactionRoutes(g);
    }
    // Runs after either route because the redactions are drawn with the copy operation and would
    // overwrite marks drawn earlier.
    drawSelectedMosaicRectangleDecoration(g);
}

void OverlayAnnotationLayers::drawRedactionRoutes(platform::GraphicsContext& g) {
    const std::optional<size_t> rotating = rotatingMosaicRectangleIndex();
    const std::optional<size_t> valueDrag = mosaicValueDragIndex();
    // Tested first because the routes below draw redactions only, which is not enough when
    // redactions and other annotations depend on each other's order.
    if (needsOrderedRedactionComposite()) {
        drawOrderedRedactionComposite(g, rotating, valueDrag);
        drawDraftRedactionPreview(g);
        return;
    }
    // The direct rotation route draws the rotating rectangle and what lies below it, so it is
    // taken only when nothing lies above: with 5 annotations, only for index 4. If it answers
    // false, the general route below still draws the frame.
    if (rotating && *rotating + 1 == source_.annotations().size() &&
        drawRotatingMosaicRectangle(g, *rotating, true)) {
        drawDraftRedactionPreview(g);
        return;
    }
    std::vector<CaptureAnnotation> committed;
    for (size_t i = 0; i < source_.annotations().size(); ++i) {
        const CaptureAnnotation& a = source_.annotations()[i];
        // An empty valueDrag equals no index, so without a value drag this comparison leaves
        // nothing out.
        if (!isRedaction(a.kind) || source_.suppressedAnnotationIDs().contains(a.id) || i == valueDrag)
            continue;
        // A culled redaction is also missing from the list the composite is made from, so during a
        // drag the composite covers only the redactions that meet the dirty rectangle.
        if (!isCulledInShapeDrag(a)) committed.push_back(a);
    }
    if (!committed.empty()) {
        if (const auto composite = mosaicPreviewComposite(committed, true)) {
            const auto& [image, rect] = *composite;
            drawRedactionComposite(g, image, committed, rect);
        }
    }
    // Passing no base makes the preview gather the other redactions itself. It comes after the
    // committed ones, and the draft after both, so each lies on top of the earlier ones.
    if (valueDrag) drawMosaicValuePreview(g, *valueDrag, std::nullopt);
    drawDraftRedactionPreview(g);
}

void OverlayAnnotationLayers::drawOrderedRedactionComposite(platform::GraphicsContext& g,
                                                            std::optional<size_t> rotating,
                                                            std::optional<size_t> valueDrag) {
    // The routes are tried in turn and the first that answers true ends the pass. The first two
    // need a redaction whose geometry is being edited. The teaching pen skips all three and goes
    // straight to the in-order route, which gives no answer and is the last resort.
    if (!source_.configuration().isTeachingPen) {
        const std::optional<size_t> edited = mosaicGeometryEditingIndex();
        if (edited && drawCachedEditingComposite(g, *edited)) return;
        if (edited && drawEditedRedactionWithLocalPreview(g, *edited)) return;
        if (drawRedactionLayerOverPlainAnnotations(g, rotating, valueDrag)) return;
    }
    drawAnnotationsInOrderWithRedactionComposites(g, rotating, valueDrag);
}

void OverlayAnnotationLayers::drawSelectedMosaicRectangleDecoration(platform::GraphicsContext& g) {
    if (!source_.selectedAnnotationIndex() ||
        *source_.selectedAnnotationIndex() >= source_.annotations().size())
        return;
    const CaptureAnnotation& a = source_.annotations()[*source_.selectedAnnotationIndex()];
    // A mosaic rectangle with an eraser mask gets no decoration from this pass.
    if (a.kind != CaptureAnnotationKind::mosaicRectangle ||
        source_.eraserMasksByAnnotationID().contains(a.id))
        return;
    if (source_.isSelectableByActiveTool(CaptureAnnotationKind::mosaicRectangle))
        drawSelectionDecoration(g, a);
}

bool OverlayAnnotationLayers::drawMovingMosaicSlice(platform::GraphicsContext& g) {
    // The conditions for one slice to replace the whole annotation pass: an editable redaction is
    // being moved, no mask is effective, and there are a background to render from and a dirty
    // rectangle to bound the work. False sends the caller to the other routes.
    if (source_.interactionMode() != Mode::movingShape || !source_.selectedAnnotationIndex() ||
        !source_.isAnnotationEditable(*source_.selectedAnnotationIndex()) ||
        !isRedaction(source_.annotations()[*source_.selectedAnnotationIndex()].kind) ||
        source_.configuration().isTeachingPen || hasEffectiveEraserMask() || !source_.backgroundImage() ||
        !source_.drawingDirtyRect())
        return false;
    const Rect b = source_.bounds();
    // The dirty rectangle is in view points and is used unscaled to pick the region of the
    // background, so the two sizes must agree. The tolerance absorbs rounding: 1920.0005 against
    // 1920 passes, 1920.5 does not.
    if (std::fabs(source_.backgroundImage()->pointSize().width - b.width()) > 0.001 ||
        std::fabs(source_.backgroundImage()->pointSize().height - b.height()) > 0.001)
        return false;
    const Rect r = source_.drawingDirtyRect()->intersection(b).integral();
    // Nothing of the view is dirty, so the frame counts as drawn. Answering false would send the
    // caller through the other routes for no visible change.
    if (!hasArea(r)) return true;
    // The renderer counts from the top and the view from the bottom. In a view 800 high, a
    // rectangle from y 100 to 250 starts at 800 - 250 = 550 and keeps its height of 150.
    const Rect topOrigin(r.minX(), b.height() - r.maxY(), r.width(), r.height());
    auto slice =
        CaptureAnnotationRenderer::renderRegion(*source_.backgroundImage(), moveTopOriginAnnotations(), {},
                                                topOrigin, {.failingStage = failingRenderStage_});
    // A slice the renderer refused (its redaction could not be applied) is left to the full
    // redaction layer, which covers what it cannot compute: never the clear background.
    if (!slice) return false;
    const platform::Image& image = *slice;
    // The slice is drawn without interpolation, so it must have the size of the rectangle it
    // fills; any other size is refused before anything is drawn.
    if (std::fabs(image.pointSize().width - r.width()) > 0.001 ||
        std::fabs(image.pointSize().height - r.height()) > 0.001)
        return false;
    g.saveGState();
    g.setInterpolation(false);
    // The slice already contains the background, so it replaces the pixels beneath instead of
    // blending with them.
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(image, r);
    g.restoreGState();
    return true;
}

// Every visible annotation at its current place, in the view's top-left-origin space: the copy
// kept by the current move, or made now when the move keeps none.
std::vector<CaptureAnnotation> OverlayAnnotationLayers::moveTopOriginAnnotations() const {
    if (!source_.moveSnapshot().topOriginAnnotations.empty())
        return source_.moveSnapshot().topOriginAnnotations;
    std::vector<CaptureAnnotation> list;
    list.reserve(source_.annotations().size());
    const double H = source_.bounds().height();
    for (const CaptureAnnotation& a : source_.annotations()) {
        // Text that the live editor is painting stays out, or it would appear twice.
        if (!source_.suppressedAnnotationIDs().contains(a.id) && !source_.isDrawnByTextEditor(a))
            list.push_back(viewSpaceAnnotation(a).flippedVertically(H));
    }
    return list;
}

std::vector<EraserMask> OverlayAnnotationLayers::moveTopOriginEraserMasks() const {
    // The move's own copy is used when it has masks, or when the document has none to convert.
    // Otherwise the masks are converted here.
    if (!source_.moveSnapshot().topOriginEraserMasks.empty() || source_.eraserMasks().empty())
        return source_.moveSnapshot().topOriginEraserMasks;
    const platform::Point o =
        source_.lockedSelectionRect() ? source_.lockedSelectionRect()->origin : platform::Point();
    const double H = source_.bounds().height();
    std::vector<EraserMask> masks = source_.eraserMasks();
    for (EraserMask& m : masks) {
        // Masks are selection-local, so they are moved by the selection's origin before being
        // mirrored. With the origin at (100, 50) and a view 600 high, a 40 by 20 mask at (10, 10)
        // goes to (110, 60), and its top-origin y is 600 - 80 = 520.
        const Rect r = m.rect.offsetBy(o.x, o.y).standardized();
        m.rect = Rect(r.minX(), H - r.maxY(), r.width(), r.height());
    }
    return masks;
}

bool OverlayAnnotationLayers::drawRotatingMosaicRectangle(platform::GraphicsContext& g, size_t index,
                                                          bool drawsBase) {
    // The whole picture is redacted and the outline only clips it. The angle is not among the
    // arguments of redactedBaseImage, so turning the rectangle changes the clip and not the
    // picture asked for.
    const std::optional<platform::Image>& base = layerBaseImage();
    if (!base || index >= source_.annotations().size()) return false;
    const CaptureAnnotation& a = source_.annotations()[index];
    if (a.kind != CaptureAnnotationKind::mosaicRectangle || !a.mosaicRedaction) return false;
    const std::optional<platform::Path> outline = outlinePath(a);
    if (!outline) return false;
    // Stops before the rotating annotation itself; for index 0 the list is empty.
    const std::vector<CaptureAnnotation> below(source_.annotations().begin(),
                                               source_.annotations().begin() + long(index));
    platform::Image source = *base;
    std::string key = backgroundCacheKey(*base);
    // Local rendering is refused because the result stands in for the base over the whole view: it
    // is redacted and then drawn into the full bounds below.
    if (const auto composite = mosaicPreviewComposite(below, false)) {
        const auto& [image, rect] = *composite;
        if (drawsBase) drawRedactionComposite(g, image, below, rect);
        // Source and key change together. A composite passed on under the plain background's key
        // could be confused with the redacted background in the cache.
        source = image;
        key = mosaicCompositeCacheKey(below, *base);
    }
    const platform::Image redacted =
        redactedBaseImage(source, key, a.mosaicRedaction->type, a.mosaicRedaction->value);
    g.saveGState();
    g.clipToPath(*outline);
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(redacted, source_.bounds());
    g.restoreGState();
    return true;
}

void OverlayAnnotationLayers::drawRedactionComposite(platform::GraphicsContext& g,
                                                     const platform::Image& composite,
                                                     const std::vector<CaptureAnnotation>& list,
                                                     const Rect& rect) {
    const platform::Point origin =
        source_.lockedSelectionRect() ? source_.lockedSelectionRect()->origin : platform::Point();
    // The same composite is drawn once per outline, so only the redacted shapes change and the
    // pixels between them stay as they are. Annotations without an outline are skipped.
    for (const CaptureAnnotation& a : list) {
        const std::optional<platform::Path> outline = outlinePath(a);
        if (!outline) continue;
        // Counts outlines drawn, not calls: a list of 3 with one lacking an outline adds 2.
        ++mosaicCounters_.compositeDraws;
        std::vector<Rect> erased;
        // Masks matter here only for the teaching pen; in the other modes an effective mask keeps
        // drawAnnotationLayers off this route.
        if (source_.configuration().isTeachingPen) {
            for (const EraserMask& m : source_.eraserMasks())
                if (m.affectedAnnotationIDs.contains(a.id))
                    erased.push_back(m.rect.offsetBy(origin.x, origin.y).standardized());
        }
        // The state is saved and restored for each annotation because clips only ever narrow: left
        // in place, the second outline would be cut to its overlap with the first.
        g.saveGState();
        g.clipToPath(*outline);
        // Erased parts of a redaction show what lies below it: the clip leaves them out.
        for (const Rect& r : erased) g.clipOutRect(r);
        g.setBlendMode(platform::BlendMode::copy);
        g.drawImage(composite, rect);
        g.restoreGState();
    }
}

bool OverlayAnnotationLayers::drawMosaicValuePreview(
    platform::GraphicsContext& g, size_t index, const std::optional<std::vector<CaptureAnnotation>>& base) {
    const std::optional<platform::Image>& background = layerBaseImage();
    if (!background || index >= source_.annotations().size()) return false;
    std::vector<CaptureAnnotation> existing;
    // A given base is used as it stands, even when empty. Without one the list holds the other
    // redactions, whether below or above this one, and no vector annotations.
    if (base) {
        existing = *base;
    } else {
        for (size_t i = 0; i < source_.annotations().size(); ++i)
            if (i != index && isRedaction(source_.annotations()[i].kind))
                existing.push_back(source_.annotations()[i]);
    }
    const CaptureAnnotation& a = source_.annotations()[index];
    const auto preview = localRedactionPreviewWithBase(a, existing, *background);
    // Nothing has been drawn when this answers false, so the caller may still take another route.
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

void OverlayAnnotationLayers::drawAnnotationLayer(platform::GraphicsContext& g) {
    // The tiles already show the annotations inside the selection, so only what sticks out of it
    // is added, and nothing when the selection fills the view. The draft call then adds just a
    // dashed outline, because it too leaves the picture to the tiles.
    if (editingSceneTilesForFrame_) {
        if (source_.lockedSelectionRect() &&
            source_.lockedSelectionRect()->standardized() != source_.bounds())
            drawAnnotations(g, *source_.lockedSelectionRect());
        drawDecorationOfSelection(g);
        drawDraftRedactionPreview(g);
        return;
    }
    // Asks for any mask at all, not for an effective one, so masks over suppressed annotations
    // also lead to the eraser route.
    if (source_.eraserMasks().empty()) {
        drawAnnotationsIndividually(g);
        return;
    }
    drawAnnotationsThroughEraserMaskedComposite(g, source_.eraserMasks());
}

void OverlayAnnotationLayers::drawDecorationOfSelection(platform::GraphicsContext& g) {
    if (source_.selectedAnnotationIndex() && isDecoratedSelection(*source_.selectedAnnotationIndex()))
        drawSelectionDecoration(g, source_.annotations()[*source_.selectedAnnotationIndex()]);
}

void OverlayAnnotationLayers::drawAnnotationsIndividually(platform::GraphicsContext& g) {
    // Either the slice or the static cells have already drawn the committed annotations. The flag
    // is tested first so that no cells are drawn over a finished slice.
    if (drewAllAnnotationsInMovingMosaicSlice_ || drawAnnotationsFromStaticTiles(g)) return;
    // When order matters the redaction pass has drawn the vector annotations between the
    // redactions, and only the decoration is left to do here. Drawing them again would put them
    // above redactions that should cover them.
    const bool ordered = needsOrderedRedactionComposite();
    const std::optional<size_t> selected = source_.selectedAnnotationIndex();
    if (!ordered) {
        for (size_t i = 0; i < source_.annotations().size(); ++i) {
            const CaptureAnnotation& a = source_.annotations()[i];
            // The selected annotation waits until after the loop so that it ends up on top of the
            // others.
            if (i == selected || isRedaction(a.kind) || source_.suppressedAnnotationIDs().contains(a.id))
                continue;
            drawAnnotation(g, a, true, true);
        }
    }
    if (!selected || !source_.isAnnotationEditable(*selected) ||
        isRedaction(source_.annotations()[*selected].kind))
        return;
    const CaptureAnnotation& a = source_.annotations()[*selected];
    if (!ordered && !source_.suppressedAnnotationIDs().contains(a.id)) drawAnnotation(g, a, true, true);
    drawDecorationOfSelection(g);
}

void OverlayAnnotationLayers::drawAnnotationsThroughEraserMaskedComposite(
    platform::GraphicsContext& g, const std::vector<EraserMask>& masks) {
    if (source_.configuration().isTeachingPen) {
        drawTeachingPenAnnotations(g);
        return;
    }
    // Magnifiers and redactions show what lies below them, so they rule this route out. Without
    // them each annotation can be drawn by itself with its own masks while the move runs.
    const bool plainMove =
        source_.interactionMode() == Mode::movingShape &&
        std::none_of(source_.annotations().begin(), source_.annotations().end(),
                     [](const CaptureAnnotation& a) {
                         return a.kind == CaptureAnnotationKind::magnifier || isRedaction(a.kind);
                     });
    if (plainMove) {
        drawMovedAnnotationsApplyingEraserMasks(g);
        return;
    }
    if (drawRenderedMoveRegion(g, source_.lockedSelectionRect())) return;
    if (source_.lockedSelectionRect()) {
        const Rect selection = source_.lockedSelectionRect()->standardized();
        // The composite covers only the selection. The parts of annotations beyond it are added
        // afterwards, then the decoration, which must stay on top. Without a selection or a
        // composite the annotations are drawn one by one.
        if (const auto entry = eraserMaskedComposite(masks, selection)) {
            g.saveGState();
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

void OverlayAnnotationLayers::drawAnnotations(platform::GraphicsContext& g, const Rect& rect) {
    const Rect R = rect.standardized();
    auto drawOutside = [&](const CaptureAnnotation& a) {
        const std::optional<Rect> b = source_.erasableBounds(a);
        // Annotations wholly inside the rectangle are skipped because the caller has already drawn
        // its contents. For a selection from x 0 to 400, one spanning 350 to 450 is drawn and one
        // spanning 100 to 200 is not. Missing or empty bounds are skipped as well.
        if (!b || !hasArea(b->standardized()) || R.contains(b->standardized())) return;
        drawAnnotationOutsideSelection(g, a, R);
    };
    for (size_t i = 0; i < source_.annotations().size(); ++i) {
        const CaptureAnnotation& a = source_.annotations()[i];
        if (i == source_.selectedAnnotationIndex() || isRedaction(a.kind) || isCulledInShapeDrag(a)) continue;
        drawOutside(a);
    }
    // The selected annotation comes last here too, matching its place on top inside the selection.
    const std::optional<size_t> selected = source_.selectedAnnotationIndex();
    if (!selected || !source_.isAnnotationEditable(*selected)) return;
    const CaptureAnnotation& a = source_.annotations()[*selected];
    if (!isRedaction(a.kind) && !isCulledInShapeDrag(a)) drawOutside(a);
}

void OverlayAnnotationLayers::drawTeachingPenAnnotations(platform::GraphicsContext& g) {
    const bool ordered = needsOrderedRedactionComposite();
    const std::optional<size_t> selected = source_.selectedAnnotationIndex();
    // When the redaction pass has drawn the annotations in order the loop ends at once, and only
    // the decoration of an editable selected annotation remains.
    for (size_t i = 0; i < source_.annotations().size() && !ordered; ++i) {
        const CaptureAnnotation& a = source_.annotations()[i];
        if (i == selected || isRedaction(a.kind) || source_.suppressedAnnotationIDs().contains(a.id))
            continue;
        if (isCulledInShapeDrag(a)) continue;
        drawAnnotationHonouringMasks(g, a);
    }
    if (!selected || !source_.isAnnotationEditable(*selected) ||
        isRedaction(source_.annotations()[*selected].kind))
        return;
    const CaptureAnnotation& a = source_.annotations()[*selected];
    if (!ordered && !source_.suppressedAnnotationIDs().contains(a.id))
        drawAnnotationApplyingEraserMasks(g, a);
    drawDecorationOfSelection(g);
}

void OverlayAnnotationLayers::drawAnnotationHonouringMasks(platform::GraphicsContext& g,
                                                           const CaptureAnnotation& a) {
    // An annotation without masks is drawn directly. One with masks is drawn from an image with
    // the erased parts left out, and if no image can be made nothing is drawn.
    const auto masks = source_.eraserMasksByAnnotationID().find(a.id);
    if (masks == source_.eraserMasksByAnnotationID().end()) {
        drawAnnotation(g, a, true, true);
        return;
    }
    if (const auto image = outsideMaskedAnnotationImage(a, masks->second)) {
        const auto& [picture, rect] = *image;
        g.drawImage(picture, rect);
    }
}

void OverlayAnnotationLayers::drawMovedAnnotationsApplyingEraserMasks(platform::GraphicsContext& g) {
    // Goes strictly in list order, so the moved annotation keeps its depth instead of being raised
    // to the top as in the other vector routes.
    for (const CaptureAnnotation& a : source_.annotations()) {
        if (source_.suppressedAnnotationIDs().contains(a.id) || isCulledInShapeDrag(a)) continue;
        drawAnnotationHonouringMasks(g, a);
    }
    drawDecorationOfSelection(g);
}

// ---- The draft ----

void OverlayAnnotationLayers::drawDraftRedactionPreview(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
    // A draft too small to be kept shows nothing, not even its dashed outline.
    if (!draft || !isRedaction(draft->kind) || !isAnnotationLargeEnough(*draft)) return;
    // With tiles in use the scene already contains the draft. Otherwise a mosaic draft is first
    // offered to the direct route, and the preview is computed only when that declines.
    if (!editingSceneTilesForFrame_ && !drawMosaicRectangleDraftDirectly(g, *draft)) {
        if (const auto preview = mosaicDraftPreview(*draft)) {
            const auto& [image, rect] = *preview;
            g.saveGState();
            if (const std::optional<platform::Path> outline = outlinePath(*draft)) g.clipToPath(*outline);
            g.setBlendMode(platform::BlendMode::copy);
            g.drawImage(image, rect);
            g.restoreGState();
        }
    }
    // Stands outside the test above so that a mosaic rectangle gets its outline on every route,
    // over the redacted picture.
    if (draft->kind == CaptureAnnotationKind::mosaicRectangle) drawDashedOutline(g, *draft);
}

void OverlayAnnotationLayers::drawDraftAnnotation(platform::GraphicsContext& g) {
    const std::optional<CaptureAnnotation> draft = source_.draftAnnotation();
    // Redaction drafts belong to drawDraftRedactionPreview, so each draft is drawn by just one of
    // the two methods.
    if (!draft || isRedaction(draft->kind)) return;
    // The tiles already show the draft, but not its marks, which the switch below adds in either
    // case.
    if (!editingSceneTilesForFrame_) drawAnnotation(g, *draft, true, true);
    switch (draft->kind) {
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
        case CaptureAnnotationKind::text:
        case CaptureAnnotationKind::numberSequence:
        case CaptureAnnotationKind::magnifier: {
            // The draft's rectangle is selection-local while the knobs are placed in the view:
            // with the selection at (100, 50), a draft at (20, 30) gets its knobs around (120,
            // 80). Without a selection the offset is zero.
            const platform::Point o =
                source_.lockedSelectionRect() ? source_.lockedSelectionRect()->origin : platform::Point();
            drawHandleKnobsAndDeleteBadge(g, draft->kind, draft->rect.offsetBy(o.x, o.y), 0);
            break;
        }
        // An arrow line takes the decoration of a selected annotation, which receives the whole
        // annotation instead of a rectangle.
        case CaptureAnnotationKind::arrowLine:
            drawSelectionDecoration(g, *draft);
            break;
        default:
            break;
    }
}

}  // namespace tarnix
