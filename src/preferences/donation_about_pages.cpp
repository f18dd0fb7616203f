// The donation page (two payment QR codes, the appeal, the donor note, the contact link)
// and the about page (logo, name, version, notice line, contact link). Both are centred
// compositions without settings.

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_window_controller.h"

namespace tarnix {

using namespace preferences_layout;

namespace {

constexpr int kDonationImageHeight = 300;
constexpr int kMissingDonationImageWidth = 134;
constexpr int kLogoSize = 88;
constexpr int kDonationHeartSize = 56;

// A missing resource and bytes that do not decode as PNG both end as a null image, which is what
// the callers test for.
QImage resourceImage(const platform::Bundle& bundle, std::string_view name) {
    auto data = bundle.resourceData(name, "png");
    return data ? QImage::fromData(*data, "PNG") : QImage();
}

QLabel* makeCentredLabel(const QString& text, int pixelSize, const QColor& color, QFont::Weight weight) {
    QLabel* label = makeWrappingLabel(text, pixelSize, color, weight);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

// Both pages end with this link. Its caption takes the address when the page is built, while a
// click reads the address again in openContactEmail().
QWidget* PreferencesWindowController::makeContactLink() {
    auto* link = new QPushButton(text("Report Issue: ", "问题反馈或技术支持：") +
                                 QString::fromStdString(contactEmailAddress_));
    link->setObjectName("contactLink");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(fontOf(12));
    QPalette palette = link->palette();
    // A button draws its caption in the ButtonText role, so the application's link colour is put
    // there to make the flat button look like a link.
    palette.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::Link));
    link->setPalette(palette);
    // The button is also the connection's context object, so the connection goes when the page is
    // deleted.
    QObject::connect(link, &QPushButton::clicked, link, [this] { openContactEmail(); });
    return link;
}

void PreferencesWindowController::openContactEmail() {
    // Strict mode rejects an address with characters a URL may not hold instead of correcting it,
    // and the click then does nothing. The empty address is tested apart, because the scheme alone
    // would name no recipient.
    const QUrl url(QStringLiteral("mailto:") + QString::fromStdString(contactEmailAddress_),
                   QUrl::StrictMode);
    if (contactEmailAddress_.empty() || !url.isValid()) return;
    QDesktopServices::openUrl(url);
}

// A payment image 300 high and as wide as its aspect ratio gives; an empty view 134 wide
// when the build has no such image.
QWidget* PreferencesWindowController::makeDonationImageView(const char* resourceName,
                                                            const char* identifier) {
    const QImage image = resourceImage(bundle_, resourceName);
    auto* view = new QLabel;
    view->setObjectName(identifier);
    int width = kMissingDonationImageWidth;
    if (!image.isNull() && image.height() > 0) {
        // An image 600 wide and 800 high becomes 300 x 600 / 800 = 225 wide. The lower bound of 1
        // keeps a very narrow image from rounding to a width of 0.
        width = std::max(1, int(std::lround(double(kDonationImageHeight) * image.width() / image.height())));
        view->setPixmap(QPixmap::fromImage(image.scaled(width * view->devicePixelRatio(),
                                                        kDonationImageHeight * view->devicePixelRatio(),
                                                        Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The pixmap was scaled to device pixels but carries no ratio of its own: on a display of
        // ratio 2 the 225 x 300 view gets 450 x 600. Scaled contents fit it back into the view;
        // without them it would be drawn too large and cut off.
        view->setScaledContents(true);
    }
    view->setFixedSize(width, kDonationImageHeight);
    return view;
}

QWidget* PreferencesWindowController::makeDonationPage() {
    // A build without payment links has no payment image: two empty places 300 high would
    // leave the page blank above its last lines, so a heart stands there instead.
    const bool hasPaymentImage = bundle_.resourceData("alipay", "png").has_value() ||
                                 bundle_.resourceData("wechatpay", "png").has_value();
    QWidget* images = nullptr;
    if (hasPaymentImage) {
        images = new QWidget;
        auto* imageLayout = new QHBoxLayout(images);
        imageLayout->setContentsMargins(0, 0, 0, 0);
        imageLayout->setSpacing(24);
        imageLayout->addWidget(makeDonationImageView("alipay", "alipayDonationImage"), 0, Qt::AlignVCenter);
        imageLayout->addWidget(makeDonationImageView("wechatpay", "wechatPayDonationImage"), 0,
                               Qt::AlignVCenter);
    } else {
        images = new QLabel;
        images->setObjectName("donationHeart");
        // `images` is declared as a plain QWidget for both branches, and setPixmap belongs to
        // QLabel. The cast holds because the label was created just above. Passing the device
        // pixel ratio lets the icon choose among the sizes that lineIcon() renders.
        static_cast<QLabel*>(images)->setPixmap(
            lineIcon("preferences-donate", QColor(0xE0, 0x3E, 0x5C), kDonationHeartSize)
                .pixmap(QSize(kDonationHeartSize, kDonationHeartSize), images->devicePixelRatioF()));
        images->setFixedSize(kDonationHeartSize, kDonationHeartSize);
    }

    const AppLanguage lang = language();
    // The name stands before a full stop in English and at the very end in Chinese, so each
    // sentence is put together whole.
    const std::string note =
        lang == AppLanguage::english
            ? "If a name is required for your donation, enter: " + donationRecipientName_ + "."
            : "如果捐助需要输入姓名，请输入：" + donationRecipientName_;

    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 0, 28, 0);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the free height, which centres the
    // composition vertically.
    layout->addStretch(1);
    layout->addWidget(images, 0, Qt::AlignHCenter);
    // Comes on top of the layout's own spacing of 8, so the heart stands 16 above the appeal; the
    // payment images keep the plain 8.
    if (!hasPaymentImage) layout->addSpacing(8);
    auto* appeal = makeCentredLabel(text("Support continued development with a donation.",
                                         "如果这个软件对您有所帮助，欢迎通过捐赠支持我们持续维护与改进 "
                                         "☕️"),
                                    13, labelColor(), QFont::Normal);
    appeal->setObjectName("donationAppeal");
    layout->addWidget(appeal);
    auto* donorNote =
        makeCentredLabel(QString::fromStdString(note), 12, secondaryLabelColor(), QFont::Normal);
    donorNote->setObjectName("donorNote");
    layout->addWidget(donorNote);
    layout->addWidget(makeContactLink(), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* PreferencesWindowController::makeAboutPage() {
    QImage logo = resourceImage(bundle_, "about-logo");
    // The window icon stands in for a missing logo. It is asked for at 176 pixels, twice the
    // logo's side, so that it stays sharp on a display of ratio 2. If it is null as well, the
    // label remains as an empty square and the lines below keep their places.
    if (logo.isNull()) logo = QApplication::windowIcon().pixmap(kLogoSize * 2).toImage();
    auto* logoView = new QLabel;
    logoView->setObjectName("aboutLogo");
    logoView->setFixedSize(kLogoSize, kLogoSize);
    if (!logo.isNull()) {
        const qreal ratio = logoView->devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
            logo.scaled(QSize(kLogoSize, kLogoSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Marks the pixmap as already scaled for the display: at ratio 2 its 176 pixels are drawn
        // as 88. Without the mark it would be drawn at 176 and cut off by the fixed size. The
        // ratio may be fractional: 1.25 gives 110 pixels.
        pixmap.setDevicePixelRatio(ratio);
        logoView->setPixmap(pixmap);
        // Scaling keeps the aspect ratio, so a logo that is not square fills only one side of the
        // label and is centred along the other.
        logoView->setAlignment(Qt::AlignCenter);
    }

    const AppLanguage lang = language();
    auto* name = makeCentredLabel(QStringLiteral("Tarnix"), 22, labelColor(), QFont::DemiBold);
    auto* version = makeCentredLabel(
        QString::fromStdString(versionText(bundle_.infoValue(platform::Bundle::kShortVersionKey),
                                           bundle_.infoValue(platform::Bundle::kVersionKey), lang)),
        12, secondaryLabelColor(), QFont::Normal);
    version->setObjectName("aboutVersion");
    auto* notice = makeCentredLabel(text("A screenshot and screen annotation tool for the Linux desktop.",
                                         "一款适用于 Linux 桌面的截图与屏幕标注工具。"),
                                    12, secondaryLabelColor(), QFont::Normal);

    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    // The composition sits 8 above the page's centre.
    layout->setContentsMargins(32, 0, 32, 16);
    layout->setSpacing(7);
    // The two equal stretches halve the free height. With 16 kept at the bottom and nothing at the
    // top, the content's middle rises by 16 / 2 = 8.
    layout->addStretch(1);
    layout->addWidget(logoView, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(version);
    // The layout's spacing of 7 is added to these 8, which puts the notice 15 below the version.
    layout->addSpacing(15 - 7);
    layout->addWidget(notice);
    layout->addWidget(makeContactLink(), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

}  // namespace tarnix
