/*
 * Turns a pointer position into a pixel and its colour into text, and two positions into a
 * snapped, labelled line. For a sample, pixelCoordinate flips and clamps the point, sampledColor
 * reads the bitmap and valueText formats the result. For a measurement, angleSnappedPoint places
 * the free end, roundedLength and lengthLabel give the text, and measurementLabelRect places its
 * box. The functions keep no state, so they can be called in any order.
 */
#include "overlay/tools/color_sampler_values.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "overlay/core/selection_geometry.h"
#include "platform/core/text.h"
#include "platform/x11/key_codes.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix::color_sampler {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

std::optional<Color> sampledColor(int x, int y, const platform::Image& bitmap) {
    // Must come before the clamps: a width of 0 would give std::clamp the range 0 to -1, which is
    // undefined.
    if (bitmap.isNull() || bitmap.pixelWidth() < 1 || bitmap.pixelHeight() < 1) return std::nullopt;
    x = std::clamp(x, 0, bitmap.pixelWidth() - 1);
    y = std::clamp(y, 0, bitmap.pixelHeight() - 1);
    return SelectionToolbarState::bitmapColor(x, y, bitmap);
}

PixelCoordinate pixelCoordinate(Point p, Size pointSize, const platform::Image& bitmap) {
    // At least 1, so that an empty size cannot cause a division by zero.
    const double w = std::max(1.0, pointSize.width), h = std::max(1.0, pointSize.height);
    const double column = std::trunc(p.x * bitmap.pixelWidth() / w);
    // Rows count from the top, so y is flipped first. With 100 x 50 points over 200 x 100 pixels,
    // the point (10.3, 49.9) gives column 20 and row 0; y = 0 gives row 100, which is clamped to
    // 99.
    const double row = std::trunc((pointSize.height - p.y) * bitmap.pixelHeight() / h);
    const auto clampTo = [](double v, int count) {
        // Converting NaN or an infinity to int is undefined, so both become 0. Finite values are
        // clamped while still double, before the cast could overflow.
        if (!std::isfinite(v)) return 0;
        return int(std::clamp(v, 0.0, double(std::max(count - 1, 0))));
    };
    return {clampTo(column, bitmap.pixelWidth()), clampTo(row, bitmap.pixelHeight())};
}

