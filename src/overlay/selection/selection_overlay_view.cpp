// The view's life (making, tearing down), the selection's host, the lock and the result, the
// editors' hold on the document, the bookkeeping after document changes and the scrolling-capture
// hand-off (the seed, the alignment of the selection to the area found, the drawn regions).

#include "overlay/selection/selection_overlay_view.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "annotation/annotation_drawing.h"
#include "overlay/document/eraser_mask_index.h"
#include "overlay/layers/eraser_composite.h"
#include "overlay/selection/color_sampler_host.h"
#include "overlay/selection/overlay_toolbar_host.h"
#include "overlay/selection/overlay_view_edit_target.h"
#include "overlay/selection/overlay_view_tool_host.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/latency_trace.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

std::vector<ScreenFrames> platformScreens() {
    std::vector<ScreenFrames> result;
    for (const auto& screen : platform::Screen::screens())
        result.push_back({screen.frame, screen.visibleFrame});
    return result;
}

}  // namespace

// What the selection sees of the view.
class SelectionOverlayView::SelectionHost final : public OverlaySelectionHost {
  public:
    explicit SelectionHost(SelectionOverlayView& view) : view_(view) {}
    Rect viewBounds() const override { return view_.bounds(); }
    std::optional<Rect> windowFrame() const override {
        if (view_.overlayWindow_ == nullptr) return std::nullopt;
        return view_.overlayWindow_->frame();
    }
    Point convertPointToScreen(Point point) const override {
        return view_.overlayWindow_->convertPointToScreen(point);
    }
    Point convertPointFromScreen(Point point) const override {
        return view_.overlayWindow_->convertPointFromScreen(point);
    }
    double backingScale() const override { return view_.backingScaleFactor(); }
    bool hasErasedAnnotation() const override { return view_.hasErasedAnnotation(); }
    bool isPointInToolbarArea(Point point) const override { return view_.isPointInToolbarArea(point); }
    OverlayInteractionMode interactionMode() const override { return view_.interactionMode_; }
    std::optional<size_t> selectedAnnotationIndex() const override { return view_.selectedAnnotationIndex_; }
    bool isTextToolActive() const override { return view_.activeTool_.isText(); }
    // Watermarks that fill the selection are fitted to it; the document and its history move
    // from the selection's corner before to the new one, so that every annotation, mask and
    // recorded copy keeps its spot on the desktop.
    void selectionDidMove(const std::optional<Rect>& from, const Rect& to) override {
        view_.fitWatermarksToSelection();
        if (from)
            view_.history_.moveFrame(view_.document_, Point(from->minX(), from->minY()),
                                     Point(to.minX(), to.minY()));
    }
    // The loupe would stay at the press point while the selection, its edges and its toolbar
    // move under it; a move's release samples again where the pointer is, a resize's release
    // (on the selection's edge) shows none until the pointer moves on.
    void selectionGestureDidBegin(OverlayInteractionMode mode) override {
        view_.clearColorSampler();
        view_.setInteractionMode(mode);
        view_.selectedAnnotationIndex_.reset();
    }
    void selectionResizeDidEnd() override {
        view_.history_.discardRedo();
        view_.document_.markEdited();
    }
    void setCursor(const platform::Cursor& cursor) override { view_.setCurrentCursor(cursor); }
    void updateCursorAt(Point point) override { view_.updateCursor(point); }
    void redisplay() override { view_.setNeedsDisplay(); }
    void changeRedisplayingSelection(const std::function<void()>& change) override {
        const SelectionAppearance before = view_.selectionAppearance();
        change();
        view_.redisplaySelectionChange(before);
    }

  private:
    SelectionOverlayView& view_;
};

