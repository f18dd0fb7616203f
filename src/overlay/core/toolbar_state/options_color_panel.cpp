/*
 * Lays out the custom colour panel and converts between RGB and hue, saturation and value. A point
 * in the strip becomes a hue through hueInStrip(), which colorInField() can combine with a point
 * in the field to give a colour; hsvFromColor() goes the opposite way. Inputs are clamped to 0 to
 * 1, so a point outside an area counts as one on its edge.
 */
#include "overlay/core/toolbar_state/options_color_panel.h"

#include <algorithm>
#include <cmath>

namespace tarnix::SelectionToolbarState {

using platform::Color;
using platform::Point;
using platform::Rect;

CustomColorPanelLayout customColorPanelLayout(const Rect& p) {
    CustomColorPanelLayout l;
    // The offset of 36 clears the 20 pt preview row with 8 pt on either side, and 46 adds a 10 pt
    // margin at the far edge.
    l.field = Rect(p.minX() + 10, p.minY() + 36, 150, p.height() - 46);
    l.hue = Rect(l.field.maxX() + 10, l.field.minY(), 24, l.field.height());
    l.preview = Rect(p.minX() + 10, p.minY() + 8, 40, 20);
    // The 70 covers the 60 pt before the text box and 10 pt after it.
    l.text = Rect(l.preview.maxX() + 10, p.minY() + 8, p.width() - 70, 20);
    return l;
}

HSV hsvFromColor(const Color& c) {
    const double r = std::clamp(c.red, 0.0, 1.0), g = std::clamp(c.green, 0.0, 1.0),
                 b = std::clamp(c.blue, 0.0, 1.0);
    const double maxV = std::max({r, g, b}), minV = std::min({r, g, b}), d = maxV - minV;
    HSV hsv;
    hsv.value = maxV;
    // Black has no largest component to divide by, so its saturation is set to 0.
    hsv.saturation = maxV > 0 ? d / maxV : 0;
    // Greys have no hue, so the field keeps the value HSV starts with.
    if (d > 0) {
        double h;
        if (maxV == r) {
            h = std::fmod((g - b) / d, 6.0);
        } else if (maxV == g) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h /= 6;
        // Reds leaning to blue come out negative and wrap round: (1, 0, 0.5) gives -0.083, which
        // becomes 0.917.
        hsv.hue = h < 0 ? h + 1 : h;
    }
    return hsv;
}

Color colorFromHSV(const HSV& hsv) {
    const double h = std::clamp(hsv.hue, 0.0, 1.0) * 6, s = std::clamp(hsv.saturation, 0.0, 1.0),
                 v = std::clamp(hsv.value, 0.0, 1.0);
    // A hue of 1 would give sector 6. Held at 5 with f = 1, it makes q equal p and yields the same
    // red as hue 0.
    const int sector = std::min(int(h), 5);
    const double f = h - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0:
            return {v, t, p, 1};
        case 1:
            return {q, v, p, 1};
        case 2:
            return {p, v, t, 1};
        case 3:
            return {p, q, v, 1};
        case 4:
            return {t, p, v, 1};
        default:
            return {v, p, q, 1};
    }
}

Color colorInField(const Rect& field, double hue, Point point) {
    // Dividing by at least 1 keeps an empty field from causing a division by zero.
    const double s = std::clamp((point.x - field.minX()) / std::max(field.width(), 1.0), 0.0, 1.0);
    const double v = std::clamp((point.y - field.minY()) / std::max(field.height(), 1.0), 0.0, 1.0);
    return colorFromHSV({hue, s, v});
}

double hueInStrip(const Rect& strip, Point point) {
    return std::clamp((point.y - strip.minY()) / std::max(strip.height(), 1.0), 0.0, 1.0);
}

}  // namespace tarnix::SelectionToolbarState
