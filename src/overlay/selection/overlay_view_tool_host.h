/*
 * Tools and the text editor reach the view through this adapter rather than holding the view
 * itself. They ask it for annotations, rectangles, the mode and hit tests, then hand their results
 * back: an index found by a hit test can start a move, a rotation or a line drag, and edits go on
 * to the document, the history and the redisplay. The adapter stores nothing but the reference to
 * the view, so it has no copy that could go stale.
 */
#pragma once
// SelectionOverlayView::ToolHost: what the tool objects see of the view. Each method answers
// from the view's state or forwards to the view's components (overlay_tool_host.cpp).

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class SelectionOverlayView::ToolHost final : public OverlayToolHost {
  public:
    explicit ToolHost(SelectionOverlayView& view) : view_(view) {}
    // Handed out by reference, so an index is good only for the list as it stands now. The view's
    // replaceDocument, for one, keeps the selection across a new list by looking up the
    // annotation's id again.
    const std::vector<CaptureAnnotation>& toolAnnotations() const override;
    const std::vector<EraserMask>& toolEraserMasks() const override;
    // Annotations are stored relative to the selection's corner: a fitted watermark starts at (0,
    // 0) wherever the selection lies. A stored annotation can't be compared directly with a point
    // of the view.
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const override;
    const CaptureAnnotationStyle& workingStyle() const override;
    std::optional<size_t> topmostAnnotationIndex(platform::Point point) const override;
    bool deleteAnnotation(size_t index) override;
    // An annotation whose id is in a mask's affectedAnnotationIDs stops being editable, and one
    // such annotation is enough to make the view refuse to zoom the selection.
    void addEraserMask(EraserMask mask) override;
    void commitEdits() override;
    void clearAnnotationSelection() override;
    std::optional<platform::Rect> lockedSelection() const override;
    std::optional<platform::Rect> shownSelection() const override;
    platform::Rect viewBounds() const override;
    platform::Rect screenBounds() const override;
    bool isOnToolbars(platform::Point point) const override;
    OverlayInteractionMode interactionMode() const override;
    // The view's own setter only assigns the mode. A caller that needs a new cursor or a new frame
    // has to ask for them too, as the view's closeTextOutlineToolbar does.
    void setInteractionMode(OverlayInteractionMode mode) override;
    bool isScrollCaptureRunning() const override;
    OverlayEraserMode eraserMode() const override;
    bool isBackgroundDarkAt(platform::Point point) const override;
    bool prefersLightCursor(platform::Point point) const override { return view_.prefersLightCursor(point); }
    ColorSamplerLoupe& colorSamplerLoupe() override;
    void redisplay() override;
    void redisplayRect(const platform::Rect& rect) override;
    void updateCursorAt(platform::Point point) override;
    CaptureArrowType startArrowType() const override;
    CaptureArrowType endArrowType() const override;
    CaptureMosaicRedaction mosaicRedaction() const override;
    void mosaicDraftDidChange() override;
    void endGesture(platform::Point point) override;
    std::optional<size_t> topmostToolAnnotationIndex(platform::Point point) const override;
    std::optional<size_t> textDeleteHandleIndex(platform::Point point) const override;
    std::optional<size_t> rotationHandleIndex(platform::Point point) const override;
    std::optional<std::pair<size_t, BrushRotationHitTarget>> markerLineHandleHit(
        platform::Point point) const override;
    std::optional<std::pair<size_t, ArrowLineHitTarget>> arrowLineHit(platform::Point point) const override;
    void beginAnnotationBodyMove(size_t index, platform::Point point) override;
    void beginAnnotationRotation(size_t index, platform::Point point) override;
    // The two optionals have the types found in the pairs from markerLineHandleHit and
    // arrowLineHit, so the part that was hit can be passed on with its index.
    void beginLineHandleDrag(size_t index, platform::Point point,
                             std::optional<BrushRotationHitTarget> markerEnd,
                             std::optional<ArrowLineHitTarget> arrowPart) override;
    std::optional<OverlayResizeHandle> selectionEdgeHandle(platform::Point point) const override;
    bool allowsSelectionEditing() const override;
    void adoptDrawnStyle(const CaptureAnnotation& annotation) override;
    void beginDrawing(platform::Point point) override;
    void endDrawing(platform::Point point) override;
    // The hit tests of the moment.
    AnnotationHitTesting hitTesting() const override;
    // The magnifier.
    CaptureMagnifierShape magnifierShape() const override;
    double magnifierZoom() const override;
    std::optional<OverlayResizeHandle> selectedResizeHandle(platform::Point point) const override;
    // Number marks.
    void replaceAnnotation(size_t index, CaptureAnnotation annotation) override;
    size_t addAnnotation(CaptureAnnotation annotation) override;
    std::optional<size_t> selectedAnnotationIndex() const override;
    bool deleteSelectedAnnotation() override;
    platform::Rect annotationChangeDirtyRect(const CaptureAnnotation& from, const CaptureAnnotation& to,
                                             size_t index) const override;
    CaptureNumberMarkType numberMarkType() const override;
    void setNumberStyle(const CaptureAnnotationStyle& style) override;
    NumberMarkState& numberMarkState() override;
    // The watermark tool's.
    void setAnnotations(std::vector<CaptureAnnotation> annotations) override;
    void replaceEraserMasks(std::vector<EraserMask> masks) override;
    // The view skips this for the presentation pen, for editors with a finish button, for a given
    // watermark document rectangle or canvas override, and without a locked selection. Otherwise
    // the canvas scales with the rectangle: a watermark 200 wide in a selection 300 wide gets its
    // canvas width multiplied by 1.5.
    void fitWatermarksToSelection() override;
    void recordHistoryEntry(AnnotationHistoryEntry entry) override;
    // The view's notifyAnnotationHistoryChanged returns false when the handler ended the overlay
    // during the call. The reference held here dangles then, so a caller must stop at false and
    // touch neither the host nor the view.
    bool notifyHistoryChanged() override;
    WatermarkCanvas newWatermarkCanvas() const override;
    std::optional<platform::Date> documentCreatedAt() const override;
    AnnotationToolPreferencesContext toolPreferencesContext() const override;
    std::optional<WatermarkPanelPlacement> watermarkPanelPlacement() const override;
    AppLanguage interfaceLanguage() const override;
    void watermarkToolDidEnd() override;
    // The text tool's and the in-place editor's.
    platform::View& editorParentView() override;
    void selectAnnotation(std::optional<size_t> index) override;
    void selectAnnotationAdoptingStyle(size_t index) override;
    void setWorkingStyle(const CaptureAnnotationStyle& style, bool storing) override;
    void switchToTextTool() override;
    void discardTextDraft(size_t index) override;
    void removeEditedText(size_t index, const std::optional<CaptureAnnotation>& restorable) override;
    void refreshAddedTextEntry(const CaptureAnnotation& annotation) override;
    void documentDidChange() override;
    void invalidateErasedComposites() override;
    platform::Color textCaretColor(platform::Point point) override;
    void focusOverlay() override;
    bool isOverlayActive() const override;
    bool isTeachingPen() const override;
    void beginSelectionResize(OverlayResizeHandle handle) override;
    void beginAnnotationResize(OverlayResizeHandle handle) override;
    void resizeSelectedAnnotation(platform::Point point) override;
    void beginAnnotationMove(size_t index, platform::Point point) override;
    void moveSelectedAnnotation(platform::Point point) override;
    void annotatingPress(platform::Point point) override;
    // The view acts only if the presentation pen is on, its palette is anchored and the point lies
    // outside the toolbars, so a press on the palette leaves it where it is.
    void clearTeachingPenToolbarAnchor(platform::Point point) override;
    void forwardMouseDragged(const platform::MouseEvent& event) override;
    void forwardMouseUp(const platform::MouseEvent& event) override;
    void forwardRightMouseDown(const platform::MouseEvent& event) override;

  private:
    // Not owned: the view makes and holds this object, and its text editing is built on a
    // reference to it.
    SelectionOverlayView& view_;
};

}  // namespace tarnix
