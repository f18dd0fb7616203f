#pragma once
// SelectionOverlayView: the one content view of every overlay window, and the holder of the
// overlay's whole state from opening to closing: the frozen desktop, the selection, the
// pointer state (InteractionMode), the annotation document, the cursors and the callbacks
// through which the result goes back to the host.
//
// Coordinates: the view is not flipped; every point and rectangle is y-up from the view's
// bottom-left corner, in points, unless a comment says otherwise. Annotation geometry is
// relative to the minimum corner of the locked selection.
//
// Main thread only. Animations are 1/60 s timers, all stopped by tearDown() and again
// when the view is destroyed.

#include <QImage>
#include <QTimer>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/capture_annotation.h"
#include "annotation/editing_scene.h"
#include "annotation/long_image_render_error.h"
#include "annotation/watermark_spec.h"
#include "diagnostics/diagnostic_logging.h"
#include "overlay/core/annotation_geometry.h"
#include "overlay/core/capture_selection_result.h"
#include "overlay/core/number_mark_rules.h"
#include "overlay/core/overlay_cursors.h"
#include "overlay/core/scroll_capture_overlay_state.h"
#include "overlay/core/scroll_capture_seed.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/selection_overlay.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "overlay/core/toolbar_state/options_tooltip_targets.h"
#include "overlay/document/annotation_history.h"
#include "overlay/document/eraser_mask_index.h"
#include "overlay/layers/annotation_move_snapshot.h"
#include "overlay/layers/overlay_annotation_layers.h"
#include "overlay/selection/overlay_selection.h"
#include "overlay/selection/selection_appearance.h"
#include "overlay/selection/window_selection_candidate.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_toolbar.h"
#include "overlay/toolbars/tool_switcher.h"
#include "overlay/tools/active_tool.h"
#include "overlay/tools/annotation_edit_gesture.h"
#include "overlay/tools/annotation_hit_testing.h"
#include "overlay/tools/color_sampler_loupe.h"
#include "overlay/tools/color_sampler_pixels.h"
#include "overlay/tools/color_sampler_values.h"
#include "overlay/tools/in_place_text_editor.h"
#include "overlay/tools/number_mark_state.h"
#include "overlay/tools/overlay_edit_commands.h"
#include "overlay/tools/overlay_tool.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "overlay/tools/watermark_tool.h"
#include "platform/core/task.h"
#include "platform/core/user_defaults.h"
#include "platform/drawing/image.h"
#include "platform/ui/events.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_editor_view.h"
#include "platform/ui/view.h"
#include "platform/x11/window_list.h"
#include "settings/app_settings.h"

