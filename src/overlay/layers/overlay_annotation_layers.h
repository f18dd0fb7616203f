#pragma once
// OverlayAnnotationLayers: the annotation side of every overlay frame and everything it keeps
// between frames. The redaction layer (mosaic and blur, drawn from composites of what lies
// below them) under the vector layer (every other annotation, the selected one last with its
// decoration) and the draft; the editing scene's tiles and the static cells of moves; the
// redaction previews, composites and their caches; the eraser-masked composites; the
// magnifiers' source composites; and the drawing-speed diagnostics.
//
// It reads the overlay through OverlayLayerSource. Every drawing operation draws into g, the
// context of the frame being drawn, and keeps its work within the frame's dirty rectangle.
// Annotation lists are selection-local; images and rectangles are in view coordinates.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "annotation/editing_scene.h"
#include "annotation/long_image_render_error.h"
#include "diagnostics/diagnostic_logging.h"
#include "overlay/layers/eraser_composite.h"
#include "overlay/layers/frame_memory.h"
#include "overlay/layers/magnifier_source_cache.h"
#include "overlay/layers/overlay_layer_source.h"
#include "overlay/layers/redaction_preview.h"
#include "platform/drawing/graphics_context.h"
#include "platform/drawing/image.h"

namespace tarnix {

class OverlayAnnotationLayers {
  public:
    using InteractionMode = OverlayInteractionMode;

    explicit OverlayAnnotationLayers(std::unique_ptr<OverlayLayerSource> source)
        : ownedSource_(std::move(source)), source_(*ownedSource_) {}
    OverlayAnnotationLayers(const OverlayAnnotationLayers&) = delete;
    OverlayAnnotationLayers& operator=(const OverlayAnnotationLayers&) = delete;

    // ---- The frame (called by the overlay's frame composer) ----
    // Starts a frame: forgets the previous frame's slice flag.
    void beginFrame() { drewAllAnnotationsInMovingMosaicSlice_ = false; }
    // Ends a frame: the frame's tiles are dropped.
    void endFrame() { editingSceneTilesForFrame_.reset(); }
    bool hasEffectiveEraserMask() const;
    // The picture the layers draw over: the background (the sampling image in the presentation
    // pen without one).
    const std::optional<platform::Image>& layerBaseImage() const;
    // The background pass inside the selection: the scene's tiles, else the redaction layer.
    void drawEditingSceneTiles(platform::GraphicsContext& g);
    void drawRedactionLayerInBackground(platform::GraphicsContext& g);
    // The vector layer, the draft's redaction preview and the draft.
    void drawAnnotationLayer(platform::GraphicsContext& g);
    void drawDraftRedactionPreview(platform::GraphicsContext& g);
    void drawDraftAnnotation(platform::GraphicsContext& g);

