// What a press on the options toolbar and its menus and lists does: which control was hit,
// which pop-up opens or closes, which tool setting changes, and whether the press is used.
// Every style change becomes the working style, is stored as the tool's style (and saved) and
// is then carried to the selected annotation, through the host.

#include <algorithm>
#include <cmath>

#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/options_toolbar.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
using K = OptionsToolbarKind;
using Kind = CaptureAnnotationKind;
namespace state = SelectionToolbarState;
namespace draw = options_drawing;

namespace {

// Grows the rect by dx and dy on each side before testing: with 3 and 5, a 20 by 20 button takes
// presses over 26 by 30. The emptiness test must come first, since an empty rect would gain an
// area once grown.
bool hitGrown(const std::optional<Rect>& r, Point p, double dx, double dy) {
    return r && !r->isEmpty() && r->insetBy(-dx, -dy).contains(p);
}

// A control missing from the current layout is an unset optional and is simply never hit, so
// callers need no check on the tool kind.
bool hit(const std::optional<Rect>& r, Point p) {
    return r && r->contains(p);
}

// Guards both the bar's stroke style button and the menu itself, so a menu flag still set under
// another tool kind has no effect there.
bool hasStrokeStyle(K kind) {
    return kind == K::shape || kind == K::arrow || kind == K::brush;
}

}  // namespace

// ---- The order of the annotating press ----

bool OptionsToolbar::handleMouseDownBeforeMainToolbar(Point p) {
    // Open lists get the press first. The number and zoom lists are handled inside the bar's own
    // handlers, so the whole bar is tried for them. A false result may still have closed a list on
    // the way.
    if (popups_.activeTextDropdown && handleTextDropdownMouseDown(p)) return true;
    if (popups_.activeNumberDropdown && handleBarMouseDown(p)) return true;
    if (popups_.activeMagnifierZoomDropdown && handleBarMouseDown(p)) return true;
    return false;
}

// Pop-ups are tried before the bar because the bar handler closes the open menus on a press
// outside its frame. Asked first, it would shut a menu before the row under the press could be
// picked.
bool OptionsToolbar::handleMouseDownAfterMainToolbar(Point p) {
    if (popups_.customColorPanelRect && handleCustomColorPanelMouseDown(p)) return true;
    return handleCornerRadiusPanelMouseDown(p) || handleStrokeStyleMenuMouseDown(p) ||
           handleArrowTypeMenuMouseDown(p) || handleBarMouseDown(p);
}

// currentStyle must be assigned first: the two calls after it are not handed the style, only the
// tool or nothing at all.
void OptionsToolbar::applyStyle(const CaptureAnnotationStyle& style) {
    settings_.currentStyle = style;
    settings_.storeWorkingStyle(host_.activeTool());
    host_.applyWorkingStyleToSelection();
}

// Clears the leftover scroll distance along with the list, so it does not carry over into the next
// one opened. It does not request a redraw; the caller does that.
void OptionsToolbar::closeTextDropdown() {
    if (!popups_.activeTextDropdown) return;
    popups_.activeTextDropdown.reset();
    popups_.textDropdownScrollRemainderY = 0;
}

// ---- The bar ----

