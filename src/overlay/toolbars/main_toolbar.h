#pragma once
// MainToolbar: the overlay's main toolbar as an object of its own. It holds the toolbar's
// state (the user's drag offset and the drag under way, the presentation pen's palette anchor,
// the hovered tooltip, the icon pictures), lays the toolbar out beside the selection, hit-tests
// and paints it, paints the measurement control's geometry and the tooltip bubble, and carries
// out its buttons. Everything it needs to know of the overlay, and everything it asks the
// overlay to do, goes through MainToolbarHost.
//
// Coordinates: view points, y-up, like the view's. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overlay/core/capture_selection_result.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/core/toolbar_state/main_toolbar_button.h"
#include "overlay/core/toolbar_state/options_tooltip_targets.h"
#include "overlay/toolbars/toolbar_icon_cache.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "settings/app_language.h"

namespace tarnix {

// Whether a button stands for a tool: pressing it toggles that tool (the tool group of the row).
bool isToolButton(MainToolbarButton button);

// The size label beside the selection and its three buttons.
struct MeasurementControlLayout {
    platform::Rect panelRect, labelRect, leadingSeparatorRect, cornerStyleButtonRect, aspectRatioButtonRect,
        trailingSeparatorRect, refreshButtonRect;
};

// The titled control under the pointer: its identifier, its title and the control's rectangle.
struct HoveredTooltip {
    std::string identifier;
    std::string text;
    platform::Rect anchor;
    friend bool operator==(const HoveredTooltip&, const HoveredTooltip&) = default;
};

// What the main toolbar knows of the overlay and asks of it.
class MainToolbarHost {
  public:
    virtual ~MainToolbarHost() = default;

    // ---- what the toolbar reads ----
    virtual const SelectionOverlayConfiguration& configuration() const = 0;
    virtual AppLanguage language() const = 0;
    // The locked selection, else the rubber band (or the highlighted window).
    virtual std::optional<platform::Rect> currentSelectionRect() const = 0;
    virtual std::optional<platform::Rect> lockedSelectionRect() const = 0;
    virtual bool isScrollCaptureActive() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // Whether the tool a tool button stands for is the active one.
    virtual bool isToolActive(MainToolbarButton button) const = 0;
    // Layout areas (view coordinates): the union of the screens' visible frames, those frames,
    // the frame of the screen under a point, and the screen a rectangle belongs to.
    virtual platform::Rect windowScreenBounds() const = 0;
    virtual std::vector<platform::Rect> screenAreasInView() const = 0;
    virtual platform::Rect toolbarScreenBounds(platform::Point point) const = 0;
    virtual platform::Rect layoutBounds(const platform::Rect& rect) const = 0;
    // The measurement control's label and the selection's corner style and aspect lock.
    virtual std::string selectionSizeLabelText(const platform::Rect& rect) const = 0;
    virtual double selectionCornerRadius() const = 0;
    virtual bool isSelectionAspectRatioLocked() const = 0;
    // The dirty rectangle of the frame being drawn, when it is known.
    virtual std::optional<platform::Rect> frameDirtyRect() const = 0;
    // The options toolbar's titled control under a point, and whether an open pop-up covers it.
    virtual std::optional<SelectionToolbarState::OptionsTooltipTarget> optionsTooltipTarget(
        platform::Point point) const = 0;
    virtual bool isPointOverOptionsPopup(platform::Point point) const = 0;
    // Whether a point lies on any toolbar surface (main toolbar, measurement control, options).
    virtual bool isPointInToolbarArea(platform::Point point) const = 0;

    // ---- what the toolbar asks ----
    virtual void setNeedsDisplay() = 0;
    // A drag of the toolbar begins: the move cursor, the toolbar-drag pointer state, and the
    // stroke-style menu and corner-radius panel closed.
    virtual void toolbarDragDidBegin() = 0;
    // The drag ended at a point: back to annotating, the cursor of that point, a redisplay.
    virtual void toolbarDragDidEnd(platform::Point point) = 0;
    // Closes the options toolbar's menus (stroke style, arrow types, corner radius) or every pop-up.
    virtual void closeOptionMenus() = 0;
    virtual void closeToolbarPopups() = 0;
    virtual void setSelectionCornerRadius(double radius) = 0;
    virtual void setSelectionAspectRatioLocked(bool locked) = 0;
    virtual void refreshSelectionBackground() = 0;
    // The buttons' actions. toolbarButtonWillPerform and toolbarButtonDidPerform frame every
    // press (closing the watermark panel, leaving drafts, the log lines); toggleTool switches
    // the tool of a tool button.
    virtual void toolbarButtonWillPerform(MainToolbarButton button) = 0;
    virtual void toggleTool(MainToolbarButton button) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void cancelOverlay() = 0;
    virtual void finishSelection(CaptureCompletionAction action) = 0;
    virtual void requestScrollCapture() = 0;
    virtual void finishScrollCapture() = 0;
    virtual void clearAllAnnotations() = 0;
    virtual void toolbarButtonDidPerform(MainToolbarButton button) = 0;
};

class MainToolbar {
  public:
    using Button = MainToolbarButton;
    explicit MainToolbar(MainToolbarHost& host);
    MainToolbar(const MainToolbar&) = delete;
    MainToolbar& operator=(const MainToolbar&) = delete;

