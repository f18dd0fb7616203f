#pragma once
// OptionsToolbar: the bar of the tool in use beside the main toolbar and the pop-ups that hang
// off it (corner-radius panel, stroke-style and arrow-type menus, number-type and zoom lists,
// text font and size lists, custom colour panel), as an object of its own. It holds the
// pop-ups' state, the font list's labels and the kept picture of the bar, lays the bar and its
// pop-ups out, hit-tests them, scrolls the text lists and paints all of it. What the bar shows
// of the tools (the active tool's kind and its working style and settings) and what it needs
// of the overlay come through OptionsToolbarHost.
//
// It also routes the presses on the bar and its pop-ups: which control was hit, which pop-up
// opens or closes, the sliders' and steppers' values, the swatches and the lists' choices. What
// a choice does to the overlay (the working style and the tools' settings, the selected
// annotation and its history entry, the saved tool preferences, the cursor) it asks of the host.
//
// Coordinates: view points, y-up. Main thread only.

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/selection_overlay_configuration.h"
#include "overlay/core/toolbar_state/options_toolbar_kind.h"
#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "overlay/core/toolbar_state/options_tooltip_targets.h"
#include "overlay/tools/overlay_tool.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"
#include "settings/app_language.h"

namespace tarnix {

class MainToolbar;

// The text lists of the text and number options.
enum class TextDropdownKind { font, size };

// What the options toolbar reads of the overlay and its tools, and what it asks of it.
class OptionsToolbarHost {
  public:
    virtual ~OptionsToolbarHost() = default;

    virtual const SelectionOverlayConfiguration& configuration() const = 0;
    virtual AppLanguage language() const = 0;
    // How many palette colours the user wants shown.
    virtual int paletteVisibleCount() const = 0;
    virtual std::optional<platform::Rect> currentSelectionRect() const = 0;
    virtual bool isScrollCaptureActive() const = 0;
    virtual MainToolbar& mainToolbar() const = 0;
    // Layout areas of the screens (view coordinates).
    virtual platform::Rect windowScreenBounds() const = 0;
    virtual std::vector<platform::Rect> screenAreasInView() const = 0;
    virtual platform::Rect screenAreaAround(const platform::Rect& rect) const = 0;
    virtual platform::Rect toolbarScreenBounds(platform::Point point) const = 0;
    // The dirty rectangle of the frame being drawn, when it is known.
    virtual std::optional<platform::Rect> frameDirtyRect() const = 0;
    virtual double backingScaleFactor() const = 0;

    // The tool that is on: the bar shows its options (their kind and values come from the tool
    // settings the bar was made with).
    virtual const ActiveTool& activeTool() const = 0;
    // The kind of the selected annotation when it can be edited (no eraser mask touches it).
    virtual std::optional<CaptureAnnotationKind> selectedEditableAnnotationKind() const = 0;

    virtual void setNeedsDisplay() = 0;

    // ---- what a press on the bar asks ----
    // The working style carried to the selected annotation as one history entry.
    virtual void applyWorkingStyleToSelection() = 0;
    // The working colour changed: the marker's cursor shows it.
    virtual void workingColorDidChange() = 0;
    virtual void activateShapeTool(CaptureAnnotationKind kind) = 0;
    virtual void clearAnnotationSelection() = 0;
    // The tools' settings: each is saved with the tool preferences and carried to a selected
    // annotation of its kind.
    virtual void applyArrowTypes(CaptureArrowType start, CaptureArrowType end) = 0;
    virtual void applyMagnifierSettings(CaptureMagnifierShape shape, double zoom) = 0;
    // The number-mark type, with the colour that comes with it, if any.
    virtual void applyNumberMarkType(CaptureNumberMarkType type, std::optional<platform::Color> color) = 0;
    virtual void applyMosaicRedactionType(CaptureMosaicRedactionType type) = 0;
    // The strength of the current redaction type, kept in its range.
    virtual void setMosaicRedactionStrength(int strength) = 0;
    // The typed strength's digits are done.
    virtual void commitMosaicValueEditing() = 0;
    // Clears the document (the eraser's "Clear All").
    virtual void clearAllAnnotations() = 0;
    // The pointer state of a slider's drag, and the cursor.
    virtual void setInteractionMode(OverlayInteractionMode mode) = 0;
    virtual void refreshCursor() = 0;
    virtual void updateCursor(platform::Point point) = 0;
};

class OptionsToolbar {
  public:
    // The bar shows and edits the working style and the tools' settings in `settings`.
    OptionsToolbar(OptionsToolbarHost& host, OverlayToolSettings& settings);
    ~OptionsToolbar();
    OptionsToolbar(const OptionsToolbar&) = delete;
    OptionsToolbar& operator=(const OptionsToolbar&) = delete;

