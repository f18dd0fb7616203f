/*
 * Supplies the colours, fonts and small widgets from which help pages are put together. Text
 * labels and callouts take their look from shared font and palette helpers, while key caps and
 * image buttons paint themselves and report sizes that fit that painting. The image button
 * computes one picture rectangle that its painting, focus frame and mouse hit test share, then
 * hands a click to its callback. Building the first heading also registers an accessibility
 * factory for the whole process.
 */
#include "help/help_widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarnix {

namespace help_colors {
// Alpha 217 of 255 is about 85 % black, so a little of the background shows through the text.
QColor label() {
    return QColor(0, 0, 0, 217);
}
QColor secondaryLabel() {
    return QColor(0, 0, 0, 128);
}
QColor separator() {
    return QColor(0, 0, 0, 26);
}
QColor controlBackground() {
    return QColor(255, 255, 255);
}
QColor blue() {
    return QColor(0, 122, 255);
}
QColor orange() {
    return QColor(255, 149, 0);
}
}  // namespace help_colors

namespace {

// Headings are reported with the heading role; every other widget keeps Qt's own interface.
QAccessibleInterface* headingAccessibleFactory(const QString&, QObject* object) {
    auto* heading = qobject_cast<QLabel*>(object);
    // The first cast lets any QLabel through, so the second one narrows the match to headings.
    // Null tells Qt to go on looking for another interface.
    if (!heading || !dynamic_cast<HelpHeadingLabel*>(heading)) return nullptr;
    return new QAccessibleWidget(heading, QAccessible::Heading, heading->text());
}

// The static local runs its initialiser once per process, so building many headings does not
// register the factory again.
void installHeadingAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(headingAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// The size goes in as pixels, so 14 gives text of the same height whatever the logical DPI; the
// family and other traits come from the application font.
QFont helpFont(int pointSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pointSize);
    font.setWeight(weight);
    return font;
}

// Without a group argument setColor writes the active, inactive and disabled groups alike, so the
// colour stays the same when the window loses focus.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void applyLightPalette(QWidget* widget) {
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Qt::white);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::WindowText, help_colors::label());
        palette.setColor(group, QPalette::Text, help_colors::label());
    }
    widget->setPalette(palette);
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color) {
    // The label has no parent yet: the caller takes it over, usually by adding it to a layout as
    // HelpCallout does.
    auto* label = new QLabel;
    // Document text is never interpreted as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font);
    setTextColor(label, color);
    // Ignored makes the layout disregard the label's preferred width, so a long paragraph cannot
    // widen the column; height-for-width then gives the wrapped text the height it needs.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

HelpHeadingLabel::HelpHeadingLabel(const QString& text, int64_t level, const QFont& font) : level_(level) {
    installHeadingAccessibility();
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(font);
    setTextColor(this, help_colors::label());
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Repeats the level as a dynamic property, readable by code that holds just a QObject.
    setProperty("headingLevel", qlonglong(level));
}

namespace {
QFont keyCapFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}
}  // namespace

HelpKeyCap::HelpKeyCap(QString text) : text_(std::move(text)) {
    setFont(keyCapFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted by hand, so without this name assistive technologies would have nothing
    // to read.
    setAccessibleName(text_);
}

// The 14 is the 7 pixel inset on both sides in paintEvent(). Text 8 wide gives 22 and is raised to
// 26; text 30 wide gives 44.
QSize HelpKeyCap::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text_);
    return {std::max(26, textWidth + 14), 26};
}

void HelpKeyCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(help_colors::separator(), 1));
    painter.setBrush(help_colors::controlBackground());
    // Half a pixel inwards keeps the 1 pixel outline inside the widget; on the bare edge half of
    // the stroke would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(help_colors::label());
    painter.drawText(rect().adjusted(7, 0, -7, 0), Qt::AlignCenter, text_);
}

HelpCallout::HelpCallout(const QString& title, const QString& text, const QColor& accent) : accent_(accent) {
    auto* layout = new QVBoxLayout(this);
    // The left margin is the 3 pixel stripe from paintEvent() plus 13 of padding, so the two 3s
    // must change together.
    layout->setContentsMargins(3 + 13, 13, 16, 13);
    layout->setSpacing(4);
    layout->addWidget(makeWrappingLabel(title, helpFont(14, QFont::DemiBold), help_colors::label()));
    layout->addWidget(makeWrappingLabel(text, helpFont(14), help_colors::label()));
}

void HelpCallout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint = accent_;
    tint.setAlphaF(0.1f);
    painter.fillRect(rect(), tint);
    // Painted after the tint, which covers the whole box, so the stripe ends up on top.
    painter.fillRect(QRect(0, 0, 3, height()), accent_);
}

// Members are initialised in declaration order, and displaySize_ reads displayImage_, so the image
// must stay declared first. An 800 by 400 image with a device pixel ratio of 2 has a display size
// of 400 by 200.
HelpImageButton::HelpImageButton(QImage displayImage, std::string imageName, std::string caption,
                                 std::string accessibilityLabel)
    : displayImage_(std::move(displayImage)),
      displaySize_(displayImage_.deviceIndependentSize()),
      imageName_(std::move(imageName)),
      caption_(std::move(caption)),
      accessibilityLabel_(std::move(accessibilityLabel)) {
    setAccessibleName(QString::fromStdString(accessibilityLabel_));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // onSelect is looked up at the click, so it may be set after construction; while it is empty a
    // click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onSelect) onSelect(imageName_, caption_, accessibilityLabel_);
    });
}

QSize HelpImageButton::sizeHint() const {
    return displaySize_.toSize();
}

// A picture of 400 by 200 in a column 300 wide gets 300 * 200 / 400 = 150; in a column 900 wide it
// stays at 200, since it is not enlarged.
int HelpImageButton::heightForWidth(int width) const {
    const double shownWidth = std::min<double>(width, displaySize_.width());
    return int(std::lround(shownWidth * displaySize_.height() / displaySize_.width()));
}

// Centred across and aligned to the top: a picture 400 wide in a button 500 wide starts at x = 50.
QRect HelpImageButton::imageRect() const {
    const int shownWidth = std::min(width(), int(displaySize_.width()));
    const int shownHeight = heightForWidth(width());
    return QRect((width() - shownWidth) / 2, 0, shownWidth, shownHeight);
}

void HelpImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(imageRect()), displayImage_);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide, so moving it in by 1 keeps the focus frame within the picture.
        painter.drawRect(QRectF(imageRect()).adjusted(1, 1, -1, -1));
    }
}

// Keeps the blank margins beside a narrow picture from reacting to the mouse.
bool HelpImageButton::hitButton(const QPoint& position) const {
    return imageRect().contains(position);
}

}  // namespace tarnix
