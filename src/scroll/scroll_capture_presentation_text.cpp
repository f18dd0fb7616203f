/*
 * Measures and draws panel text with Qt, laying out against one shared device so that measured and
 * drawn text agree. Single lines are placed by font metrics and clipped to their rectangle, while
 * wrapped text uses one routine for both its height and its drawing. Fitting and truncation only
 * return a font or a string, which the caller then draws.
 */
#include "scroll/scroll_capture_presentation_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "platform/drawing/qt_color.h"

namespace tarnix {

namespace {

Qt::Alignment qtAlignment(PanelTextAlignment alignment) {
    switch (alignment) {
        case PanelTextAlignment::center:
            return Qt::AlignHCenter;
        case PanelTextAlignment::right:
            return Qt::AlignRight;
        case PanelTextAlignment::left:
            break;
    }
    return Qt::AlignLeft;
}

// Lays the text out in lines of `width`; returns the height used.
double layOutWrapped(QTextLayout& layout, double width, PanelTextAlignment alignment) {
    QTextOption option(qtAlignment(alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // An invalid line means the text is used up. The width is set before the height is read
    // because it decides what the line holds.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

void drawPanelTextLine(platform::GraphicsContext& context, const std::string& text,
                       const platform::Font& font, const platform::Color& color, const platform::Rect& rect,
                       PanelTextAlignment alignment) {
    if (text.empty() || rect.isEmpty()) return;
    const QFontMetricsF metrics(font.qfont(), platform::layoutDevice());
    const QString qtext = QString::fromStdString(text);
    const double width = metrics.horizontalAdvance(qtext);
    double x = rect.minX();
    // Text wider than the rectangle starts left of it, so the clip cuts both ends equally.
    if (alignment == PanelTextAlignment::center) x = rect.midX() - width / 2;
    if (alignment == PanelTextAlignment::right) x = rect.maxX() - width;
    // Centres the font's height: in a 22-point rectangle, a height of 16 and an ascent of 12 give
    // 3 + 12 = 15.
    const double baselineFromTop = (rect.height() - metrics.height()) / 2 + metrics.ascent();
    context.saveGState();
    context.clipToRect(rect);
    context.drawUpright({rect.minX(), rect.maxY()}, [&](QPainter& painter) {
        QTextLayout layout(qtext, font.qfont(), platform::layoutDevice());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        painter.setPen(platform::toQColor(color));
        // The layout is drawn from its top, so the line's ascent is taken off to put the glyphs on
        // the baseline.
        layout.draw(&painter, QPointF(x - rect.minX(), baselineFromTop - line.ascent()));
    });
    context.restoreGState();
}

platform::Font panelSystemFontFitting(const std::string& text, double size, platform::SystemFontWeight weight,
                                      double width, double minimumSize) {
    platform::Font font = platform::Font::system(size, weight);
    // From 13 with a minimum of 11.2, the sizes run 13, 12.5, 12, 11.5; the last is returned even
    // if the text is still too wide.
    while (font.width(text) > width && font.size() - 0.5 >= minimumSize)
        font = platform::Font::system(font.size() - 0.5, weight);
    return font;
}

double wrappedPanelTextHeight(const std::string& text, const platform::Font& font, double width) {
    QTextLayout layout(QString::fromStdString(text), font.qfont(), platform::layoutDevice());
    // Alignment only moves lines sideways, so left gives the height for every alignment.
    return std::ceil(layOutWrapped(layout, width, PanelTextAlignment::left));
}

void drawWrappedPanelText(platform::GraphicsContext& context, const std::string& text,
                          const platform::Font& font, const platform::Color& color,
                          const platform::Rect& rect, PanelTextAlignment alignment) {
    if (text.empty()) return;
    // Nothing is clipped here, so text taller than the rectangle runs on below it.
    context.drawUpright({rect.minX(), rect.maxY()}, [&](QPainter& painter) {
        QTextLayout layout(QString::fromStdString(text), font.qfont(), platform::layoutDevice());
        layOutWrapped(layout, rect.width(), alignment);
        painter.setPen(platform::toQColor(color));
        layout.draw(&painter, QPointF(0, 0));
    });
}

std::string middleTruncatedPanelText(const std::string& text, const platform::Font& font, double width) {
    const QFontMetricsF metrics(font.qfont(), platform::layoutDevice());
    return metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle, width).toStdString();
}

}  // namespace tarnix
