// SelectionToolbarState::bitmapColor: every bitmap here is RGBA8888 premultiplied in sRGB, so
// the pixel is read directly and its colour components are divided by alpha.

#include <algorithm>

#include "settings/selection_toolbar_state.h"

namespace tarnix {

namespace {

double unpremultiplied(uint8_t component, uint8_t alpha) {
    return std::clamp(double(component) / double(alpha), 0.0, 1.0);
}

}  // namespace

std::optional<platform::Color> SelectionToolbarState::bitmapColor(int x, int y,
                                                                  const platform::Image& image) {
    if (image.isNull() || x < 0 || y < 0 || x >= image.pixelWidth() || y >= image.pixelHeight()) {
        return std::nullopt;
    }
    const platform::RGBA8 p = image.pixel(x, y);
    if (p.a == 0) return platform::Color::clear();
    return platform::Color{unpremultiplied(p.r, p.a), unpremultiplied(p.g, p.a), unpremultiplied(p.b, p.a),
                           double(p.a) / 255.0};
}

}  // namespace tarnix
