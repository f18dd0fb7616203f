/*
 * Turns a text style into a font and attributes, works out the box a string needs, and draws the
 * string inside an annotation's box. Measuring and drawing share the same attributes and outline
 * padding, so what textFrameSize adds around the text is what textDrawingRect takes off again;
 * change one only together with the other. Drawing takes its layout from the calling thread's
 * cache, while measuring builds a fresh one and leaves the cache alone.
 */
#include "annotation/text_annotation.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/core/text.h"

namespace tarnix::CaptureAnnotationRenderer {

namespace {

double fontPointSize(const CaptureAnnotationStyle& style) {
    const double size = 3 * style.textSize;
    if (std::isnan(size)) return 3;
    return std::clamp(size, 3.0, 300.0);
}

bool outlineWidthIsFinite(const CaptureAnnotationStyle& style) {
    return std::isfinite(style.textOutlineWidth);
}

// Decodes to scalars first, since breaks such as U+0085 and U+2028 take several bytes in UTF-8 and
// the last byte alone would not identify them.
bool endsWithLineBreak(std::string_view text) {
    const std::u32string scalars = platform::toUtf32(text);
    if (scalars.empty()) return false;
    const char32_t last = scalars.back();
    return (last >= 0x0A && last <= 0x0D) || last == 0x85 || last == 0x2028 || last == 0x2029;
}

}  // namespace

platform::Font textFont(const CaptureAnnotationStyle& style) {
    const double size = fontPointSize(style);
    std::optional<platform::Font> font;
    if (style.textFontFamily) font = platform::Font::ofFamily(*style.textFontFamily, size, 5);
    // An empty result for the family falls through to the system font, so the final dereference
    // relies on one of the two branches having set the font.
    if (font) {
        if (style.textBold) font = font->withBoldTrait();
    } else {
        font = platform::Font::system(
            size, style.textBold ? platform::SystemFontWeight::bold : platform::SystemFontWeight::medium);
        if (style.textBold) font = font->withBoldTrait();
    }
    if (style.textItalic) font = font->withItalicTrait();
    return *font;
}

platform::TextAttributes textAttributes(const CaptureAnnotationStyle& style) {
    platform::TextAttributes attributes{textFont(style), style.strokeColor, 0};
    if (style.textItalic) attributes.obliqueness = kTextObliqueness;
    return attributes;
}

double textOutlinePadding(const CaptureAnnotationStyle& style) {
    if (!style.textOutlineEnabled) return 0;
    if (!outlineWidthIsFinite(style)) return 3;
    return std::ceil(std::max(style.textOutlineWidth, 0.0) + 1);
}

platform::Rect textDrawingRect(const CaptureAnnotationStyle& style, const platform::Rect& rect) {
    const platform::Rect r = rect.standardized();
    const double p = textOutlinePadding(style);
    // The side inset is at least 8, but at most half the width, so a narrow box shrinks to zero
    // width and never goes negative. With padding 11, a box 100 wide leaves 78, and one 10 wide
    // leaves 0.
    const double dx = std::min(std::max(r.width() / 2, 0.0), std::max(p, 8.0));
    const double dy = std::min(std::max(r.height() / 2, 0.0), p);
    return {r.minX() + dx, r.minY() + dy, r.width() - 2 * dx, r.height() - 2 * dy};
}

void drawTextLayout(const TextLayout& layout, const platform::Rect& textRect, const platform::Rect& clip,
                    platform::GraphicsContext& context) {
    context.saveGState();
    context.setLineJoin(platform::LineJoin::round);
    context.setLineCap(platform::LineCap::round);
    context.clipToRect(clip);
    context.drawUpright({textRect.minX(), textRect.maxY()},
                        [&](QPainter& painter) { layout.draw(painter, 0, 0); });
    context.restoreGState();
}

platform::Size textFrameSize(const std::optional<platform::Rect>& extraLineRect,
                             const CaptureAnnotationStyle& style, const platform::Rect& usedRect) {
    double bottom = usedRect.maxY();
    bottom = extraLineRect ? std::max(bottom, extraLineRect->maxY()) : std::max(bottom, 0.0);
    const double p = textOutlinePadding(style);
    const bool outline = style.textOutlineEnabled;
    // Twice the side inset of textDrawingRect: padding 11 adds 22, padding 5 adds 16. A width that
    // is not finite has padding 3, hence 16 here and 6 vertically.
    const double horizontal = (outline && outlineWidthIsFinite(style) && p >= 8) ? 2 * p : 16;
    const double vertical = outline ? (outlineWidthIsFinite(style) ? 2 * p : 6) : 0;
    const platform::Font font = textFont(style);
    const double lineHeight = std::ceil(font.ascender() - font.descender() + font.leading());
    return {std::max(std::ceil(usedRect.maxX()), 1.0) + horizontal,
            std::max(std::ceil(bottom), lineHeight) + vertical};
}

platform::Size measureText(std::string_view text, const CaptureAnnotationStyle& style) {
    // Empty text still gets a box one line high and 17 wide before any wider outline padding: the
    // minimum of 1 plus 16.
    if (text.empty()) return textFrameSize(std::nullopt, style, platform::Rect::zero());
    const TextLayout layout = makeTextLayout(text, textAttributes(style));
    std::optional<platform::Rect> extra;
    if (endsWithLineBreak(text)) extra = layout.extraLineFragmentRect();
    return textFrameSize(extra, style, layout.usedRect());
}

void drawTextAnnotation(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                        double scaleX, double scaleY) {
    if (!annotation.text || platform::trimmed(*annotation.text).empty()) return;
    const platform::Rect r = annotation.rect.standardized();
    context.saveGState();
    // Scaling comes first, so the box, the rotation centre and the layout below all stay in
    // points.
    context.scale(scaleX, scaleY);
    if (std::fabs(annotation.rotationAngle) >= 0.001) {
        context.translate(r.midX(), r.midY());
        context.rotate(annotation.rotationAngle);
        context.translate(-r.midX(), -r.midY());
    }
    const TextLayout layout = textLayout(*annotation.text, textAttributes(annotation.style));
    // The clip is the whole box, set after the rotation, so it turns with the text.
    drawTextLayout(layout, textDrawingRect(annotation.style, r), r, context);
    context.restoreGState();
}

}  // namespace tarnix::CaptureAnnotationRenderer