    static std::string_view identifier(Button button);
    // The button's case name, for log lines.
    static const char* caseName(Button button);

    // Buttons: which are shown, enabled and active, and what each does. A button that ends the
    // overlay hands its result over last; nothing of the toolbar is touched once it is gone.
    std::vector<Button> buttons() const;
    bool isButtonEnabled(Button button) const;
    bool isButtonActive(Button button) const;
    void perform(Button button);

    // Layout: a row beside the selection, or the presentation pen's palette at its anchor.
    struct PlacementArea {
        platform::Rect area;
        bool fillsScreen = false;
    };
    // Where a toolbar of a selection is placed: against all displays when the selection
    // fills its screen, else against its own screen.
    PlacementArea placementArea(const platform::Rect& selection) const;
    double width() const;
    std::optional<platform::Rect> frame() const;
    // The row's place beside the selection before the user's drag offset; none in the
    // presentation pen, without a selection or without a main toolbar.
    std::optional<platform::Rect> placedFrame() const;
    // The extra gap after each listed button (the groups are 8 pt apart).
    std::vector<double> groupGaps(const std::vector<Button>& buttons) const;
    std::vector<std::pair<Button, platform::Rect>> buttonRects(const platform::Rect& frame) const;
    std::vector<platform::Rect> dragHandleRects() const;
    std::optional<Button> button(platform::Point point) const;
    platform::Size offset() const { return offset_; }
    std::optional<platform::Point> teachingPenAnchor() const { return teachingPenAnchor_; }
    void setTeachingPenAnchor(std::optional<platform::Point> anchor) { teachingPenAnchor_ = anchor; }

    // The pointer: the drag by the grips or the background, and the toolbar's share of an
    // annotating press (the pen palette's dismissal, the drag, the measurement control and the
    // buttons; a disabled button swallows the click). True when the press was used.
    bool isPointOnDragArea(platform::Point point) const;
    bool beginDrag(platform::Point point);
    void drag(platform::Point point);
    // The release of a drag: the last move, then back to annotating.
    void endDrag(platform::Point point);
    bool handleMouseDown(platform::Point point);

    // The measurement control beside the locked selection, and a press on its buttons.
    MeasurementControlLayout measurementControlLayout(const platform::Rect& selection) const;
    bool handleMeasurementControlMouseDown(platform::Point point);

    // Painting: the toolbar as one picture per state and scale (copied in later frames), the
    // toolbar itself at its frame, and its icons.
    void draw(platform::GraphicsContext& g);
    void drawContents(platform::GraphicsContext& g, const platform::Rect& frame);
    void drawIcon(platform::GraphicsContext& g, std::string_view name, bool isEnabled, bool isActive,
                  const platform::Rect& rect);
    void drawGrip(platform::GraphicsContext& g, bool isEnabled, const platform::Rect& rect);
    // Draws the named resource recoloured in one colour (keeping its alpha) into rect; false
    // when there is no such resource.
    bool drawTintedImage(platform::GraphicsContext& g, std::string_view name, const platform::Color& color,
                         const platform::Rect& rect);

    // Tooltips: the control under a point, the shown one and its bubble.
    std::optional<HoveredTooltip> tooltipAt(platform::Point point) const;
    const std::optional<HoveredTooltip>& hoveredTooltip() const { return hoveredTooltip_; }
    void setHoveredTooltip(std::optional<HoveredTooltip> tooltip) { hoveredTooltip_ = std::move(tooltip); }
    void drawHoveredTooltip(platform::GraphicsContext& g);
    // Re-titles a shown tooltip after a change of the interface language.
    void retitleHoveredTooltip();

  private:
    MainToolbarHost& host_;
    // The user's drag of the toolbar, kept for the overlay's life, and the drag under way.
    platform::Size offset_;
    std::optional<platform::Point> dragStartPoint_;
    platform::Size dragStartOffset_;
    // Where the presentation-pen palette was summoned.
    std::optional<platform::Point> teachingPenAnchor_;
    std::optional<HoveredTooltip> hoveredTooltip_;
    // The measured width of the size label's panel, by label.
    mutable std::optional<std::pair<std::string, double>> labelWidthCache_;
    // Icons rendered at the device's scale, by name, colour and size, and the last picture.
    ToolbarIconCache iconCache_;
    // Expires with the toolbar: a deferred button looks before it acts.
    std::shared_ptr<MainToolbar*> lifetime_ = std::make_shared<MainToolbar*>(this);
    // Expires with the toolbar too. Only weak references are ever taken (never locked), so a
    // button whose handler destroyed the overlay can tell, whoever holds lifetime_ locked.
    std::shared_ptr<int> performLifetime_ = std::make_shared<int>(0);
};

}  // namespace tarnix
