#pragma once
// The shared layout of the settings pages, in Qt widgets that follow the desktop's style:
// setting rows (a title, an optional subtitle and a control), the rounded group that holds
// them, and the page that holds the group in its page stack with further views below it.
// Sizes are in pixels, the system's points; fonts take the family of the window's font, so
// the interface font applies.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace tarnix::preferences_layout {

// A font of a pixel size and weight whose family is inherited from the window.
QFont fontOf(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Colours of the desktop's palette.
QColor labelColor();
QColor secondaryLabelColor();
QColor separatorColor(double alpha);
QColor controlBackgroundColor(double alpha);
QColor errorColor();
QColor successColor();

// One of our line icons (resources/Icons/<name>.svg: black lines on a 24-point grid, as the
// overlay's icons are drawn) in the colour, `size` points square, at 1x, 2x and 3x; a null icon
// when there is no such file.
QIcon lineIcon(const char* name, const QColor& color, int size);

// A label that wraps at word boundaries, at a pixel size, in the given colour.
QLabel* makeWrappingLabel(const QString& text, int pixelSize, const QColor& color,
                          QFont::Weight weight = QFont::Normal);

// A plain view that paints a rounded rectangle behind its children.
class RoundedPanel : public QWidget {
  public:
    RoundedPanel(QColor fill, QColor border, double radius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_;
    QColor border_;
    double radius_;
};

// One row: title and subtitle on the left, wrapping, the control on the right at its own
// size; at least 62 high.
QWidget* makeSettingRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control);
// The rows in one rounded group ("preferencesGroup") with a separator line between rows.
QWidget* makeSettingsGroup(const std::vector<QWidget*>& rows);
// A page whose page stack ("pageStack") holds the group of the rows.
QWidget* makePageView(const std::vector<QWidget*>& rows);
// Adds the view below the last view of the page's stack, 18 apart; nothing when the page has
// no page stack.
void appendToPageStack(QWidget* view, QWidget* page);

}  // namespace tarnix::preferences_layout
