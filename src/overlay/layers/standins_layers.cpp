// Stand-ins for what the layer passes call of the editing scene, the tools, number marks,
// text editing and the redaction caches, until those land. They keep the picture right: where
// a redaction is concerned they render the frame's region with the final-image renderer.

#include "overlay/layers/standins_layers.h"

#include <cmath>
#include <numbers>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/layers/overlay_layer_geometry.h"
#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

std::string backgroundCacheKey(const platform::Image& background) {
    return "bg:" + std::to_string(int64_t(background.pointSize().width)) + "x" +
           std::to_string(int64_t(background.pointSize().height));
}

// ---- scene ----

void SelectionOverlayView::prepareEditingSceneTiles() {}

bool SelectionOverlayView::editingSceneTilesCoverDirtyRect() const {
    return false;
}

bool SelectionOverlayView::drawAnnotationsFromStaticTiles(platform::GraphicsContext&) {
    return false;
}

// ---- tools ----







// ---- marks ----




void SelectionOverlayView::drawNumberMark(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool) {
    CaptureAnnotationRenderer::drawNumberMark(inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation,
                                              g, 1, 1);
}

// ---- text ----

bool SelectionOverlayView::isDrawnByTextEditor(const CaptureAnnotation&) const {
    return false;
}

// ---- redaction ----

std::optional<platform::Path> SelectionOverlayView::outlinePath(const CaptureAnnotation& annotation) const {
    const CaptureAnnotation a = viewSpaceAnnotation(annotation);
    if (a.kind == CaptureAnnotationKind::mosaicRectangle)
        return rotatedRectPath(a.rect.standardized(), a.rotationAngle);
    if (a.kind != CaptureAnnotationKind::mosaicStroke || !a.mosaicStroke || a.mosaicStroke->points.empty())
        return std::nullopt;
    const double w = std::max(a.style.strokeWidth, 1.0);
    const auto& points = a.mosaicStroke->points;
    if (points.size() == 1)
        return platform::Path::ellipse(Rect(points[0].x - w / 2, points[0].y - w / 2, w, w));
    return platform::Path::polygon(points, false)
        .strokedOutline({.width = w,
                         .cap = platform::LineCap::round,
                         .join = platform::LineJoin::round,
                         .miterLimit = 4,
                         .dashes = {},
                         .dashPhase = 0});
}

bool SelectionOverlayView::drawMosaicRectangleDraftDirectly(platform::GraphicsContext&,
                                                            const CaptureAnnotation&) {
    return false;
}

std::optional<std::pair<platform::Image, Rect>> SelectionOverlayView::mosaicDraftPreview(
    const CaptureAnnotation& draft) {
    std::vector<CaptureAnnotation> list;
    for (const CaptureAnnotation& a : annotations_)
        if (!suppressedAnnotationIDs_.contains(a.id)) list.push_back(a);
    list.push_back(draft);
    return mosaicPreviewComposite(list, true);
}

platform::Image SelectionOverlayView::redactedBaseImage(const platform::Image& image, const std::string&,
                                                        CaptureMosaicRedactionType type, int value) {
    return CaptureAnnotationRenderer::redactedImage(image, type == CaptureMosaicRedactionType::pixelMosaic,
                                                    value);
}

std::optional<std::pair<platform::Image, Rect>> SelectionOverlayView::localRedactionPreviewWithBase(
    const CaptureAnnotation& annotation, const std::vector<CaptureAnnotation>& existing,
    const platform::Image&) {
    std::vector<CaptureAnnotation> list = existing;
    list.push_back(annotation);
    return mosaicPreviewComposite(list, true);
}

bool SelectionOverlayView::drawCachedEditingComposite(platform::GraphicsContext&, size_t) {
    return false;
}

bool SelectionOverlayView::drawEditedRedactionWithLocalPreview(platform::GraphicsContext&, size_t) {
    return false;
}

bool SelectionOverlayView::drawRedactionLayerOverPlainAnnotations(platform::GraphicsContext&,
                                                                  std::optional<size_t>,
                                                                  std::optional<size_t>) {
    return false;
}

namespace {

// The finished pixels of `region` (view coordinates) of the base image with `annotations`
// (selection-local) and masks.
std::optional<platform::Image> renderedRegion(const platform::Image& base, const Rect& viewBounds,
                                              const std::vector<CaptureAnnotation>& annotations,
                                              const std::vector<EraserMask>& masks, Point origin,
                                              const Rect& region) {
    const double H = viewBounds.height();
    std::vector<CaptureAnnotation> list;
    for (const CaptureAnnotation& a : annotations)
        list.push_back(a.offsetBy(origin.x, origin.y).flippedVertically(H));
    std::vector<EraserMask> flippedMasks = masks;
    for (EraserMask& m : flippedMasks) {
        const Rect r = m.rect.offsetBy(origin.x, origin.y).standardized();
        m.rect = Rect(r.minX(), H - r.maxY(), r.width(), r.height());
    }
    const Rect topOrigin(region.minX(), H - region.maxY(), region.width(), region.height());
    auto image = CaptureAnnotationRenderer::renderRegion(base, list, flippedMasks, topOrigin);
    if (!image || image->isNull()) return std::nullopt;
    return *image;
}

}  // namespace