namespace {

int component(double value) {
    // std::lround rounds halves away from zero: 0.5 x 255 = 127.5 gives 128.
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::string hexString(const Color& c) {
    // Holds '#', six digits and the terminator. It suffices because component never exceeds 255,
    // so each part takes two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(c.red), component(c.green),
                  component(c.blue));
    return text;
}

std::string rgbString(const Color& c) {
    return std::to_string(component(c.red)) + ", " + std::to_string(component(c.green)) + ", " +
           std::to_string(component(c.blue));
}

std::string valueText(const Color& color, CopyMode mode) {
    return mode == CopyMode::rgb ? rgbString(color) : hexString(color);
}

bool isColorSamplerCopyShortcut(const std::optional<std::string>& characters, uint64_t flags) {
    using namespace platform::modifier_flag;
    if (!characters || platform::lowercased(*characters) != "c") return false;
    return (flags & (command | control | option)) == 0;
}

std::string colorSamplerLogText(int x, int y, const platform::Image& bitmap, const Color& color) {
    const int width = bitmap.pixelWidth(), height = bitmap.pixelHeight();
    // The upper bound is kept at 0 or more, so an empty bitmap is still described, as pixel (0,0)
    // with zero samples.
    x = std::clamp(x, 0, std::max(width - 1, 0));
    y = std::clamp(y, 0, std::max(height - 1, 0));
    // The bitmap is 8-bit RGBA, premultiplied: four samples per pixel, alpha last.
    std::string samples = "[";
    if (!bitmap.isNull() && width > 0 && height > 0) {
        const platform::RGBA8 px = bitmap.pixel(x, y);
        samples += std::to_string(px.r) + ", " + std::to_string(px.g) + ", " + std::to_string(px.b) + ", " +
                   std::to_string(px.a);
    } else {
        samples += "0, 0, 0, 0";
    }
    samples += "]";
    std::string space = bitmap.qimage().colorSpace().description().toStdString();
    if (space.empty()) space = bitmap.qimage().colorSpace().isValid() ? "unnamed" : "unknown";
    return "pixel=(" + std::to_string(x) + "," + std::to_string(y) + ") size=" + std::to_string(width) + "x" +
           std::to_string(height) +
           " spp=4 bps=8 format=" + std::to_string(unsigned(bitmap.qimage().format())) +
           " alphaFirst=false colorSpace=" + space + " samples=" + samples + " hex=" + hexString(color) +
           " rgb=" + rgbString(color);
}

Rect loupeFrame(Point p, const Rect& layoutArea) {
    const Rect area = layoutArea.insetBy(8, 8);
    // The origin is the bottom-left corner, so the height is subtracted as well: a pointer at
    // (100, 500) puts it at (114, 298), with the top edge 14 below the pointer.
    Rect frame(p.x + 14, p.y - 14 - kLoupeSize.height, kLoupeSize.width, kLoupeSize.height);
    if (area.isNull()) return frame;
    // Flipping comes before clamping, which alone could slide the loupe over the pointer. With the
    // area ending at 992 and the pointer at 900, the right edge would be 1098, so the loupe moves
    // to x = 702.
    if (frame.maxX() > area.maxX()) frame.origin.x = p.x - 14 - kLoupeSize.width;
    if (frame.minY() < area.minY()) frame.origin.y = p.y + 14;
    return clampedRect(frame, area);
}

long roundedLength(Point a, Point b) {
    return std::lround(std::hypot(b.x - a.x, b.y - a.y));
}

std::string lengthLabel(long length) {
    return std::to_string(length) + " px";
}

Rect measurementLabelRect(Size text, Point start, Point end, const Rect& area) {
    const double width = text.width + 14, height = text.height + 8;
    double x = (start.x + end.x) / 2 - width / 2;
    double y = std::max(start.y, end.y) + 8;
    // The outer max wins, so in an area too narrow for the box the left margin is kept and the
    // right side overflows. The next line does the same for the bottom margin.
    x = std::max(area.minX() + 4, std::min(x, area.maxX() - width - 4));
    y = std::max(area.minY() + 4, std::min(y, area.maxY() - height - 4));
    return {x, y, width, height};
}

Point angleSnappedPoint(Point p, Point origin, bool enabled) {
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    // So close to the origin the direction means nothing, so the point is returned as it is.
    if (!enabled || std::hypot(dx, dy) < 0.001) return p;
    double best = -INFINITY;
    Point result = p;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * M_PI / 4;
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double along = dx * ux + dy * uy;
        // The nearest direction is the one with the largest projection; the first wins a tie.
        if (along > best + 1e-12) {
            best = along;
            // The end is the projection, not a point at the pointer's distance. From (0, 0), the
            // point (10, 4) projects to 10 along the x axis and to about 9.9 along the diagonal,
            // so the result is (10, 0).
            result = Point(origin.x + along * ux, origin.y + along * uy);
        }
    }
    return result;
}

LoupeTexts loupeTexts(bool english, CopyMode mode) {
    const bool hex = mode == CopyMode::hex;
    if (english)
        return {hex ? "Press C to copy HEX" : "Press C to copy RGB", "C", "Copied",
                "Press Shift to switch RGB/HEX", "Shift"};
    return {hex ? "按 C 复制HEX颜色值" : "按 C 复制RGB颜色值", "C", "复制成功", "按 Shift 切换 RGB/HEX",
            "Shift"};
}

std::string coordinateText(Point p, double viewHeight) {
    const long x = long(std::trunc(p.x)), y = long(std::trunc(viewHeight - p.y));
    return "(" + std::to_string(x) + " , " + std::to_string(y) + ")";
}

bool isInsideSelectionInclusive(const std::optional<Rect>& selection, Point p) {
    if (!selection) return false;
    const Rect r = selection->standardized();
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

platform::Rect squareGridRect(const platform::Rect& area) {
    // An area of 100 x 60 gives a side of 60 with 20 left free at each side; a negative extent
    // gives an empty square.
    const double side = std::max(0.0, std::min(area.width(), area.height()));
    return platform::Rect(area.midX() - side / 2, area.midY() - side / 2, side, side);
}

}  // namespace tarnix::color_sampler
