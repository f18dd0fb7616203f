// Where the options toolbar stands and which controls it carries: its kind from the active
// tool, its frame beside the main toolbar (or beside the presentation pen's palette), the
// layout of its controls, and closing every pop-up that hangs off the toolbars.

#include <algorithm>
#include <cmath>

#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/options_toolbar.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;
using BarKind = OptionsToolbarKind;
namespace state = SelectionToolbarState;

// Clamped to the range from zero to the length of the standard palette, so an index below this
// count can be used on the palette directly, as drawColorSwatches does. A negative count from the
// host gives 0.
int OptionsToolbar::colorCount() const {
    return std::max(
        0, std::min(host_.paletteVisibleCount(), int(SelectionToolbarState::standardPalette().size())));
}

// Worked out anew from the host's state on each call. An empty result means the bar is not shown,
// and surfaceRects, tooltipTarget and drawBar all stop on it.
std::optional<Rect> OptionsToolbar::frame() const {
    if (host_.isScrollCaptureActive()) return std::nullopt;
    if (!hasOptionsToolbar(host_.activeTool().family)) return std::nullopt;
    if (!host_.currentSelectionRect() || !host_.configuration().showsMainToolbar) return std::nullopt;
    const BarKind kind = settings_.optionsKind(host_.activeTool());
    // The teaching pen has a vertical bar beside its palette. The palette sets the position, while
    // the anchor is used only to find the screen bounds; without either one there is no bar.
    if (host_.configuration().isTeachingPen) {
        const auto anchor = host_.mainToolbar().teachingPenAnchor();
        const auto palette = host_.mainToolbar().frame();
        if (!anchor || !palette) return std::nullopt;
        return state::verticalOptionsToolbarFrame(*palette, verticalSize(),
                                                  host_.toolbarScreenBounds(*anchor));
    }
    const auto main = host_.mainToolbar().frame();
    if (!main) return std::nullopt;
    const int count = colorCount();
    const Size size(state::optionsToolbarWidth(count, kind), state::optionsToolbarHeight(count, kind));
    // These three kinds are placed against the main toolbar as a whole; brush, marker, mosaic and
    // eraser are placed under their own button instead.
    if (kind == BarKind::shape || kind == BarKind::arrow || kind == BarKind::text)
        return frameBelow(*main, size);
    std::optional<MainToolbarButton> own;
    if (kind == BarKind::brush) own = MainToolbarButton::pen;
    if (kind == BarKind::marker) own = MainToolbarButton::marker;
    if (kind == BarKind::mosaic) own = MainToolbarButton::mosaic;
    if (kind == BarKind::eraser) own = MainToolbarButton::eraser;
    // A button missing from buttonRects ends the loop without a return, and control then falls
    // through to the general placement below.
    if (own) {
        for (const auto& [button, rect] : host_.mainToolbar().buttonRects(*main))
            if (button == *own) return frameUnder(rect, size, *main);
    }
    // Number, magnifier, and a tool whose button is hidden: placed around the main toolbar
    // as a toolbar is placed around a selection, inside positions allowed.
    return state::toolbarFrame(size, *main, host_.windowScreenBounds(), true, host_.screenAreasInView());
}

Rect OptionsToolbar::frameBelow(const Rect& anchor, Size size) const {
    return state::optionsToolbarFrameBelow(anchor, size, host_.screenAreaAround(anchor));
}

// The screen area is looked up around the main toolbar and not around the button, so this
// placement works with the same area as frameBelow gets from frame().
Rect OptionsToolbar::frameUnder(const Rect& buttonIcon, Size size, const Rect& mainToolbarFrame) const {
    return state::optionsToolbarFrameUnder(buttonIcon, size, mainToolbarFrame,
                                           host_.screenAreaAround(mainToolbarFrame));
}

// Needs no frame, because frame() calls it to find one. It takes the same colour count and kind as
// verticalLayout, so the controls fit the size that was reserved for them.
Size OptionsToolbar::verticalSize() const {
    return state::verticalOptionsToolbarSize(colorCount(), settings_.optionsKind(host_.activeTool()));
}

state::OptionsToolbarLayout OptionsToolbar::verticalLayout(const Rect& frame) const {
    return state::verticalOptionsToolbarLayout(colorCount(), settings_.optionsKind(host_.activeTool()),
                                               frame);
}

// Branches on the same teaching-pen setting as frame(), so a vertical frame gets a vertical
// layout. The rectangle passed in should be the one frame() returned.
state::OptionsToolbarLayout OptionsToolbar::layout(const Rect& frame) const {
    if (host_.configuration().isTeachingPen) return verticalLayout(frame);
    return state::optionsToolbarLayout(colorCount(), settings_.optionsKind(host_.activeTool()), frame);
}

// Resets the lists, the menus and the custom colour panel in one go. It can be called with nothing
// open, as each reset then leaves the state as it was.
void OptionsToolbar::closePopups() {
    if (popups_.activeTextDropdown) {
        popups_.activeTextDropdown.reset();
        // Cleared with the list, so that a leftover fraction of a scroll step does not move the
        // next list that opens.
        popups_.textDropdownScrollRemainderY = 0;
        host_.setNeedsDisplay();
    }
    if (popups_.activeMagnifierZoomDropdown) {
        popups_.activeMagnifierZoomDropdown = false;
        host_.setNeedsDisplay();
    }
    popups_.activeNumberDropdown = false;
    popups_.showsStrokeStyleMenu = false;
    popups_.showsCornerRadiusPanel = false;
    popups_.showsStartArrowTypeMenu = false;
    popups_.showsEndArrowTypeMenu = false;
    if (popups_.customColorPanelRect) {
        popups_.customColorPanelRect.reset();
        host_.setNeedsDisplay();
    }
    host_.mainToolbar().setHoveredTooltip(std::nullopt);
}