SelectionOverlayView::SelectionOverlayView(std::optional<platform::Image> backgroundImage,
                                           std::optional<platform::Image> samplingImage, AppSettings settings,
                                           SelectionOverlayConfiguration configuration, const Rect& frame,
                                           AnnotationToolPreferencesStoring& toolPreferencesStore,
                                           RefreshHandler refreshHandler)
    : platform::View(frame),
      configuration_(std::move(configuration)),
      settings_(std::move(settings)),
      toolSettings_(toolPreferencesStore),
      refreshHandler_(std::move(refreshHandler)),
      selectionHost_(std::make_unique<SelectionHost>(*this)),
      selection_(
          *selectionHost_, configuration_, [] { return platform::makeWindowList()->onScreenWindows(); },
          platformScreens, static_cast<int32_t>(::getpid())),
      backgroundImage_(std::move(backgroundImage)),
      backgroundSamplingImage_(std::move(samplingImage)),
      toolHost_(std::make_unique<ToolHost>(*this)),
      editTarget_(std::make_unique<EditTarget>(*this)),
      editGesture_(*editTarget_),
      editCommands_(document_, history_, *editTarget_),
      colorSamplerHost_(std::make_unique<ColorSamplerHost>(*this)),
      colorSamplerPixels_(std::make_unique<ColorSamplerPixels>(*colorSamplerHost_)),
      colorSamplerLoupe_(std::make_unique<ColorSamplerLoupe>(*colorSamplerHost_, *colorSamplerPixels_)),
      textEditing_(*toolHost_),
      toolbarHost_(std::make_unique<ToolbarHost>(*this)),
      mainToolbar_(std::make_unique<MainToolbar>(*toolbarHost_)),
      optionsHost_(std::make_unique<OptionsHost>(*this)),
      optionsToolbar_(std::make_unique<OptionsToolbar>(*optionsHost_, toolSettings_)),
      toolSwitcher_(std::make_unique<ToolSwitcher>(*toolbarHost_, toolSettings_, *optionsToolbar_)) {
    backgroundSamplingImageSize_ = backgroundSamplingImage_ ? backgroundSamplingImage_->pointSize()
                                   : backgroundImage_       ? backgroundImage_->pointSize()
                                                            : frame.size;
    if (backgroundImage_ && !backgroundImage_->isNull()) {
        // The first frame shows only the veiled desktop, and the desktop itself is needed once
        // there is a selection: both are made on a worker thread, the veiled one first, while
        // the window is mapped; the first frame waits for it only if it is not ready.
        if (configuration_.showsBackgroundSnapshot && configuration_.outsideSelectionDimAlpha > 0) {
            auto [veiled, plain] = platform::DisplayImage::veiledAndPlainInBackground(
                *backgroundImage_, configuration_.outsideSelectionDimAlpha);
            dimmedDisplayBackground_.emplace(std::move(veiled));
            displayBackground_.emplace(std::move(plain));
        } else {
            displayBackground_.emplace(*backgroundImage_);
        }
    }
    platform::traceLatency("view_display_images");
    suppressedAnnotationIDs_ = configuration_.suppressedAnnotationIDs;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    toolSettings_.load(toolPreferencesContext(), configuration_.isTeachingPen);
    platform::traceLatency("view_tool_state");
    selection_.setCornerRadius(configuration_.initialSelectionCornerRadius.value_or(10));
    document_.watermarksFillSelection = !configuration_.isTeachingPen &&
                                        !configuration_.showsFinishEditingButton &&
                                        !configuration_.watermarkDocumentRect;
    document_.load(configuration_.initialAnnotations, configuration_.initialEraserMasks);
    eraserMasksByAnnotationID_ = eraserMasksByAnnotationID(eraserMasks_);
    if (configuration_.initialLockedSelectionRect) lockSelection(*configuration_.initialLockedSelectionRect);
    if (configuration_.isTeachingPen)
        toolSwitcher_->activateShapeTool(CaptureAnnotationKind::brush);  // toolbar
    setCurrentCursor(cursorForStyle(interactionMode_ == InteractionMode::selecting
                                        ? OverlayCursorStyle::crosshair
                                        : OverlayCursorStyle::arrow));
}

