// What a press on the options toolbar and its pop-ups does: which control was hit, which tool
// state changes, which pop-up opens or closes, and whether the press is used. Every style
// change is stored as the tool's style (and saved) and then carried to the selected annotation.

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/state/option_lists.h"
#include "overlay/toolbars/state/options_color_panel.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
using K = OptionsToolbarKind;
namespace state = SelectionToolbarState;
namespace draw = options_drawing;

namespace {

bool hitGrown(const std::optional<Rect>& r, Point p, double dx, double dy) {
    return r && !r->isEmpty() && r->insetBy(-dx, -dy).contains(p);
}

bool hit(const std::optional<Rect>& r, Point p) {
    return r && r->contains(p);
}

Color normalised(Color c) {
    c.alpha = 1;
    return c;
}

}  // namespace

// ---- The order of the annotating press ----

bool SelectionOverlayView::handleOptionsPopupMouseDownBeforeToolbar(Point p) {
    if (optionsToolbar_->popups().activeTextDropdown && handleTextDropdownMouseDown(p)) return true;
    if (optionsToolbar_->popups().activeNumberDropdown && handleOptionsToolbarMouseDown(p)) return true;
    if (optionsToolbar_->popups().activeMagnifierZoomDropdown && handleOptionsToolbarMouseDown(p))
        return true;
    return false;
}

bool SelectionOverlayView::handleOptionsMouseDownAfterToolbar(Point p) {
    if (optionsToolbar_->popups().customColorPanelRect) {
        if (handleCustomColorPanelMouseDown(p)) return true;
    }
    return handleCornerRadiusPanelMouseDown(p) || handleStrokeStyleMenuMouseDown(p) ||
           handleArrowTypeMenuMouseDown(p) || handleOptionsToolbarMouseDown(p);
}

// ---- The options toolbar ----

