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
#include "platform/system_log.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
using K = OptionsToolbarKind;
namespace state = SelectionToolbarState;
namespace draw = options_drawing;

namespace {

const std::vector<double>& numberSizeOptions() {
    static const std::vector<double> sizes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              12, 14, 16, 20, 24, 32, 40, 48, 60, 72};
    return sizes;
}

bool hitGrown(const std::optional<Rect>& r, Point p, double dx, double dy) {
    return r && !r->isEmpty() && r->insetBy(-dx, -dy).contains(p);
}

bool hit(const std::optional<Rect>& r, Point p) {
    return r && r->contains(p);
}

constexpr CaptureArrowType kArrowTypeMenuOrder[] = {
    CaptureArrowType::none,        CaptureArrowType::normal,  CaptureArrowType::solidArrow,
    CaptureArrowType::hollowArrow, CaptureArrowType::diamond, CaptureArrowType::bar,
    CaptureArrowType::dot};

constexpr double kZoomOptions[] = {1.5, 2, 3, 4};

Color normalised(Color c) {
    c.alpha = 1;
    return c;
}

}  // namespace

// ---- The order of the annotating press ----

bool SelectionOverlayView::handleOptionsPopupMouseDownBeforeToolbar(Point p) {
    if (activeTextDropdown_ && handleTextDropdownMouseDown(p)) return true;
    if (activeNumberDropdown_ && handleOptionsToolbarMouseDown(p)) return true;
    if (activeMagnifierZoomDropdown_ && handleOptionsToolbarMouseDown(p)) return true;
    return false;
}

bool SelectionOverlayView::handleOptionsMouseDownAfterToolbar(Point p) {
    if (customColorPanelRect_) {
        if (handleCustomColorPanelMouseDown(p)) return true;
    }
    return handleCornerRadiusPanelMouseDown(p) || handleStrokeStyleMenuMouseDown(p) ||
           handleArrowTypeMenuMouseDown(p) || handleOptionsToolbarMouseDown(p);
}

// ---- The options toolbar ----

bool SelectionOverlayView::handleOptionsToolbarMouseDown(Point p) {
    const auto frame = optionsToolbarFrame();
    if (!frame) return false;
    const Rect f = *frame;
    if (handleTextDropdownMouseDown(p)) return true;
    auto closeTextDropdown = [this] {
        if (!activeTextDropdown_) return;
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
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
    const auto layout = optionsToolbarLayout(f);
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
            toggleTextDropdown(TextDropdownKind::font);
            return true;
        }
        if (layout.textSize.contains(p)) {
            toggleTextDropdown(TextDropdownKind::size);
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
                showsCornerRadiusPanel_ = !showsCornerRadiusPanel_;
                showsStrokeStyleMenu_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ = false;
            }
            setNeedsDisplay();
            return true;
        }
    }
    if (hit(layout.ellipseMode, p)) {
        closeTextDropdown();
        activateShapeTool(CaptureAnnotationKind::ellipse);
        showsCornerRadiusPanel_ = false;
        applyCurrentStyleToSelection();
        setNeedsDisplay();
        return true;
    }
    if ((kind == K::shape || kind == K::arrow || kind == K::brush) && layout.strokeStyle.contains(p)) {
        closeTextDropdown();
        showsStrokeStyleMenu_ = !showsStrokeStyleMenu_;
        showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ = false;
        setNeedsDisplay();
        return true;
    }
    if (hit(layout.startArrowType, p) || hit(layout.endArrowType, p)) {
        const bool isEnd = hit(layout.endArrowType, p);
        closeTextDropdown();
        bool& own = isEnd ? showsEndArrowTypeMenu_ : showsStartArrowTypeMenu_;
        own = !own;
        (isEnd ? showsStartArrowTypeMenu_ : showsEndArrowTypeMenu_) = false;
        showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = false;
        setNeedsDisplay();
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) return true;
    if (f.contains(p)) return true;
    closeTextDropdown();
    if (showsStrokeStyleMenu_ || showsCornerRadiusPanel_ || showsStartArrowTypeMenu_ ||
        showsEndArrowTypeMenu_) {
        showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
            false;
        setNeedsDisplay();
    }
    return false;
}