    // The pop-ups' state: which are open, the text lists' wheel remainder, and the custom colour
    // panel (where it stands while open, its hue and which part a drag moves).
    enum class CustomColorPanelDrag { none, field, hue };
    struct Popups {
        bool showsStrokeStyleMenu = false;
        bool showsStartArrowTypeMenu = false;
        bool showsEndArrowTypeMenu = false;
        bool showsCornerRadiusPanel = false;
        std::optional<TextDropdownKind> activeTextDropdown;
        double textDropdownScrollRemainderY = 0;
        bool activeNumberDropdown = false;
        bool activeMagnifierZoomDropdown = false;
        std::optional<platform::Rect> customColorPanelRect;
        double customColorPanelHue = 0;
        CustomColorPanelDrag customColorPanelDrag = CustomColorPanelDrag::none;
    };
    const Popups& popups() const { return popups_; }

    // ---- layout ----
    // The number of palette swatches shown: the palette size setting limited by the palette.
    int colorCount() const;
    std::optional<platform::Rect> frame() const;
    // The control rectangles of the current form (vertical palette in the presentation pen).
    SelectionToolbarState::OptionsToolbarLayout layout(const platform::Rect& frame) const;
    platform::Size verticalSize() const;
    SelectionToolbarState::OptionsToolbarLayout verticalLayout(const platform::Rect& frame) const;
    platform::Rect frameBelow(const platform::Rect& anchor, platform::Size size) const;
    platform::Rect frameUnder(const platform::Rect& buttonIcon, platform::Size size,
                              const platform::Rect& mainToolbarFrame) const;
    double cornerRadiusLabelWidth() const;
    // Every rectangle the bar and its open pop-ups cover (hit areas, cursors); the bar first.
    std::vector<platform::Rect> surfaceRects() const;
    // Tooltips: the titled control of the bar under a point, and whether an open pop-up covers
    // the point (then nothing beneath it shows a tooltip).
    std::optional<SelectionToolbarState::OptionsTooltipTarget> tooltipTarget(platform::Point point) const;
    bool isPointOverPopup(platform::Point point) const;
    // Closes every pop-up and the tooltip.
    void closePopups();
    // Closing some pop-ups, with no redisplay (the caller asks for one): the menus and the
    // corner-radius panel, or one of them; the text, number-type and zoom lists.
    void closeMenus();
    void closeStrokeStyleMenu();
    void closeArrowTypeMenus();
    void closeCornerRadiusPanel();
    void closeLists();
    // Escape's first step: closes the text list, the menus, the corner-radius panel and the
    // custom colour panel; false when none was open. (The number-type and zoom lists close
    // with the tool, in Escape's next step.)
    bool closePopupsForEscape();

    // ---- presses ----
    // Every press the bar and its pop-ups take, in the order the annotating press offers it:
    // first the open text, number-type and zoom lists (before the main toolbar), then, when no
    // main-toolbar control took it, the colour panel, the corner-radius panel, the menus and
    // the bar itself. True when the press was used.
    bool handleMouseDownBeforeMainToolbar(platform::Point point);
    bool handleMouseDownAfterMainToolbar(platform::Point point);
    // The drags a press starts: the colour panel's field or hue strip (true while one runs),
    // and the two sliders, which the view follows in their pointer states.
    bool dragCustomColorPanel(platform::Point point);
    // Ends the colour panel's drag; true when one ran.
    bool endCustomColorPanelDrag();
    void dragCornerRadiusSlider(platform::Point point);
    void dragMosaicValueSlider(platform::Point point);
    // The choices of the lists and of the colour panel.
    void applyTextDropdownOption(TextDropdownKind kind, size_t index);
    void selectNumberMarkType(CaptureNumberMarkType type);
    void selectMagnifierZoom(double zoom);
    void customColorChanged(platform::Color color);
    // Whether the custom swatch, rather than a palette colour, is the chosen one.
    bool isCustomColorSwatchActive() const { return isCustomColorSwatchActive_; }