SelectionOverlayView::~SelectionOverlayView() {
    refreshAnimationTimer_.reset();
}

void SelectionOverlayView::tearDown() {
    refreshAnimationTimer_.reset();
    refreshAnimationStartTime_.reset();
    selection_.stopAnimations();
    if (activeOverlayTool_) activeOverlayTool_->tearDown();
    colorSamplerLoupe_->stopCopyNoticeTimer();
    colorSamplerPixels_->dropRetainedPatch();
    annotationLayers_.invalidateMagnifierSources();
    annotationLayers_.setMovingMagnifierSourceImage(std::nullopt);
    finishTextAndWatermarkEditing();
    annotationLayers_.releaseEditingScene();  // scene: the editing scene's caches go with the overlay
    selectionDidFinish = nullptr;
}

void SelectionOverlayView::setInteractionMode(InteractionMode mode) {
    interactionMode_ = mode;
}

void SelectionOverlayView::lockSelection(const Rect& rect) {
    selection_.lock(rect);
    fitWatermarksToSelection();
    setInteractionMode(InteractionMode::annotating);
}

void SelectionOverlayView::beginSelectionMove(Point p) {
    if (!canMoveSelection(p)) return;
    selection_.beginMove(p);
}

void SelectionOverlayView::setAnnotations(std::vector<CaptureAnnotation> annotations) {
    document_.setAnnotations(std::move(annotations));
    document_.markEdited();
}

// An annotation that an eraser mask touches is erased: the selection may then no longer
// move, resize or zoom, since the masks are selection-local and are never re-placed.
bool SelectionOverlayView::hasErasedAnnotation() const {
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (!isAnnotationEditable(i)) return true;
    }
    return false;
}

bool SelectionOverlayView::isAnnotationEditable(size_t index) const {
    if (index >= annotations_.size()) return false;
    const platform::Uuid& id = annotations_[index].id;
    return std::none_of(eraserMasks_.begin(), eraserMasks_.end(),
                        [&](const EraserMask& mask) { return mask.affectedAnnotationIDs.contains(id); });
}

// In a plain capture a watermark covers the whole selection, its canvas scaled with it.
void SelectionOverlayView::fitWatermarksToSelection() {
    if (configuration_.isTeachingPen || configuration_.showsFinishEditingButton ||
        configuration_.watermarkDocumentRect || watermarkMemory_.canvasOverride || !lockedSelectionRect_) {
        return;
    }
    const platform::Size s = lockedSelectionRect_->standardized().size;
    const Rect full(0, 0, s.width, s.height);
    for (size_t i = 0; i < annotations_.size(); ++i) {
        const CaptureAnnotation& a = annotations_[i];
        if (a.kind != CaptureAnnotationKind::watermark || !a.watermark) continue;
        const Rect r = a.rect;
        if (!(r.width() > 0 && r.height() > 0) || r == full) continue;
        document_.changeAnnotation(i, [&](CaptureAnnotation& w) {
            w.watermark->canvasPixelWidth *= s.width / r.width();
            w.watermark->canvasPixelHeight *= s.height / r.height();
            w.rect = full;
        });
    }
}

bool SelectionOverlayView::isAnyToolActive() const {
    return !activeTool_.isNone();
}

void SelectionOverlayView::setNeedsDisplay() {
    platform::View::setNeedsDisplay();
}

void SelectionOverlayView::setNeedsDisplayInRect(const Rect& rect) {
    platform::View::setNeedsDisplayInRect(rect);
}

void SelectionOverlayView::clearScrollCaptureOverlayState() {
    selection_.setScrollCaptureOverlayState(ScrollCaptureOverlayState::inactive());
    scrollCaptureOverlayStateDidChange();
}