bool SelectionOverlayView::handleMosaicOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbarLayout(f);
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
    if (const auto row = numberTypeDropdownRow(p)) {
        selectNumberMarkType(*row);
        activeNumberDropdown_ = false;
        setNeedsDisplay();
        return true;
    }
    const auto layout = optionsToolbarLayout(f);
    if (layout.numberMarkType.contains(p)) {
        if (activeTextDropdown_) {
            activeTextDropdown_.reset();
            textDropdownScrollRemainderY_ = 0;
        }
        activeMagnifierZoomDropdown_ = false;
        activeNumberDropdown_ = !activeNumberDropdown_;
        showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
            false;
        setNeedsDisplay();
        return true;
    }
    if (layout.numberSize.contains(p)) {
        activeNumberDropdown_ = false;
        toggleTextDropdown(TextDropdownKind::size);
        return true;
    }
    if (handleColorSwatchMouseDown(p, f)) {
        activeNumberDropdown_ = false;
        return true;
    }
    if (!f.contains(p)) {
        activeNumberDropdown_ = false;
        if (activeTextDropdown_) {
            activeTextDropdown_.reset();
            textDropdownScrollRemainderY_ = 0;
        }
        setNeedsDisplay();
        return false;
    }
    return true;
}

bool SelectionOverlayView::handleMagnifierOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbarLayout(f);
    if (activeMagnifierZoomDropdown_) {
        const Rect list = magnifierZoomDropdownRect(f);
        if (list.contains(p)) {
            for (int i = 1; i <= 4; ++i) {
                const Rect row(list.minX() + 4, list.maxY() - 4 - 24 * i, list.width() - 8, 24);
                if (row.contains(p)) {
                    selectMagnifierZoom(kZoomOptions[i - 1]);
                    break;
                }
            }
            return true;
        }
        if (!layout.magnifierZoom.contains(p)) {
            activeMagnifierZoomDropdown_ = false;
            setNeedsDisplay();
        }
    }
    auto chooseShape = [&](CaptureMagnifierShape shape) {
        activeMagnifierZoomDropdown_ = false;
        currentMagnifierShape_ = shape;
        applyMagnifierSettingsToSelection();
        setNeedsDisplay();
        return true;
    };
    if (hit(layout.rectangleMode, p)) return chooseShape(CaptureMagnifierShape::rectangle);
    if (hit(layout.ellipseMode, p)) return chooseShape(CaptureMagnifierShape::circle);
    if (layout.magnifierZoom.contains(p)) {
        toggleMagnifierZoomDropdown();
        return true;
    }
    if (f.contains(p)) return true;
    if (activeMagnifierZoomDropdown_) {
        activeMagnifierZoomDropdown_ = false;
        setNeedsDisplay();
    }
    return false;
}

bool SelectionOverlayView::handleEraserOptionsMouseDown(Point p, const Rect& f) {
    const auto layout = optionsToolbarLayout(f);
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
    if (!showsStrokeStyleMenu_ || !(kind == K::shape || kind == K::arrow || kind == K::brush)) return false;
    const auto f = optionsToolbarFrame();
    if (!f) return false;
    const Rect menu = strokeStyleMenuRect(*f);
    if (!menu.contains(p)) return false;
    const auto options = state::strokePatternOptions(kind);
    const auto row = state::popupMenuRow(p, int(options.size()), menu);
    if (!row || !options[size_t(*row)].isEnabled) return true;
    currentStyle_.strokePattern = options[size_t(*row)].pattern;
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
    showsStrokeStyleMenu_ = false;
    setNeedsDisplay();
    platform::systemLogf("tarnix overlay selected stroke pattern=%ld",
                         long(toRaw(currentStyle_.strokePattern)));
    return true;
}

bool SelectionOverlayView::handleArrowTypeMenuMouseDown(Point p) {
    if (!showsStartArrowTypeMenu_ && !showsEndArrowTypeMenu_) return false;
    const auto f = optionsToolbarFrame();
    if (!f) return false;
    if (showsStartArrowTypeMenu_ && pickArrowType(false, p, *f)) return true;
    if (showsEndArrowTypeMenu_ && pickArrowType(true, p, *f)) return true;
    return false;
}

bool SelectionOverlayView::pickArrowType(bool isEnd, Point p, const Rect& f) {
    const Rect menu = arrowTypeMenuRect(isEnd, f);
    if (!menu.contains(p)) return false;
    const auto row = state::popupMenuRow(p, 7, menu);
    if (!row) return true;
    const CaptureArrowType t = kArrowTypeMenuOrder[*row];
    CaptureArrowType& picked = isEnd ? currentEndArrowType_ : currentStartArrowType_;
    CaptureArrowType& opposite = isEnd ? currentStartArrowType_ : currentEndArrowType_;
    const bool headOnly = [](CaptureArrowType type) {
        return type == CaptureArrowType::solidArrow || type == CaptureArrowType::hollowArrow;
    }(t);
    const bool oppositeHeadOnly =
        opposite == CaptureArrowType::solidArrow || opposite == CaptureArrowType::hollowArrow;
    if (headOnly || (t != CaptureArrowType::none && oppositeHeadOnly)) opposite = CaptureArrowType::none;
    picked = t;
    (isEnd ? showsEndArrowTypeMenu_ : showsStartArrowTypeMenu_) = false;
    saveToolPreferences();
    applyCurrentStyleToSelection();
    setNeedsDisplay();
    return true;
}

