/*
 * Shows one help chapter, or a single message, as a scrolling column of widgets. render and
 * showMessage empty the column, add new items and have the document laid out; the free functions
 * turn the parts of a chapter into widgets. layOutDocument alone sizes the document, the column
 * and the scroll range, and the event filter repeats it when the viewport or the column's layout
 * changes. Images come from a loader callback: the page shows a reduced copy, and selecting it
 * loads the full image again for onImageSelected.
 */
#include "help/help_content_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "help/help_widgets.h"

namespace tarnix {

namespace {

// Together with the two side margins this width is reached at a viewport of 760 + 2 * 44 = 848;
// beyond that only the margins grow.
constexpr int kColumnMaximumWidth = 760;
constexpr int kColumnSideMargin = 44;
constexpr int kColumnTopMargin = 32;
constexpr int kColumnBottomMargin = 64;
// Counted in logical pixels; the bitmap made for display has twice as many in each direction.
constexpr double kDisplayImageLongestSide = 720;

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* bodyLabel(const std::string& text, int size = 14, QFont::Weight weight = QFont::Normal,
                  const QColor& color = help_colors::label()) {
    return makeWrappingLabel(qstring(text), helpFont(size, weight), color);
}

// A vertical list of rows, 10 apart, each row laid out left to right 10 apart. Key caps are centred
// vertically each on its own: a vertical alignment on the row would cap the row at its largest
// fixed height (a key cap's 26 points) and cut the second line of a wrapped text beside them.
class ListBuilder {
  public:
    // The list widget starts without a parent and the builder never deletes it, so the caller of
    // take() has to place it in a layout or give it a parent.
    explicit ListBuilder(int spacing = 10) : list_(new QWidget), layout_(new QVBoxLayout(list_)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(spacing);
    }
    QHBoxLayout* addRow() {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The outer layout owns the row from here on; the returned pointer is only for filling it.
        layout_->addLayout(row);
        return row;
    }
    QVBoxLayout* layout() const { return layout_; }
    QWidget* take() { return list_; }

  private:
    QWidget* list_;
    QVBoxLayout* layout_;
};

QWidget* makeKeyCaps(const std::vector<std::string>& keys) {
    auto* caps = new QWidget;
    auto* layout = new QHBoxLayout(caps);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    for (const std::string& key : keys) layout->addWidget(new HelpKeyCap(qstring(key)), 0, Qt::AlignVCenter);
    // Keeps the caps at their natural size, so the text beside them gets the remaining width.
    caps->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return caps;
}

QWidget* makeBulletList(const std::vector<std::string>& items) {
    ListBuilder list;
    for (const std::string& item : items) {
        QHBoxLayout* row = list.addRow();
        auto* bullet = new QLabel(QStringLiteral("•"));
        bullet->setFont(helpFont(14, QFont::DemiBold));
        bullet->setAlignment(Qt::AlignCenter);
        // A fixed width lines up the texts of all rows and keeps wrapped lines clear of the
        // bullet.
        bullet->setFixedWidth(18);
        row->addWidget(bullet);
        row->addWidget(bodyLabel(item), 1);
    }
    return list.take();
}

QWidget* makeShortcutList(const std::vector<HelpShortcut>& shortcuts) {
    ListBuilder list;
    for (const HelpShortcut& shortcut : shortcuts) {
        QHBoxLayout* row = list.addRow();
        // The stretch gives the action all free width and so pushes the key caps to the right
        // edge.
        row->addWidget(bodyLabel(shortcut.action), 1);
        row->addWidget(makeKeyCaps(shortcut.keys), 0, Qt::AlignVCenter);
    }
    return list.take();
}

QWidget* makeStepList(const std::vector<HelpStep>& steps) {
    ListBuilder list;
    int position = 1;
    for (const HelpStep& step : steps) {
        QHBoxLayout* row = list.addRow();
        auto* number = new QLabel(QString::number(position++) + QStringLiteral("."));
        number->setFont(helpFont(14, QFont::DemiBold));
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Fixed width and right alignment together put the full stops of "9." and "10." under each
        // other.
        number->setFixedWidth(26);
        setTextColor(number, help_colors::label());
        row->addWidget(number);
        row->addWidget(bodyLabel(step.text), 1);
        // Missing and empty key lists are treated alike; an empty caps widget would still cost the
        // row its spacing.
        if (step.keys && !step.keys->empty()) row->addWidget(makeKeyCaps(*step.keys), 0, Qt::AlignVCenter);
    }
    return list.take();
}

QWidget* makeQuestionList(const std::vector<HelpFAQItem>& items) {
    // Pairs stand 14 apart while a question and its answer are only 4 apart, so each pair reads as
    // one.
    ListBuilder list(14);
    for (const HelpFAQItem& item : items) {
        auto* question = new QVBoxLayout;
        question->setContentsMargins(0, 0, 0, 0);
        question->setSpacing(4);
        question->addWidget(bodyLabel(item.question, 14, QFont::DemiBold));
        question->addWidget(bodyLabel(item.answer));
        list.layout()->addLayout(question);
    }
    return list.take();
}

QWidget* makeHeading(const help_block::Heading& heading) {
    // Levels below 3 (0 and negative ones included) look alike and are reported as level 2.
    const bool isMajor = heading.level < 3;
    // Level 1 is kept for the chapter title that render adds. A block of level 1 is thus reported
    // as 2 and drawn at 21 points, while a level 4 stays 4 and is drawn at 17.
    return new HelpHeadingLabel(qstring(heading.text), isMajor ? 2 : heading.level,
                                helpFont(isMajor ? 21 : 17, QFont::DemiBold));
}

}  // namespace

// Makes the page's copy of an image, reduced when needed but never enlarged in logical size. An
// image of 2880 by 1800 gets the scale 0.25, so it shows as 720 by 450 from a bitmap of 1440 by
// 900. One of 300 by 200 keeps its size and gets a bitmap of 600 by 400.
std::optional<QImage> makeHelpDisplayImage(const QImage& image) {
    const double width = image.width();
    const double height = image.height();
    // A null image has the size 0 by 0 and ends here, before the division below.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    const double scale = std::min(1.0, kDisplayImageLongestSide / std::max(width, height));
    // At least one pixel remains of a very thin image: 10000 by 5 is scaled by 0.072, and its
    // height of 0.36 would round down to 0.
    const int displayWidth = std::max(1, int(std::floor(width * scale)));
    const int displayHeight = std::max(1, int(std::floor(height * scale)));
    QImage bitmap(displayWidth * 2, displayHeight * 2, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image.
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the bitmap is changed further and returned.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Copies the pixels with their transparency instead of blending them with the background.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, bitmap.width(), bitmap.height()), image);
    }
    // Set only after painting. With a ratio of 2 the painter would count in logical pixels, and
    // the target rectangle above, given in real ones, would come out twice too large.
    bitmap.setDevicePixelRatio(2);
    return bitmap;
}