    // ---- The redaction layer and its routes ----
    void drawAnnotationLayers(platform::GraphicsContext& g);
    bool drawMovingMosaicSlice(platform::GraphicsContext& g);
    bool needsOrderedRedactionComposite() const;
    std::optional<size_t> rotatingMosaicRectangleIndex() const;
    std::optional<size_t> mosaicValueDragIndex() const;
    std::optional<size_t> mosaicGeometryEditingIndex() const;
    bool drawRotatingMosaicRectangle(platform::GraphicsContext& g, size_t index, bool drawsBase);
    // Draws `composite` (covering `rect`, view coordinates) clipped to each annotation's outline.
    void drawRedactionComposite(platform::GraphicsContext& g, const platform::Image& composite,
                                const std::vector<CaptureAnnotation>& annotations,
                                const platform::Rect& rect);
    bool drawMosaicValuePreview(platform::GraphicsContext& g, size_t index,
                                const std::optional<std::vector<CaptureAnnotation>>& base);
    // The vector layer and its routes (drawAnnotationLayer is the vector pass itself).
    void drawAnnotationsIndividually(platform::GraphicsContext& g);
    void drawAnnotationsThroughEraserMaskedComposite(platform::GraphicsContext& g,
                                                     const std::vector<EraserMask>& masks);
    // The parts of the vector annotations that stick out of `rect` (view coordinates).
    void drawAnnotations(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawTeachingPenAnnotations(platform::GraphicsContext& g);
    void drawMovedAnnotationsApplyingEraserMasks(platform::GraphicsContext& g);

    // One annotation in view coordinates; culled against the dirty rectangle during shape
    // drags when asked.
    void drawAnnotation(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                        bool inSelectionSpace, bool cullsToDirtyRect);
    void drawMarkerAnnotation(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                              bool inSelectionSpace);
    bool drawMarkerFromSamplingComposite(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                         platform::Point start, platform::Point end);
    void drawMagnifierAnnotation(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                 bool inSelectionSpace);
    bool drawMagnifierFromMoveSnapshot(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                       const platform::Rect& lens);
    // What a magnifier enlarges: the base image with every annotation below it (cached).
    std::optional<platform::Image> magnifierSourceComposite(const CaptureAnnotation& magnifier);
    std::optional<platform::Image> cachedMagnifierSourceImage(const CaptureAnnotation& magnifier);
    size_t magnifierSourceCompositeCount() const { return magnifierSourceCompositeCache_.count(); }
    // The lens image of the magnifier being moved, frozen when its move began.
    void setMovingMagnifierSourceImage(std::optional<platform::Image> image) {
        movingSelectedMagnifierSourceImage_ = std::move(image);
    }
    // Drops the magnifiers' source composites (the document changed under them).
    void invalidateMagnifierSources() { magnifierSourceCompositeCache_.removeAll(); }

    // The marks of the selected annotation that the editing tools hit-test.
    void drawSelectionDecoration(platform::GraphicsContext& g, const CaptureAnnotation& annotation);
    void drawDashedOutline(platform::GraphicsContext& g, const CaptureAnnotation& annotation);
    void drawArrowLineDecoration(platform::GraphicsContext& g, const CaptureAnnotation& annotation);
    void drawNumberMarkDecoration(platform::GraphicsContext& g, const CaptureAnnotation& annotation);

    // ---- Drawing-speed diagnostics: the slow-frame event and the mosaic-perf system-log lines ----
    struct MosaicPerformanceCounters {
        int64_t compositeRenders = 0, compositeDraws = 0, redactedBaseRenders = 0, previewRenders = 0;
    };
    MosaicPerformanceCounters mosaicPerformanceCounters() const;
    // startedAt: wall-clock seconds (platform::Date's clock).
    void reportSlowFrame(double startedAt, const platform::Rect& dirtyRect);
    void logMosaicPerformanceFrame(const MosaicPerformanceCounters& counters, double startedAt,
                                   const platform::Rect& dirtyRect);
    void logMosaicPerformanceEvent(std::string_view event, std::string_view detail,
                                   std::optional<double> startedAt);
    bool isMosaicInvolved() const;
    std::string selectedAnnotationLogText() const;
    void resetMosaicCaches();
    void resetMosaicRedactionCaches();
    // Where the slow-frame event goes: the process's diagnostic log store unless replaced.
    void setSlowFrameLogger(DiagnosticLogging* logger) { slowFrameLogger_ = logger; }
    // Also hears every mosaic-perf event line (its event name and detail), for tests.
    void setMosaicPerformanceEventObserver(std::function<void(std::string_view, std::string_view)> observer) {
        mosaicPerformanceEventObserver_ = std::move(observer);
    }
    // Makes the layers' partial renders (the moving redaction slice, the magnifier lens's
    // source) and the colour sampler's patch fail at that step, for tests of their fallbacks.
    void setFailingRenderStage(std::optional<LongImageRenderStage> stage) { failingRenderStage_ = stage; }
    std::optional<LongImageRenderStage> failingRenderStage() const { return failingRenderStage_; }

    // ---- The editing scene's tiles of a frame, static tiles during moves ----
    using EditingSceneTile = CaptureAnnotationRenderer::EditingScene::Tile;
    // Fills editingSceneTilesForFrame for this frame (first in the frame); draws nothing.
    void prepareEditingSceneTiles();
    // The annotations a host's scene receives: view space mirrored to a top-left origin, with
    // the draft last when it is large enough to be kept.
    std::vector<CaptureAnnotation> editingSceneAnnotations() const;
    // The part of area that the frame's tiles paint over, where the background need not be
    // drawn; nothing when they do not cover it.
    std::optional<platform::Rect> editingSceneTilesHole(const platform::Rect& area) const;
    // Copies the frame's tiles that meet the dirty rectangle into the (rounded) selection.
    void copyEditingSceneTiles(platform::GraphicsContext& g);
    // Tiles of the current frame, rectangles in view points with a top-left origin; none
    // outside a frame or on the layered route.
    const std::optional<std::vector<EditingSceneTile>>& editingSceneTilesForFrame() const {
        return editingSceneTilesForFrame_;
    }
    const CaptureAnnotationRenderer::EditingScene* editingScene() const { return editingScene_.get(); }
    // Frees the own scene and its tiles (the selection or the background changed, or the
    // overlay closes).
    void releaseEditingScene();
    // Forgets the eraser's preview scene (the document or the selection changed).
    void forgetEraserPreviewScene() { eraserPreviewScene_.reset(); }
    // While an annotation moves or a new one is drawn over many others, the annotations the
    // gesture leaves alone are drawn once into 192-point cells and copied every frame.
    struct AnnotationStaticTileKey {
        int column = 0;
        int row = 0;
        friend bool operator==(const AnnotationStaticTileKey&, const AnnotationStaticTileKey&) = default;
    };
    struct AnnotationStaticTileKeyHash {
        size_t operator()(const AnnotationStaticTileKey& key) const;
    };
    struct AnnotationStaticTile {
        platform::Rect rect;  // view points, the cell within the view made integral
        platform::DisplayImage image;
    };
    // True when it drew this frame's committed annotations from the cells.
    bool drawAnnotationsFromStaticTiles(platform::GraphicsContext& g);
    std::optional<AnnotationStaticTile> buildAnnotationMoveStaticTile(int column, int row, size_t movedIndex,
                                                                      bool includesAll);
    size_t annotationMoveStaticTileCount() const { return annotationMoveStaticTiles_.size(); }

    // ---- Redaction: previews, routes, composite caches and keys, eraser composites ----
    // Redactions (mosaic and blur) are drawn from composites of the background with the
    // annotations below them burned in, and while one is drawn or edited, from a local preview
    // of it alone. Every cache here has an entry limit and a byte budget (redaction_preview.h),
    // and every preview or composite that cannot be computed covers its redaction opaquely:
    // nothing a redaction hides ever shows on screen.

    // Composites of annotation lists over the background (the whole view, or only the region
    // the list's redactions touch), cached by route and key.
    std::optional<std::pair<platform::Image, platform::Rect>> mosaicPreviewComposite(
        const std::vector<CaptureAnnotation>& annotations, bool allowsLocalRender);
    std::optional<std::pair<platform::Image, platform::Rect>> cachedFullComposite(
        const std::vector<CaptureAnnotation>& annotations);
    std::string mosaicCompositeCacheKey(const std::vector<CaptureAnnotation>& annotations,
                                        const platform::Image& background) const;
    // Records the list and its cached composite when a move, resize or rotation begins.
    void beginMosaicGeometryEditing();
    std::optional<std::pair<platform::Image, platform::Rect>> renderLocalMosaicComposite(
        const std::vector<CaptureAnnotation>& annotations, const platform::Image& background);
    std::pair<platform::Image, platform::Rect> renderFullMosaicComposite(
        const std::vector<CaptureAnnotation>& annotations, const platform::Image& background);
    std::optional<std::pair<size_t, std::pair<platform::Image, platform::Rect>>> longestCachedCompositePrefix(
        const std::vector<CaptureAnnotation>& annotations, const platform::Image& background);
    std::optional<platform::Rect> localCompositeRect(const std::vector<CaptureAnnotation>& annotations) const;
    // The picture redactions are computed from: the background (the sampling image in the
    // presentation pen without one), at the view's point size; none without either.
    std::optional<platform::Image> redactionBackground() const;
    // The canvas of the final image over that background: the locked selection's pixels.
    std::optional<RedactionCanvas> redactionCanvas(const platform::Image& background) const;

    // Local previews of one redaction.
    std::optional<platform::Path> outlinePath(const CaptureAnnotation& annotation) const;
    // The local preview over a base; `events` (the local preview's by default) and the count of
    // existing annotations name the route in its diagnostic events.
    std::optional<std::pair<platform::Image, platform::Rect>> localRedactionPreview(
        const CaptureAnnotation& annotation, const platform::Image& base, const std::string& baseKey,
        const RedactionPreviewEvents* events = nullptr, std::optional<size_t> existing = std::nullopt);
    std::optional<std::pair<platform::Image, platform::Rect>> localRedactionPreviewWithBase(
        const CaptureAnnotation& annotation, const std::vector<CaptureAnnotation>& existing,
        const platform::Image& background);
    platform::Image redactedBaseImage(const platform::Image& image, const std::string& key,
                                      CaptureMosaicRedactionType type, int value);
    std::optional<std::pair<platform::Image, platform::Rect>> mosaicDraftPreview(
        const CaptureAnnotation& draft);
    bool drawMosaicRectangleDraftDirectly(platform::GraphicsContext& g, const CaptureAnnotation& draft);
    // Draws a preview (or composite) into its rectangle through the annotation's outline with
    // the copy operation; without an image, an opaque cover of the outline.
    void drawRedactionThroughOutline(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                     const std::optional<std::pair<platform::Image, platform::Rect>>& image);

    // Draft preview helpers.
    std::optional<std::pair<platform::Image, platform::Rect>> fullImageDraftPreview(
        const CaptureAnnotation& draft, CaptureMosaicRedactionType type, int value,
        const platform::Image& background);
    platform::Rect draftPreviewRect(const CaptureAnnotation& draft, CaptureMosaicRedactionType type,
                                    int value) const;
    platform::Rect pixelAlignedRect(const platform::Rect& rect) const;
    platform::Image displayCompositeImage();
    std::pair<platform::Image, std::string> redactionBaseSource(
        const std::vector<CaptureAnnotation>& annotations, const std::string& backgroundKey);

    // The redaction routes of the annotation pass: each answers whether it drew the frame.
    bool drawCachedEditingComposite(platform::GraphicsContext& g, size_t selectedIndex);
    bool mosaicGeometryChanged(size_t index) const;
    bool drawSelectedLocalPreview(platform::GraphicsContext& g, size_t index, const platform::Image& base,
                                  const std::string& baseKey);
    bool drawEditedRedactionWithLocalPreview(platform::GraphicsContext& g, size_t index);
    void drawPlainAnnotationsAbove(platform::GraphicsContext& g, size_t index);
    bool drawRedactionLayerOverPlainAnnotations(platform::GraphicsContext& g,
                                                std::optional<size_t> rotatingIndex,
                                                std::optional<size_t> valueDragIndex);
    void drawAnnotationsInOrderWithRedactionComposites(platform::GraphicsContext& g,
                                                       std::optional<size_t> rotatingIndex,
                                                       std::optional<size_t> valueDragIndex);

    // The eraser-masked composite and the images of single erased annotations.
    struct EraserMaskedCompositeCacheEntry {
        uint64_t revision = 0;
        platform::Image image;
        platform::Rect pixelRect;
        platform::Rect drawRect;
        platform::Path drawClipPath;
    };
    std::optional<EraserMaskedCompositeCacheEntry> eraserMaskedComposite(const std::vector<EraserMask>& masks,
                                                                         const platform::Rect& selectionRect);
    bool drawRenderedMoveRegion(platform::GraphicsContext& g,
                                const std::optional<platform::Rect>& selectionRect);
    std::optional<std::pair<platform::Image, platform::Rect>> outsideMaskedAnnotationImage(
        const CaptureAnnotation& annotation, const std::vector<EraserMask>& masks);
    void drawAnnotationApplyingEraserMasks(platform::GraphicsContext& g, const CaptureAnnotation& annotation);
    void drawAnnotationOutsideSelection(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                        const platform::Rect& selectionRect);
    platform::Path outsideSelectionClipPath(const platform::Rect& selectionRect) const;
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation, platform::Point origin) const;
    void invalidateEraserComposites(bool includingOutsideMaskedCache);
    // The document's annotations changed: the eraser's preview scene and the eraser-masked
    // composite are out of date.
    void annotationsDidChange() {
        eraserPreviewScene_.reset();
        ++eraserMaskedCompositeRevision_;
        eraserMaskedCompositeCache_.reset();
    }
    // Keeps the images of single erased annotations only for the annotations listed.
    void retainOutsideMaskedImages(const std::unordered_set<platform::Uuid>& kept) {
        outsideMaskedAnnotationCache_.retainIf(
            [&](const platform::Uuid& id, const auto&) { return kept.contains(id); });
    }
    // Drops every redaction and eraser composite: run whenever the background is replaced,
    // so no picture of the old desktop can show over the new one.
    void redactionBackgroundDidChange();
    // Entries and bytes of the caches, for tests and diagnostics.
    struct RedactionCacheUsage {
        size_t compositeEntries = 0, draftPreviewEntries = 0, redactedBaseEntries = 0,
               outsideMaskedEntries = 0;
        int64_t compositeBytes = 0, draftPreviewBytes = 0, redactedBaseBytes = 0, outsideMaskedBytes = 0;
    };
    RedactionCacheUsage redactionCacheUsage() const;