void SelectionOverlayView::restoreSelectionAfterScrollCapture() {
    if (const std::optional<Rect> original = selection_.scrollCaptureOriginalSelectionRect();
        original && (!lockedSelectionRect_ || lockedSelectionRect_->standardized() != *original)) {
        installSelectionRect(*original);
    }
    selection_.forgetScrollCaptureTarget();
    setNeedsDisplay();
    selection_.setScrollCaptureOverlayState(ScrollCaptureOverlayState::inactive());
    scrollCaptureOverlayStateDidChange();
}

void SelectionOverlayView::forgetScrollCaptureTarget() {
    selection_.forgetScrollCaptureTarget();
    setNeedsDisplay();
}

void SelectionOverlayView::finishSelection(CaptureCompletionAction action) {
    finishTextAndWatermarkEditing();
    if (lockedSelectionRect_ && overlayWindow_ != nullptr) {
        if (!selectionDidFinish) return;
        CaptureSelectionResult result;
        result.screenRect = overlayWindow_->convertRectToScreen(*lockedSelectionRect_).standardized();
        result.snapshotRect = lockedSelectionRect_->standardized();
        result.annotations = annotations_;
        result.eraserMasks = eraserMasks_;
        result.action = action;
        // The callback may end the overlay; keep it alive through the call.
        auto callback = selectionDidFinish;
        callback(std::move(result));
        return;
    }
    if (selectionDidFinish) {
        auto callback = selectionDidFinish;
        callback(std::nullopt);
    }
}

// ---- the editors that embed the overlay ----

namespace {

// The installer shared by the replacing operations.
void installBackground(SelectionOverlayView& view, std::optional<platform::Image> image) {
    view.setBackgroundImage(std::move(image));
}

}  // namespace

void SelectionOverlayView::replaceBackground(std::optional<platform::Image> image,
                                             const Rect& selectionRect) {
    const bool locked = lockedSelectionRect_.has_value();
    installBackground(*this, image);
    backgroundSamplingImageSize_ = image ? image->pointSize() : bounds().size;
    backgroundSamplingImage_ = image;
    const Rect target = selectionRect.standardized();
    if (!locked) {
        lockSelection(target);
    } else {
        selection_.remapAnnotations(target);
        eraserMasksDidChange();
    }
    selection_.spanRubberBand(target);
    setNeedsDisplay();
}

void SelectionOverlayView::replaceBackground(std::optional<platform::Image> image,
                                             std::unordered_set<platform::Uuid> suppressedIDs) {
    backgroundSamplingImageSize_ = image ? image->pointSize() : bounds().size;
    backgroundSamplingImage_ = image;
    installBackground(*this, std::move(image));
    suppressedAnnotationIDs_ = std::move(suppressedIDs);
    setNeedsDisplay();
}

void SelectionOverlayView::replaceDocument(std::optional<platform::Image> background,
                                           std::vector<CaptureAnnotation> annotations,
                                           std::vector<EraserMask> eraserMasks,
                                           std::unordered_set<platform::Uuid> suppressedIDs,
                                           const Rect& selectionRect) {
    std::optional<platform::Uuid> selectedID;
    if (selectedAnnotationIndex_ && *selectedAnnotationIndex_ < annotations_.size()) {
        selectedID = annotations_[*selectedAnnotationIndex_].id;
    }
    backgroundSamplingImageSize_ = background ? background->pointSize() : bounds().size;
    backgroundSamplingImage_ = background;
    installBackground(*this, std::move(background));
    document_.setAnnotations(std::move(annotations));
    document_.setEraserMasks(std::move(eraserMasks));
    suppressedAnnotationIDs_ = std::move(suppressedIDs);
    selectedAnnotationIndex_.reset();
    if (selectedID) {
        for (size_t i = 0; i < annotations_.size(); ++i) {
            if (annotations_[i].id != *selectedID) continue;
            const bool erased = std::any_of(
                eraserMasks_.begin(), eraserMasks_.end(),
                [&](const EraserMask& m) { return m.affectedAnnotationIDs.contains(*selectedID); });
            if (!erased) selectedAnnotationIndex_ = i;
        }
    }
    lockSelection(selectionRect.standardized());
    setNeedsDisplay();
}