bool SelectionOverlayView::handleOptionsToolbarMouseDown(Point p) {
    const auto frame = optionsToolbar_->frame();
    if (!frame) return false;
    const Rect f = *frame;
    if (handleTextDropdownMouseDown(p)) return true;
    auto closeTextDropdown = [this] {
        if (!optionsToolbar_->popups().activeTextDropdown) return;
        optionsToolbar_->popups().activeTextDropdown.reset();
        optionsToolbar_->popups().textDropdownScrollRemainderY = 0;
        setNeedsDisplay();
    };
    auto storeAndApply = [this] {
        storeCurrentStyleForActiveTool();
        applyCurrentStyleToSelection();
        setNeedsDisplay();
    };
    const K kind = optionsToolbarKind();
    switch (kind) {
        case K::mosaic:
            closeTextDropdown();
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
    const auto layout = optionsToolbar_->layout(f);
    const std::vector<double> widths = state::optionsStrokeWidths(kind);
    if (kind == K::text) {
        if (layout.textBold.contains(p)) {
            closeTextDropdown();
            currentStyle_.textBold = !currentStyle_.textBold;
            storeAndApply();
            return true;
        }
        if (layout.textItalic.contains(p)) {
            closeTextDropdown();
            currentStyle_.textItalic = !currentStyle_.textItalic;
            storeAndApply();
            return true;
        }
        if (layout.textFont.contains(p)) {
            optionsToolbar_->toggleTextDropdown(TextDropdownKind::font);
            return true;
        }
        if (layout.textSize.contains(p)) {
            optionsToolbar_->toggleTextDropdown(TextDropdownKind::size);
            return true;
        }
    }
    const double slop = configuration_.isTeachingPen ? 1 : 3;
    for (size_t i = 0; i < layout.strokeWidths.size() && i < widths.size(); ++i) {
        if (!hitGrown(layout.strokeWidths[i], p, slop, 5)) continue;
        closeTextDropdown();
        currentStyle_.strokeWidth = widths[i];
        storeAndApply();
        return true;
    }
    if (hit(layout.fillToggle, p)) {
        closeTextDropdown();
        currentStyle_.fillEnabled = !currentStyle_.fillEnabled;
        storeAndApply();
        return true;
    }
    if (layout.rectangleMode) {
        const bool opener =
            !configuration_.isTeachingPen && state::cornerRadiusOpenerRect(*layout.rectangleMode).contains(p);
        if (opener || layout.rectangleMode->contains(p)) {
            closeTextDropdown();
            activateShapeTool(CaptureAnnotationKind::rectangle);
            applyCurrentStyleToSelection();
            if (opener) {
                optionsToolbar_->popups().showsCornerRadiusPanel =
                    !optionsToolbar_->popups().showsCornerRadiusPanel;
                optionsToolbar_->popups().showsStrokeStyleMenu =
                    optionsToolbar_->popups().showsStartArrowTypeMenu =
                        optionsToolbar_->popups().showsEndArrowTypeMenu = false;
            }
            setNeedsDisplay();
            return true;
        }
    }
    if (hit(layout.ellipseMode, p)) {
        closeTextDropdown();
        activateShapeTool(CaptureAnnotationKind::ellipse);
        optionsToolbar_->popups().showsCornerRadiusPanel = false;
        applyCurrentStyleToSelection();
        setNeedsDisplay();
        return true;
    }
    if ((kind == K::shape || kind == K::arrow || kind == K::brush) && layout.strokeStyle.contains(p)) {
        closeTextDropdown();
        optionsToolbar_->popups().showsStrokeStyleMenu = !optionsToolbar_->popups().showsStrokeStyleMenu;
        optionsToolbar_->popups().showsCornerRadiusPanel = optionsToolbar_->popups().showsStartArrowTypeMenu =
            optionsToolbar_->popups().showsEndArrowTypeMenu = false;
        setNeedsDisplay();
        return true;
    }
    if (hit(layout.startArrowType, p) || hit(layout.endArrowType, p)) {
        const bool isEnd = hit(layout.endArrowType, p);
        closeTextDropdown();
        bool& own = isEnd ? optionsToolbar_->popups().showsEndArrowTypeMenu
                          : optionsToolbar_->popups().showsStartArrowTypeMenu;
        own = !own;
        (isEnd ? optionsToolbar_->popups().showsStartArrowTypeMenu
               : optionsToolbar_->popups().showsEndArrowTypeMenu) = false;
        optionsToolbar_->popups().showsStrokeStyleMenu = optionsToolbar_->popups().showsCornerRadiusPanel =
            false;
        setNeedsDisplay();
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) return true;
    if (f.contains(p)) return true;
    closeTextDropdown();
    if (optionsToolbar_->popups().showsStrokeStyleMenu || optionsToolbar_->popups().showsCornerRadiusPanel ||
        optionsToolbar_->popups().showsStartArrowTypeMenu ||
        optionsToolbar_->popups().showsEndArrowTypeMenu) {
        optionsToolbar_->popups().showsStrokeStyleMenu = optionsToolbar_->popups().showsCornerRadiusPanel =
            optionsToolbar_->popups().showsStartArrowTypeMenu =
                optionsToolbar_->popups().showsEndArrowTypeMenu = false;
        setNeedsDisplay();
    }
    return false;
}

bool SelectionOverlayView::handleMosaicOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbar_->layout(f);
    // Typed digits end with any press away from the number.
    if (mosaicValueEditingText() &&
        (configuration_.isTeachingPen ||
         !state::mosaicValueTextRect(state::mosaicValueSliderRect(f)).contains(p)))
        commitMosaicValueEditing();
    const double slop = configuration_.isTeachingPen ? 1 : 3;
    static constexpr double sizes[] = {15, 25, 35};
    for (size_t i = 0; i < layout.strokeWidths.size() && i < 3; ++i) {
        if (!hitGrown(layout.strokeWidths[i], p, slop, 5)) continue;
        mosaicDotIndex_ = int(i);
        currentStyle_.strokeWidth = sizes[i];
        if (currentShapeKind_ != CaptureAnnotationKind::mosaicStroke) {
            selectedAnnotationIndex_.reset();
            activateShapeTool(CaptureAnnotationKind::mosaicStroke);
            currentStyle_.strokeWidth = sizes[i];
        }
        storeCurrentStyleForActiveTool();
        if (selectedAnnotationIndex_ && isAnnotationEditable(*selectedAnnotationIndex_) &&
            annotations_[*selectedAnnotationIndex_].kind == CaptureAnnotationKind::mosaicStroke)
            applyCurrentStyleToSelection();
        refreshCursor();
        setNeedsDisplay();
        return true;
    }
    const Rect slider = configuration_.isTeachingPen ? layout.strokeStyle : state::mosaicValueSliderRect(f);
    // The strength's number at the slider's right end takes typed digits (kept in 5...20).
    if (!configuration_.isTeachingPen && state::mosaicValueTextRect(slider).contains(p)) {
        beginMosaicValueEditing();
        setNeedsDisplay();
        return true;
    }
    if (slider.contains(p)) {
        setNeedsDisplay();
        dragMosaicValueSlider(p);
        setInteractionMode(InteractionMode::draggingMosaicValue);
        return true;
    }
    if (hit(layout.rectangleMode, p)) {
        if (currentShapeKind_ != CaptureAnnotationKind::mosaicRectangle) selectedAnnotationIndex_.reset();
        activateShapeTool(CaptureAnnotationKind::mosaicRectangle);
        setNeedsDisplay();
        return true;
    }
    const Rect toggle =
        configuration_.isTeachingPen ? layout.fillToggle.value_or(Rect()) : state::mosaicTypeToggleRect(f);
    if (toggle.contains(p)) {
        mosaicRedactionType_ = mosaicRedactionType_ == CaptureMosaicRedactionType::gaussianBlur
                                   ? CaptureMosaicRedactionType::pixelMosaic
                                   : CaptureMosaicRedactionType::gaussianBlur;
        saveToolPreferences();
        applyMosaicRedactionToSelection();
        mainToolbar_->setHoveredTooltip(mainToolbar_->tooltipAt(p));
        setNeedsDisplay();
        return true;
    }
    return f.contains(p);
}

