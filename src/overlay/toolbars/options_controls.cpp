// The options toolbar's controls that set a value rather than toggle one: the colour swatches
// and the custom colour panel, the corner-radius panel's steppers and slider, and the
// redaction strength's slider. A slider's drag runs in the view's pointer state, which calls
// back here at every step.

#include <algorithm>
#include <cmath>

#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/options_color_panel.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/toolbars/options_toolbar.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Color;
using platform::Point;
using platform::Rect;
namespace state = SelectionToolbarState;

namespace {

// Forces full opacity and leaves the three channels alone, so palette picks and panel colours
// alike reach the style opaque.
Color normalised(Color c) {
    c.alpha = 1;
    return c;
}

// The fraction of a track under x; a track too narrow to divide by maps x itself.
double trackFraction(const Rect& track, double x, bool wideEnough) {
    // The clamp holds the end value while a drag runs past either end of the track. Without
    // wideEnough the offset itself is the fraction, so a point 0.4 right of the edge gives 0.4 and
    // one 5 right gives 1, with no division by a width near zero.
    const double offset = x - track.minX();
    const double f = wideEnough ? offset / track.width() : offset;
    return std::clamp(f, 0.0, 1.0);
}

}  // namespace

// ---- Colour swatches and the custom colour panel ----

bool OptionsToolbar::handleColorSwatchMouseDown(Point p, const Rect& f) {
    // The hit result has two levels: an empty outer value means that no swatch was pressed, an
    // empty inner one means the custom swatch, and a number is an index into the palette.
    const auto swatches = layout(f).colorSwatches;
    const auto hitSwatch = state::colorSwatchHit(p, swatches);
    if (!hitSwatch) return false;
    closeTextDropdown();
    if (!*hitSwatch) {
        platform::systemLog("tarnix overlay custom color swatch clicked");
        closeMenus();
        isCustomColorSwatchActive_ = true;
        // This call toggles, so a second press on the custom swatch closes the panel again while
        // the swatch stays marked active.
        showCustomColorPanel();
        host_.setNeedsDisplay();
        return true;
    }
    const int i = **hitSwatch;
    const auto& palette = SelectionToolbarState::standardPalette();
    // An index outside the palette still consumes the press but leaves the style as it was.
    if (i < 0 || size_t(i) >= palette.size()) return true;
    CaptureAnnotationStyle style = settings_.currentStyle;
    style.strokeColor = style.fillColor = normalised(palette[size_t(i)]);
    settings_.currentStyle = style;
    // The tool preferences are saved while the custom colour still holds its old value; it
    // is dropped only after.
    settings_.storeWorkingStyle(host_.activeTool());
    settings_.customColor = std::nullopt;
    isCustomColorSwatchActive_ = false;
    popups_.customColorPanelRect.reset();
    host_.applyWorkingStyleToSelection();
    host_.workingColorDidChange();
    popups_.showsStartArrowTypeMenu = popups_.showsEndArrowTypeMenu = false;
    host_.setNeedsDisplay();
    return true;
}

void OptionsToolbar::showCustomColorPanel() {
    // An open panel is closed here. Otherwise it is anchored to the last swatch, and without a
    // frame or swatches it stays closed.
    if (popups_.customColorPanelRect) {
        popups_.customColorPanelRect.reset();
        host_.setNeedsDisplay();
        return;
    }
    const auto f = frame();
    if (!f) return;
    const auto swatches = layout(*f).colorSwatches;
    if (swatches.empty()) return;
    popups_.customColorPanelRect = state::popupRect(swatches.back(), state::kCustomColorPanelSize,
                                                    host_.screenAreaAround(swatches.back()));
    // The hue is held apart from the colour because a grey or black cannot give it back. It starts
    // from the custom colour, or from the stroke colour when none is set.
    popups_.customColorPanelHue =
        state::hsvFromColor(settings_.customColor.value_or(settings_.currentStyle.strokeColor)).hue;
    platform::systemLog("tarnix overlay opened custom color panel");
    host_.setNeedsDisplay();
}

// Both the hue strip and the colour field end here, so stroke, fill and custom colour take the
// same opaque value at each drag step.
void OptionsToolbar::customColorChanged(Color color) {
    const Color c = normalised(color);
    settings_.customColor = c;
    isCustomColorSwatchActive_ = true;
    CaptureAnnotationStyle style = settings_.currentStyle;
    style.strokeColor = style.fillColor = c;
    applyStyle(style);
    host_.workingColorDidChange();
    host_.setNeedsDisplay();
}