  private:
    std::unique_ptr<OverlayLayerSource> ownedSource_;
    OverlayLayerSource& source_;

    // An annotation in view coordinates, as the overlay places it.
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const {
        return source_.viewSpaceAnnotation(annotation);
    }

    // ---- State: layer passes, magnifier sources, diagnostics ----
    bool drewAllAnnotationsInMovingMosaicSlice_ = false;
    std::optional<platform::Image> movingSelectedMagnifierSourceImage_;
    MagnifierSourceCompositeCache magnifierSourceCompositeCache_;
    std::optional<LongImageRenderStage> failingRenderStage_;
    DiagnosticLogging* slowFrameLogger_ = nullptr;
    std::function<void(std::string_view, std::string_view)> mosaicPerformanceEventObserver_;
    double lastEditingPerformanceLog_ = 0;
    MosaicPerformanceCounters mosaicCounters_;
    int64_t mosaicPerformanceFrameIndex_ = 0;
    double mosaicPerformanceLastFrameLogTime_ = 0;
    double mosaicPerformanceLastCacheLogTime_ = 0;
    // What a magnifier's source composite is made of: the base image, the annotations below
    // the magnifier and the masks, in view coordinates.
    struct MagnifierSourceInputs {
        platform::Image base;
        std::vector<CaptureAnnotation> below;
        std::vector<EraserMask> masks;
    };
    std::optional<MagnifierSourceInputs> magnifierSourceInputs(const CaptureAnnotation& magnifier) const;
    const std::optional<platform::Image>& magnifierBaseImage() const;
    std::optional<size_t> moveSnapshotCountBelow(const platform::Uuid& id) const;
    // Helpers of the layer passes.
    bool isDecoratedSelection(size_t index) const;
    bool isCulledInShapeDrag(const CaptureAnnotation& annotation) const;
    void drawRedactionRoutes(platform::GraphicsContext& g);
    void drawOrderedRedactionComposite(platform::GraphicsContext& g, std::optional<size_t> rotating,
                                       std::optional<size_t> valueDrag);
    void drawSelectedMosaicRectangleDecoration(platform::GraphicsContext& g);
    std::vector<CaptureAnnotation> moveTopOriginAnnotations() const;
    std::vector<EraserMask> moveTopOriginEraserMasks() const;
    void drawDecorationOfSelection(platform::GraphicsContext& g);
    void drawAnnotationHonouringMasks(platform::GraphicsContext& g, const CaptureAnnotation& annotation);
    void clipToSelectionForFrame(platform::GraphicsContext& g);
    void drawRedactionsOutsideSelection(platform::GraphicsContext& g);
    std::string mosaicPerformanceStateText() const;
    std::string mosaicCacheCountsText() const;