bool SelectionOverlayView::handleNumberOptionsMouseDown(Point p, const Rect& f) {
    if (const auto row = optionsToolbar_->numberTypeDropdownRow(p)) {
        selectNumberMarkType(*row);
        optionsToolbar_->popups().activeNumberDropdown = false;
        setNeedsDisplay();
        return true;
    }
    const auto layout = optionsToolbar_->layout(f);
    if (layout.numberMarkType.contains(p)) {
        if (optionsToolbar_->popups().activeTextDropdown) {
            optionsToolbar_->popups().activeTextDropdown.reset();
            optionsToolbar_->popups().textDropdownScrollRemainderY = 0;
        }
        optionsToolbar_->popups().activeMagnifierZoomDropdown = false;
        optionsToolbar_->popups().activeNumberDropdown = !optionsToolbar_->popups().activeNumberDropdown;
        optionsToolbar_->popups().showsStrokeStyleMenu = optionsToolbar_->popups().showsCornerRadiusPanel =
            optionsToolbar_->popups().showsStartArrowTypeMenu =
                optionsToolbar_->popups().showsEndArrowTypeMenu = false;
        setNeedsDisplay();
        return true;
    }
    if (layout.numberSize.contains(p)) {
        optionsToolbar_->popups().activeNumberDropdown = false;
        optionsToolbar_->toggleTextDropdown(TextDropdownKind::size);
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) {
        optionsToolbar_->popups().activeNumberDropdown = false;
        return true;
    }
    if (!f.contains(p)) {
        optionsToolbar_->popups().activeNumberDropdown = false;
        if (optionsToolbar_->popups().activeTextDropdown) {
            optionsToolbar_->popups().activeTextDropdown.reset();
            optionsToolbar_->popups().textDropdownScrollRemainderY = 0;
        }
        setNeedsDisplay();
        return false;
    }
    return true;
}

bool SelectionOverlayView::handleMagnifierOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbar_->layout(f);
    if (optionsToolbar_->popups().activeMagnifierZoomDropdown) {
        const Rect list = optionsToolbar_->magnifierZoomDropdownRect(f);
        if (list.contains(p)) {
            for (int i = 1; i <= 4; ++i) {
                const Rect row(list.minX() + 4, list.maxY() - 4 - 24 * i, list.width() - 8, 24);
                if (row.contains(p)) {
                    selectMagnifierZoom(state::kMagnifierZoomOptions[i - 1]);
                    break;
                }
            }
            return true;
        }
        if (!layout.magnifierZoom.contains(p)) {
            optionsToolbar_->popups().activeMagnifierZoomDropdown = false;
            setNeedsDisplay();
        }
    }
    auto chooseShape = [&](CaptureMagnifierShape shape) {
        optionsToolbar_->popups().activeMagnifierZoomDropdown = false;
        currentMagnifierShape_ = shape;
        applyMagnifierSettingsToSelection();
        setNeedsDisplay();
        return true;
    };
    if (hit(layout.rectangleMode, p)) return chooseShape(CaptureMagnifierShape::rectangle);
    if (hit(layout.ellipseMode, p)) return chooseShape(CaptureMagnifierShape::circle);
    if (layout.magnifierZoom.contains(p)) {
        optionsToolbar_->toggleMagnifierZoomDropdown();
        return true;
    }
    if (f.contains(p)) return true;
    if (optionsToolbar_->popups().activeMagnifierZoomDropdown) {
        optionsToolbar_->popups().activeMagnifierZoomDropdown = false;
        setNeedsDisplay();
    }
    return false;
}