namespace tarnix {

class SelectionOverlayWindow;

class SelectionOverlayView : public platform::View,
                             public SelectionOverlaying,
                             private AnnotationDocumentObserver {
  public:
    // The pointer state; written only by setInteractionMode().
    using InteractionMode = OverlayInteractionMode;

    // backgroundImage is what the view shows under the overlay; samplingImage the
    // full-resolution picture that colours and exact crops are read from. frame is the
    // view's rectangle in its window.
    SelectionOverlayView(std::optional<platform::Image> backgroundImage,
                         std::optional<platform::Image> samplingImage, AppSettings settings,
                         SelectionOverlayConfiguration configuration, const platform::Rect& frame,
                         AnnotationToolPreferencesStoring& toolPreferencesStore,
                         RefreshHandler refreshHandler);
    ~SelectionOverlayView() override;

    // Set by the window (SelectionOverlayWindow::setContentView).
    std::function<void(std::optional<CaptureSelectionResult>)> selectionDidFinish;
    std::function<void(ScrollCaptureSeed)> scrollCaptureDidRequest;
    std::function<void()> scrollCaptureCancelDidRequest;
    std::function<void()> scrollCaptureFinishDidRequest;

    // Releases timers, caches and the way back to the window before the window goes.
    void tearDown();

    // Selection state: the selection itself and its gestures are selection()'s.
    InteractionMode interactionMode() const { return interactionMode_; }
    void setInteractionMode(InteractionMode mode);
    OverlaySelection& selection() { return selection_; }
    const OverlaySelection& selection() const { return selection_; }
    std::optional<platform::Rect> lockedSelectionRect() const override { return lockedSelectionRect_; }
    void lockSelection(const platform::Rect& rect);
    // Builds the result from the locked selection and hands it to selectionDidFinish.
    void finishSelection(CaptureCompletionAction action);

    // Key dispatch: answers whether the key was used.
    bool handleKeyDown(const platform::KeyEvent& event);

    // The main toolbar: its layout, hit-testing, painting, tooltips and buttons.
    MainToolbar& mainToolbar() { return *mainToolbar_; }
    const MainToolbar& mainToolbar() const { return *mainToolbar_; }

    // The strength of mosaic and blur redaction, typed into the options toolbar's value field.
    // Values outside 5...20 are brought into that range, so that no typed 0 or 1 can turn
    // redaction off.
    void setMosaicRedactionValue(int value);
    void beginMosaicValueEditing();
    void commitMosaicValueEditing();

    // The pointer's cursor for a point, and re-evaluating it outside the event stream.
    void updateCursor(platform::Point point);
    void refreshCursor();
    OverlayCursorStyle cursorStyle(platform::Point point) const;
    // Whether the light variants of the tool cursors suit a point: it lies within 16 pt of the
    // current selection, and the desktop under the selection is dark on average.
    bool prefersLightCursor(platform::Point point) const;

    // The background refresh of the measurement control.
    void refreshSelectionBackground();
    void setBackgroundImage(std::optional<platform::Image> image);
    const platform::Size& backgroundSamplingImageSize() const { return backgroundSamplingImageSize_; }

    // The size label beside the selection ("W x H  px"), in pixels of the image it makes.
    std::string selectionSizeLabelText(const platform::Rect& rect) const;
    platform::Size outputPixelsPerPoint() const;
    // Whether a point lies on a toolbar surface: the main toolbar, the measurement control, the
    // options toolbar and its open pop-ups (toolbarCursorRects()).
    bool isPointInToolbarArea(platform::Point point) const;
    std::vector<platform::Rect> toolbarCursorRects() const;

    // The host interface of the editors that embed the overlay (and the language change).
    void replaceBackground(std::optional<platform::Image> image, const platform::Rect& selectionRect);
    void replaceBackground(std::optional<platform::Image> image,
                           std::unordered_set<platform::Uuid> suppressedIDs);
    void replaceDocument(std::optional<platform::Image> background,
                         std::vector<CaptureAnnotation> annotations, std::vector<EraserMask> eraserMasks,
                         std::unordered_set<platform::Uuid> suppressedIDs,
                         const platform::Rect& selectionRect) override;
    Document commitDocument() override;
    bool isEditingTextOrWatermark() const override;
    void updateLanguage(AppLanguage language) override;

    // Read-only state for hosts and tests.
    uint64_t editorDocumentRevision() const override { return editorDocumentRevision_; }
    bool isAnyToolActive() const;
    void setAnnotations(std::vector<CaptureAnnotation> annotations);

    // Scrolling-capture mode, mirrored from the window.
    ScrollCaptureOverlayState scrollCaptureOverlayState() const override {
        return selection_.scrollCaptureOverlayState();
    }
    void scrollCaptureOverlayStateDidChange();
    void clearScrollCaptureOverlayState();
    void restoreSelectionAfterScrollCapture();
    // After a scrolling capture ended for good: forgets the pre-capture selection.
    void forgetScrollCaptureTarget();

    // ==== scrolling-capture hand-off ====
    ScrollCaptureTargetVisualState scrollCaptureTargetVisualState() const override {
        return selection_.scrollCaptureTargetVisualState();
    }
    void setScrollCaptureTargetVisualState(ScrollCaptureTargetVisualState state) override;
    std::optional<platform::Rect> scrollCaptureOriginalSelectionRect() const override {
        return selection_.scrollCaptureOriginalSelectionRect();
    }
    std::optional<ScrollCaptureSeed> applyResolvedScrollCaptureTarget(const platform::Rect& target) override;
    std::optional<std::pair<platform::Rect, platform::Rect>> toolbarAndFinishButtonFrames() const override;
    // Where the view draws while a scrolling capture runs (the selection's frame, its size
    // label, the main toolbar): the window shows nothing else then.
    std::vector<platform::Rect> scrollCaptureDrawnRects() const;

    const SelectionOverlayConfiguration& configuration() const { return configuration_; }
    const std::vector<CaptureAnnotation>& annotations() const override { return annotations_; }
    const std::vector<EraserMask>& eraserMasks() const override { return eraserMasks_; }
    const std::optional<platform::Image>& backgroundImage() const { return backgroundImage_; }

    // The window the view is installed in (set by SelectionOverlayWindow), or none.
    SelectionOverlayWindow* overlayWindow() const { return overlayWindow_; }
    void setOverlayWindow(SelectionOverlayWindow* window) { overlayWindow_ = window; }

    // Input entry points (the platform's overrides, public so that editors can forward events).
    void mouseDown(const platform::MouseEvent& event) override;
    void mouseDragged(const platform::MouseEvent& event) override;
    void mouseUp(const platform::MouseEvent& event) override;
    void mouseMoved(const platform::MouseEvent& event) override;
    void mouseExited() override;
    void rightMouseDown(const platform::MouseEvent& event) override;
    void scrollWheel(const platform::ScrollWheelEvent& event) override;
    void magnify(double magnification, platform::Point locationInWindow) override;
    void keyDown(const platform::KeyEvent& event) override;
    void flagsChanged(uint64_t modifierFlags) override;
    void setNeedsDisplay() override;
    void setFocus() override { platform::View::setFocus(); }
    void setNeedsDisplayInRect(const platform::Rect& rect) override;

    // ==== layers: frame composer, layer passes, decoration, diagnostics, refresh ====
    // The annotation layers of the frame: the layer passes, the redaction and eraser composites
    // and their caches, the editing scene's tiles and the drawing diagnostics
    // (overlay/layers/overlay_annotation_layers.h).
    OverlayAnnotationLayers& annotationLayers() { return annotationLayers_; }
    const OverlayAnnotationLayers& annotationLayers() const { return annotationLayers_; }

    // The height of the scrolling capture's stitched image so far (pixels), set by the scrolling
    // capture while it runs; the size label shows it while a scrolling capture is shown.
    std::optional<int64_t> scrollCaptureOutputHeight() const { return scrollCaptureOutputHeight_; }
    void setScrollCaptureOutputHeight(std::optional<int64_t> height) override;

    // The end of a background refresh (its task's steps), and the pixels colours are sampled from.
    void installRefreshedBackground(platform::Image image);
    // Returns the overlay to idle after a refresh, whatever its outcome.
    void finishBackgroundRefresh();
    const platform::Image* backgroundBitmap() const;

    // ==== tools: pointer dispatch, drafts, hit tests, moves, resizes, history ====
    // The edit history (overlay/document/annotation_history.h): its undo and redo entries.
    const AnnotationHistory& history() const { return history_; }
    std::optional<size_t> selectedAnnotationIndex() const { return selectedAnnotationIndex_; }

    // The annotating press: toolbars first, then the active tool, the handles and bodies of
    // annotations, and the selection itself.
    void beginDrawing(platform::Point point);
    // The frame forgets what it kept unchanged while a drawing was under way.
    void endDrawing();
    // A drawn annotation's style and kind become the working ones, remembered with the tool
    // preferences; the redo list empties, the document counts as edited.
    void adoptDrawnStyle(const CaptureAnnotation& drawn);
    // Selects an annotation (adopting its style) and begins moving its body.
    void beginAnnotationBodyMove(size_t index, platform::Point point);
    std::optional<size_t> annotationIndexForActiveTool(platform::Point point) const;

    // The drawing in progress and its draft.
    std::optional<CaptureAnnotation> draftAnnotation() const;
    platform::Rect draftDirtyRect(const std::optional<CaptureAnnotation>& from,
                                  const std::optional<CaptureAnnotation>& to) const;
    void recordAnnotationAdded(size_t index);
    bool isSelectableByActiveTool(CaptureAnnotationKind kind) const;

    // Annotation geometry in view space.
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const;
    platform::Rect clippedDrawingBounds(const CaptureAnnotation& annotation) const;

    // Hit tests (view points; annotations as stored): the queries of AnnotationHitTesting over
    // the view's state at this moment.
    AnnotationHitTesting hitTesting() const;

    // Moving, resizing and rotating the selected annotation: the pointer mode, the cursor and
    // the layer caches of the gesture (editGesture_ computes each step from its press).
    void beginAnnotationResize(OverlayResizeHandle handle);
    void beginAnnotationMove(size_t index, platform::Point point);
    std::optional<platform::Rect> moveSelectedAnnotation(platform::Point point);
    // What a change of the annotation at index may alter on screen (view coordinates).
    platform::Rect annotationChangeDirtyRect(const CaptureAnnotation& from, const CaptureAnnotation& to,
                                             size_t index) const;

    // History and deletion (undo, redo, clear all, deleting, eraser masks): editCommands().
    OverlayEditCommands& editCommands() { return editCommands_; }
    // The selected annotation, or the number mark whose controls are shown, goes.
    bool deleteSelectedAnnotation();

    // ==== marks: number marks, eraser, colour sampler, measuring line ====

    // Number marks. Indices are indices of annotations(); groups are optional identifiers
    // (marks without one form a group of their own). The number tool's press, placing,
    // stepping and editing are its object's (activeOverlayTool()).
    bool canStepSelectedNumberMark(int delta) const;
    bool numberMarkControlsRegion(const CaptureAnnotation& annotation, platform::Point point) const;
    bool isNumberGroupManual(const number_marks::GroupID& group) const;
    void renumberNumberGroup(const number_marks::GroupID& group);
    void markNumberGroupManual(const number_marks::GroupID& group);
    // The active tool's edit in place (a mark's number), when one runs: committed, or ended
    // keeping what was typed (OverlayTool::commit, forgetEdit).
    void commitNumberEditing();
    void clearNumberEditingState();
    void selectAnnotationAdoptingStyle(size_t index);
    // Pointer moves and exits: commits an edit the pointer left and follows the revealed mark.
    void updateRevealedNumberControls(platform::Point point);
    // The mark whose number the active tool edits, none while none is.
    std::optional<size_t> editingNumberAnnotationIndex() const;
    // The numbering and the marks' state kept across tool switches.
    NumberMarkState& numberMarkState() { return numberMarks_; }

    // Eraser masks as the view draws them (deleting and adding masks: editCommands_).
    bool isDrawnByTextEditor(const CaptureAnnotation& annotation) const;
    std::vector<EraserMask> topOriginEraserMasks() const;
    // Re-derives the mask index after a change of the eraser masks and drops what was drawn
    // from the old masks.
    void eraserMasksDidChange() override;

    // The colour sampler's loupe and the pixels it reads (the eyedropper's measuring line is
    // its tool's). The loupe follows the pointer, or goes.
    void updateColorSample(platform::Point point) { colorSamplerLoupe_->follow(point); }
    void clearColorSampler() { colorSamplerLoupe_->clear(); }
    ColorSamplerLoupe& colorSamplerLoupe() { return *colorSamplerLoupe_; }
    ColorSamplerPixels& colorSamplerPixels() { return *colorSamplerPixels_; }

    // Set the current tool settings directly, without the options bar and its persisted
    // styles (tests start a tool in a known state with them).
    void setEraserMode(OverlayEraserMode mode) { toolSettings_.eraserMode = mode; }
    void setCurrentNumberMarkType(CaptureNumberMarkType type) { toolSettings_.numberMarkType = type; }
    void setCurrentStyle(const CaptureAnnotationStyle& style) { toolSettings_.currentStyle = style; }

    // ==== text: in-place text editing, watermark tool ====

    // In-place text editing: the editor of the edit under way (whichever tool is on; the text
    // tool drives it while it is on).
    InPlaceTextEditor& textEditing() { return textEditing_; }
    const InPlaceTextEditor& textEditing() const { return textEditing_; }
    // Ends the text edit under way, keeping what it typed.
    void commitTextEditing();
    // Drops the text tool's pending press on a text, if any.
    void clearPendingTextEdit();
    // The frozen desktop's contrast colour for the caret of an edited text at a point.
    platform::Color textCaretColor(platform::Point point);

    // The watermark tool: turning it on opens its panel (the tool's object does the rest).
    void openWatermarkTool();
    std::string watermarkDefaultsKey() const;
    bool isWatermarkToolActive() const { return activeTool_.isWatermark(); }
    void setWatermarkCanvasOverride(std::optional<WatermarkCanvas> canvas) override {
        watermarkMemory_.canvasOverride = canvas;
    }
    // Where the remembered watermark settings live (the standard user defaults unless set).
    void setWatermarkUserDefaults(platform::UserDefaults* defaults) {
        watermarkMemory_.userDefaults = defaults;
    }
    // Ends an edit and the watermark panel when the overlay finishes or goes.
    void finishTextAndWatermarkEditing();

    // Closing the text-outline options (only its width drag exists here), and the
    // presentation pen's palette going back to its place after a press away from it.
    void closeTextOutlineToolbar();
    void clearTeachingPenToolbarAnchor(platform::Point point);

    // ==== toolbar: tool switching, per-tool styles ====

    // Tool switching: a tool's button toggles it; the activations turn a tool on.
    ToolSwitcher& toolSwitcher() { return *toolSwitcher_; }
    CaptureAnnotationKind currentShapeKind() const { return toolSettings_.currentShapeKind; }
    std::optional<CaptureAnnotationKind> activeShapeKind() const { return activeTool_.drawingKind(); }
    const ActiveTool& activeTool() const { return activeTool_; }
    // The object of the tool that is on; null with no tool on. The view reaches it only
    // through OverlayTool.
    OverlayTool* activeOverlayTool() const { return activeOverlayTool_.get(); }
    // Switches tools: the outgoing tool's object drops what is under way and goes, the incoming
    // one's is made. Nothing happens when the tool stays the same.
    void setActiveTool(const ActiveTool& tool);

    // The scroll button: hands a seed of the locked selection to the host.
    void requestScrollCapture();

    // ==== options: options toolbar and its pop-ups ====
    // The options toolbar beside the main toolbar, its pop-up lists, menus and panels
    // (src/overlay/toolbars/options_*, docs/options-toolbar.md): their state, layout,
    // hit-testing, painting and the routing of their presses. The view's share is below.
    OptionsToolbar& optionsToolbar() { return *optionsToolbar_; }
    const OptionsToolbar& optionsToolbar() const { return *optionsToolbar_; }

    // The tools' styles and remembered settings, read-only.
    const OverlayToolSettings& toolSettings() const { return toolSettings_; }
    void setSelectedAnnotationIndex(std::optional<size_t> index) { selectedAnnotationIndex_ = index; }

  protected:
    void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  private:
    // Frame drawing and the redisplay of what the selection's changes alter (overlay_frame_drawing.cpp).
    void composeFrame(platform::GraphicsContext& g);
    void drawBackgroundAndDimming(platform::GraphicsContext& g);
    void drawPlainBackgroundAndDimming(platform::GraphicsContext& g);
    void drawVeiledSnapshot(platform::GraphicsContext& g, const platform::Rect& dirty,
                            const std::optional<platform::Rect>& cut);
    void drawSelectionBorder(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawSelectionHandles(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawSelectionChrome(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawToolbarsAndPopups(platform::GraphicsContext& g);
    platform::Path selectionPath(const platform::Rect& rect) const;
    SelectionAppearance selectionAppearance() const;
    void redisplaySelectionChange(const SelectionAppearance& before);
    void redisplaySelectionEdges(const SelectionAppearance& before, const SelectionAppearance& after);
    SelectionGestureEdge selectionGestureEdge() const;
    void redisplaySelectionGestureEdge(const SelectionGestureEdge& before);

    // Pointer and key helpers, the document's observer, the tools' preferences.
    void lockOnRelease(platform::Point point, const SelectionGestureEdge& before);
    void closingRefresh(platform::Point point);
    void closingGestureRefresh(platform::Point point, const SelectionGestureEdge& before);
    void handleAnnotatingMouseDown(int clickCount, platform::Point point, uint64_t modifierFlags = 0);
    bool dragWhileAnnotating(platform::Point point);
    bool dragPinnedImage(platform::Point point);
    bool hasErasedAnnotation() const;
    bool isAnnotationEditable(size_t index) const;
    void fitWatermarksToSelection();
    bool handleToolbarShortcut(const platform::KeyEvent& event);
    bool handleMosaicValueKey(const platform::KeyEvent& event);
    void annotationsDidChange() override;
    // An annotation changed in place: the composites of what the masks hide are redrawn.
    void erasedAnnotationDidChange() override { annotationLayers_.invalidateEraserComposites(true); }
    AnnotationToolPreferencesContext toolPreferencesContext() const;

    // Expires when the view is destroyed: timers, tasks and event handlers that may end the
    // overlay (a host callback, a toolbar button) keep a weak copy and look before touching it.
    std::shared_ptr<SelectionOverlayView*> lifetime_ = std::make_shared<SelectionOverlayView*>(this);

    SelectionOverlayConfiguration configuration_;
    AppSettings settings_;
    OverlayToolSettings toolSettings_;  // the tools' styles and remembered settings
    RefreshHandler refreshHandler_;
    SelectionOverlayWindow* overlayWindow_ = nullptr;

    // The selection, what it sees of this view, and read-only handles on its state.
    class SelectionHost;
    std::unique_ptr<SelectionHost> selectionHost_;
    OverlaySelection selection_;
    const std::optional<platform::Rect>& lockedSelectionRect_ = selection_.lockedRect();
    const ScrollCaptureOverlayState& scrollCaptureOverlayState_ = selection_.scrollCaptureOverlayState();

    // The desktop: as shown, the picture colours and crops are read from (and its size in
    // points), and a refreshed one, read for colours instead of both.
    std::optional<platform::Image> backgroundImage_;
    std::optional<platform::Image> backgroundSamplingImage_;
    platform::Size backgroundSamplingImageSize_;
    std::optional<platform::Image> refreshedBackgroundBitmap_;
    // As drawn, and under the dimming veil, made once: a frame copies pixels, never blends.
    std::optional<platform::DisplayImage> displayBackground_;
    std::optional<platform::DisplayImage> dimmedDisplayBackground_;
    std::unordered_set<platform::Uuid> suppressedAnnotationIDs_;

    InteractionMode interactionMode_ = InteractionMode::selecting;
    bool isPinnedImageDragInProgress_ = false;
    bool wasShiftDown_ = false;
    bool pinnedImageToolbarShiftShortcutCandidate_ = false;
    double lastAnnotationEventTimestamp_ = 0;
    std::optional<int64_t> scrollCaptureOutputHeight_;
    std::optional<platform::Rect> currentDrawingDirtyRect_;

    // The background refresh (a QTimer stops when it is destroyed).
    bool isRefreshingSelectionBackground_ = false;
    std::optional<double> refreshAnimationStartTime_;
    std::unique_ptr<QTimer> refreshAnimationTimer_;
    std::optional<platform::Task<void>> refreshTask_;

    // The document and its history, changed only through their operations; read-only handles.
    AnnotationDocument document_{{}, {}, 0, this};
    AnnotationHistory history_;
    const std::vector<CaptureAnnotation>& annotations_ = document_.annotations;
    const std::vector<EraserMask>& eraserMasks_ = document_.eraserMasks;
    const uint64_t& editorDocumentRevision_ = document_.revision;
    std::optional<size_t> selectedAnnotationIndex_;
    // The eraser masks that list each annotation, by its id; rebuilt after each change.
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID_;

    // The tool that is on (a switch assigns a new value), what the tool objects see of this
    // view (overlay_view_tool_host.h) and the tool object, made after its host.
    ActiveTool activeTool_;
    class ToolHost;
    std::unique_ptr<ToolHost> toolHost_;
    std::unique_ptr<OverlayTool> activeOverlayTool_;

    // What the annotation layers read of the view (overlay_layer_source.cpp), and the layers.
    class LayerSource;
    std::unique_ptr<OverlayLayerSource> makeLayerSource();
    OverlayAnnotationLayers annotationLayers_{makeLayerSource()};

    // Steps of the annotating press and of the drawing's drag and release.
    void beginAnnotationRotation(size_t index, platform::Point point);
    void beginLineHandleDrag(size_t index, platform::Point point,
                             std::optional<SelectionToolbarGeometry::BrushRotationHitTarget> markerEnd,
                             std::optional<SelectionToolbarGeometry::ArrowLineHitTarget> arrowPart);
    void closeAnnotationStyleMenus();
    void handleGeneralAnnotatingPress(platform::Point point);
    void dragAnnotationGesture(platform::Point point);
    void noteAnnotationGestureStart();
    void leaveToolPopupsAndDrafts();
    // The toolbar's single-key shortcuts, and the host's hearing of a history change.
    bool handleFixedToolbarShortcuts(const platform::KeyEvent& event);
    void performShortcutButton(MainToolbarButton button, const platform::KeyEvent& event);
    bool notifyAnnotationHistoryChanged();

    // A slider drag restyles the selected annotation at every step: the steps of one press
    // make one history entry (editCommands_ keeps the serial of the press it last recorded).
    uint64_t pointerPressSerial_ = 0;
    // What the gesture on the selected annotation edits of this view, and how the view settles
    // after the editing commands (overlay_annotation_editing.cpp).
    class EditTarget;
    std::unique_ptr<EditTarget> editTarget_;
    AnnotationEditGesture editGesture_;
    OverlayEditCommands editCommands_;
    AnnotationMoveSnapshot annotationMove_;  // kept while a move or a drawing lasts
    bool isApplyingTransientAnnotationMove_ = false;
    size_t maintainedAnnotationCount_ = 0;  // the count when the caches were last pruned

    // The number marks' state kept across tool switches; the colour sampler's view of this
    // view, the pixels it reads and its loupe.
    NumberMarkState numberMarks_;
    class ColorSamplerHost;
    std::unique_ptr<ColorSamplerHost> colorSamplerHost_;
    std::unique_ptr<ColorSamplerPixels> colorSamplerPixels_;
    std::unique_ptr<ColorSamplerLoupe> colorSamplerLoupe_;
    // The in-place editor of text annotations (after the host it reaches the view through)
    // and what the watermark tool keeps across its switches: both handed to a tool made.
    InPlaceTextEditor textEditing_;
    WatermarkToolMemory watermarkMemory_;
    OverlayToolStates toolStates_{textEditing_, watermarkMemory_};

    // The view's sides of the toolbars' hosts (overlay_toolbar_host.h), the toolbars, and the
    // tool switcher (the main toolbar's host is its host; made after the options toolbar).
    class ToolbarHost;
    std::unique_ptr<ToolbarHost> toolbarHost_;
    std::unique_ptr<MainToolbar> mainToolbar_;
    class OptionsHost;
    std::unique_ptr<OptionsHost> optionsHost_;
    std::unique_ptr<OptionsToolbar> optionsToolbar_;
    std::unique_ptr<ToolSwitcher> toolSwitcher_;

    // ==== Steps only the view's own handlers and hosts take ====
    bool handleEscapeKey();
    // Moving the locked selection begins only where canMoveSelection allows it (the rest of
    // the selection's gestures: selection()).
    void beginSelectionMove(platform::Point point);
    bool canMoveSelection(platform::Point point) const;
    // The seed of a scrolling capture over a selection (view coordinates): the frozen picture
    // cut on whole pixels, its screen rectangle, and the annotations and masks. With an exact
    // crop required, none unless the selection falls on whole pixels, and only annotations
    // drawn wholly inside it (with the masks reduced to them) go along.
    std::optional<ScrollCaptureSeed> makeScrollCaptureSeed(bool requiringExactCrop,
                                                           const platform::Rect& selectionRect) const;
    // The detected area `target` shrunk onto whole pixels inside `original`; none when it is
    // empty, smaller than 8 points either way or not inside the picture and the selection.
    std::optional<platform::Rect> alignSelection(const platform::Rect& target,
                                                 const platform::Rect& original) const;
    // Makes `rect` the locked selection; annotations and masks keep their place on the desktop.
    void installSelectionRect(const platform::Rect& rect);
    // The spinning glyph of a background refresh.
    void startRefreshAnimation();
    void stopRefreshAnimation();
    // The redaction the mosaic tool applies now.
    CaptureMosaicRedaction currentMosaicRedaction() const;
    // The case name of a mode, for log lines.
    static const char* interactionModeName(InteractionMode mode);
    // Drops the drawing under way (the drawing tool's draft or the magnifier's).
    void clearDrawingDrafts();
    void storeCurrentStyleForActiveTool();
    // Steps of the gesture on the selected annotation.
    void resizeSelectedMarkerLine(platform::Point point);
    void rotateSelectedMosaicRectangle(platform::Point point);
    void endAnnotationGesture();
    bool canUseStaticTilesForMove(std::optional<size_t> excluding) const;
    // Empties the top-origin copy of the document that a move or a magnifier draft draws from
    // and, when taking, fills it again: each shown annotation in view space mirrored to a top-left
    // origin (a text whose editor shows it left out), and the eraser masks likewise.
    void refreshAnnotationMoveTopOriginSnapshot(bool taking);
    // A finished in-place edit; the steps of one slider drag make one entry.
    void recordAnnotationEdit(const CaptureAnnotation& before);
    // Keeps the clipped renderings of existing annotations only; drops the magnifier sources
    // when the number of annotations changed.
    void pruneAnnotationCaches(bool countChanged);
    // Applying the tool state to the selected annotation.
    void applyCurrentStyleToSelection();
    void refitTextAnnotation(size_t index);
    void applyMagnifierSettingsToSelection();
    void applyNumberMarkTypeToSelection(CaptureNumberMarkType type);
    void applyMosaicRedactionToSelection();
};

}  // namespace tarnix