HelpContentView::HelpContentView(QString imageUnavailableText, ImageLoader imageLoader, QWidget* parent)
    : QWidget(parent),
      imageUnavailableText_(std::move(imageUnavailableText)),
      imageLoader_(std::move(imageLoader)) {
    applyLightPalette(this);
    setAutoFillBackground(true);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setWidgetResizable(false);
    // The document's size is set here from the column's height for the viewport's width.
    documentView_ = new QWidget;
    documentView_->setAutoFillBackground(true);
    column_ = new QWidget(documentView_);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(18);
    // The scroll area takes ownership of the document and, through it, of the column.
    scrollArea_->setWidget(documentView_);
    // The viewport is watched, not this view, because its width also changes when the vertical
    // scroll bar comes or goes.
    scrollArea_->viewport()->installEventFilter(this);
    // Items become visible (and count in the layout) only when the window is shown.
    column_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
}

HelpContentView::~HelpContentView() = default;

bool HelpContentView::eventFilter(QObject* watched, QEvent* event) {
    // Both events are only observed: the base class's answer lets them go on to the widget they
    // were meant for.
    if ((watched == scrollArea_->viewport() && event->type() == QEvent::Resize) ||
        (watched == column_ && event->type() == QEvent::LayoutRequest))
        layOutDocument();
    return QWidget::eventFilter(watched, event);
}

// Brings the document, the column and the scroll range in line with the present content and
// viewport. It can be repeated at any time, as the result depends on nothing but those two.
void HelpContentView::layOutDocument() {
    const int width = scrollArea_->viewport()->width();
    // A viewport of 1000 gives a column of 760 starting at 120, one of 600 gives 512 starting at
    // 44, and anything up to 88 gives 0, not a negative width.
    const int columnWidth = std::clamp(width - 2 * kColumnSideMargin, 0, kColumnMaximumWidth);
    // Applies pending layout changes first, so items just added or removed count in the height.
    columnLayout_->activate();
    // Qt answers -1 when no item's height depends on the width, as in an empty column. That
    // becomes 0 and leaves a document of 32 + 64 = 96.
    const int columnHeight = std::max(columnLayout_->totalHeightForWidth(columnWidth), 0);
    const int documentHeight = kColumnTopMargin + columnHeight + kColumnBottomMargin;
    documentView_->resize(width, documentHeight);
    column_->setGeometry((width - columnWidth) / 2, kColumnTopMargin, columnWidth, columnHeight);
    // Set here as well: a hidden scroll area hears of its document's new size only when shown.
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    const int viewportHeight = scrollArea_->viewport()->height();
    bar->setPageStep(viewportHeight);
    // A document of 1200 in a viewport of 700 can scroll to 500; one that fits gets the range 0 to
    // 0.
    bar->setRange(0, std::max(0, documentHeight - viewportHeight));
}

void HelpContentView::addItem(QWidget* item) {
    // Adding the item makes it a child of the column, so clear has to delete it later.
    columnLayout_->addWidget(item);
}

void HelpContentView::clear() {
    while (QLayoutItem* item = columnLayout_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. This happens at once, so
        // clear must not run from within an event handler of one of these widgets.
        if (QWidget* widget = item->widget()) delete widget;
        delete item;
    }
    layOutDocument();
    scrollToVerticalOffset(0);
}

