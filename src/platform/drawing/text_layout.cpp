/*
 * Splits UTF-8 text at its line breaks, lays each line out unwrapped in a Qt layout of its own,
 * and answers measurements and draws from those layouts. All layout happens in the constructor;
 * the other methods only read the result. Lines are spaced by the font's own metrics, not by the
 * heights Qt reports, so the used rectangle, the extra line fragment and drawing must all keep to
 * the same lineHeight.
 */
#include "platform/drawing/text_layout.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/drawing/qt_color.h"

namespace tarnix::platform {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// The text's lines: split at every line break, CR LF counting as one.
std::vector<QString> splitLines(const QString& text) {
    // The result is never empty: "" gives one empty string, "a\nb" gives "a" and "b", and "a\n"
    // gives "a" and "".
    std::vector<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) continue;
        lines.push_back(text.mid(start, i - start));
        // Without this skip the LF of a CR LF pair would end a second, empty line.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    lines.push_back(text.mid(start));
    return lines;
}

}  // namespace

struct TextLayout::Impl {
    std::string text;
    TextAttributes attributes;
    // One Qt layout per line, each holding exactly one unbounded line.
    std::vector<std::unique_ptr<QTextLayout>> lines;
    bool endsWithLineBreak = false;
    double lineHeight = 0;
    double ascender = 0;
    Rect used;

    // No range check here: callers test the index first. The returned line refers to its layout's
    // data, so it must not outlive the layout.
    const QTextLine qline(size_t i) const { return lines[i]->lineAt(0); }
};

TextLayout::TextLayout(std::string_view text, const TextAttributes& attributes) {
    auto impl = std::make_shared<Impl>();
    impl->text = std::string(text);
    impl->attributes = attributes;
    const QFont& font = attributes.font.qfont();
    impl->ascender = attributes.font.ascender();
    // The descender is subtracted because it is negative below the baseline: 12, -3 and a leading
    // of 1 give 16.
    impl->lineHeight = attributes.font.ascender() - attributes.font.descender() + attributes.font.leading();

    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::vector<QString> lineTexts = splitLines(qtext);
    impl->endsWithLineBreak = !qtext.isEmpty() && isLineBreak(qtext.back());
    // The empty line after a final break is the extra line fragment, not a laid-out line.
    if (impl->endsWithLineBreak || qtext.isEmpty()) lineTexts.pop_back();

    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    double width = 0;
    for (const QString& lineText : lineTexts) {
        auto layout = std::make_unique<QTextLayout>(lineText, font, layoutDevice());
        layout->setTextOption(option);
        // Qt otherwise discards most of the layout data after endLayout and would have to shape
        // the text again to draw it.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        // The advance is the text's natural width, not the huge line width set above.
        width = std::max(width, line.horizontalAdvance());
        impl->lines.push_back(std::move(layout));
    }
    // The extra line fragment is not counted in this height; a caller that wants room for it must
    // add it.
    impl->used =
        impl->lines.empty() ? Rect::zero() : Rect(0, 0, width, impl->lineHeight * double(impl->lines.size()));
    impl_ = std::move(impl);
}

const std::string& TextLayout::text() const {
    return impl_->text;
}
const TextAttributes& TextLayout::attributes() const {
    return impl_->attributes;
}
size_t TextLayout::lineCount() const {
    return impl_->lines.size();
}
double TextLayout::lineHeight() const {
    return impl_->lineHeight;
}
Rect TextLayout::usedRect() const {
    return impl_->used;
}

// Present after a final break and for empty text, with zero width: "a\n" puts it one lineHeight
// down, "" at the top.
std::optional<Rect> TextLayout::extraLineFragmentRect() const {
    if (!impl_->endsWithLineBreak && !impl_->lines.empty()) return std::nullopt;
    return Rect(0, impl_->lineHeight * double(impl_->lines.size()), 0, impl_->lineHeight);
}

double TextLayout::lineWidth(size_t line) const {
    if (line >= impl_->lines.size()) return 0;
    return impl_->qline(line).horizontalAdvance();
}

Rect TextLayout::glyphPathBounds(size_t line) const {
    if (line >= impl_->lines.size()) return Rect::null();
    const QTextLine qline = impl_->qline(line);
    QRectF bounds;
    for (const QGlyphRun& run : qline.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            QRectF glyph = raw.pathForGlyph(indexes[i]).boundingRect();
            // Glyphs without an outline, such as spaces, add nothing; a line of only these ends up
            // with the null rectangle.
            if (glyph.isEmpty()) continue;
            bounds = bounds.united(glyph.translated(positions[i]));
        }
    }
    if (bounds.isEmpty()) return Rect::null();
    // Glyph positions put the baseline at the line's ascent; turn y-down into y-up about it.
    const double baseline = qline.ascent();
    // With the baseline at 12 and outlines from y 4 down to 15, the result starts at -3 and is 11
    // high: 3 below the baseline, 8 above. The slant that drawLine applies is not included.
    return Rect(bounds.left(), baseline - bounds.bottom(), bounds.width(), bounds.height());
}

void TextLayout::drawLine(QPainter& painter, size_t line, double x, double baselineY) const {
    if (line >= impl_->lines.size()) return;
    const QTextLine qline = impl_->qline(line);
    painter.save();
    painter.setPen(toQColor(impl_->attributes.foreground));
    // The origin moves to the baseline before the shear, so slanting leaves points on the baseline
    // where they are.
    painter.translate(x, baselineY);
    if (impl_->attributes.obliqueness != 0 && std::isfinite(impl_->attributes.obliqueness)) {
        // y grows downward here, so glyph tops (negative y) lean right with a negative shear.
        painter.shear(-impl_->attributes.obliqueness, 0);
    }
    // Qt places a layout by its top, so the line's own ascent is taken off to land its baseline on
    // the origin, even where that ascent differs from the font's ascender.
    impl_->lines[line]->draw(&painter, QPointF(0, -qline.ascent()));
    painter.restore();
}

void TextLayout::draw(QPainter& painter, double left, double top) const {
    for (size_t i = 0; i < impl_->lines.size(); ++i) {
        // With top 10, ascender 12 and lineHeight 16, the baselines fall at 22, 38 and so on.
        drawLine(painter, i, left, top + double(i) * impl_->lineHeight + impl_->ascender);
    }
}

}  // namespace tarnix::platform