bool SelectionOverlayView::handleEraserOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbar_->layout(f);
    auto chooseMode = [&](EraserMode mode) {
        eraserMode_ = mode;
        saveToolPreferences();
        refreshCursor();
        updateCursor(p);
        setNeedsDisplay();
        return true;
    };
    if (hitGrown(layout.eraserPointMode, p, 3, 5)) return chooseMode(EraserMode::point);
    if (hitGrown(layout.eraserRectangleMode, p, 3, 5)) return chooseMode(EraserMode::rectangle);
    if (hitGrown(layout.eraserClearAll, p, 3, 5)) {
        if (clearAllAnnotations() && configuration_.annotationHistoryChanged)
            configuration_.annotationHistoryChanged();
        updateCursor(p);
        setNeedsDisplay();
        return true;
    }
    return f.contains(p);
}

// ---- Menus ----

bool SelectionOverlayView::handleStrokeStyleMenuMouseDown(Point p) {
    const K kind = optionsToolbarKind();
    if (!optionsToolbar_->popups().showsStrokeStyleMenu ||
        !(kind == K::shape || kind == K::arrow || kind == K::brush))
        return false;
    const auto f = optionsToolbar_->frame();
    if (!f) return false;
    const Rect menu = optionsToolbar_->strokeStyleMenuRect(*f);
    if (!menu.contains(p)) return false;
    const auto options = state::strokePatternOptions(kind);
    const auto row = state::popupMenuRow(p, int(options.size()), menu);
    if (!row || !options[size_t(*row)].isEnabled) return true;
    currentStyle_.strokePattern = options[size_t(*row)].pattern;
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
    optionsToolbar_->popups().showsStrokeStyleMenu = false;
    setNeedsDisplay();
    platform::systemLogf("tarnix overlay selected stroke pattern=%ld",
                         long(toRaw(currentStyle_.strokePattern)));
    return true;
}

bool SelectionOverlayView::handleArrowTypeMenuMouseDown(Point p) {
    if (!optionsToolbar_->popups().showsStartArrowTypeMenu &&
        !optionsToolbar_->popups().showsEndArrowTypeMenu)
        return false;
    const auto f = optionsToolbar_->frame();
    if (!f) return false;
    if (optionsToolbar_->popups().showsStartArrowTypeMenu && pickArrowType(false, p, *f)) return true;
    if (optionsToolbar_->popups().showsEndArrowTypeMenu && pickArrowType(true, p, *f)) return true;
    return false;
}

bool SelectionOverlayView::pickArrowType(bool isEnd, Point p, const Rect& f) {
    const Rect menu = optionsToolbar_->arrowTypeMenuRect(isEnd, f);
    if (!menu.contains(p)) return false;
    const auto row = state::popupMenuRow(p, 7, menu);
    if (!row) return true;
    const CaptureArrowType t = state::kArrowTypeMenuOrder[*row];
    CaptureArrowType& picked = isEnd ? currentEndArrowType_ : currentStartArrowType_;
    CaptureArrowType& opposite = isEnd ? currentStartArrowType_ : currentEndArrowType_;
    const bool headOnly = [](CaptureArrowType type) {
        return type == CaptureArrowType::solidArrow || type == CaptureArrowType::hollowArrow;
    }(t);
    const bool oppositeHeadOnly =
        opposite == CaptureArrowType::solidArrow || opposite == CaptureArrowType::hollowArrow;
    if (headOnly || (t != CaptureArrowType::none && oppositeHeadOnly)) opposite = CaptureArrowType::none;
    picked = t;
    (isEnd ? optionsToolbar_->popups().showsEndArrowTypeMenu
           : optionsToolbar_->popups().showsStartArrowTypeMenu) = false;
    saveToolPreferences();
    applyCurrentStyleToSelection();
    setNeedsDisplay();
    return true;
}

// ---- Colour swatches and the custom colour panel ----