void SelectionOverlayView::drawAnnotationsInOrderWithRedactionComposites(platform::GraphicsContext& g,
                                                                         std::optional<size_t>,
                                                                         std::optional<size_t>) {
    const std::optional<platform::Image>& base = layerBaseImage();
    if (!base) return;
    // Only the selection shows the finished picture; outside it the veiled desktop stays.
    const Rect area = lockedSelectionRect_ ? lockedSelectionRect_->standardized() : bounds();
    const Rect region =
        currentDrawingDirtyRect_.value_or(bounds()).intersection(area).intersection(bounds()).integral();
    if (region.isNull() || region.isEmpty()) return;
    std::vector<CaptureAnnotation> visible;
    for (const CaptureAnnotation& a : annotations_)
        if (!suppressedAnnotationIDs_.contains(a.id)) visible.push_back(a);
    const Point origin = lockedSelectionRect_ ? lockedSelectionRect_->origin : Point();
    const auto image = renderedRegion(*base, bounds(), visible, eraserMasks_, origin, region);
    if (!image) return;
    ++mosaicCounters_.compositeRenders;
    ++mosaicCounters_.compositeDraws;
    g.saveGState();
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(*image, region);
    g.restoreGState();
}

std::optional<std::pair<platform::Image, Rect>> SelectionOverlayView::mosaicPreviewComposite(
    const std::vector<CaptureAnnotation>& annotations, bool allowsLocalRender) {
    const std::optional<platform::Image>& base = layerBaseImage();
    if (!base || annotations.empty()) return std::nullopt;
    Rect region = Rect::null();
    for (const CaptureAnnotation& a : annotations)
        if (isRedactionKind(a.kind))
            region = region.unionWith(CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(a)));
    region = region.intersection(bounds());
    if (allowsLocalRender && currentDrawingDirtyRect_)
        region = region.intersection(*currentDrawingDirtyRect_);
    region = region.integral();
    if (region.isNull() || region.isEmpty()) return std::nullopt;
    const Point origin = lockedSelectionRect_ ? lockedSelectionRect_->origin : Point();
    const auto image = renderedRegion(*base, bounds(), annotations, {}, origin, region);
    if (!image) return std::nullopt;
    ++mosaicCounters_.compositeRenders;
    return std::pair(*image, region);
}

std::string SelectionOverlayView::mosaicCompositeCacheKey(const std::vector<CaptureAnnotation>&,
                                                          const platform::Image& background) const {
    return backgroundCacheKey(background);
}

bool SelectionOverlayView::drawRenderedMoveRegion(platform::GraphicsContext&, const std::optional<Rect>&) {
    return false;
}

std::optional<SelectionOverlayView::EraserMaskedCompositeCacheEntry>
SelectionOverlayView::eraserMaskedComposite(const std::vector<EraserMask>& masks, const Rect& selectionRect) {
    const std::optional<platform::Image>& base = layerBaseImage();
    if (!base) return std::nullopt;
    const Rect region = selectionRect.intersection(currentDrawingDirtyRect_.value_or(bounds()))
                            .intersection(bounds())
                            .integral();
    if (region.isNull() || region.isEmpty()) return std::nullopt;
    std::vector<CaptureAnnotation> visible;
    for (const CaptureAnnotation& a : annotations_)
        if (!suppressedAnnotationIDs_.contains(a.id)) visible.push_back(a);
    const auto image = renderedRegion(*base, bounds(), visible, masks, selectionRect.origin, region);
    if (!image) return std::nullopt;
    return EraserMaskedCompositeCacheEntry{0, *image, region, region, platform::Path::rect(region)};
}

std::optional<std::pair<platform::Image, Rect>> SelectionOverlayView::outsideMaskedAnnotationImage(
    const CaptureAnnotation&, const std::vector<EraserMask>&) {
    return std::nullopt;
}

void SelectionOverlayView::drawAnnotationApplyingEraserMasks(platform::GraphicsContext& g,
                                                             const CaptureAnnotation& annotation) {
    const Point origin = lockedSelectionRect_ ? lockedSelectionRect_->origin : Point();
    g.saveGState();
    for (const EraserMask& m : eraserMasks_)
        if (m.affectedAnnotationIDs.contains(annotation.id))
            g.clipOutRect(m.rect.offsetBy(origin.x, origin.y));
    drawAnnotation(g, annotation, true, true);
    g.restoreGState();
}

void SelectionOverlayView::drawAnnotationOutsideSelection(platform::GraphicsContext& g,
                                                          const CaptureAnnotation& annotation,
                                                          const Rect& selectionRect) {
    g.saveGState();
    g.clipOutRect(selectionRect);
    drawAnnotationApplyingEraserMasks(g, annotation);
    g.restoreGState();
}


}  // namespace tarnix

namespace tarnix {

// ---- toolbar, options and marks: their painters ----

void SelectionOverlayView::drawOptionsToolbar(platform::GraphicsContext&) {}
void SelectionOverlayView::drawCornerRadiusPanel(platform::GraphicsContext&) {}
void SelectionOverlayView::drawStrokeStyleMenu(platform::GraphicsContext&) {}
void SelectionOverlayView::drawArrowTypeMenus(platform::GraphicsContext&, bool) {}
void SelectionOverlayView::drawNumberTypeDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawMagnifierZoomDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawTextDropdown(platform::GraphicsContext&) {}
void SelectionOverlayView::drawEyedropperMeasurement(platform::GraphicsContext&) {}
void SelectionOverlayView::drawColorSamplerLoupe(platform::GraphicsContext&) {}

}  // namespace tarnix
