/*
 * Shows one help picture with its caption in a window centred on the screen, and reports its
 * dismissal at most once. show() finds the usable screen area, builds the window on first use from
 * the sizes makeHelpImagePreviewLayout works out, then places and activates it. A click on the
 * picture or Escape goes through dismiss(), while closing the window itself enters at closeEvent;
 * both routes meet in notifyDismissOnce().
 */
#include "help/help_image_preview_controller.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "help/help_widgets.h"

namespace tarnix {

namespace {

// Height kept free below the picture, with and without a caption. The layout subtracts it from the
// picture's room and adds it back to the content height.
constexpr int kCaptionRoom = 58;
constexpr int kEmptyCaptionRoom = 24;

QRect visibleFrameFor(QWidget* parent) {
    if (QScreen* screen = parent ? parent->screen() : nullptr) return screen->availableGeometry();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return QRect(0, 0, 1280, 800);
}

// The picture, scaled proportionally into its rectangle and centred; a click runs onClick.
class PreviewImageView final : public QWidget {
  public:
    explicit PreviewImageView(QImage image) : image_(std::move(image)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    std::function<void()> onClick;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Unlike the layout, this may enlarge: a 100x50 picture in a 300x200 view is drawn at
        // 300x150, starting 25 down.
        QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
        painter.drawImage(QRectF(origin, size), image_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        if (onClick) onClick();
    }

  private:
    QImage image_;
};

}  // namespace

class HelpImagePreviewController::PreviewWindow final : public QWidget {
  public:
    PreviewWindow(HelpImagePreviewController& owner, QWidget* parent)
        : QWidget(parent, Qt::Dialog), owner_(owner) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            owner_.dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        owner_.windowWillClose();
        event->accept();
    }

  private:
    HelpImagePreviewController& owner_;
};

HelpImagePreviewLayout makeHelpImagePreviewLayout(QSize pictureSize, bool hasCaption, QRect visibleFrame,
                                                  QSize chrome) {
    HelpImagePreviewLayout layout;
    layout.maximumFrameSize =
        QSize(int(std::floor(visibleFrame.width() * 0.9)), int(std::floor(visibleFrame.height() * 0.9)));
    // The lower bound of 1 keeps the sizes positive when the chrome is larger than the frame.
    const QSize largestContent(std::max(1, layout.maximumFrameSize.width() - chrome.width()),
                               std::max(1, layout.maximumFrameSize.height() - chrome.height()));
    const int captionRoom = hasCaption ? kCaptionRoom : kEmptyCaptionRoom;
    // A picture without a positive size is laid out as 640x360, which also avoids dividing by zero
    // below.
    const QSizeF picture =
        pictureSize.width() > 0 && pictureSize.height() > 0 ? QSizeF(pictureSize) : QSizeF(640, 360);
    const double roomForPicture = std::max(1, largestContent.height() - captionRoom);
    // The 1.0 prevents enlarging. With a 1280x800 frame, no chrome and a caption, the content may
    // be 1152x720 and the picture 662 high; a 2304x1000 picture gets scale 0.5 and becomes
    // 1152x500.
    const double scale =
        std::min({largestContent.width() / picture.width(), roomForPicture / picture.height(), 1.0});
    layout.imageSize =
        QSize(int(std::floor(picture.width() * scale)), int(std::floor(picture.height() * scale)));
    // At least 320x220, but the screen limit is applied last and wins on a small screen. A 100x50
    // picture with a caption gives 320x220, not 100x108.
    layout.contentSize =
        QSize(std::min(std::max(layout.imageSize.width(), 320), largestContent.width()),
              std::min(std::max(captionRoom + layout.imageSize.height(), 220), largestContent.height()));
    return layout;
}

HelpImagePreviewController::HelpImagePreviewController(QImage image, QString caption,
                                                       QString imageAccessibilityLabel, AppLanguage language)
    : image_(std::move(image)),
      caption_(std::move(caption)),
      imageAccessibilityLabel_(std::move(imageAccessibilityLabel)),
      language_(language) {}

HelpImagePreviewController::~HelpImagePreviewController() {
    // Released without a dismissal (the owner going away): no callback runs any more.
    onDismiss = nullptr;
    didNotifyDismiss_ = true;
    // The window holds a reference to this controller, so it must not outlive it. Its child
    // widgets go with it.
    delete window_.data();
}

QWidget* HelpImagePreviewController::window() const {
    return window_.data();
}

void HelpImagePreviewController::buildWindow(QRect visibleFrame) {
    const auto layout = makeHelpImagePreviewLayout(image_.size(), !caption_.isEmpty(), visibleFrame);
    window_ = new PreviewWindow(*this, parentWindow_.data());
    const QString untitled = QString::fromUtf8(pick(language_, "Image Preview", "图片预览"));
    window_->setWindowTitle(caption_.isEmpty() ? untitled : caption_);
    window_->resize(layout.contentSize);
    window_->setMaximumSize(layout.maximumFrameSize);
    window_->setObjectName(QStringLiteral("tarnix-help-image-preview"));

    auto* picture = new PreviewImageView(image_);
    picture->setAccessibleName(imageAccessibilityLabel_);
    picture->setMaximumSize(std::max(1, layout.maximumFrameSize.width() - 32),
                            std::max(1, layout.maximumFrameSize.height() - 74));
    picture->onClick = [this] { dismiss(); };
    QLabel* caption = makeWrappingLabel(caption_, helpFont(13), help_colors::secondaryLabel());
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Room for two lines of text; a longer caption is cut off.
    caption->setMaximumHeight(QFontMetrics(caption->font()).lineSpacing() * 2 + 2);
    // An empty caption keeps its room (10 above, 14 below) but shows nothing.
    QSizePolicy keep = caption->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    caption->setSizePolicy(keep);
    caption->setVisible(!caption_.isEmpty());

    auto* box = new QVBoxLayout(window_.data());
    box->setContentsMargins(16, 16, 16, 14);
    box->setSpacing(10);
    box->addWidget(picture, 1);
    box->addWidget(caption);
}

void HelpImagePreviewController::show(QWidget* parent) {
    const QRect visibleFrame = visibleFrameFor(parent);
    // Must be set before buildWindow, which uses it as the new window's parent.
    parentWindow_ = parent;
    // An existing window is reused at its current size; only its position is worked out again.
    if (!window_) buildWindow(visibleFrame);
    if (!window_) return;
    const QSize size = window_->size();
    window_->move(visibleFrame.center().x() - size.width() / 2,
                  visibleFrame.center().y() - size.height() / 2);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Keyboard focus goes to the window itself, so that Escape reaches its keyPressEvent.
    window_->setFocus();
}

void HelpImagePreviewController::dismiss() {
    if (isDismissing_ || !window_) return;
    isDismissing_ = true;
    parentWindow_.clear();
    // close() delivers closeEvent before it returns, so windowWillClose has normally notified
    // already and the call below then does nothing.
    window_->close();
    notifyDismissOnce();
}

void HelpImagePreviewController::windowWillClose() {
    parentWindow_.clear();
    notifyDismissOnce();
}

void HelpImagePreviewController::notifyDismissOnce() {
    if (didNotifyDismiss_) return;
    // Set before the callback runs, so a nested close or dismiss cannot notify again. The callback
    // is copied to a local, so replacing onDismiss from inside it does not destroy the running
    // function.
    didNotifyDismiss_ = true;
    isDismissing_ = false;
    if (auto callback = onDismiss) callback();
}

}  // namespace tarnix