    // ---- State: editing-scene tiles of a frame, static tiles during moves ----
    // The own scene: the frozen desktop cut to the locked selection, exactly as the capture
    // renders it, so that what the frame shows is what a copy or save holds.
    std::unique_ptr<CaptureAnnotationRenderer::EditingScene> editingScene_;
    // Keeps the scene's freed tile memory in the heap between frames while the scene exists;
    // declared after the scene so that it goes first and the scene's own frees give the
    // memory back (frame_memory.h).
    std::optional<FrameMemoryHold> editingSceneMemoryHold_;
    qint64 editingSceneSourceIdentity_ = 0;
    platform::PixelRect editingSceneSourcePixels_;
    std::optional<std::vector<EditingSceneTile>> editingSceneTilesForFrame_;
    struct EraserPreviewScene {
        platform::Rect bounds;
        platform::Rect selection;
        uint64_t revision = 0;
        std::vector<EditingSceneTile> tiles;
    };
    std::optional<EraserPreviewScene> eraserPreviewScene_;
    // The part of the background the own scene shows, in view points, and its scene.
    struct EditingSceneFrame {
        platform::Rect part;
        CaptureAnnotationRenderer::EditingScene* scene = nullptr;
    };
    std::optional<EditingSceneFrame> ownEditingScene();
    void prepareHostEditingSceneTiles(const platform::Rect& dirtyInSelection, bool erasing);
    std::unordered_map<AnnotationStaticTileKey, AnnotationStaticTile, AnnotationStaticTileKeyHash>
        annotationMoveStaticTiles_;
    // The gesture the cells were built in: a new gesture (another mode, moved annotation or
    // document revision) starts them afresh.
    struct StaticTileGesture {
        InteractionMode mode = InteractionMode::annotating;
        std::optional<size_t> moved;
        uint64_t revision = 0;
        size_t count = 0;
        friend bool operator==(const StaticTileGesture&, const StaticTileGesture&) = default;
    };
    std::optional<StaticTileGesture> annotationMoveStaticTilesGesture_;
    // What a scene receives for one annotation: none for the text the live text editor paints,
    // the typed digits for a number mark being edited.
    std::optional<CaptureAnnotation> editingSceneCopy(const CaptureAnnotation& annotation) const;
    // The draft when a scene shows it: large enough to be kept (isAnnotationLargeEnough).
    std::optional<CaptureAnnotation> sceneDraft() const;

