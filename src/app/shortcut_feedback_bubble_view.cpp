#include "app/shortcut_feedback_bubble_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/text.h"
#include "platform/ui/floating_panel.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

ShortcutFeedbackBubbleView::ShortcutFeedbackBubbleView(const Rect& frame, std::string shortcutText)
    : platform::View(frame), shortcutText_(std::move(shortcutText)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShortcutFeedbackBubbleView::setShortcutText(std::string text) {
    shortcutText_ = std::move(text);
}

platform::TextAttributes ShortcutFeedbackBubbleView::textAttributes() {
    // The font is resolved once per process.
    static const platform::Font font = platform::Font::system(26, platform::SystemFontWeight::semibold);
    return platform::TextAttributes{font, platform::Color::white(), 0};
}

double ShortcutFeedbackBubbleView::textWidth(const std::string& text) {
    const platform::TextLayout layout(text, textAttributes());
    const double advance = layout.lineCount() > 0 ? layout.lineWidth(0) : 0;
    return advance + kKern * static_cast<double>(platform::graphemeCount(text));
}

std::vector<Rect> ShortcutFeedbackBubbleView::outlineRows(const platform::Size& size) {
    const Rect body(0, 0, std::max(size.width - kPointerWidth, 0.0), size.height);
    std::vector<Rect> rows = platform::roundedRectRows(body, kCornerRadius);
    // The pointer, row by row: as wide as the triangle at each row's middle. Its edge pixels,
    // blended with black, are as dark as the bubble itself.
    const double midY = size.height / 2;
    const double base = body.maxX() - 1;
    for (double y = std::floor(midY - kPointerHalfHeight); y < midY + kPointerHalfHeight; ++y) {
        const double width = (size.width - base) * (1 - std::abs(y + 0.5 - midY) / kPointerHalfHeight);
        if (width > 0) rows.emplace_back(base, y, std::ceil(width), 1);
    }
    return rows;
}

void ShortcutFeedbackBubbleView::draw(platform::GraphicsContext& context, const Rect&) {
    const Rect bounds = this->bounds();
    const Rect body(0, 0, bounds.size.width - kPointerWidth, bounds.size.height);
    const platform::Color fill = platform::Color::rgba(0.055, 0.055, 0.055, 0.94);
    context.setFillColor(fill);
    context.fillPath(platform::Path::roundedRect(body, kCornerRadius, kCornerRadius));
    const double bodyMaxX = body.origin.x + body.size.width;
    const double bodyMidY = body.origin.y + body.size.height / 2;
    context.fillPath(platform::Path::polygon({Point(bodyMaxX - 1, bodyMidY - kPointerHalfHeight),
                                              Point(bounds.size.width, bounds.size.height / 2),
                                              Point(bodyMaxX - 1, bodyMidY + kPointerHalfHeight)}));

    const platform::TextLayout layout(shortcutText_, textAttributes());
    const Rect used = layout.usedRect();
    const double width = textWidth(shortcutText_);
    const double x = body.origin.x + body.size.width / 2 - width / 2;
    const double y = bodyMidY - used.size.height / 2;
    // Text is laid out top-down: its top-left corner sits at the top of the centred box.
    // The letter spacing follows each character: a character starts at the advance of the
    // text before it plus the spacing of the characters already drawn.
    const std::vector<std::string> characters = platform::graphemes(shortcutText_);
    context.drawUpright(Point(x, y + used.size.height), [&](QPainter& painter) {
        std::string prefix;
        for (size_t i = 0; i < characters.size(); ++i) {
            const double left =
                (prefix.empty() ? 0 : platform::TextLayout(prefix, textAttributes()).lineWidth(0)) +
                kKern * static_cast<double>(i);
            platform::TextLayout(characters[i], textAttributes()).draw(painter, left, 0);
            prefix += characters[i];
        }
    });
    if (drawHandler_) drawHandler_();
}

}  // namespace tarnix
