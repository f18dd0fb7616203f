#pragma once
// LongImageEditorWindowController: one tall image in an ordinary titled, resizable window,
// fitted to the window's width and scrolled vertically, with the selection overlay laid over
// the visible slice as a native child window. The document (the image, its annotations and
// eraser masks in image points, top-left origin) belongs to the editor; the overlay edits a
// mapped copy of it, which is merged back before the slice changes, before the overlay goes,
// before an action and when the window closes. Copy, save and pin hand the complete image,
// every annotation burnt in, to the coordinator's callbacks. Main thread only.
//
// Lifetime: the coordinator holds the editor (shared) until onClose, which runs on a later
// turn of the main loop after the window closed; stop() has already released the image by
// then. Callbacks the editor hands out hold it weakly.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/editing_scene.h"
#include "annotation/long_image_render_error.h"
#include "overlay/core/capture_selection_result.h"
#include "overlay/core/scroll_capture_seed.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/layers/frame_memory.h"
#include "platform/core/date.h"
#include "platform/drawing/image.h"
#include "platform/drawing/image_slice.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/events.h"
#include "platform/ui/scroll_document_window.h"
#include "results/long_image_editor/long_image_editor_document.h"
#include "results/long_image_editor/long_image_editor_presenting.h"
#include "settings/app_language.h"

