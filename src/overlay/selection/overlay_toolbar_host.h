/*
 * Connects the overlay view to its toolbars through two small adapters, each holding a reference
 * to the view and no state of its own. Questions from a toolbar are answered from the view's
 * current fields, and requests are passed on to the view or to the parts it owns, so the view
 * remains the single place where the state lives. A button press is framed by
 * toolbarButtonWillPerform and toolbarButtonDidPerform, with the action between them. Both
 * adapters depend on the view being alive, which matters for the actions that may close the
 * overlay.
 */
#pragma once
// The overlay view's side of the toolbars' host interfaces: what the main toolbar and the
// options toolbar read of the view and what they ask of it. Included only by the view's own
// sources.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_toolbar.h"
#include "overlay/toolbars/tool_switcher.h"

namespace tarnix {

// Also the tool switcher's host: the tools are switched by the toolbar's buttons and keys.
class SelectionOverlayView::ToolbarHost final : public MainToolbarHost, public ToolSwitcherHost {
  public:
    // Only stores the reference and calls nothing on the view, so a host can be created while the
    // view is still being built.
    explicit ToolbarHost(SelectionOverlayView& view) : view_(view) {}

    const SelectionOverlayConfiguration& configuration() const override;
    AppLanguage language() const override;
    std::optional<platform::Rect> currentSelectionRect() const override;
    std::optional<platform::Rect> lockedSelectionRect() const override;
    bool isScrollCaptureActive() const override;
    bool canUndo() const override;
    bool canRedo() const override;
    // For drawing tools the answer depends on the active tool and the last chosen kind together,
    // so both must be up to date before the toolbar is redrawn.
    bool isToolActive(MainToolbarButton button) const override;
    platform::Rect windowScreenBounds() const override;
    std::vector<platform::Rect> screenAreasInView() const override;
    platform::Rect toolbarScreenBounds(platform::Point point) const override;
    platform::Rect layoutBounds(const platform::Rect& rect) const override;
    std::string selectionSizeLabelText(const platform::Rect& rect) const override;
    double selectionCornerRadius() const override;
    bool isSelectionAspectRatioLocked() const override;
    std::optional<platform::Rect> frameDirtyRect() const override;
    std::optional<SelectionToolbarState::OptionsTooltipTarget> optionsTooltipTarget(
        platform::Point point) const override;
    bool isPointOverOptionsPopup(platform::Point point) const override;
    // Covers all toolbar surfaces, while isPointOverOptionsPopup asks about the options pop-ups
    // alone.
    bool isPointInToolbarArea(platform::Point point) const override;

    void setNeedsDisplay() override;
    void toolbarDragDidBegin() override;
    void toolbarDragDidEnd(platform::Point point) override;
    void closeOptionMenus() override;
    void closeToolbarPopups() override;
    void setSelectionCornerRadius(double radius) override;
    void setSelectionAspectRatioLocked(bool locked) override;
    void refreshSelectionBackground() override;
    void toolbarButtonWillPerform(MainToolbarButton button) override;
    void toggleTool(MainToolbarButton button) override;
    void undo() override;
    void redo() override;
    // Like finishSelection, this can lead to the view's destruction, and this host's reference is
    // then no longer usable.
    void cancelOverlay() override;
    void finishSelection(CaptureCompletionAction action) override;
    void requestScrollCapture() override;
    void finishScrollCapture() override;
    void clearAllAnnotations() override;
    void toolbarButtonDidPerform(MainToolbarButton button) override;

    // ---- the tool switcher's host ----
    bool isTeachingPen() const override;
    // A reference to the view's live tool, which changes under the caller when setActiveTool runs.
    const ActiveTool& activeTool() const override;
    void setActiveTool(const ActiveTool& tool) override;
    void commitTextEditing() override;
    std::optional<size_t> selectedAnnotationIndex() const override;
    // The index must be a valid position in annotations(), or empty to clear the selection; it is
    // stored unchecked.
    void setSelectedAnnotationIndex(std::optional<size_t> index) override;
    bool isAnnotationEditable(size_t index) const override;
    const std::vector<CaptureAnnotation>& annotations() const override;
    std::optional<size_t> topmostUnmaskedMagnifierIndex() const override;
    OverlayInteractionMode interactionMode() const override;
    void setInteractionMode(OverlayInteractionMode mode) override;
    void clearColorSampler() override;
    void toggleWatermarkTool() override;
    void refreshCursor() override;

  private:
    // Not owned, and it cannot be pointed at another view later, so the host must not outlive this
    // one. Being nested in the view's class is what gives the host access to the view's private
    // members.
    SelectionOverlayView& view_;
};

// Serves the options toolbar. Several methods share a name with ToolbarHost, such as configuration
// and clearAllAnnotations, but they belong to a separate interface, so changing one class does not
// change the other.
class SelectionOverlayView::OptionsHost final : public OptionsToolbarHost {
  public:
    explicit OptionsHost(SelectionOverlayView& view) : view_(view) {}

    const SelectionOverlayConfiguration& configuration() const override;
    AppLanguage language() const override;
    int paletteVisibleCount() const override;
    std::optional<platform::Rect> currentSelectionRect() const override;
    bool isScrollCaptureActive() const override;
    // The method is const, yet the toolbar it returns can be modified: const covers only the host
    // itself.
    MainToolbar& mainToolbar() const override;
    platform::Rect windowScreenBounds() const override;
    std::vector<platform::Rect> screenAreasInView() const override;
    platform::Rect screenAreaAround(const platform::Rect& rect) const override;
    platform::Rect toolbarScreenBounds(platform::Point point) const override;
    std::optional<platform::Rect> frameDirtyRect() const override;
    double backingScaleFactor() const override;
    const ActiveTool& activeTool() const override;
    std::optional<CaptureAnnotationKind> selectedEditableAnnotationKind() const override;
    void setNeedsDisplay() override;

    void applyWorkingStyleToSelection() override;
    void workingColorDidChange() override;
    void activateShapeTool(CaptureAnnotationKind kind) override;
    void clearAnnotationSelection() override;
    void applyArrowTypes(CaptureArrowType start, CaptureArrowType end) override;
    void applyMagnifierSettings(CaptureMagnifierShape shape, double zoom) override;
    void applyNumberMarkType(CaptureNumberMarkType type, std::optional<platform::Color> color) override;
    void applyMosaicRedactionType(CaptureMosaicRedactionType type) override;
    void setMosaicRedactionStrength(int strength) override;
    void commitMosaicValueEditing() override;
    void clearAllAnnotations() override;
    void setInteractionMode(OverlayInteractionMode mode) override;
    void refreshCursor() override;
    void updateCursor(platform::Point point) override;

  private:
    // Held on the same terms as in ToolbarHost: a plain reference, valid only as long as the view
    // exists.
    SelectionOverlayView& view_;
};

}  // namespace tarnix