    // Pop-up rectangles.
    std::optional<platform::Rect> cornerRadiusPanelRect() const;
    platform::Rect strokeStyleMenuRect(const platform::Rect& frame) const;
    platform::Rect arrowTypeMenuRect(bool isEnd, const platform::Rect& frame) const;
    platform::Rect numberTypeDropdownRect(const platform::Rect& frame) const;
    platform::Rect magnifierZoomDropdownRect(const platform::Rect& frame) const;
    std::optional<CaptureNumberMarkType> numberTypeDropdownRow(platform::Point point) const;
    // The custom colour panel's place for a swatch.
    std::optional<platform::Rect> customColorPanelRect() const { return popups_.customColorPanelRect; }

    // ---- the text lists ----
    std::optional<platform::Rect> textDropdownRect(TextDropdownKind kind) const;
    std::vector<platform::Rect> textDropdownRowRects(TextDropdownKind kind, const platform::Rect& rect) const;
    std::pair<std::vector<std::string>, double> fontMenuLabelsAndWidth();
    int textDropdownScrollOffset(TextDropdownKind kind) const {
        return kind == TextDropdownKind::font ? textFontDropdownScrollOffset_ : textSizeDropdownScrollOffset_;
    }
    void setTextDropdownScrollOffset(int offset, TextDropdownKind kind);
    void scrollTextDropdownToCurrentValue(TextDropdownKind kind);
    void toggleTextDropdown(TextDropdownKind kind);
    void toggleMagnifierZoomDropdown();
    // The wheel over an open text list scrolls it; true when the event was used.
    bool scrollTextDropdown(double deltaY, platform::Point point);
    // Measures the font list's labels and draws the list as it would open into a scratch
    // image, so that its faces and glyphs are loaded in idle time rather than in the frame
    // after the press that opens it. Changes no state.
    void prepareFontList();
    // The family the text controls show: the style's, else the system font's, else "System".
    std::string currentTextFontFamily() const;

    // ---- painting ----
    // The bar and its open pop-ups in the composer's order, kept as one picture while nothing
    // it shows changes, so a frame copies pixels.
    void draw(platform::GraphicsContext& g);
    void paint(platform::GraphicsContext& g);
    // Everything the picture depends on, as text.
    std::string pictureKey(const platform::Rect& area, double scale) const;
    void drawBar(platform::GraphicsContext& g);
    void drawCornerRadiusPanel(platform::GraphicsContext& g);
    void drawStrokeStyleMenu(platform::GraphicsContext& g);
    void drawArrowTypeMenus(platform::GraphicsContext& g, bool isEnd);
    void drawNumberTypeDropdown(platform::GraphicsContext& g);
    void drawMagnifierZoomDropdown(platform::GraphicsContext& g);
    void drawTextDropdown(platform::GraphicsContext& g);
    void drawCustomColorPanel(platform::GraphicsContext& g);
    void drawArrowTypeGlyph(platform::GraphicsContext& g, CaptureArrowType type, bool pointsRight,
                            const platform::Color& color, const platform::Rect& rect, double lineWidth);
    void drawArrowTypePicker(platform::GraphicsContext& g, CaptureArrowType type, bool pointsRight,
                             const platform::Rect& rect);

