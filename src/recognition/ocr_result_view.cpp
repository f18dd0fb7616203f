/*
 * Builds the card's content as a centred column of icon, title, optional detail and optional
 * button, over a rounded background painted by draw(). The constructor does all the layout once,
 * for the size and texts it is given, and fits each text line to the width between the side
 * insets. A click on the button goes through performAction() to the action the presentation
 * controller supplied.
 */
#include "recognition/ocr_result_view.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>

#include "platform/core/bundle.h"
#include "platform/drawing/font.h"

namespace tarnix {

namespace {

// Black at alpha 217 of 255, about 85 %, and 128 of 255, about 50 %.
const QColor kLabelColor(0, 0, 0, 217);
const QColor kSecondaryLabelColor(0, 0, 0, 128);

// The system font at a size in points, one point being one logical pixel on screen.
QFont cardFont(double size, platform::SystemFontWeight weight) {
    QFont font = platform::Font::system(size, weight).qfont();
    // A pixel size replaces the point size, so the desktop's DPI setting cannot enlarge the text
    // beyond the fixed card. Qt takes whole pixels here, hence the rounding.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    return font;
}

// The label is returned without a parent; adding it to the view's layout makes the view its owner.
// makeButton() works the same way.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // Stops Qt from guessing at rich text, so markup characters in a text are shown as they are.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString fromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* makeButton(const QString& title) {
    auto* button = new QPushButton(title);
    button->setFont(cardFont(13, platform::SystemFontWeight::regular));
    // Keeps a click from moving keyboard focus to the card.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        "QPushButton { color: rgba(0,0,0,217); background: #ffffff; border: 1px solid rgba(0,0,0,56);"
        " border-radius: 6px; padding: 2px 14px; }"
        "QPushButton:hover { background: #f2f2f2; }"
        "QPushButton:pressed { background: #e4e4e4; }");
    return button;
}

}  // namespace

OCRResultView::OCRResultView(OCRResultKind kind, const OCRResultPresentationController::Copy& copy,
                             std::function<void()> action, platform::Size size)
    : platform::View(platform::Rect(0, 0, size.width, size.height)), action_(std::move(action)) {
    // Leaves the corners outside the rounded shape clear instead of filled with the widget
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(static_cast<int>(kSpacing));
    stack->setContentsMargins(static_cast<int>(kSideInset), 0, static_cast<int>(kSideInset), 0);
    stack->setAlignment(Qt::AlignCenter);

    auto* icon = new QLabel;
    icon->setFixedSize(static_cast<int>(kIconSide), static_cast<int>(kIconSide));
    icon->setPixmap(QPixmap::fromImage(resultIcon(kind, devicePixelRatioF())));
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    const double textWidth = size.width - 2 * kSideInset;
    const QString titleText = fromStd(copy.title);
    // 16 points; a little smaller where the desktop's font is too wide for the card.
    QFont titleFont = cardFont(16, platform::SystemFontWeight::semibold);
    // Tries 16, 15, 14 and 13 points in turn. Each round measures the font of the round before, so
    // the 13-point font is accepted unmeasured and the elision below handles a title that is still
    // too wide.
    for (double points = 15;
         points >= 13 && QFontMetricsF(titleFont).horizontalAdvance(titleText) > textWidth; --points) {
        titleFont = cardFont(points, platform::SystemFontWeight::semibold);
    }
    const QString title = QFontMetricsF(titleFont).elidedText(titleText, Qt::ElideRight, textWidth);
    stack->addWidget(makeLabel(title, titleFont, kLabelColor), 0, Qt::AlignHCenter);

    if (copy.detail) {
        // Elided at the start, so a long host keeps the end that names its owner.
        const QFont detailFont = cardFont(13, platform::SystemFontWeight::regular);
        const QString detail =
            QFontMetricsF(detailFont).elidedText(fromStd(*copy.detail), Qt::ElideLeft, textWidth);
        stack->addWidget(makeLabel(detail, detailFont, kSecondaryLabelColor), 0, Qt::AlignHCenter);
    }
    // Tests the member, as the parameter has been moved from. A link action alone is not enough:
    // the copy must also name the button.
    if (action_ && copy.openLinkTitle) {
        button_ = makeButton(fromStd(*copy.openLinkTitle));
        // With the view as context object, Qt drops the connection when the view is destroyed.
        QObject::connect(button_, &QPushButton::clicked, this, [this] { performAction(); });
        stack->addWidget(button_, 0, Qt::AlignHCenter);
    }
    setAccessibilityLabel(copy.accessibilityLabel);
}

void OCRResultView::performAction() {
    if (action_) action_();
}

QImage OCRResultView::resultIcon(OCRResultKind kind, double pixelsPerPoint) {
    // Zero, negative, infinite or NaN ratios fall back to 1, so the image always has a usable
    // size.
    const double scale = pixelsPerPoint > 0 && std::isfinite(pixelsPerPoint) ? pixelsPerPoint : 1;
    // Rounded up so that no part of the icon is cut: a ratio of 1.25 gives 37.5 and so 38 pixels,
    // a ratio of 2 gives 60.
    const int side = static_cast<int>(std::ceil(kIconSide * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage has undefined contents, and the early returns below hand it out without
    // drawing.
    image.fill(Qt::transparent);
    const auto data =
        platform::Bundle::main().resourceData(kind == OCRResultKind::failure ? "failed" : "correct", "svg");
    if (!data) return image;
    QSvgRenderer renderer(*data);
    if (!renderer.isValid()) return image;
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter painter(&image);
    // The device pixel ratio set above lets the painter work in points, so the rectangle is 30 by
    // 30 at any scale.
    renderer.render(&painter, QRectF(0, 0, kIconSide, kIconSide));
    return image;
}

void OCRResultView::draw(platform::GraphicsContext& context, const platform::Rect&) {
    // A 1-point line is centred on its path. Half a point of inset keeps its outer half inside the
    // bounds, where it would otherwise be clipped.
    const platform::Rect card = bounds().insetBy(0.5, 0.5);
    const platform::Path shape = platform::Path::roundedRect(card, kCornerRadius, kCornerRadius);
    context.setFillColor(platform::Color::rgba(0.98, 0.98, 0.98, 0.96));
    context.fillPath(shape);
    // A faint border keeps the light card apart from white windows below it.
    context.setStrokeColor(platform::Color::rgba(0, 0, 0, 0.1));
    context.setLineWidth(1);
    context.strokePath(shape);
}

}  // namespace tarnix