    // ---- State: redaction previews, composite caches and keys, eraser composites ----
    RedactionImageCache mosaicCompositeCache_{kMosaicCompositeCacheLimits};
    RedactionImageCache mosaicDraftPreviewCache_{kMosaicDraftPreviewCacheLimits};
    // Redacted tiles of the base pictures, and whole redacted pictures.
    RedactionImageCache mosaicDraftRedactedBaseCache_{kMosaicDraftRedactedBaseCacheLimits};
    std::vector<CaptureAnnotation> mosaicGeometryEditingStartAnnotations_;
    std::optional<std::pair<platform::Image, platform::Rect>> mosaicGeometryEditingStartComposite_;
    std::optional<std::string> mosaicGeometryEditingStartCompositeKey_;
    uint64_t eraserMaskedCompositeRevision_ = 0;
    std::optional<EraserMaskedCompositeCacheEntry> eraserMaskedCompositeCache_;
    // What the composite was made of, so that a change nobody announced cannot show a stale one.
    struct EraserCompositeInputs {
        std::vector<CaptureAnnotation> annotations;
        std::vector<EraserMask> masks;
        platform::Rect selection;
        qint64 background = 0;
        friend bool operator==(const EraserCompositeInputs&, const EraserCompositeInputs&) = default;
    };
    std::optional<EraserCompositeInputs> eraserMaskedCompositeInputs_;
    struct OutsideMaskedAnnotationCacheEntry {
        CaptureAnnotation annotation;
        std::vector<EraserMask> masks;
        std::optional<platform::Point> selectionOrigin;
        platform::Image image;
        platform::Rect rect;
    };
    BoundedImageCache<platform::Uuid, OutsideMaskedAnnotationCacheEntry> outsideMaskedAnnotationCache_{
        kOutsideMaskedAnnotationCacheLimits};
    // Writes a cache event: always, or (rate-limited) only when the work took 4 ms or more or a
    // second has passed since the last one.
    void logRedactionEvent(std::string_view event, const std::string& detail, double startedAt,
                           bool rateLimited);
    void clipToRedactionOutline(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                const platform::Path& outline) const;
    std::vector<CaptureAnnotation> withoutLiveEditedText(
        const std::vector<CaptureAnnotation>& annotations) const;
    std::vector<CaptureAnnotation> viewSpaceList(const std::vector<CaptureAnnotation>& annotations,
                                                 platform::Point origin) const;
    std::vector<EraserMask> viewSpaceMasks(platform::Point origin) const;
    std::optional<std::pair<platform::Image, platform::Rect>> redactionPreview(
        const CaptureAnnotation& annotation, const std::string& baseKey, const RedactionCanvas& canvas,
        const RedactionBasePixels& basePixels, const RedactionPreviewEvents& events,
        std::optional<size_t> existing);
    platform::Image burnedOrCovered(const platform::Image& base,
                                    const std::vector<CaptureAnnotation>& annotations,
                                    const std::vector<EraserMask>& masks, const platform::Rect& pixelRect,
                                    platform::Size canvasPixels);
};

}  // namespace tarnix