SelectionOverlayView::Document SelectionOverlayView::commitDocument() {
    if (activeOverlayTool_) activeOverlayTool_->documentWillBeTaken();
    commitTextEditing();
    return {annotations_, eraserMasks_, document_.revision};
}

bool SelectionOverlayView::isEditingTextOrWatermark() const {
    return textEditing_.textEditorHasValidEdit() ||
           (activeOverlayTool_ && activeOverlayTool_->hasOpenPanel());
}

void SelectionOverlayView::updateLanguage(AppLanguage language) {
    if (language == settings_.language) return;
    settings_.language = language;
    mainToolbar_->retitleHoveredTooltip();  // toolbar
    setNeedsDisplay();
}

// ---- the document's bookkeeping ----

void SelectionOverlayView::annotationsDidChange() {
    numberMarks_.annotationsDidChange();
    colorSamplerPixels_->dropRetainedPatch();
    // A move rewrites the list on every drag step and prunes once when it ends.
    if (isApplyingTransientAnnotationMove_) return;
    annotationLayers_.annotationsDidChange();
    pruneAnnotationCaches(maintainedAnnotationCount_ != annotations_.size());
    maintainedAnnotationCount_ = annotations_.size();
}

// Clipped renderings are kept only for annotations that still exist (never for a magnifier,
// whose picture depends on what lies below it); the magnifier sources go whenever the number
// of annotations changed.
void SelectionOverlayView::pruneAnnotationCaches(bool countChanged) {
    std::unordered_set<platform::Uuid> kept;
    for (const CaptureAnnotation& a : annotations_)
        if (a.kind != CaptureAnnotationKind::magnifier) kept.insert(a.id);
    annotationLayers_.retainOutsideMaskedImages(kept);
    if (countChanged) annotationLayers_.invalidateMagnifierSources();
}

// A scrolling capture that starts or pauses takes the colour sampler's loupe, its measuring
// line and its copied notice with it.
void SelectionOverlayView::scrollCaptureOverlayStateDidChange() {
    if (scrollCaptureOverlayState_.isActive()) {
        clearColorSampler();
        if (activeOverlayTool_) activeOverlayTool_->scrollCaptureWillBegin();
        colorSamplerLoupe_->endCopyNotice();
    } else {
        scrollCaptureOutputHeight_.reset();  // the next scrolling capture starts without a height
    }
    refreshCursor();
    setNeedsDisplay();
}

// The overlay draws no text-outline toolbar of its own: closing it leaves only the drag of
// its outline-width slider.
void SelectionOverlayView::closeTextOutlineToolbar() {
    if (interactionMode_ != InteractionMode::draggingTextOutlineWidth) return;
    setInteractionMode(InteractionMode::annotating);
    refreshCursor();
    setNeedsDisplay();
}

// Tells the host that the history changed; false when the host ended the overlay meanwhile
// (the view is gone then and must not be touched).
bool SelectionOverlayView::notifyAnnotationHistoryChanged() {
    const auto handler = configuration_.annotationHistoryChanged;
    if (!handler) return true;
    const std::weak_ptr<SelectionOverlayView*> alive = lifetime_;
    handler();
    return !alive.expired();
}

// The presentation pen: a press away from its palette sends the palette back to its place.
void SelectionOverlayView::clearTeachingPenToolbarAnchor(Point point) {
    if (!configuration_.isTeachingPen || !mainToolbar_->teachingPenAnchor() || isPointInToolbarArea(point))
        return;
    mainToolbar_->setTeachingPenAnchor(std::nullopt);
    optionsToolbar_->closePopups();
    refreshCursor();
    setNeedsDisplay();
}

// ---- the scrolling-capture hand-off ----