bool OptionsToolbar::handleBarMouseDown(Point p) {
    const auto frame = this->frame();
    if (!frame) return false;
    const Rect f = *frame;
    // A press outside an open list closes it here and returns false, so the same press goes on to
    // the control beneath it.
    if (handleTextDropdownMouseDown(p)) return true;
    auto closeShownTextDropdown = [this] {
        if (!popups_.activeTextDropdown) return;
        closeTextDropdown();
        host_.setNeedsDisplay();
    };
    // A control that changes one value of the working style.
    auto restyle = [&](auto change) {
        // Works on a copy, so change touches one field and the rest of the working style goes
        // through applyStyle unaltered.
        closeShownTextDropdown();
        CaptureAnnotationStyle style = settings_.currentStyle;
        change(style);
        applyStyle(style);
        host_.setNeedsDisplay();
        return true;
    };
    const K kind = settings_.optionsKind(host_.activeTool());
    // These four kinds have handlers of their own and never reach the code below, which serves
    // text and the kinds with stroke widths, shapes or arrow ends.
    switch (kind) {
        case K::mosaic:
            closeShownTextDropdown();
            return handleMosaicOptionsMouseDown(p, f);
        case K::number:
            return handleNumberOptionsMouseDown(p, f);
        case K::magnifier:
            return handleMagnifierOptionsMouseDown(p, f);
        case K::eraser:
            return handleEraserOptionsMouseDown(p, f);
        default:
            break;
    }
    const auto layout = this->layout(f);
    const std::vector<double> widths = state::optionsStrokeWidths(kind);
    if (kind == K::text) {
        if (layout.textBold.contains(p))
            return restyle([](CaptureAnnotationStyle& s) { s.textBold = !s.textBold; });
        if (layout.textItalic.contains(p))
            return restyle([](CaptureAnnotationStyle& s) { s.textItalic = !s.textItalic; });
        // Unlike the controls around them, the font and size buttons do not close the open list
        // first: the toggle has to see whether its own list is open, or a second press could not
        // shut it.
        if (layout.textFont.contains(p)) {
            toggleTextDropdown(TextDropdownKind::font);
            return true;
        }
        if (layout.textSize.contains(p)) {
            toggleTextDropdown(TextDropdownKind::size);
            return true;
        }
    }
    const bool isPenPalette = host_.configuration().isTeachingPen;
    // The teaching pen's palette gives each width button only 1 of extra room at the sides instead
    // of 3; above and below it is 5 for both.
    const double slop = isPenPalette ? 1 : 3;
    // Buttons and widths are paired by index, so both lengths bound the loop. Where grown buttons
    // overlap, the earlier one wins.
    for (size_t i = 0; i < layout.strokeWidths.size() && i < widths.size(); ++i) {
        if (!hitGrown(layout.strokeWidths[i], p, slop, 5)) continue;
        return restyle([width = widths[i]](CaptureAnnotationStyle& s) { s.strokeWidth = width; });
    }
    if (hit(layout.fillToggle, p))
        return restyle([](CaptureAnnotationStyle& s) { s.fillEnabled = !s.fillEnabled; });
    if (layout.rectangleMode) {
        // The opener has its own hit area, so a press there counts even if it lies outside the
        // button. Both switch to the rectangle, but only the opener toggles the corner radius
        // panel, and the teaching pen has no opener.
        const bool opener = !isPenPalette && state::cornerRadiusOpenerRect(*layout.rectangleMode).contains(p);
        if (opener || layout.rectangleMode->contains(p)) {
            closeShownTextDropdown();
            host_.activateShapeTool(Kind::rectangle);
            host_.applyWorkingStyleToSelection();
            if (opener) {
                popups_.showsCornerRadiusPanel = !popups_.showsCornerRadiusPanel;
                popups_.showsStrokeStyleMenu = popups_.showsStartArrowTypeMenu =
                    popups_.showsEndArrowTypeMenu = false;
            }
            host_.setNeedsDisplay();
            return true;
        }
    }
    if (hit(layout.ellipseMode, p)) {
        closeShownTextDropdown();
        host_.activateShapeTool(Kind::ellipse);
        // The corner radius panel is opened from the rectangle button, so choosing the ellipse
        // closes it.
        popups_.showsCornerRadiusPanel = false;
        host_.applyWorkingStyleToSelection();
        host_.setNeedsDisplay();
        return true;
    }
    if (hasStrokeStyle(kind) && layout.strokeStyle.contains(p)) {
        closeShownTextDropdown();
        popups_.showsStrokeStyleMenu = !popups_.showsStrokeStyleMenu;
        popups_.showsCornerRadiusPanel = popups_.showsStartArrowTypeMenu = popups_.showsEndArrowTypeMenu =
            false;
        host_.setNeedsDisplay();
        return true;
    }
    if (hit(layout.startArrowType, p) || hit(layout.endArrowType, p)) {
        // Should both ends report a hit, the end menu wins. The chosen menu is toggled and the
        // other one closed, so the two are not left open together.
        const bool isEnd = hit(layout.endArrowType, p);
        closeShownTextDropdown();
        bool& own = isEnd ? popups_.showsEndArrowTypeMenu : popups_.showsStartArrowTypeMenu;
        own = !own;
        (isEnd ? popups_.showsStartArrowTypeMenu : popups_.showsEndArrowTypeMenu) = false;
        popups_.showsStrokeStyleMenu = popups_.showsCornerRadiusPanel = false;
        host_.setNeedsDisplay();
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) return true;
    // A press on a bare part of the bar is used up but changes nothing, and open menus stay open.
    if (f.contains(p)) return true;
    // Outside the bar, whatever is open closes, yet the result is false: dismissing a menu does
    // not use the press, and the caller can pass it on.
    closeShownTextDropdown();
    if (popups_.showsStrokeStyleMenu || popups_.showsCornerRadiusPanel || popups_.showsStartArrowTypeMenu ||
        popups_.showsEndArrowTypeMenu) {
        closeMenus();
        host_.setNeedsDisplay();
    }
    return false;
}