  private:
    using Layout = SelectionToolbarState::OptionsToolbarLayout;
    // The presses, by surface (options_routing.cpp, options_controls.cpp).
    bool handleBarMouseDown(platform::Point point);
    bool handleMosaicOptionsMouseDown(platform::Point point, const platform::Rect& frame);
    bool handleNumberOptionsMouseDown(platform::Point point, const platform::Rect& frame);
    bool handleMagnifierOptionsMouseDown(platform::Point point, const platform::Rect& frame);
    bool handleEraserOptionsMouseDown(platform::Point point, const platform::Rect& frame);
    bool handleStrokeStyleMenuMouseDown(platform::Point point);
    bool handleArrowTypeMenuMouseDown(platform::Point point);
    bool pickArrowType(bool isEnd, platform::Point point, const platform::Rect& frame);
    bool handleTextDropdownMouseDown(platform::Point point);
    bool handleColorSwatchMouseDown(platform::Point point, const platform::Rect& frame);
    void showCustomColorPanel();
    bool handleCustomColorPanelMouseDown(platform::Point point);
    bool handleCornerRadiusPanelMouseDown(platform::Point point);
    // One control changed the working style: it is stored as the tool's style and carried to
    // the selected annotation.
    void applyStyle(const CaptureAnnotationStyle& style);
    // Closes the text list without a redisplay.
    void closeTextDropdown();

    // The frame's dirty rectangle, none while the kept picture is painted.
    std::optional<platform::Rect> dirtyRect() const;
    void drawSeparators(platform::GraphicsContext& g, const platform::Rect& frame, const Layout& layout);
    void drawColorSwatches(platform::GraphicsContext& g, const Layout& layout);
    void drawStrokeWidths(platform::GraphicsContext& g, const Layout& layout);
    void drawShapeFillToggle(platform::GraphicsContext& g, const Layout& layout);
    void drawShapeModeButtons(platform::GraphicsContext& g, const Layout& layout);
    void drawArrowTypeControls(platform::GraphicsContext& g, const Layout& layout);
    void drawStrokeStyleControl(platform::GraphicsContext& g, const Layout& layout);
    void drawEraserModeButtons(platform::GraphicsContext& g, const Layout& layout);
    void drawMosaicOptions(platform::GraphicsContext& g, const platform::Rect& frame, const Layout& layout);
    void drawMosaicRectangleIcon(platform::GraphicsContext& g, bool highlighted, const platform::Rect& rect);
    void drawMosaicValueSlider(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawTextOptions(platform::GraphicsContext& g, const Layout& layout);
    void drawNumberOptions(platform::GraphicsContext& g, const Layout& layout);
    void drawMagnifierShapeButtons(platform::GraphicsContext& g, const Layout& layout);
    void drawTextStyleToggle(platform::GraphicsContext& g, std::string_view imageName, bool isOn,
                             const platform::Rect& rect);
    void drawNumberTypeField(platform::GraphicsContext& g, const platform::Rect& rect);
    void drawCornerRadiusValueField(platform::GraphicsContext& g,
                                    const SelectionToolbarState::CornerRadiusPanelLayout& parts);
    void drawTextDropdownScrollIndicator(platform::GraphicsContext& g, TextDropdownKind kind,
                                         const platform::Rect& rect);

    OptionsToolbarHost& host_;
    OverlayToolSettings& settings_;
    Popups popups_;
    bool isCustomColorSwatchActive_ = false;
    int textFontDropdownScrollOffset_ = 0;
    int textSizeDropdownScrollOffset_ = 0;
    struct TextFontMenuCache {
        std::vector<std::string> families;
        AppLanguage language = AppLanguage::zhHans;
        std::vector<std::string> labels;
        double width = 154;
    };
    std::optional<TextFontMenuCache> textFontMenuCache_;
    bool isFontMenuWarmUpScheduled_ = false;
    struct Picture {
        std::string key;
        QImage image;
        platform::Rect area;
    };
    std::optional<Picture> picture_;
    bool isPaintingPicture_ = false;
    // Expires with the toolbar: the font list's idle preparation looks before it runs.
    std::shared_ptr<OptionsToolbar*> lifetime_ = std::make_shared<OptionsToolbar*>(this);
};

}  // namespace tarnix