void SelectionOverlayView::setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state) {
    if (selection_.setScrollCaptureTargetVisualState(state)) setNeedsDisplay();
}

std::optional<ScrollCaptureSeed> SelectionOverlayView::makeScrollCaptureSeed(
    bool requiringExactCrop, const Rect& selectionRect) const {
    if (overlayWindow_ == nullptr || !backgroundImage_) return std::nullopt;
    const Rect selection = selectionRect.standardized();
    const std::optional<PixelAlignedCrop> crop = pixelAlignedCrop(*backgroundImage_, selection);
    if (!crop) return std::nullopt;
    // The view fills its window from the origin: view and window coordinates are the same.
    const Rect windowRect = crop->drawRect;

    ScrollCaptureSeed seed;
    if (requiringExactCrop) {
        if (crop->drawRect != selection) return std::nullopt;
        const Rect bounds({0, 0}, selection.size);
        std::unordered_set<platform::Uuid> kept;
        for (const auto& annotation : annotations_) {
            const Rect drawn = CaptureAnnotationRenderer::visualBounds(annotation).standardized();
            if (drawn.isEmpty() || !bounds.contains(drawn)) continue;
            seed.annotations.push_back(annotation);
            kept.insert(annotation.id);
        }
        for (const auto& mask : eraserMasks_) {
            EraserMask reduced = mask;
            std::erase_if(reduced.affectedAnnotationIDs,
                          [&](const platform::Uuid& id) { return !kept.contains(id); });
            reduced.rect = mask.rect.standardized().intersection(bounds);
            if (reduced.affectedAnnotationIDs.empty() || reduced.rect.isEmpty()) continue;
            seed.eraserMasks.push_back(std::move(reduced));
        }
    } else {
        seed.annotations = annotations_;
        seed.eraserMasks = eraserMasks_;
    }
    seed.screenRect = overlayWindow_->convertRectToScreen(windowRect).standardized();
    seed.snapshotRect = selection;
    seed.frozenImage = crop->image;
    return seed;
}

std::optional<Rect> SelectionOverlayView::alignSelection(const Rect& target, const Rect& original) const {
    if (!backgroundImage_ || backgroundImage_->isNull() || target.isEmpty()) return std::nullopt;
    const platform::Size imageSize = backgroundImage_->pointSize();
    const Rect imageBounds({0, 0}, imageSize);
    const Rect r = target.standardized().intersection(original.standardized()).intersection(imageBounds);
    if (r.isEmpty()) return std::nullopt;
    const double sx = backgroundImage_->pixelWidth() / std::max(1.0, imageSize.width);
    const double sy = backgroundImage_->pixelHeight() / std::max(1.0, imageSize.height);
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0) return std::nullopt;
    const double minX = std::ceil(r.minX() * sx) / sx;
    const double minY = std::ceil(r.minY() * sy) / sy;
    const double maxX = std::floor(r.maxX() * sx) / sx;
    const double maxY = std::floor(r.maxY() * sy) / sy;
    if (!(minX < maxX && minY < maxY)) return std::nullopt;
    const Rect aligned({minX, minY}, {maxX - minX, maxY - minY});
    if (aligned.width() < 8 || aligned.height() < 8) return std::nullopt;
    if (!original.standardized().contains(aligned) || !imageBounds.contains(aligned)) return std::nullopt;
    return aligned;
}

void SelectionOverlayView::installSelectionRect(const Rect& rect) {
    if (!lockedSelectionRect_) return;
    const Rect to = rect.standardized();
    selection_.remapAnnotations(to);
    annotationLayers_.forgetEraserPreviewScene();
    colorSamplerPixels_->dropRetainedPatch();
    annotationLayers_.invalidateEraserComposites(true);
    selection_.spanRubberBand(to);
    setNeedsDisplay();
}

