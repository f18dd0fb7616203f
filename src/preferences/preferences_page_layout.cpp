/*
 * Supplies the fonts, colours, icons and row widgets from which the preferences pages are built. A
 * page is nested: setting rows go into a rounded group, the group into a named stack, and the
 * stack into the page above a stretch. Further views can be added to that stack later, which finds
 * it by its object name. Most colours are taken from the application's palette when asked for, so
 * widgets built earlier keep the colours they were given.
 */
#include "preferences/preferences_page_layout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "platform/core/bundle.h"

namespace tarnix::preferences_layout {

// Draws the icon from an SVG whose black is exchanged for `color` in the file's text. Only colours
// written exactly as #000000 change. A missing or invalid SVG gives an empty icon.
QIcon lineIcon(const char* name, const QColor& color, int size) {
    QIcon icon;
    auto svg = platform::Bundle::main().resourceData(name, "svg", "Icons");
    if (!svg) return icon;
    svg->replace("#000000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(*svg);
    if (!renderer.isValid()) return icon;
    // Rendered at three scales, so that QIcon can pick a sharp pixmap: a size of 18 gives 18, 36
    // and 54 pixels.
    for (int scale : {1, 2, 3}) {
        QImage image(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QFont fontOf(int pixelSize, QFont::Weight weight) {
    // Only size and weight are set: the family comes from the window, whose font is the
    // interface font.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Unlike fontOf(), this starts from the system's fixed-width font, since the window's font would
// not give the family wanted here.
QFont monospacedFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor labelColor() {
    return QApplication::palette().color(QPalette::WindowText);
}

QColor secondaryLabelColor() {
    QColor color = labelColor();
    // Thinning the label colour instead of naming a grey keeps the contrast right on light and
    // dark palettes alike.
    color.setAlphaF(0.6f);
    return color;
}

QColor separatorColor(double alpha) {
    QColor color = QApplication::palette().color(QPalette::Mid);
    color.setAlphaF(float(alpha));
    return color;
}

QColor controlBackgroundColor(double alpha) {
    QColor color = QApplication::palette().color(QPalette::Base);
    color.setAlphaF(float(alpha));
    return color;
}

QColor errorColor() {
    return QColor(0xd7, 0x1f, 0x1f);
}

QColor successColor() {
    return QColor(0x1e, 0x8e, 0x3e);
}

QLabel* makeWrappingLabel(const QString& text, int pixelSize, const QColor& color, QFont::Weight weight) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(fontOf(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

RoundedPanel::RoundedPanel(QColor fill, QColor border, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path. Moving the path in by 0.5 makes the border cover whole
    // pixels: at a width of 100 it runs from 0.5 to 99.5 and paints 0 to 100.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(fill_);
    painter.drawRoundedRect(bounds, radius_, radius_);
}

namespace {

// A 1-pixel line in the separator colour.
QWidget* makeSeparator() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, separatorColor(0.3));
    line->setPalette(palette);
    // A plain QWidget does not paint its palette's window colour unless this is set; the line
    // would be invisible.
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

QWidget* makeSettingRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control) {
    auto* titleLabel = makeWrappingLabel(title, 14, labelColor(), QFont::DemiBold);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(3);
    columnLayout->addWidget(titleLabel);
    if (subtitle) columnLayout->addWidget(makeWrappingLabel(*subtitle, 12, secondaryLabelColor()));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 11, 16, 11);
    layout->setSpacing(20);
    // The text column has the only stretch and the control is fixed at its size hint, so extra
    // width goes to the text and the controls line up at the right edge.
    layout->addWidget(column, 1, Qt::AlignVCenter);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    row->setMinimumHeight(62);
    return row;
}

QWidget* makeSettingsGroup(const std::vector<QWidget*>& rows) {
    auto* group = new RoundedPanel(controlBackgroundColor(0.72), separatorColor(0.38), 8);
    group->setObjectName("preferencesGroup");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Lines go between rows only: three rows get two, and a single row none.
        if (i > 0) layout->addWidget(makeSeparator());
        layout->addWidget(rows[i]);
    }
    return group;
}

QWidget* makePageView(const std::vector<QWidget*>& rows) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(34, 28, 34, 24);
    auto* stack = new QWidget(page);
    // appendToPageStack() looks for this name among the page's direct children, so the name and
    // the nesting must stay as they are.
    stack->setObjectName("pageStack");
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    stackLayout->addWidget(makeSettingsGroup(rows));
    pageLayout->addWidget(stack);
    pageLayout->addStretch(1);
    return page;
}

void appendToPageStack(QWidget* view, QWidget* page) {
    auto* stack = page ? page->findChild<QWidget*>("pageStack", Qt::FindDirectChildrenOnly) : nullptr;
    auto* layout = stack ? qobject_cast<QVBoxLayout*>(stack->layout()) : nullptr;
    // Without a page or its stack, `view` is not added and gets no parent here, so it remains the
    // caller's.
    if (!layout) return;
    layout->addSpacing(18);
    layout->addWidget(view);
}

}  // namespace tarnix::preferences_layout
