// The watermark tool of the overlay: opening its panel, turning each reported spec into the
// document's watermark annotation, one history entry for everything done while the panel is
// open, restoring the document on cancel, removing the watermark and freeing it from eraser
// masks, and remembering the settings per editing context.

#include "overlay/tools/watermark_tool.h"

#include <algorithm>

#include "overlay/windows/watermark_panel.h"
#include "platform/core/dispatch.h"
#include "platform/core/text.h"
#include "platform/drawing/font.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

bool isWatermark(const CaptureAnnotation& a) {
    return a.kind == CaptureAnnotationKind::watermark;
}

}  // namespace

// A panel still open when the tool goes (the overlay going away) reports nothing more.
WatermarkTool::~WatermarkTool() {
    if (!watermarkPanel_) return;
    watermarkPanel_->changed = nullptr;
    watermarkPanel_->deleted = nullptr;
    watermarkPanel_->resetEraser = nullptr;
    watermarkPanel_->dismissed = nullptr;
}

WatermarkSpec WatermarkTool::initialWatermarkSpec() const {
    for (const CaptureAnnotation& a : host_.toolAnnotations()) {
        if (isWatermark(a) && a.watermark) return *a.watermark;
    }
    WatermarkSpec spec;
    if (auto stored = loadWatermarkPreferences(memory_.defaults(), host_.toolPreferencesContext()))
        spec = WatermarkSpec(*stored);
    spec.timeBasis = host_.documentCreatedAt().value_or(memory_.openedAt);
    spec.enabled = false;
    return spec;
}

bool WatermarkTool::showWatermarkPanel() {
    if (watermarkPanel_) {
        watermarkPanel_->makeKeyAndOrderFront();
        return false;
    }
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    const bool hasWatermark = std::any_of(annotations.begin(), annotations.end(), isWatermark);
    auto panel = std::make_shared<WatermarkPanel>(
        initialWatermarkSpec(), hasWatermark, platform::installedFontFamilies(), host_.interfaceLanguage());
    installWatermarkPanelCallbacks(*panel);
    watermarkPanel_ = panel;
    if (const auto placement = host_.watermarkPanelPlacement()) panel->present(*placement);
    panel->makeKeyAndOrderFront();
    return true;
}

