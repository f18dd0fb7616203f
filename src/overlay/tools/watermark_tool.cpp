// The watermark tool of the overlay: opening its panel, turning each reported spec into the
// document's watermark annotation, one history entry for everything done while the panel is
// open, restoring the document on cancel, removing the watermark and freeing it from eraser
// masks, and remembering the settings per editing context.

#include <algorithm>

#include "annotation/watermark_renderer.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/windows/watermark_panel.h"
#include "platform/core/dispatch.h"
#include "platform/core/text.h"
#include "platform/drawing/font.h"
#include "platform/ui/window.h"

namespace tarnix {

using platform::Rect;
using platform::Size;

namespace {

bool isWatermark(const CaptureAnnotation& a) {
    return a.kind == CaptureAnnotationKind::watermark;
}

}  // namespace

platform::UserDefaults& SelectionOverlayView::watermarkDefaults() const {
    return watermarkUserDefaults_ ? *watermarkUserDefaults_ : platform::UserDefaults::standard();
}

std::string SelectionOverlayView::watermarkDefaultsKey() const {
    return watermarkPreferencesDefaultsKey(toolPreferencesContext());
}

WatermarkSpec SelectionOverlayView::initialWatermarkSpec() const {
    for (const CaptureAnnotation& a : annotations_) {
        if (isWatermark(a) && a.watermark) return *a.watermark;
    }
    WatermarkSpec spec;
    if (auto stored = loadWatermarkPreferences(watermarkDefaults(), toolPreferencesContext()))
        spec = WatermarkSpec(*stored);
    spec.timeBasis = configuration_.documentCreatedAt.value_or(watermarkOpenedAt_);
    spec.enabled = false;
    return spec;
}

void SelectionOverlayView::openWatermarkTool() {
    commitTextEditing();
    commitNumberEditing();
    closeTextOutlineToolbar();
    clearPendingTextEdit();
    setActiveTool(ActiveTool::of(OverlayToolFamily::watermark));
    selectedAnnotationIndex_.reset();
    clearColorSampler();
    if (watermarkPanel_) {
        watermarkPanel_->makeKeyAndOrderFront();
        return;
    }
    const bool hasWatermark = std::any_of(annotations_.begin(), annotations_.end(), isWatermark);
    auto panel = std::make_shared<WatermarkPanel>(initialWatermarkSpec(), hasWatermark,
                                                  platform::installedFontFamilies());
    installWatermarkPanelCallbacks(*panel);
    watermarkPanel_ = panel;
    if (overlayWindow_ != nullptr) {
        const Rect anchor = currentSelectionRect().value_or(bounds()).standardized();
        platform::Window& window = overlayWindow_->platformWindow();
        panel->present(window.convertRectToScreen(anchor), window.convertRectToScreen(layoutBounds(anchor)));
    }
    panel->makeKeyAndOrderFront();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::installWatermarkPanelCallbacks(WatermarkPanel& panel) {
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    panel.changed = [weak](const WatermarkSpec& spec, bool commit) {
        if (auto alive = weak.lock()) (*alive)->applyWatermarkSpec(spec, commit);
    };
    panel.deleted = [weak] {
        if (auto alive = weak.lock()) (*alive)->removeWatermark();
    };
    panel.resetEraser = [weak] {
        if (auto alive = weak.lock()) (*alive)->resetWatermarkEraser();
    };
    panel.dismissed = [weak](bool cancelled) {
        if (auto alive = weak.lock()) (*alive)->watermarkPanelCloseHandler(cancelled);
    };
}

SelectionOverlayView::WatermarkCanvas SelectionOverlayView::newWatermarkCanvas() const {
    if (watermarkCanvasOverride_) return *watermarkCanvasOverride_;
    Rect rect;
    if (configuration_.watermarkDocumentRect) {
        rect = *configuration_.watermarkDocumentRect;
    } else {
        const Size s = (lockedSelectionRect_ ? lockedSelectionRect_->standardized() : bounds()).size;
        rect = Rect(0, 0, s.width, s.height);
    }
    if (configuration_.watermarkPixelSize) return {rect, *configuration_.watermarkPixelSize};
    double scale = backingScaleFactor();
    if (backgroundImage_ && !backgroundImage_->isNull())
        scale = backgroundImage_->pixelWidth() / std::max(backgroundImage_->pointSize().width, 1.0);
    return {rect, Size(rect.width() * scale, rect.height() * scale)};
}

void SelectionOverlayView::openWatermarkTransaction() {
    if (!watermarkTransaction_) watermarkTransaction_ = WatermarkTransaction{annotations_, eraserMasks_};
}

void SelectionOverlayView::applyWatermarkSpec(const WatermarkSpec& spec, bool commit) {
    if (WatermarkPanel::exceedsLimits(spec.template_)) return;
    openWatermarkTransaction();
    if (!platform::trimmed(spec.template_).empty()) {
        auto existing = std::find_if(annotations_.begin(), annotations_.end(), isWatermark);
        if (existing != annotations_.end()) {
            WatermarkSpec updated = spec;
            if (existing->watermark) {
                updated.canvasPixelWidth = existing->watermark->canvasPixelWidth;
                updated.canvasPixelHeight = existing->watermark->canvasPixelHeight;
            }
            existing->watermark = updated;
        } else {
            const WatermarkCanvas canvas = newWatermarkCanvas();
            CaptureAnnotation annotation;
            annotation.kind = CaptureAnnotationKind::watermark;
            annotation.rect = canvas.rect;
            annotation.watermark = spec;
            annotation.watermark->canvasPixelWidth = canvas.pixelSize.width;
            annotation.watermark->canvasPixelHeight = canvas.pixelSize.height;
            annotations_.push_back(std::move(annotation));
        }
        annotationsDidChange();
    } else if (commit) {
        removeWatermarkAnnotations();
    }
    if (commit) {
        commitWatermarkTransaction();
        // An encoding or write failure keeps the previous settings; the document is unaffected.
        (void)saveWatermarkPreferences(watermarkDefaults(), toolPreferencesContext(),
                                       WatermarkPreferences(spec));
    }
    setNeedsDisplay();
}

void SelectionOverlayView::removeWatermark() {
    openWatermarkTransaction();
    removeWatermarkAnnotations();
    commitWatermarkTransaction();
    setNeedsDisplay();
}

void SelectionOverlayView::removeWatermarkIDsFromEraserMasks(const std::unordered_set<platform::Uuid>& ids) {
    std::vector<EraserMask> kept;
    for (EraserMask mask : eraserMasks_) {
        for (const platform::Uuid& id : ids) mask.affectedAnnotationIDs.erase(id);
        if (!mask.affectedAnnotationIDs.empty()) kept.push_back(std::move(mask));
    }
    eraserMasks_ = std::move(kept);
    rebuildWatermarkEraserMaskIndex();
}

void SelectionOverlayView::rebuildWatermarkEraserMaskIndex() {
    eraserMasksByAnnotationID_.clear();
    for (const EraserMask& mask : eraserMasks_) {
        for (const platform::Uuid& id : mask.affectedAnnotationIDs)
            eraserMasksByAnnotationID_[id].push_back(mask);
    }
    invalidateEraserComposites(true);
}

void SelectionOverlayView::resetWatermarkEraser() {
    openWatermarkTransaction();
    std::unordered_set<platform::Uuid> ids;
    for (const CaptureAnnotation& a : annotations_) {
        if (isWatermark(a)) ids.insert(a.id);
    }
    removeWatermarkIDsFromEraserMasks(ids);
    commitWatermarkTransaction();
    setNeedsDisplay();
}

void SelectionOverlayView::removeWatermarkAnnotations() {
    std::unordered_set<platform::Uuid> ids;
    for (const CaptureAnnotation& a : annotations_) {
        if (isWatermark(a)) ids.insert(a.id);
    }
    std::erase_if(annotations_, isWatermark);
    annotationsDidChange();
    removeWatermarkIDsFromEraserMasks(ids);
}

void SelectionOverlayView::recordWatermarkHistoryEntry(std::vector<CaptureAnnotation> before,
                                                       std::vector<EraserMask> beforeMasks) {
    AnnotationHistoryEntry::Watermark change;
    change.before = std::move(before);
    change.after = annotations_;
    change.beforeMasks = std::move(beforeMasks);
    change.afterMasks = eraserMasks_;
    undoAnnotationEntries_.push_back({std::move(change)});
    redoAnnotationEntries_.clear();
    ++editorDocumentRevision_;
}

void SelectionOverlayView::commitWatermarkTransaction() {
    if (!watermarkTransaction_) return;
    WatermarkTransaction snapshot = std::move(*watermarkTransaction_);
    watermarkTransaction_.reset();
    if (snapshot.annotations != annotations_ || snapshot.masks != eraserMasks_)
        recordWatermarkHistoryEntry(std::move(snapshot.annotations), std::move(snapshot.masks));
    notifyAnnotationHistoryChanged();
}

// The panel is released on a later turn: this may run inside one of its own callbacks, even
// inside the click of one of its buttons. Only the view is held by the posted work, so the
// panel never goes down with a discarded event.
void SelectionOverlayView::endWatermarkTool() {
    if (std::shared_ptr<WatermarkPanel> panel = std::move(watermarkPanel_)) {
        panel->changed = nullptr;
        panel->deleted = nullptr;
        panel->resetEraser = nullptr;
        panel->dismissed = nullptr;
        panel->orderOut();
        retiredWatermarkPanel_ = std::move(panel);
        std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->retiredWatermarkPanel_.reset();
        });
    }
    watermarkPanel_.reset();
    if (activeTool_.isWatermark()) setActiveTool(ActiveTool());
    if (!notifyAnnotationHistoryChanged()) return;
    if (overlayWindow_ != nullptr && overlayWindow_->platformWindow().isVisible())
        overlayWindow_->platformWindow().makeKeyAndOrderFront();
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::closeWatermarkPanel() {
    if (!activeTool_.isWatermark() && !watermarkPanel_) return;
    if (watermarkPanel_) watermarkPanel_->commitAndOrderOut();
    // Whatever the panel left open is kept as one step, so no later commit can take a stale
    // snapshot as its "before".
    commitWatermarkTransaction();
    endWatermarkTool();
}

void SelectionOverlayView::watermarkPanelCloseHandler(bool cancelled) {
    if (cancelled && watermarkTransaction_) {
        WatermarkTransaction snapshot = std::move(*watermarkTransaction_);
        watermarkTransaction_.reset();
        annotations_ = std::move(snapshot.annotations);
        annotationsDidChange();
        eraserMasks_ = std::move(snapshot.masks);
        rebuildWatermarkEraserMaskIndex();
        fitWatermarksToSelection();
        if (!notifyAnnotationHistoryChanged()) return;
    } else if (!cancelled) {
        // Every way of closing the panel but a cancel keeps what it changed as one step.
        commitWatermarkTransaction();
    }
    endWatermarkTool();
}

}  // namespace tarnix
