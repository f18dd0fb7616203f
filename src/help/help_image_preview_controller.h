#pragma once
// The enlarged view of a help image: a small window over the help window showing the picture
// as large as the screen allows but never beyond its own size, with its caption below. It
// goes away on Escape, on a click on the picture, with its close button, or when its owner
// dismisses it; in every case it tells its owner exactly once.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "settings/app_language.h"

class QWidget;

namespace tarnix {

// The window's content size for a picture on a screen area (all in points).
struct HelpImagePreviewLayout {
    QSize contentSize;       // the window's content
    QSize imageSize;         // the picture as shown
    QSize maximumFrameSize;  // the window never grows beyond it
};
// `chrome` is what the window's frame adds to its content in each dimension.
HelpImagePreviewLayout makeHelpImagePreviewLayout(QSize pictureSize, bool hasCaption, QRect visibleFrame,
                                                  QSize chrome = {});

class HelpImagePreviewController {
  public:
    // Without a caption the window's title is "Image Preview" / "图片预览" by the language.
    HelpImagePreviewController(QImage image, QString caption, QString imageAccessibilityLabel,
                               AppLanguage language = AppLanguage::zhHans);
    ~HelpImagePreviewController();

    // Called once when the preview goes away; may release the controller only after it
    // returns (the owner defers that to the next turn of the event loop).
    std::function<void()> onDismiss;

    // Shows the preview over the parent window, centred on the parent's screen.
    void show(QWidget* parent);
    // Closes the preview; later calls do nothing further.
    void dismiss();

    QWidget* window() const;

  private:
    class PreviewWindow;
    void buildWindow(QRect visibleFrame);
    void windowWillClose();
    void notifyDismissOnce();

    QImage image_;
    QString caption_;
    QString imageAccessibilityLabel_;
    AppLanguage language_;
    QPointer<QWidget> parentWindow_;
    // Owned; a child window of the help window, so it goes away with it as well.
    QPointer<PreviewWindow> window_;
    bool didNotifyDismiss_ = false;
    bool isDismissing_ = false;
};

}  // namespace tarnix