bool SelectionOverlayView::handleColorSwatchMouseDown(Point p, const Rect& f) {
    const auto swatches = optionsToolbar_->layout(f).colorSwatches;
    const auto hitSwatch = state::colorSwatchHit(p, swatches);
    if (!hitSwatch) return false;
    if (optionsToolbar_->popups().activeTextDropdown) {
        optionsToolbar_->popups().activeTextDropdown.reset();
        optionsToolbar_->popups().textDropdownScrollRemainderY = 0;
    }
    if (!*hitSwatch) {
        platform::systemLog("tarnix overlay custom color swatch clicked");
        optionsToolbar_->popups().showsStrokeStyleMenu = optionsToolbar_->popups().showsCornerRadiusPanel =
            optionsToolbar_->popups().showsStartArrowTypeMenu =
                optionsToolbar_->popups().showsEndArrowTypeMenu = false;
        isCustomColorSwatchActive_ = true;
        showCustomColorPanel();
        setNeedsDisplay();
        return true;
    }
    const int i = **hitSwatch;
    const auto& palette = colors();
    if (i < 0 || size_t(i) >= palette.size()) return true;
    const Color c = normalised(palette[size_t(i)]);
    currentStyle_.strokeColor = currentStyle_.fillColor = c;
    storeCurrentStyleForActiveTool();
    customColor_.reset();
    isCustomColorSwatchActive_ = false;
    optionsToolbar_->popups().customColorPanelRect.reset();
    applyCurrentStyleToSelection();
    if (activeTool_.isDrawing() && currentShapeKind_ == CaptureAnnotationKind::marker) refreshCursor();
    optionsToolbar_->popups().showsStartArrowTypeMenu = optionsToolbar_->popups().showsEndArrowTypeMenu =
        false;
    setNeedsDisplay();
    return true;
}

void SelectionOverlayView::showCustomColorPanel() {
    if (optionsToolbar_->popups().customColorPanelRect) {
        optionsToolbar_->popups().customColorPanelRect.reset();
        setNeedsDisplay();
        return;
    }
    const auto f = optionsToolbar_->frame();
    if (!f) return;
    const auto swatches = optionsToolbar_->layout(*f).colorSwatches;
    if (swatches.empty()) return;
    optionsToolbar_->popups().customColorPanelRect =
        state::popupRect(swatches.back(), state::kCustomColorPanelSize, screenAreaAround(swatches.back()));
    optionsToolbar_->popups().customColorPanelHue =
        state::hsvFromColor(customColor_.value_or(currentStyle_.strokeColor)).hue;
    platform::systemLog("tarnix overlay opened custom color panel");
    setNeedsDisplay();
}

