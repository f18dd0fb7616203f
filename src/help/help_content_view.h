#pragma once
// The right-hand side of the help window: one chapter as a single scrolling column of text,
// lists, key caps, images and boxed notes, or one message line. The column is 760 wide and
// centred when the view is wider than 848, and the width less 88 otherwise. The content is
// always shown in light colours, whatever the desktop's theme.
//
// Qt Widgets are used directly here: the help window is an ordinary document window with no
// drawing of its own that the platform layer would need to translate.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "help/help_document.h"

class QScrollArea;
class QVBoxLayout;

namespace tarnix {

// A help image reduced for the page: at most 720 points on its longer side, never enlarged,
// held at two pixels per point. Nothing when the image has no positive size.
std::optional<QImage> makeHelpDisplayImage(const QImage& image);

class HelpContentView final : public QWidget {
  public:
    using ImageLoader = std::function<std::optional<QImage>(const std::string& name)>;
    using ImageSelectedHandler = std::function<void(const QImage& image, const std::string& caption,
                                                    const std::string& accessibilityLabel)>;

    HelpContentView(QString imageUnavailableText, ImageLoader imageLoader, QWidget* parent = nullptr);
    ~HelpContentView() override;

    // Replaces the whole content with the chapter, scrolled to the top.
    void render(const HelpChapter& chapter);
    // Replaces the whole content with one message (the load-failure text).
    void showMessage(const QString& message);
    // Removes all content and scrolls to the top.
    void clear();
    // Lays the content out and scrolls so the visible area starts at the offset, kept within
    // the document.
    void scrollToVerticalOffset(double offset);
    // Where the visible area starts, in points from the top of the document.
    double verticalOffset() const;

    void setImageUnavailableText(QString text) { imageUnavailableText_ = std::move(text); }
    const QString& imageUnavailableText() const { return imageUnavailableText_; }
    // The headings of a chapter's contents and shortcut list, in the interface language; used
    // from the next render on.
    void setSectionHeadings(QString contents, QString shortcuts) {
        contentsHeading_ = std::move(contents);
        shortcutsHeading_ = std::move(shortcuts);
    }
    // Called when the user clicks an image that can still be loaded.
    ImageSelectedHandler onImageSelected;

    QScrollArea* scrollView() const { return scrollArea_; }
    // The column holding every rendered item, in order.
    QWidget* contentColumn() const { return column_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void addItem(QWidget* item);
    QWidget* makeBlock(const HelpContentBlock& block);
    QWidget* makeImageItem(const help_block::Image& image);
    void selectImage(const std::string& name, const std::string& caption, const std::string& label);
    void layOutDocument();

    QString imageUnavailableText_;
    QString contentsHeading_ = QStringLiteral("Contents");
    QString shortcutsHeading_ = QStringLiteral("Shortcuts");
    ImageLoader imageLoader_;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* documentView_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
};

}  // namespace tarnix
