// Drawing one number mark in the overlay: the badge and its number as the final image shows
// them and, while the mark's number is typed in place, the typed digits and the blinking caret.

#include "overlay/tools/number_mark_drawing.h"

#include <QPainter>
#include <algorithm>

#include "annotation/number_mark.h"
#include "overlay/core/number_mark_rules.h"
#include "platform/drawing/text_layout.h"

namespace tarnix {

using platform::Rect;

namespace {

// Width and height of one line of text in the badge's font: its advance and line height.
platform::Size measuredBadgeText(const std::string& text, const platform::Font& font) {
    const platform::TextLayout layout(text, platform::TextAttributes{font, platform::Color::black(), 0});
    return {layout.usedRect().width(), std::max(layout.usedRect().height(), layout.lineHeight())};
}

}  // namespace

std::optional<platform::Rect> numberMarkCaretRect(const Rect& badge, const std::string& text,
                                                  size_t caretIndex) {
    const double diameter = std::min(badge.width(), badge.height());
    const double fontSize = CaptureAnnotationRenderer::numberMarkFontSize(text, diameter);
    const platform::Font font =
        platform::Font::monospacedDigitSystem(fontSize, platform::SystemFontWeight::bold);
    const platform::Size size = measuredBadgeText(text, font);
    const double textX = badge.midX() - size.width / 2;
    const double w = std::max(std::min(fontSize / 14, 2.2), 1.2);
    const double h = std::min(badge.height() * 0.82, std::max(size.height * 0.88, 8.0));
    const double m = std::max(badge.width() * 0.07, 2.0);
    const std::string prefix = text.substr(0, std::min(caretIndex, text.size()));
    const double prefixWidth = prefix.empty() ? 0 : measuredBadgeText(prefix, font).width;
    double x = std::min(badge.maxX() - m - w, textX + prefixWidth + std::max(w / 2, 1.0));
    x = std::max(x, badge.minX() + m);
    return Rect(x, badge.midY() - h / 2, w, h);
}

void drawOverlayNumberMark(platform::GraphicsContext& g, CaptureAnnotation mark,
                           const std::optional<NumberMarkEditLook>& edit, bool suppressingContent) {
    mark.rect = mark.rect.standardized();
    const bool isNumber =
        mark.numberMarkType.value_or(CaptureNumberMarkType::number) == CaptureNumberMarkType::number;
    if (!isNumber) {
        CaptureAnnotationRenderer::drawNumberMark(mark, g, 1, 1);
        return;
    }
    if (edit && edit->draft) mark.numberDisplayText = *edit->draft;
    if (!suppressingContent) CaptureAnnotationRenderer::drawNumberMark(mark, g, 1, 1);
    if (!edit || !edit->caretIndex) return;
    const std::string text = CaptureAnnotationRenderer::numberMarkText(mark);
    if (const auto caret = numberMarkCaretRect(mark.rect, text, *edit->caretIndex)) {
        g.setFillColor(platform::Color::black());
        g.fillRect(*caret);
    }
}

}  // namespace tarnix