namespace tarnix {

class SelectionOverlayWindow;

using LongImageCompleteRenderer = std::function<std::expected<platform::Image, LongImageRenderError>(
    const platform::Image&, const std::vector<CaptureAnnotation>&, const std::vector<EraserMask>&)>;

struct LongImageEditorServices {
    // The complete annotated image; the default renders in strips (the image itself when there
    // is nothing to burn in).
    LongImageCompleteRenderer completeRenderer;
    // Told when an action could not render the complete image: nothing was copied, saved or
    // pinned. The coordinator shows its alert.
    std::function<void(const LongImageRenderError&)> renderFailed;
    // Where the overlay keeps its tool styles; none keeps them for the session only.
    AnnotationToolPreferencesStoring* toolPreferencesStore = nullptr;
};

class LongImageEditorWindowController final
    : public LongImageEditorPresenting,
      public std::enable_shared_from_this<LongImageEditorWindowController> {
  public:
    // The window is built and laid out in visibleFrame (none: 0, 0, 1200, 900) but not shown.
    static std::shared_ptr<LongImageEditorWindowController> create(
        const platform::Image& image, const ScrollCaptureSeed& seed,
        std::optional<platform::Rect> visibleFrame, std::optional<platform::Size> preferredContentSize,
        LongImageEditorActions actions, AppLanguage language, LongImageEditorServices services = {});
    ~LongImageEditorWindowController() override;

    // LongImageEditorPresenting
    void setTitleStyle(LongImageEditorTitleStyle style) override;
    void setOnClose(std::function<void()> handler) override { onClose_ = std::move(handler); }
    void present() override;
    void applyLanguage(AppLanguage language) override;

    // Ends the editor once: the overlay goes, the image is released, the window is ordered
    // out, and onClose is called on a later turn.
    void stop();

    // The complete image (cached until the document changes).
    std::expected<platform::Image, LongImageRenderError> renderedImage();
    // Merges, renders, and hands the image to the callback; a failed render calls nothing but
    // the failure handler.
    void performAction(const std::function<bool(const platform::Image&)>& callback);
    void copyImage() { performAction(actions_.copy); }
    void saveImage() { performAction(actions_.save); }
    void pinImage() { performAction(actions_.pin); }
    void closeEditor();
    bool handleKeyDown(const platform::KeyEvent& event);
    void handleFlagsChanged(uint64_t modifierFlags);
    void handleOverlaySelection(std::optional<CaptureSelectionResult> result);
    std::vector<platform::ContextMenuItem> makeContextMenu();

    void presentEditingOverlay();
    void dismissEditingOverlay();
    void toggleEditingOverlay();
    void refreshEditingOverlay();
    void commitOverlayEdits();
    void beginInteractionLock();
    void endInteractionLock();
    void overlayHistoryDidChange();
    // A wheel delta the overlay did not use itself, in lines (positive: toward the top).
    void scrollFromOverlay(double delta);

    // The scene takes the overlay's annotations and masks, mapped into the document.
    void updateEditingScene(const std::vector<CaptureAnnotation>& annotations,
                            const std::vector<EraserMask>& masks);
    // The overlay's scene callbacks: the editor's scene over the whole document image draws
    // the overlay's annotations (handed over in the overlay's points, top-left origin) at the
    // document's own strengths. Nothing without a scene or a shown slice.
    std::expected<std::optional<std::vector<CaptureAnnotationRenderer::EditingScene::Tile>>,
                  LongImageRenderError>
    editingSceneTiles(const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks,
                      const platform::Rect& rect);
    std::expected<std::optional<EditingSceneSamplingTile>, LongImageRenderError> editingSceneSamplingTile(
        const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks,
        const platform::Rect& rect);
    std::optional<CaptureAnnotationRenderer::EditingScene::Metrics> editingSceneMetrics() const;
    // Without a scene, before the annotation `target` (none: no annotation) is edited: the
    // overlay's background gets what lies below it burnt in, and draws it and what lies above
    // live. Tries to make the scene first; with one, the plain slice and nothing suppressed.
    void prepareBackground(std::optional<platform::Uuid> target);
    const CaptureAnnotationRenderer::EditingScene* editingScene() const { return editingScene_.get(); }

    // State for tests and the coordinator.
    const long_image::Document& document() const { return document_; }
    const long_image::Geometry& geometry() const { return geometry_; }
    LongImageEditorTitleStyle titleStyle() const { return titleStyle_; }
    AppLanguage language() const { return language_; }
    platform::ScrollDocumentWindow* window() const { return window_.get(); }
    SelectionOverlayWindow* overlay() const { return overlay_.get(); }
    bool hasCachedRender() const { return rendered_.has_value(); }
    bool isActionInProgress() const { return actionInProgress_; }
    bool isInteractionLocked() const { return interactionLocked_; }
    bool didStop() const { return didStop_; }
    platform::Rect initialWindowFrame() const { return initialWindowFrame_; }
    // Where the overlay stands on the screen: the visible part of the document.
    platform::Rect overlayScreenFrame() const;
    std::optional<long_image::OverlayMapping> presentedMapping() const { return presented_; }

  private:
    LongImageEditorWindowController(const platform::Image& image, const ScrollCaptureSeed& seed,
                                    std::optional<platform::Rect> visibleFrame,
                                    std::optional<platform::Size> preferredContentSize,
                                    LongImageEditorActions actions, AppLanguage language,
                                    LongImageEditorServices services);
    void installHandlers();
    void syncGeometry(double scrollOffset);
    void readScrollOffset();
    void fitWindowForFullScreenCapture();
    std::string windowTitle() const;
    long_image::OverlayMapping currentMapping() const;
    std::optional<platform::Image> sliceBackground(const long_image::OverlayMapping& mapping) const;
    bool ensureEditingScene();
    void syncFrameMemoryHold();
    // The overlay's background for the slice and the annotations it must not draw itself: the
    // plain slice with a scene; without one, the slice with `baked` burnt in, those suppressed.
    std::pair<std::optional<platform::Image>, std::unordered_set<platform::Uuid>> overlayBackground(
        const long_image::OverlayMapping& mapping, const std::vector<CaptureAnnotation>& baked) const;
    void restoreLockedScrollPosition();
    void windowDidScroll();
    void windowDidResize();
    void windowDidMoveOrChangeBacking();
    void windowDidMiniaturize();
    void windowDidDeminiaturize();
    void windowWillClose();
    void retireOverlay();

    platform::Date documentCreatedAt_;
    std::unique_ptr<platform::ScrollDocumentWindow> window_;
    long_image::Document document_;
    LongImageEditorActions actions_;
    LongImageEditorServices services_;
    AppLanguage language_;
    LongImageEditorTitleStyle titleStyle_ = LongImageEditorTitleStyle::longCapture;
    std::optional<platform::Image> rendered_;
    // The image's rows at the overlay's pixel width, kept while the view scrolls.
    mutable platform::ScaledRowCache sliceRows_;
    std::optional<uint64_t> lastCommittedOverlayRevision_;
    bool actionInProgress_ = false;
    bool didNotifyClose_ = false;
    std::shared_ptr<SelectionOverlayWindow> overlay_;
    bool interactionLocked_ = false;
    std::optional<double> lockedScrollY_;
    bool restoringLockedOrigin_ = false;
    bool refreshPending_ = false;
    long_image::Presented presentedDocument_;
    std::optional<long_image::OverlayMapping> presented_;
    // Made on first need over the whole document image and kept until stop(), with the
    // allocator's policy for frame pictures (FrameMemoryHold) held while the overlay draws from
    // it, outside complete renders.
    std::unique_ptr<CaptureAnnotationRenderer::EditingScene> editingScene_;
    std::optional<FrameMemoryHold> editingSceneMemoryHold_;
    bool completeRenderRunning_ = false;
    bool didStop_ = false;
    bool shiftToolbarShortcutCandidate_ = false;
    long_image::Geometry geometry_;
    platform::Rect initialWindowFrame_;
    platform::Rect availableVisibleFrame_;
    std::function<void()> onClose_;
};

}  // namespace tarnix