bool OptionsToolbar::handleMosaicOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = this->layout(f);
    const bool isPenPalette = host_.configuration().isTeachingPen;
    // Typed digits end with any press away from the number.
    if (settings_.mosaicValueEditingText &&
        (isPenPalette || !state::mosaicValueTextRect(state::mosaicValueSliderRect(f)).contains(p)))
        host_.commitMosaicValueEditing();
    const double slop = isPenPalette ? 1 : 3;
    // Brush widths by button index: the first button gives 15, the second 25, the third 35.
    static constexpr double sizes[] = {15, 25, 35};
    for (size_t i = 0; i < layout.strokeWidths.size() && i < 3; ++i) {
        if (!hitGrown(layout.strokeWidths[i], p, slop, 5)) continue;
        CaptureAnnotationStyle style = settings_.currentStyle;
        style.strokeWidth = sizes[i];
        settings_.currentStyle = style;
        // The brush sizes choose the brush; the rectangle's selection does not follow.
        if (settings_.currentShapeKind != Kind::mosaicStroke) {
            host_.clearAnnotationSelection();
            host_.activateShapeTool(Kind::mosaicStroke);
            // The style is read again after the tool is activated, so whatever other values the
            // activation leaves are kept and only the width is replaced by the pressed size.
            style = settings_.currentStyle;
            style.strokeWidth = sizes[i];
            settings_.currentStyle = style;
        }
        settings_.storeWorkingStyle(host_.activeTool());
        // The new width reaches the selection only if that is a brush stroke; a selected mosaic
        // rectangle keeps its style.
        if (host_.selectedEditableAnnotationKind() == Kind::mosaicStroke)
            host_.applyWorkingStyleToSelection();
        host_.refreshCursor();
        host_.setNeedsDisplay();
        return true;
    }
    // In the teaching pen's layout the strokeStyle slot holds the strength slider, and there is no
    // number field to type in.
    const Rect slider = isPenPalette ? layout.strokeStyle : state::mosaicValueSliderRect(f);
    // The strength's number at the slider's right end takes typed digits (kept in 5...20).
    if (!isPenPalette && state::mosaicValueTextRect(slider).contains(p)) {
        // Setting this optional is what marks the number as being edited; the check at the top of
        // this method ends the edit on a later press elsewhere. The number is tested before the
        // slider, which would otherwise start a drag.
        settings_.mosaicValueEditingText = std::string();
        host_.setNeedsDisplay();
        return true;
    }
    if (slider.contains(p)) {
        host_.setNeedsDisplay();
        // The press itself already moves the value to that spot; the interaction mode set next
        // lets the following mouse moves continue the drag.
        dragMosaicValueSlider(p);
        host_.setInteractionMode(OverlayInteractionMode::draggingMosaicValue);
        return true;
    }
    if (hit(layout.rectangleMode, p)) {
        // Pressing the rectangle while it is already the current shape keeps the selection; coming
        // from another shape drops it.
        if (settings_.currentShapeKind != Kind::mosaicRectangle) host_.clearAnnotationSelection();
        host_.activateShapeTool(Kind::mosaicRectangle);
        host_.setNeedsDisplay();
        return true;
    }
    const Rect toggle = isPenPalette ? layout.fillToggle.value_or(Rect()) : state::mosaicTypeToggleRect(f);
    if (toggle.contains(p)) {
        host_.applyMosaicRedactionType(settings_.mosaicRedactionType ==
                                               CaptureMosaicRedactionType::gaussianBlur
                                           ? CaptureMosaicRedactionType::pixelMosaic
                                           : CaptureMosaicRedactionType::gaussianBlur);
        // The toggle's title names the type it shows: the tooltip changes with the click.
        host_.mainToolbar().setHoveredTooltip(host_.mainToolbar().tooltipAt(p));
        host_.setNeedsDisplay();
        return true;
    }
    return f.contains(p);
}

