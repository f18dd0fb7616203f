// Drawing one number mark in the overlay: the badge and its number as the final image shows
// them and, while the mark's number is typed in place, the typed digits and the blinking caret.

#include <QPainter>
#include <algorithm>

#include "annotation/number_mark.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/number_mark_tool.h"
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

// The mark counts as the one being edited when the edited index names a mark with the same
// rectangle; its typed digits replace the number. With suppressingContent only the caret is
// drawn (the frame's tiles already show the badge).
void SelectionOverlayView::drawNumberMark(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                                          bool inSelectionSpace, bool suppressingContent) {
    CaptureAnnotation mark = inSelectionSpace ? viewSpaceAnnotation(annotation) : annotation;
    mark.rect = mark.rect.standardized();
    const bool isNumber =
        mark.numberMarkType.value_or(CaptureNumberMarkType::number) == CaptureNumberMarkType::number;
    if (!isNumber) {
        CaptureAnnotationRenderer::drawNumberMark(mark, g, 1, 1);
        return;
    }
    const NumberMarkTool* tool = numberMarkTool();
    const std::optional<size_t> edited = tool ? tool->editingNumberAnnotationIndex() : std::nullopt;
    const bool isEdited =
        edited && *edited < annotations_.size() && annotations_[*edited].rect == annotation.rect;
    if (isEdited && tool->editingNumberHasDraft()) mark.numberDisplayText = tool->editingNumberDraft();
    if (!suppressingContent) CaptureAnnotationRenderer::drawNumberMark(mark, g, 1, 1);
    if (!isEdited || !tool->isNumberCaretVisible()) return;
    const std::string text = CaptureAnnotationRenderer::numberMarkText(mark);
    if (const auto caret = numberMarkCaretRect(mark.rect, text, tool->editingNumberCaretIndex())) {
        g.setFillColor(platform::Color::black());
        g.fillRect(*caret);
    }
}

// The caret of the mark being edited over the frame's tiles.
void SelectionOverlayView::drawEditedNumberMarkCaret(platform::GraphicsContext& g) {
    const std::optional<size_t> edited = editingNumberAnnotationIndex();
    if (!edited || *edited >= annotations_.size()) return;
    drawNumberMark(g, annotations_[*edited], true, true);
}

}  // namespace tarnix
