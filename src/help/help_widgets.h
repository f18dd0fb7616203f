#pragma once
// The small widgets and styles the help window is built from: light colours and fonts sized
// in points (one point one device-independent pixel), wrapping labels that show their text
// as plain text, headings with a level, key caps, tinted callouts and clickable images.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <functional>
#include <string>

namespace tarnix {

namespace help_colors {
QColor label();
QColor secondaryLabel();
QColor separator();
QColor controlBackground();
QColor blue();
QColor orange();
}  // namespace help_colors

QFont helpFont(int pointSize, QFont::Weight weight = QFont::Normal);
void setTextColor(QWidget* widget, const QColor& color);
// White background and dark text for the widget and everything in it.
void applyLightPalette(QWidget* widget);
// A multi-line, selectable, word-wrapping label that takes the width it is given.
QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color);

// A heading that assistive technologies see as a heading; `headingLevel` is its level.
class HelpHeadingLabel final : public QLabel {
    Q_OBJECT

  public:
    HelpHeadingLabel(const QString& text, int64_t level, const QFont& font);
    int64_t headingLevel() const { return level_; }

  private:
    int64_t level_;
};

// One key of a shortcut: a rounded box 26 high and at least 26 wide with the key's text.
class HelpKeyCap final : public QWidget {
    Q_OBJECT

  public:
    explicit HelpKeyCap(QString text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString text_;
};

// A note or warning: a lightly tinted box with a stripe of the accent colour on its leading
// edge, a bold title and the text.
class HelpCallout final : public QWidget {
    Q_OBJECT

  public:
    HelpCallout(const QString& title, const QString& text, const QColor& accent);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor accent_;
};

// An image on a help page, shown at its display size and centred, scaled down keeping its
// aspect ratio when the column is narrower; a click on the picture selects it.
class HelpImageButton final : public QAbstractButton {
    Q_OBJECT

  public:
    HelpImageButton(QImage displayImage, std::string imageName, std::string caption,
                    std::string accessibilityLabel);

    std::function<void(const std::string& name, const std::string& caption, const std::string& label)>
        onSelect;
    // The picture's rectangle inside the button.
    QRect imageRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {1, 1}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override;

  private:
    QImage displayImage_;
    QSizeF displaySize_;
    std::string imageName_;
    std::string caption_;
    std::string accessibilityLabel_;
};

}  // namespace tarnix