bool OptionsToolbar::handleNumberOptionsMouseDown(Point p, const Rect& f) {
    // The list's rows are tested before the frame check further down, which would treat a row
    // outside the bar as a press elsewhere and close the list without choosing.
    if (const auto row = numberTypeDropdownRow(p)) {
        selectNumberMarkType(*row);
        popups_.activeNumberDropdown = false;
        host_.setNeedsDisplay();
        return true;
    }
    const auto layout = this->layout(f);
    if (layout.numberMarkType.contains(p)) {
        closeTextDropdown();
        popups_.activeMagnifierZoomDropdown = false;
        // Toggled rather than set, so a second press on the button closes the list. The other
        // pop-ups are closed alongside.
        popups_.activeNumberDropdown = !popups_.activeNumberDropdown;
        closeMenus();
        host_.setNeedsDisplay();
        return true;
    }
    if (layout.numberSize.contains(p)) {
        popups_.activeNumberDropdown = false;
        toggleTextDropdown(TextDropdownKind::size);
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) {
        popups_.activeNumberDropdown = false;
        return true;
    }
    // Outside the bar both lists close and the press is left for others. A press on a bare part of
    // the bar falls through to the end instead, used and with the lists untouched.
    if (!f.contains(p)) {
        popups_.activeNumberDropdown = false;
        closeTextDropdown();
        host_.setNeedsDisplay();
        return false;
    }
    return true;
}

bool OptionsToolbar::handleMagnifierOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = this->layout(f);
    if (popups_.activeMagnifierZoomDropdown) {
        const Rect list = magnifierZoomDropdownRect(f);
        if (list.contains(p)) {
            for (int i = 1; i <= 4; ++i) {
                // Rows count down from the top edge, with y growing upwards and a margin of 4.
                // With maxY at 200, row 1 spans 172 to 196 and row 4 spans 100 to 124. A press on
                // the margin is used but picks nothing, and the list stays open.
                const Rect row(list.minX() + 4, list.maxY() - 4 - 24 * i, list.width() - 8, 24);
                if (row.contains(p)) {
                    selectMagnifierZoom(state::kMagnifierZoomOptions[i - 1]);
                    break;
                }
            }
            return true;
        }
        // The zoom button is left out of this closing: if the list were shut here, the toggle
        // further down would open it again at once.
        if (!layout.magnifierZoom.contains(p)) {
            popups_.activeMagnifierZoomDropdown = false;
            host_.setNeedsDisplay();
        }
    }
    auto chooseShape = [&](CaptureMagnifierShape shape) {
        popups_.activeMagnifierZoomDropdown = false;
        // The host takes shape and zoom together, so the current zoom is passed along unchanged.
        host_.applyMagnifierSettings(shape, settings_.magnifierZoom);
        host_.setNeedsDisplay();
        return true;
    };
    if (hit(layout.rectangleMode, p)) return chooseShape(CaptureMagnifierShape::rectangle);
    if (hit(layout.ellipseMode, p)) return chooseShape(CaptureMagnifierShape::circle);
    if (layout.magnifierZoom.contains(p)) {
        toggleMagnifierZoomDropdown();
        return true;
    }
    if (f.contains(p)) return true;
    if (popups_.activeMagnifierZoomDropdown) {
        popups_.activeMagnifierZoomDropdown = false;
        host_.setNeedsDisplay();
    }
    return false;
}