void WatermarkTool::installWatermarkPanelCallbacks(WatermarkPanel& panel) {
    std::weak_ptr<WatermarkTool*> weak = lifetime_;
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

void WatermarkTool::openWatermarkTransaction() {
    if (!watermarkTransaction_)
        watermarkTransaction_ = WatermarkTransaction{host_.toolAnnotations(), host_.toolEraserMasks()};
}

void WatermarkTool::applyWatermarkSpec(const WatermarkSpec& spec, bool commit) {
    if (WatermarkPanel::exceedsLimits(spec.template_)) return;
    openWatermarkTransaction();
    if (!platform::trimmed(spec.template_).empty()) {
        std::vector<CaptureAnnotation> annotations = host_.toolAnnotations();
        auto existing = std::find_if(annotations.begin(), annotations.end(), isWatermark);
        if (existing != annotations.end()) {
            WatermarkSpec updated = spec;
            if (existing->watermark) {
                updated.canvasPixelWidth = existing->watermark->canvasPixelWidth;
                updated.canvasPixelHeight = existing->watermark->canvasPixelHeight;
            }
            existing->watermark = updated;
        } else {
            const SelectionOverlaying::WatermarkCanvas canvas =
                memory_.canvasOverride ? *memory_.canvasOverride : host_.newWatermarkCanvas();
            CaptureAnnotation annotation;
            annotation.kind = CaptureAnnotationKind::watermark;
            annotation.rect = canvas.rect;
            annotation.watermark = spec;
            annotation.watermark->canvasPixelWidth = canvas.pixelSize.width;
            annotation.watermark->canvasPixelHeight = canvas.pixelSize.height;
            annotations.push_back(std::move(annotation));
        }
        host_.setAnnotations(std::move(annotations));
    } else if (commit) {
        removeWatermarkAnnotations();
    }
    if (commit) {
        commitWatermarkTransaction();
        // An encoding or write failure keeps the previous settings; the document is unaffected.
        (void)saveWatermarkPreferences(memory_.defaults(), host_.toolPreferencesContext(),
                                       WatermarkPreferences(spec));
    }
    host_.redisplay();
}

void WatermarkTool::removeWatermark() {
    openWatermarkTransaction();
    removeWatermarkAnnotations();
    commitWatermarkTransaction();
    host_.redisplay();
}

void WatermarkTool::removeWatermarkIDsFromEraserMasks(const std::unordered_set<platform::Uuid>& ids) {
    std::vector<EraserMask> kept;
    for (EraserMask mask : host_.toolEraserMasks()) {
        for (const platform::Uuid& id : ids) mask.affectedAnnotationIDs.erase(id);
        if (!mask.affectedAnnotationIDs.empty()) kept.push_back(std::move(mask));
    }
    host_.replaceEraserMasks(std::move(kept));
}

void WatermarkTool::resetWatermarkEraser() {
    openWatermarkTransaction();
    std::unordered_set<platform::Uuid> ids;
    for (const CaptureAnnotation& a : host_.toolAnnotations()) {
        if (isWatermark(a)) ids.insert(a.id);
    }
    removeWatermarkIDsFromEraserMasks(ids);
    commitWatermarkTransaction();
    host_.redisplay();
}

void WatermarkTool::removeWatermarkAnnotations() {
    std::unordered_set<platform::Uuid> ids;
    for (const CaptureAnnotation& a : host_.toolAnnotations()) {
        if (isWatermark(a)) ids.insert(a.id);
    }
    std::vector<CaptureAnnotation> annotations = host_.toolAnnotations();
    std::erase_if(annotations, isWatermark);
    host_.setAnnotations(std::move(annotations));
    removeWatermarkIDsFromEraserMasks(ids);
}

void WatermarkTool::recordWatermarkHistoryEntry(std::vector<CaptureAnnotation> before,
                                                std::vector<EraserMask> beforeMasks) {
    AnnotationHistoryEntry::Watermark change;
    change.before = std::move(before);
    change.after = host_.toolAnnotations();
    change.beforeMasks = std::move(beforeMasks);
    change.afterMasks = host_.toolEraserMasks();
    host_.recordHistoryEntry({std::move(change)});
}

void WatermarkTool::commitWatermarkTransaction() {
    if (!watermarkTransaction_) return;
    WatermarkTransaction snapshot = std::move(*watermarkTransaction_);
    watermarkTransaction_.reset();
    if (snapshot.annotations != host_.toolAnnotations() || snapshot.masks != host_.toolEraserMasks())
        recordWatermarkHistoryEntry(std::move(snapshot.annotations), std::move(snapshot.masks));
    host_.notifyHistoryChanged();
}

// The panel is released on a later turn: this may run inside one of its own callbacks, even
// inside the click of one of its buttons. Switching the tool off destroys this object, so that
// is the last thing done here.
void WatermarkTool::endWatermarkTool() {
    if (std::shared_ptr<WatermarkPanel> panel = std::move(watermarkPanel_)) {
        panel->changed = nullptr;
        panel->deleted = nullptr;
        panel->resetEraser = nullptr;
        panel->dismissed = nullptr;
        panel->orderOut();
        retireWatermarkPanel(std::move(panel));
    }
    watermarkPanel_.reset();
    host_.watermarkToolDidEnd();
}

// Only the memory is held by the posted work, so the panel never goes down with a discarded
// event.
void WatermarkTool::retireWatermarkPanel(std::shared_ptr<WatermarkPanel> panel) {
    memory_.retiredPanel = std::move(panel);
    std::weak_ptr<WatermarkToolMemory*> weak = memory_.lifetime;
    platform::MainQueue::async([weak] {
        if (auto alive = weak.lock()) (*alive)->retiredPanel.reset();
    });
}

bool WatermarkTool::interceptKeyDown(const platform::KeyEvent& event) {
    if (event.keyCode != platform::vk::Delete && event.keyCode != platform::vk::ForwardDelete) return false;
    removeWatermark();
    return true;
}

void WatermarkTool::documentWillBeTaken() {
    if (watermarkPanel_) watermarkPanel_->commitIfNeeded();
    commitWatermarkTransaction();
}

void WatermarkTool::closeWatermarkPanel() {
    if (watermarkPanel_) watermarkPanel_->commitAndOrderOut();
    // Whatever the panel left open is kept as one step, so no later commit can take a stale
    // snapshot as its "before".
    commitWatermarkTransaction();
    endWatermarkTool();
}

void WatermarkTool::watermarkPanelCloseHandler(bool cancelled) {
    if (cancelled && watermarkTransaction_) {
        WatermarkTransaction snapshot = std::move(*watermarkTransaction_);
        watermarkTransaction_.reset();
        host_.setAnnotations(std::move(snapshot.annotations));
        host_.replaceEraserMasks(std::move(snapshot.masks));
        host_.fitWatermarksToSelection();
        if (!host_.notifyHistoryChanged()) return;
    } else if (!cancelled) {
        // Every way of closing the panel but a cancel keeps what it changed as one step.
        commitWatermarkTransaction();
    }
    endWatermarkTool();
}

}  // namespace tarnix