// ---- Colour swatches and the custom colour panel ----

bool SelectionOverlayView::handleColorSwatchMouseDown(Point p, const Rect& f) {
    const auto swatches = optionsToolbarLayout(f).colorSwatches;
    const auto hitSwatch = state::colorSwatchHit(p, swatches);
    if (!hitSwatch) return false;
    if (activeTextDropdown_) {
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
    }
    if (!*hitSwatch) {
        platform::systemLog("tarnix overlay custom color swatch clicked");
        showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
            false;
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
    customColorPanelRect_.reset();
    applyCurrentStyleToSelection();
    if (isShapeToolActive_ && currentShapeKind_ == CaptureAnnotationKind::marker) refreshCursor();
    showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ = false;
    setNeedsDisplay();
    return true;
}

void SelectionOverlayView::showCustomColorPanel() {
    if (customColorPanelRect_) {
        customColorPanelRect_.reset();
        setNeedsDisplay();
        return;
    }
    const auto f = optionsToolbarFrame();
    if (!f) return;
    const auto swatches = optionsToolbarLayout(*f).colorSwatches;
    if (swatches.empty()) return;
    customColorPanelRect_ =
        state::popupRect(swatches.back(), state::kCustomColorPanelSize, screenAreaAround(swatches.back()));
    customColorPanelHue_ = state::hsvFromColor(customColor_.value_or(currentStyle_.strokeColor)).hue;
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
    if (isShapeToolActive_ && currentShapeKind_ == CaptureAnnotationKind::marker) refreshCursor();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleCustomColorPanelMouseDown(Point p) {
    if (!customColorPanelRect_) return false;
    if (!customColorPanelRect_->contains(p)) {
        // A press outside closes the panel unless it lands on the swatch that toggles it.
        const auto f = optionsToolbarFrame();
        const auto swatches = f ? optionsToolbarLayout(*f).colorSwatches : std::vector<Rect>{};
        if (swatches.empty() || !swatches.back().insetBy(-2, -2).contains(p)) {
            customColorPanelRect_.reset();
            setNeedsDisplay();
        }
        return false;
    }
    const auto l = state::customColorPanelLayout(*customColorPanelRect_);
    if (l.hue.insetBy(-3, -3).contains(p))
        customColorPanelDrag_ = CustomColorPanelDrag::hue;
    else if (l.field.insetBy(-3, -3).contains(p))
        customColorPanelDrag_ = CustomColorPanelDrag::field;
    else
        return true;
    dragCustomColorPanel(p);
    return true;
}

bool SelectionOverlayView::dragCustomColorPanel(Point p) {
    if (customColorPanelDrag_ == CustomColorPanelDrag::none || !customColorPanelRect_) return false;
    const auto l = state::customColorPanelLayout(*customColorPanelRect_);
    if (customColorPanelDrag_ == CustomColorPanelDrag::hue) {
        customColorPanelHue_ = state::hueInStrip(l.hue, p);
        auto hsv = state::hsvFromColor(customColor_.value_or(currentStyle_.strokeColor));
        hsv.hue = customColorPanelHue_;
        // A grey keeps no hue: give it full saturation so that the chosen hue shows.
        if (hsv.saturation < 0.05) hsv.saturation = 1;
        if (hsv.value < 0.05) hsv.value = 1;
        customColorChanged(state::colorFromHSV(hsv));
    } else {
        customColorChanged(state::colorInField(l.field, customColorPanelHue_, p));
    }
    return true;
}

bool SelectionOverlayView::endCustomColorPanelDrag() {
    const bool was = customColorPanelDrag_ != CustomColorPanelDrag::none;
    customColorPanelDrag_ = CustomColorPanelDrag::none;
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
    activeMagnifierZoomDropdown_ = false;
    setNeedsDisplay();
}

void SelectionOverlayView::toggleMagnifierZoomDropdown() {
    activeMagnifierZoomDropdown_ = !activeMagnifierZoomDropdown_;
    activeNumberDropdown_ = false;
    if (activeTextDropdown_) {
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
    }
    showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
        false;
    setNeedsDisplay();
}

// ---- Text font and size lists ----

void SelectionOverlayView::toggleTextDropdown(TextDropdownKind kind) {
    if (activeTextDropdown_ == kind) {
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
    } else {
        activeTextDropdown_ = kind;
        activeMagnifierZoomDropdown_ = false;
        showsStrokeStyleMenu_ = showsCornerRadiusPanel_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
            false;
        scrollTextDropdownToCurrentValue(kind);
    }
    setNeedsDisplay();
}

void SelectionOverlayView::scrollTextDropdownToCurrentValue(TextDropdownKind kind) {
    size_t current = 0;
    int visible = 8;
    if (kind == TextDropdownKind::size) {
        const auto& options = isNumberToolActive_ ? numberSizeOptions() : state::textSizeOptions();
        const long long size = std::llround(currentStyle_.textSize);
        for (size_t i = 0; i < options.size(); ++i)
            if (std::llround(options[i]) == size) {
                current = i;
                break;
            }
        if (!isNumberToolActive_) visible = int(std::min<size_t>(std::max<size_t>(options.size(), 1), 8));
    } else {
        const auto families = state::TextFontCatalog::fontFamilies();
        if (!isNumberToolActive_) {
            const std::string family = currentTextFontFamily();
            for (size_t i = 0; i < families.size(); ++i)
                if (families[i] == family) {
                    current = i;
                    break;
                }
        }
        visible = int(std::min<size_t>(std::max<size_t>(families.size(), 1), 8));
    }
    const int o = textDropdownScrollOffset(kind), c = int(current);
    int offset = o;
    if (c < o)
        offset = c;
    else if (c >= o + visible)
        offset = c - visible + 1;
    setTextDropdownScrollOffset(offset, kind);
}

void SelectionOverlayView::applyTextDropdownOption(TextDropdownKind kind, size_t index) {
    if (kind == TextDropdownKind::size) {
        const auto& options = isNumberToolActive_ ? numberSizeOptions() : state::textSizeOptions();
        if (index >= options.size()) return;
        currentStyle_.textSize = std::max(std::min(options[index], 72.0), isNumberToolActive_ ? 1.0 : 3.0);
    } else {
        if (isNumberToolActive_) return;
        const auto families = state::TextFontCatalog::fontFamilies();
        if (index >= families.size()) return;
        currentStyle_.textFontFamily = families[index];
    }
    storeCurrentStyleForActiveTool();
    applyCurrentStyleToSelection();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleTextDropdownMouseDown(Point p) {
    if (!activeTextDropdown_) return false;
    const TextDropdownKind kind = *activeTextDropdown_;
    const auto rect = textDropdownRect(kind);
    if (!rect) return false;
    auto close = [this] {
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
        setNeedsDisplay();
    };
    if (rect->contains(p)) {
        const auto slotRects = textDropdownRowRects(kind, *rect);
        for (size_t i = 0; i < slotRects.size(); ++i) {
            if (!slotRects[i].contains(p)) continue;
            applyTextDropdownOption(kind, i + size_t(textDropdownScrollOffset(kind)));
            close();
            break;
        }
        return true;
    }
    if (const auto f = optionsToolbarFrame()) {
        const auto layout = optionsToolbarLayout(*f);
        const Rect anchor = kind == TextDropdownKind::font      ? layout.textFont
                            : optionsToolbarKind() == K::number ? layout.numberSize
                                                                : layout.textSize;
        if (anchor.contains(p)) return false;
    }
    close();
    return false;
}

bool SelectionOverlayView::scrollTextDropdown(double deltaY, Point p) {
    if (!activeTextDropdown_) return false;
    const auto rect = textDropdownRect(*activeTextDropdown_);
    if (!rect || !rect->contains(p)) return false;
    textDropdownScrollRemainderY_ += deltaY;
    const int steps = int(std::fabs(textDropdownScrollRemainderY_) / 8);
    if (steps > 0) {
        const int direction = textDropdownScrollRemainderY_ < 0 ? 1 : -1;
        setTextDropdownScrollOffset(textDropdownScrollOffset(*activeTextDropdown_) + direction * steps,
                                    *activeTextDropdown_);
        textDropdownScrollRemainderY_ = std::fmod(textDropdownScrollRemainderY_, 8.0);
        setNeedsDisplay();
    }
    return true;
}

}  // namespace tarnix