void SelectionOverlayView::customColorChanged(Color color) {
    const Color c = normalised(color);
    customColor_ = c;
    isCustomColorSwatchActive_ = true;
    currentStyle_.strokeColor = currentStyle_.fillColor = c;
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
    if (activeTool_.isDrawing() && currentShapeKind_ == CaptureAnnotationKind::marker) refreshCursor();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleCustomColorPanelMouseDown(Point p) {
    if (!optionsToolbar_->popups().customColorPanelRect) return false;
    if (!optionsToolbar_->popups().customColorPanelRect->contains(p)) {
        // A press outside closes the panel unless it lands on the swatch that toggles it.
        const auto f = optionsToolbar_->frame();
        const auto swatches = f ? optionsToolbar_->layout(*f).colorSwatches : std::vector<Rect>{};
        if (swatches.empty() || !swatches.back().insetBy(-2, -2).contains(p)) {
            optionsToolbar_->popups().customColorPanelRect.reset();
            setNeedsDisplay();
        }
        return false;
    }
    const auto l = state::customColorPanelLayout(*optionsToolbar_->popups().customColorPanelRect);
    if (l.hue.insetBy(-3, -3).contains(p))
        optionsToolbar_->popups().customColorPanelDrag =
            OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::hue;
    else if (l.field.insetBy(-3, -3).contains(p))
        optionsToolbar_->popups().customColorPanelDrag =
            OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::field;
    else
        return true;
    dragCustomColorPanel(p);
    return true;
}

bool SelectionOverlayView::dragCustomColorPanel(Point p) {
    if (optionsToolbar_->popups().customColorPanelDrag ==
            OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::none ||
        !optionsToolbar_->popups().customColorPanelRect)
        return false;
    const auto l = state::customColorPanelLayout(*optionsToolbar_->popups().customColorPanelRect);
    if (optionsToolbar_->popups().customColorPanelDrag ==
        OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::hue) {
        optionsToolbar_->popups().customColorPanelHue = state::hueInStrip(l.hue, p);
        auto hsv = state::hsvFromColor(customColor_.value_or(currentStyle_.strokeColor));
        hsv.hue = optionsToolbar_->popups().customColorPanelHue;
        // A grey keeps no hue: give it full saturation so that the chosen hue shows.
        if (hsv.saturation < 0.05) hsv.saturation = 1;
        if (hsv.value < 0.05) hsv.value = 1;
        customColorChanged(state::colorFromHSV(hsv));
    } else {
        customColorChanged(state::colorInField(l.field, optionsToolbar_->popups().customColorPanelHue, p));
    }
    return true;
}

bool SelectionOverlayView::endCustomColorPanelDrag() {
    const bool was =
        optionsToolbar_->popups().customColorPanelDrag !=
        OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::none;
    optionsToolbar_->popups().customColorPanelDrag =
        OptionsToolbar::OptionsToolbar::OptionsToolbar::OptionsToolbar::CustomColorPanelDrag::none;
    return was;
}

// ---- Number type and magnifier zoom ----

void SelectionOverlayView::selectNumberMarkType(CaptureNumberMarkType t) {
    const CaptureNumberMarkType old = currentNumberMarkType_;
    currentNumberMarkType_ = t;
    std::optional<Color> color;
    if (t == CaptureNumberMarkType::check) color = draw::kSystemGreen;
    if (t == CaptureNumberMarkType::cross) color = draw::kSystemRed;
    if (t == CaptureNumberMarkType::number && old != CaptureNumberMarkType::number)
        color = normalised(colors().front());
    if (color) {
        currentStyle_.strokeColor = currentStyle_.fillColor = *color;
        customColor_.reset();
        isCustomColorSwatchActive_ = false;
    }
    storeCurrentStyleForActiveTool();
    if (selectedNumberAnnotationCanFollowTypeDropdown_) applyCurrentStyleToSelection();
    applyNumberMarkTypeToSelection(t);
    refreshCursor();
    setNeedsDisplay();
}

void SelectionOverlayView::selectMagnifierZoom(double zoom) {
    currentMagnifierZoom_ = zoom;
    applyMagnifierSettingsToSelection();
    optionsToolbar_->popups().activeMagnifierZoomDropdown = false;
    setNeedsDisplay();
}

// ---- Text font and size lists ----

void SelectionOverlayView::applyTextDropdownOption(TextDropdownKind kind, size_t index) {
    if (kind == TextDropdownKind::size) {
        const auto& options =
            activeTool_.isNumberMark() ? state::numberSizeOptions() : state::textSizeOptions();
        if (index >= options.size()) return;
        currentStyle_.textSize =
            std::max(std::min(options[index], 72.0), activeTool_.isNumberMark() ? 1.0 : 3.0);
    } else {
        if (activeTool_.isNumberMark()) return;
        const auto families = state::TextFontCatalog::fontFamilies();
        if (index >= families.size()) return;
        currentStyle_.textFontFamily = families[index];
    }
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleTextDropdownMouseDown(Point p) {
    if (!optionsToolbar_->popups().activeTextDropdown) return false;
    const TextDropdownKind kind = *optionsToolbar_->popups().activeTextDropdown;
    const auto rect = optionsToolbar_->textDropdownRect(kind);
    if (!rect) return false;
    auto close = [this] {
        optionsToolbar_->popups().activeTextDropdown.reset();
        optionsToolbar_->popups().textDropdownScrollRemainderY = 0;
        setNeedsDisplay();
    };
    if (rect->contains(p)) {
        const auto slotRects = optionsToolbar_->textDropdownRowRects(kind, *rect);
        for (size_t i = 0; i < slotRects.size(); ++i) {
            if (!slotRects[i].contains(p)) continue;
            applyTextDropdownOption(kind, i + size_t(optionsToolbar_->textDropdownScrollOffset(kind)));
            close();
            break;
        }
        return true;
    }
    if (const auto f = optionsToolbar_->frame()) {
        const auto layout = optionsToolbar_->layout(*f);
        const Rect anchor = kind == TextDropdownKind::font      ? layout.textFont
                            : optionsToolbarKind() == K::number ? layout.numberSize
                                                                : layout.textSize;
        if (anchor.contains(p)) return false;
    }
    close();
    return false;
}

}  // namespace tarnix