// Leaves the drop-down lists and the custom colour panel alone. No redraw is requested here or in
// the three narrower methods below, so a caller that needs the change on screen has to ask for it.
void OptionsToolbar::closeMenus() {
    popups_.showsStrokeStyleMenu = popups_.showsCornerRadiusPanel = popups_.showsStartArrowTypeMenu =
        popups_.showsEndArrowTypeMenu = false;
}

void OptionsToolbar::closeStrokeStyleMenu() {
    popups_.showsStrokeStyleMenu = false;
}

void OptionsToolbar::closeArrowTypeMenus() {
    popups_.showsStartArrowTypeMenu = popups_.showsEndArrowTypeMenu = false;
}

void OptionsToolbar::closeCornerRadiusPanel() {
    popups_.showsCornerRadiusPanel = false;
}

// The counterpart of closeMenus for the text, number and magnifier lists; menus and the custom
// colour panel stay as they are.
void OptionsToolbar::closeLists() {
    closeTextDropdown();
    popups_.activeNumberDropdown = popups_.activeMagnifierZoomDropdown = false;
}

// The result tells the caller whether the key press closed something: true after closing, false
// when nothing was changed.
bool OptionsToolbar::closePopupsForEscape() {
    // Read before the resets below, which would make it false. The optional members count as open
    // when they hold a value, even an enumerator equal to zero.
    const bool anyOpen = popups_.activeTextDropdown || popups_.showsStrokeStyleMenu ||
                         popups_.showsCornerRadiusPanel || popups_.showsStartArrowTypeMenu ||
                         popups_.showsEndArrowTypeMenu || popups_.customColorPanelRect;
    if (!anyOpen) return false;
    closeTextDropdown();
    closeMenus();
    popups_.customColorPanelRect.reset();
    return true;
}

// The English label is measured, with 18 points added and the sum rounded up, but never below 78.
// A text 70.2 wide gives 89, and one 55 wide gives 78.
double OptionsToolbar::cornerRadiusLabelWidth() const {
    if (host_.language() != AppLanguage::english) return 78;
    const auto attributes = options_drawing::textAttributes(11, platform::SystemFontWeight::regular, false,
                                                            options_drawing::kLabel);
    return std::max(78.0, std::ceil(options_drawing::textWidth("Corner Radius", attributes) + 8 + 10));
}

// The bar comes first and the open pop-ups after it; isPointOverPopup relies on that order. draw()
// joins the same rectangles to size its picture, so a pop-up left out here would be cut off and
// would not be hit.
std::vector<Rect> OptionsToolbar::surfaceRects() const {
    std::vector<Rect> rects;
    const auto frame = this->frame();
    if (!frame) return rects;
    rects.push_back(*frame);
    const BarKind kind = settings_.optionsKind(host_.activeTool());
    if (auto panel = cornerRadiusPanelRect(); panel && popups_.showsCornerRadiusPanel)
        rects.push_back(*panel);
    // Must stay the same test as in paint(), so that space is reserved exactly when the menu is
    // painted.
    if (popups_.showsStrokeStyleMenu &&
        (kind == BarKind::shape || kind == BarKind::arrow || kind == BarKind::brush))
        rects.push_back(strokeStyleMenuRect(*frame));
    if (popups_.showsStartArrowTypeMenu) rects.push_back(arrowTypeMenuRect(false, *frame));
    if (popups_.showsEndArrowTypeMenu) rects.push_back(arrowTypeMenuRect(true, *frame));
    // The kind is tested too, so a flag still set after a change of tool adds no rectangle for the
    // wrong bar.
    if (popups_.activeNumberDropdown && kind == BarKind::number)
        rects.push_back(numberTypeDropdownRect(*frame));
    if (popups_.activeMagnifierZoomDropdown && kind == BarKind::magnifier)
        rects.push_back(magnifierZoomDropdownRect(*frame));
    if (popups_.activeTextDropdown)
        if (auto r = textDropdownRect(*popups_.activeTextDropdown)) rects.push_back(*r);
    if (popups_.customColorPanelRect) rects.push_back(*popups_.customColorPanelRect);
    return rects;
}

// Hit-tests against the same layout that drawBar paints from, so the tooltips follow the controls
// when the bar moves or changes kind.
std::optional<state::OptionsTooltipTarget> OptionsToolbar::tooltipTarget(Point p) const {
    const auto frame = this->frame();
    if (!frame) return std::nullopt;
    state::OptionsTooltipContext context;
    context.kind = settings_.optionsKind(host_.activeTool());
    context.isPenPalette = host_.configuration().isTeachingPen;
    context.frame = *frame;
    context.colorCount = colorCount();
    context.isPixelMosaic = settings_.mosaicRedactionType == CaptureMosaicRedactionType::pixelMosaic;
    return state::optionsTooltipTarget(p, this->layout(*frame), context);
}

bool OptionsToolbar::isPointOverPopup(Point p) const {
    const std::vector<Rect> surfaces = surfaceRects();
    // The first surface is the bar itself; the rest are its open pop-ups.
    for (size_t i = 1; i < surfaces.size(); ++i)
        if (surfaces[i].contains(p)) return true;
    return false;
}

}  // namespace tarnix
