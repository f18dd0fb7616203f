/*
 * Draws a number mark as a filled ellipse with a centred number, or as a bare check or cross
 * glyph, and works out its sizes and text colour. For a number, the text is chosen first, its font
 * size is then searched by measuring that text, and the same font draws it. Text size and badge
 * diameter convert into each other through one table, with straight lines between its rows.
 */
#include "annotation/number_mark.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/drawing/text_layout.h"

namespace tarnix::CaptureAnnotationRenderer {

namespace {

constexpr const char* kCheckGlyph = "\u2713";
constexpr const char* kCrossGlyph = "\u00d7";

// The fitting search and the drawing both take their font from here; a different face in either
// would make the measured fit wrong.
platform::Font badgeFont(double size) {
    return platform::Font::monospacedDigitSystem(size, platform::SystemFontWeight::bold);
}

// Width and height of a single-line string as the text system measures it: the advance and
// the line height.
platform::Size measure(std::string_view text, const platform::Font& font) {
    platform::TextLayout layout(text, platform::TextAttributes{font, platform::Color::black(), 0});
    const platform::Rect used = layout.usedRect();
    return {used.width(), std::max(used.height(), layout.lineHeight())};
}

// Draws the text so that its line box is centred on the rectangle's centre (y-up space).
void drawCentered(std::string_view text, const platform::Font& font, const platform::Color& color,
                  const platform::Rect& r, platform::GraphicsContext& context) {
    platform::TextLayout layout(text, platform::TextAttributes{font, color, 0});
    const platform::Size size = {layout.usedRect().width(),
                                 std::max(layout.usedRect().height(), layout.lineHeight())};
    const double x = r.midX() - size.width / 2;
    // With y growing upward, the top edge lies half the height above the centre.
    const double top = r.midY() + size.height / 2;
    context.drawUpright({x, top}, [&](QPainter& painter) { layout.draw(painter, 0, 0); });
}

}  // namespace

std::string numberMarkText(const CaptureAnnotation& annotation) {
    if (annotation.numberDisplayText) return *annotation.numberDisplayText;
    const int index = std::clamp(annotation.numberSequenceIndex.value_or(1), 1, 999);
    return std::to_string(index);
}

double numberMarkFontSize(std::string_view text, double diameter) {
    double size = std::max(0.72 * diameter, 7.0);
    const double limit = 0.78 * diameter;
    // A NaN diameter comes through std::max unchanged, and an infinite one would never shrink in
    // steps of 1, so both stop here.
    if (!std::isfinite(size)) return 6;
    do {
        const platform::Size measured = measure(text, badgeFont(size));
        if (measured.width <= limit && measured.height <= limit) return size;
        size -= 1;
    } while (size > 6);
    // Size 6 is returned unmeasured, so a fit is not guaranteed there. With diameter 15 and text
    // that never fits, 10.8, 9.8, 8.8, 7.8 and 6.8 are tried, then 5.8 ends the loop and is raised
    // to 6.
    return std::max(size, 6.0);
}

platform::Color numberMarkTextColor(const platform::Color& badgeColor) {
    // Alpha plays no part. Pure green gives 0.7152 and gets dark text; pure red gives 0.2126 and
    // gets white.
    const double luminance = 0.2126 * badgeColor.red + 0.7152 * badgeColor.green + 0.0722 * badgeColor.blue;
    if (luminance > 0.68) return platform::Color::rgba(0, 0, 0, 0.86);
    return platform::Color::white();
}

double numberMarkDiameter(double x) {
    const auto& table = numberMarkSizeTable;
    if (x <= table.front().first) return table.front().second;
    if (x >= table.back().first) return table.back().second;
    for (const auto& [size, diameter] : table) {
        if (std::fabs(size - x) <= 0.001) return diameter;
    }
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        const auto [a, da] = table[i];
        const auto [b, db] = table[i + 1];
        // For x = 18 the rows (16, 54) and (20, 70) give 54 + 16 * 2 / 4 = 62.
        if (a <= x && x <= b) return da + (db - da) * (x - a) / std::max(b - a, 1.0);
    }
    // Not a number.
    return table.front().second;
}

double textSizeForNumberMarkDiameter(double y) {
    const auto& table = numberMarkSizeTable;
    if (y <= table.front().second) return table.front().first;
    if (y >= table.back().second) return table.back().first;
    for (const auto& [size, diameter] : table) {
        // The first match wins, so diameter 47 gives 12, and a text size of 14 does not survive
        // the round trip.
        if (std::fabs(diameter - y) <= 0.001) return size;
    }
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        const auto [a, da] = table[i];
        const auto [b, db] = table[i + 1];
        if (da <= y && y <= db) return db > da ? a + (b - a) * (y - da) / (db - da) : a;
    }
    return table.front().first;
}

void drawNumberMark(const CaptureAnnotation& annotation, platform::GraphicsContext& context, double scaleX,
                    double scaleY) {
    const platform::Rect s = annotation.rect.standardized();
    const platform::Rect r(s.minX() * scaleX, s.minY() * scaleY, s.width() * scaleX, s.height() * scaleY);
    context.saveGState();
    const CaptureNumberMarkType type = annotation.numberMarkType.value_or(CaptureNumberMarkType::number);
    if (type == CaptureNumberMarkType::number) {
        context.setFillColor(annotation.style.strokeColor);
        context.fillEllipse(r);
        const std::string text = numberMarkText(annotation);
        // The ellipse fills the whole rectangle, so on an oval badge the shorter side limits the
        // text.
        const double diameter = std::min(r.width(), r.height());
        drawCentered(text, badgeFont(numberMarkFontSize(text, diameter)),
                     numberMarkTextColor(annotation.style.strokeColor), r, context);
    } else {
        // The glyph's size follows the height alone, at least 3, without fitting it to the width.
        const platform::Font font =
            platform::Font::system(std::max(r.height(), 3.0), platform::SystemFontWeight::bold)
                .withBoldTrait();
        drawCentered(type == CaptureNumberMarkType::check ? kCheckGlyph : kCrossGlyph, font,
                     annotation.style.strokeColor, r, context);
    }
    context.restoreGState();
}

}  // namespace tarnix::CaptureAnnotationRenderer