std::optional<ScrollCaptureSeed> SelectionOverlayView::applyResolvedScrollCaptureTarget(const Rect& target) {
    if (selection_.scrollCaptureTargetVisualState() != ScrollCaptureTargetVisualState::resolving ||
        !selection_.scrollCaptureOriginalSelectionRect() || !lockedSelectionRect_ || target.isEmpty()) {
        return std::nullopt;
    }
    const Rect original = selection_.scrollCaptureOriginalSelectionRect()->standardized();
    const std::optional<Rect> aligned = alignSelection(target, original);
    if (!aligned) return std::nullopt;
    installSelectionRect(*aligned);
    std::optional<ScrollCaptureSeed> seed = makeScrollCaptureSeed(true, *aligned);
    if (!seed) {
        installSelectionRect(original);
        return std::nullopt;
    }
    selection_.setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState::resolved);
    setNeedsDisplay();
    return seed;
}

std::optional<std::pair<Rect, Rect>> SelectionOverlayView::toolbarAndFinishButtonFrames() const {
    if (!selection_.currentRect() || !configuration_.showsMainToolbar) return std::nullopt;
    const std::optional<Rect> frame = mainToolbar_->frame();
    if (!frame) return std::nullopt;
    for (const auto& [button, rect] : mainToolbar_->buttonRects(*frame)) {
        if (button == MainToolbarButton::finishEditing) return std::pair{*frame, rect};
    }
    return std::nullopt;
}

namespace {

// A rounded rectangle as whole-point rows: one rectangle for the straight middle, one for each
// row of the rounded ends, narrowed to the corners' arcs.
void appendRoundedRect(std::vector<Rect>& rects, const Rect& rect, double radius) {
    const Rect r = rect.standardized();
    const double rows = std::floor(std::min({radius, r.width() / 2, r.height() / 2}));
    if (rows < 1) {
        rects.push_back(r);
        return;
    }
    rects.emplace_back(r.minX(), r.minY() + rows, r.width(), r.height() - 2 * rows);
    for (double row = 0; row < rows; ++row) {
        const double dy = rows - row - 0.5;
        const double inset = std::floor(rows - std::sqrt(std::max(0.0, rows * rows - dy * dy)));
        rects.emplace_back(r.minX() + inset, r.minY() + row, r.width() - 2 * inset, 1);
        rects.emplace_back(r.minX() + inset, r.maxY() - row - 1, r.width() - 2 * inset, 1);
    }
}

}  // namespace

std::vector<Rect> SelectionOverlayView::scrollCaptureDrawnRects() const {
    std::vector<Rect> drawn;
    const std::optional<Rect> selection = selection_.currentRect();
    if (!selection) return drawn;
    const Rect sel = selection->standardized();
    // The frame is stroked on the selection's edge: its outer half shows (the window's hole
    // takes the inner half away). Nothing wider: without a compositing manager every pixel the
    // window shows but does not paint is black, and the veil is not wanted there either. The
    // handles, of no use while capturing, are left out.
    const double band = std::max(configuration_.selectionBorderWidth, 1.0) / 2;
    drawn.push_back(Rect(sel.minX() - band, sel.minY() - band, sel.width() + 2 * band, 2 * band));
    drawn.push_back(Rect(sel.minX() - band, sel.maxY() - band, sel.width() + 2 * band, 2 * band));
    drawn.push_back(Rect(sel.minX() - band, sel.minY() - band, 2 * band, sel.height() + 2 * band));
    drawn.push_back(Rect(sel.maxX() - band, sel.minY() - band, 2 * band, sel.height() + 2 * band));
    // The size label and the toolbar are rounded panels: their corners are left out too.
    if (configuration_.showsSelectionMeasurementControl)
        appendRoundedRect(drawn, mainToolbar_->measurementControlLayout(sel).panelRect, 5);
    if (configuration_.showsMainToolbar) {
        if (const std::optional<Rect> toolbar = mainToolbar_->frame()) appendRoundedRect(drawn, *toolbar, 6);
    }
    return drawn;
}

}  // namespace tarnix