void HelpContentView::render(const HelpChapter& chapter) {
    clear();
    // Built hidden and shown at once, so the column lays out one time instead of per item.
    column_->hide();
    addItem(new HelpHeadingLabel(qstring(chapter.title), 1, helpFont(28, QFont::Bold)));
    addItem(bodyLabel(chapter.introduction, 15, QFont::Normal, help_colors::secondaryLabel()));
    // An empty table of contents or shortcut list gets no heading either.
    if (!chapter.tableOfContents.empty()) {
        addItem(new HelpHeadingLabel(contentsHeading_, 2, helpFont(17, QFont::DemiBold)));
        addItem(makeBulletList(chapter.tableOfContents));
    }
    if (!chapter.shortcuts.empty()) {
        addItem(new HelpHeadingLabel(shortcutsHeading_, 2, helpFont(17, QFont::DemiBold)));
        addItem(makeShortcutList(chapter.shortcuts));
    }
    for (const HelpContentBlock& block : chapter.blocks) addItem(makeBlock(block));
    // Showing the column shows its items too. This has to precede the measuring, because layouts
    // leave hidden widgets out.
    column_->show();
    layOutDocument();
    scrollToVerticalOffset(0);
}

void HelpContentView::showMessage(const QString& message) {
    clear();
    addItem(makeWrappingLabel(message, helpFont(20, QFont::DemiBold), help_colors::label()));
    layOutDocument();
}

QWidget* HelpContentView::makeBlock(const HelpContentBlock& block) {
    using namespace help_block;
    // The return type is spelled out because the branches give different pointer types. The final
    // branch takes every type not named before it, so a new kind of block compiles only if its
    // items suit makeQuestionList or it gets a branch of its own.
    return std::visit(
        [this](const auto& value) -> QWidget* {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Heading>)
                return makeHeading(value);
            else if constexpr (std::is_same_v<T, Paragraph>)
                return bodyLabel(value.text);
            else if constexpr (std::is_same_v<T, Steps>)
                return makeStepList(value.items);
            else if constexpr (std::is_same_v<T, Bullets>)
                return makeBulletList(value.items);
            else if constexpr (std::is_same_v<T, Shortcuts>)
                return makeShortcutList(value.items);
            else if constexpr (std::is_same_v<T, Image>)
                return makeImageItem(value);
            else if constexpr (std::is_same_v<T, Note>)
                return new HelpCallout(qstring(value.title), qstring(value.text), help_colors::blue());
            else if constexpr (std::is_same_v<T, Warning>)
                return new HelpCallout(qstring(value.title), qstring(value.text), help_colors::orange());
            else
                return makeQuestionList(value.items);
        },
        block);
}

QWidget* HelpContentView::makeImageItem(const help_block::Image& image) {
    auto* item = new QWidget;
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    std::optional<QImage> display;
    // No loader, no image of that name and an image that cannot be reduced all lead to the same
    // notice; the caption is shown in each case.
    if (imageLoader_) {
        if (auto loaded = imageLoader_(image.name)) display = makeHelpDisplayImage(*loaded);
    }
    if (display) {
        auto* button = new HelpImageButton(*display, image.name, image.caption, image.accessibilityLabel);
        // The guarded pointer becomes null when the view is destroyed, so a late selection does
        // nothing instead of reaching a deleted view.
        button->onSelect = [view = QPointer<HelpContentView>(this)](const std::string& name,
                                                                    const std::string& caption,
                                                                    const std::string& label) {
            if (view) view->selectImage(name, caption, label);
        };
        layout->addWidget(button);
    } else {
        QLabel* unavailable =
            makeWrappingLabel(imageUnavailableText_, helpFont(14), help_colors::secondaryLabel());
        unavailable->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(unavailable);
    }
    QLabel* caption = bodyLabel(image.caption, 12, QFont::Normal, help_colors::secondaryLabel());
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(caption);
    return item;
}

void HelpContentView::selectImage(const std::string& name, const std::string& caption,
                                  const std::string& label) {
    // Without a listener the image is not loaded at all.
    if (!imageLoader_ || !onImageSelected) return;
    // The full image, loaded again: the page keeps only its reduced copy.
    const std::optional<QImage> image = imageLoader_(name);
    if (!image || image->width() <= 0 || image->height() <= 0) return;
    onImageSelected(*image, caption, label);
}

void HelpContentView::scrollToVerticalOffset(double offset) {
    // The scroll range must be current first, otherwise the offset would be cut to the range of
    // the previous content.
    layOutDocument();
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // Negative offsets and NaN both fail the comparison and become 0; 120.6 is rounded to 121. The
    // next line limits it to the range, so 9000 with a maximum of 500 gives 500.
    const int wanted = offset > 0 ? int(std::lround(offset)) : 0;
    bar->setValue(std::min(wanted, bar->maximum()));
}

double HelpContentView::verticalOffset() const {
    // In whole pixels, on the scale scrollToVerticalOffset takes, so the result can be passed back
    // to return to the same place.
    return std::max(0, scrollArea_->verticalScrollBar()->value());
}

}  // namespace tarnix