// Returns true only for a press inside the panel. A press outside returns false even when it
// closes the panel, so the caller can still offer it to other controls.
bool OptionsToolbar::handleCustomColorPanelMouseDown(Point p) {
    if (!popups_.customColorPanelRect) return false;
    if (!popups_.customColorPanelRect->contains(p)) {
        // A press outside closes the panel unless it lands on the swatch that toggles it.
        const auto f = frame();
        // The custom swatch is left out of the closing rule because its own handler toggles:
        // closing here first would make that handler open the panel again.
        const auto swatches = f ? layout(*f).colorSwatches : std::vector<Rect>{};
        if (swatches.empty() || !swatches.back().insetBy(-2, -2).contains(p)) {
            popups_.customColorPanelRect.reset();
            host_.setNeedsDisplay();
        }
        return false;
    }
    const auto l = state::customColorPanelLayout(*popups_.customColorPanelRect);
    if (l.hue.insetBy(-3, -3).contains(p))
        popups_.customColorPanelDrag = CustomColorPanelDrag::hue;
    else if (l.field.insetBy(-3, -3).contains(p))
        popups_.customColorPanelDrag = CustomColorPanelDrag::field;
    else
        return true;
    // The press counts as the first drag step, so a click without movement already picks a colour.
    dragCustomColorPanel(p);
    return true;
}

bool OptionsToolbar::dragCustomColorPanel(Point p) {
    if (popups_.customColorPanelDrag == CustomColorPanelDrag::none || !popups_.customColorPanelRect)
        return false;
    const auto l = state::customColorPanelLayout(*popups_.customColorPanelRect);
    if (popups_.customColorPanelDrag == CustomColorPanelDrag::hue) {
        popups_.customColorPanelHue = state::hueInStrip(l.hue, p);
        auto hsv = state::hsvFromColor(settings_.customColor.value_or(settings_.currentStyle.strokeColor));
        hsv.hue = popups_.customColorPanelHue;
        // A grey keeps no hue: give it full saturation so that the chosen hue shows.
        if (hsv.saturation < 0.05) hsv.saturation = 1;
        // A near-black would look black at any hue, so its brightness is raised too: black dragged
        // to hue 0 becomes full red.
        if (hsv.value < 0.05) hsv.value = 1;
        customColorChanged(state::colorFromHSV(hsv));
    } else {
        // Uses the stored hue rather than one read back from the colour, so dragging through grey
        // or black and out again keeps the same hue.
        customColorChanged(state::colorInField(l.field, popups_.customColorPanelHue, p));
    }
    return true;
}

bool OptionsToolbar::endCustomColorPanelDrag() {
    // The result tells the caller whether a panel drag was in progress when it ended.
    const bool was = popups_.customColorPanelDrag != CustomColorPanelDrag::none;
    popups_.customColorPanelDrag = CustomColorPanelDrag::none;
    return was;
}

// ---- The corner-radius panel and the strength slider ----

bool OptionsToolbar::handleCornerRadiusPanelMouseDown(Point point) {
    if (!popups_.showsCornerRadiusPanel) return false;
    const auto panel = cornerRadiusPanelRect();
    if (!panel) return false;
    const auto parts = state::cornerRadiusPanelLayout(*panel, cornerRadiusLabelWidth());
    if (parts.up.contains(point) || parts.down.contains(point)) {
        CaptureAnnotationStyle style = settings_.currentStyle;
        const double r = style.cornerRadius;
        // One step per press, held between 0 and 30: 29.5 goes up to 30 and 0.5 goes down to 0.
        style.cornerRadius = parts.up.contains(point) ? std::min(r + 1, 30.0) : std::max(r - 1, 0.0);
        applyStyle(style);
        host_.setNeedsDisplay();
        return true;
    }
    // The thin track is grown by 8 on each side for the press. The mode is set first, then the
    // pressed position is applied at once.
    if (parts.track.insetBy(-8, -8).contains(point)) {
        host_.setInteractionMode(OverlayInteractionMode::draggingCornerRadius);
        dragCornerRadiusSlider(point);
        host_.setNeedsDisplay();
        return true;
    }
    // Other presses on the panel are swallowed without effect, and those outside it are passed on.
    return panel->contains(point);
}

void OptionsToolbar::dragCornerRadiusSlider(Point point) {
    const auto panel = cornerRadiusPanelRect();
    if (!panel) return;
    const Rect track = state::cornerRadiusPanelLayout(*panel, cornerRadiusLabelWidth()).track;
    CaptureAnnotationStyle style = settings_.currentStyle;
    // Only whole radii come from the slider: 47 along a track 100 wide is 14.1, which rounds to
    // 14.
    style.cornerRadius = std::round(30 * trackFraction(track, point.x, track.width() >= 1));
    applyStyle(style);
}

void OptionsToolbar::dragMosaicValueSlider(Point point) {
    const auto f = frame();
    if (!f) return;
    const Rect base = host_.configuration().isTeachingPen ? verticalLayout(*f).strokeStyle
                                                          : state::mosaicValueSliderRect(*f);
    const Rect track = state::mosaicValueSliderTrackRect(base);
    // Maps the track to whole strengths from 5 to 20. The middle gives 12.5, which lround takes up
    // to 13.
    host_.setMosaicRedactionStrength(
        int(std::lround(5 + 15 * trackFraction(track, point.x, track.width() > 1))));
}

}  // namespace tarnix