bool OptionsToolbar::handleEraserOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = this->layout(f);
    auto chooseMode = [&](OverlayEraserMode mode) {
        settings_.eraserMode = mode;
        // The eraser mode is not part of the annotation style, so it bypasses applyStyle and has
        // to be saved here.
        settings_.save();
        host_.refreshCursor();
        host_.updateCursor(p);
        host_.setNeedsDisplay();
        return true;
    };
    if (hitGrown(layout.eraserPointMode, p, 3, 5)) return chooseMode(OverlayEraserMode::point);
    if (hitGrown(layout.eraserRectangleMode, p, 3, 5)) return chooseMode(OverlayEraserMode::rectangle);
    // Clearing everything is a one-time action: the eraser mode stays as it was.
    if (hitGrown(layout.eraserClearAll, p, 3, 5)) {
        host_.clearAllAnnotations();
        host_.updateCursor(p);
        host_.setNeedsDisplay();
        return true;
    }
    return f.contains(p);
}

// ---- Menus ----

bool OptionsToolbar::handleStrokeStyleMenuMouseDown(Point p) {
    const K kind = settings_.optionsKind(host_.activeTool());
    if (!popups_.showsStrokeStyleMenu || !hasStrokeStyle(kind)) return false;
    const auto f = frame();
    if (!f) return false;
    const Rect menu = strokeStyleMenuRect(*f);
    if (!menu.contains(p)) return false;
    const auto options = state::strokePatternOptions(kind);
    const auto row = state::popupMenuRow(p, int(options.size()), menu);
    // A press on the menu's border or on a disabled pattern is used up, but the menu stays open
    // and the style unchanged.
    if (!row || !options[size_t(*row)].isEnabled) return true;
    CaptureAnnotationStyle style = settings_.currentStyle;
    style.strokePattern = options[size_t(*row)].pattern;
    applyStyle(style);
    popups_.showsStrokeStyleMenu = false;
    host_.setNeedsDisplay();
    platform::systemLogf("tarnix overlay selected stroke pattern=%ld", long(toRaw(style.strokePattern)));
    return true;
}

bool OptionsToolbar::handleArrowTypeMenuMouseDown(Point p) {
    // A press outside the open menu returns false and so reaches the bar handler, which can toggle
    // the menu or close it.
    if (!popups_.showsStartArrowTypeMenu && !popups_.showsEndArrowTypeMenu) return false;
    const auto f = frame();
    if (!f) return false;
    if (popups_.showsStartArrowTypeMenu && pickArrowType(false, p, *f)) return true;
    if (popups_.showsEndArrowTypeMenu && pickArrowType(true, p, *f)) return true;
    return false;
}

// A head-only type (solid or hollow arrow) at one end leaves the other end bare.
bool OptionsToolbar::pickArrowType(bool isEnd, Point p, const Rect& f) {
    const Rect menu = arrowTypeMenuRect(isEnd, f);
    if (!menu.contains(p)) return false;
    // The row count must not exceed the entries in kArrowTypeMenuOrder, because the row indexes it
    // directly with no further check.
    const auto row = state::popupMenuRow(p, 7, menu);
    if (!row) return true;
    const CaptureArrowType t = state::kArrowTypeMenuOrder[*row];
    // Both ends are worked out on local copies and handed over in one call. With a solid arrow at
    // the start, picking a plain type for the end clears the start, while picking none for the end
    // leaves the start alone.
    CaptureArrowType start = settings_.startArrowType, end = settings_.endArrowType;
    CaptureArrowType& picked = isEnd ? end : start;
    CaptureArrowType& opposite = isEnd ? start : end;
    auto isHeadOnly = [](CaptureArrowType type) {
        return type == CaptureArrowType::solidArrow || type == CaptureArrowType::hollowArrow;
    };
    if (isHeadOnly(t) || (t != CaptureArrowType::none && isHeadOnly(opposite)))
        opposite = CaptureArrowType::none;
    picked = t;
    (isEnd ? popups_.showsEndArrowTypeMenu : popups_.showsStartArrowTypeMenu) = false;
    host_.applyArrowTypes(start, end);
    host_.setNeedsDisplay();
    return true;
}

// ---- Number type and magnifier zoom ----

// A check mark is green and a cross red; going back to numbers takes the palette's first colour.
void OptionsToolbar::selectNumberMarkType(CaptureNumberMarkType t) {
    std::optional<Color> color;
    if (t == CaptureNumberMarkType::check) color = draw::kSystemGreen;
    if (t == CaptureNumberMarkType::cross) color = draw::kSystemRed;
    // Choosing numbers while numbers are already set leaves the colour unset, so a repeated choice
    // does not force the palette's first colour.
    if (t == CaptureNumberMarkType::number && settings_.numberMarkType != CaptureNumberMarkType::number) {
        color = SelectionToolbarState::standardPalette().front();
        color->alpha = 1;
    }
    // The mark now brings its own colour, so the custom swatch no longer shows as the active one.
    if (color) isCustomColorSwatchActive_ = false;
    host_.applyNumberMarkType(t, color);
    host_.setNeedsDisplay();
}

void OptionsToolbar::selectMagnifierZoom(double zoom) {
    host_.applyMagnifierSettings(settings_.magnifierShape, zoom);
    popups_.activeMagnifierZoomDropdown = false;
    host_.setNeedsDisplay();
}

// ---- Text font and size lists ----

void OptionsToolbar::applyTextDropdownOption(TextDropdownKind kind, size_t index) {
    // Number marks keep their size in the same textSize field as text, but choose from their own
    // list of sizes and have no font to set.
    const bool isNumber = host_.activeTool().isNumberMark();
    CaptureAnnotationStyle style = settings_.currentStyle;
    if (kind == TextDropdownKind::size) {
        const auto& options = isNumber ? state::numberSizeOptions() : state::textSizeOptions();
        if (index >= options.size()) return;
        // Sizes are held to 3 to 72 for text and 1 to 72 for number marks: an option of 96 would
        // become 72, and 2 would become 3 for text only.
        style.textSize = std::max(std::min(options[index], 72.0), isNumber ? 1.0 : 3.0);
    } else {
        if (isNumber) return;
        const auto families = state::TextFontCatalog::fontFamilies();
        if (index >= families.size()) return;
        style.textFontFamily = families[index];
    }
    applyStyle(style);
    host_.setNeedsDisplay();
}

bool OptionsToolbar::handleTextDropdownMouseDown(Point p) {
    if (!popups_.activeTextDropdown) return false;
    const TextDropdownKind kind = *popups_.activeTextDropdown;
    const auto rect = textDropdownRect(kind);
    if (!rect) return false;
    auto close = [this] {
        closeTextDropdown();
        host_.setNeedsDisplay();
    };
    if (rect->contains(p)) {
        const auto slotRects = textDropdownRowRects(kind, *rect);
        for (size_t i = 0; i < slotRects.size(); ++i) {
            if (!slotRects[i].contains(p)) continue;
            // The slots are the visible rows, so the scroll offset is added: with an offset of 5,
            // the third slot (i = 2) picks option 7. An index past the end of the options changes
            // nothing.
            applyTextDropdownOption(kind, i + size_t(textDropdownScrollOffset(kind)));
            close();
            break;
        }
        return true;
    }
    if (const auto f = frame()) {
        const auto layout = this->layout(*f);
        // The size list serves both text and number marks, so the button it belongs to depends on
        // the current tool.
        const Rect anchor = kind == TextDropdownKind::font                           ? layout.textFont
                            : settings_.optionsKind(host_.activeTool()) == K::number ? layout.numberSize
                                                                                     : layout.textSize;
        // A press on the list's own button leaves it open and unhandled, so that the bar's toggle
        // closes it. Closing it here would make that toggle reopen it.
        if (anchor.contains(p)) return false;
    }
    close();
    return false;
}

}  // namespace tarnix
