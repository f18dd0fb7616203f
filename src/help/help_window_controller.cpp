/*
 * Runs a single reusable help window. show() builds the widgets on first use, then loads the
 * document in the stored language and rebuilds the sidebar from it; a chapter click saves the old
 * scroll offset, changes the selected ID and renders. Closing resets the selection, offsets, error
 * flag and session flag, while the widgets and loaded chapters stay. Callbacks given to the
 * content view, sidebar buttons and preview hold a weak reference to self_, so they do nothing
 * once the controller is being destroyed.
 */
#include "help/help_window_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "help/help_widgets.h"

namespace tarnix {

namespace {

// The sidebar layout takes 18 on each side out of this, which leaves 190 - 36 = 154 for a chapter
// row.
constexpr int kSidebarWidth = 190;
constexpr int kNavigationRowHeight = 34;

// A chapter in the sidebar: its title, left-aligned, semibold while it is the current one.
// Checkable, so assistive technologies read the current chapter as the checked button.
class HelpNavigationButton final : public QAbstractButton {
  public:
    explicit HelpNavigationButton(const QString& title) {
        setText(title);
        setCheckable(true);
        setAutoExclusive(false);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Sets the checked state and the font weight together, so what assistive technologies read
    // agrees with what is drawn.
    void setCurrent(bool current) {
        setChecked(current);
        setFont(helpFont(14, current ? QFont::DemiBold : QFont::Normal));
        update();
    }
    QSize sizeHint() const override { return {120, kNavigationRowHeight}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // An enabled title uses the active colours even while the window is inactive, so it does
        // not fade on losing focus; the disabled colour shows when loading has failed.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, elided);
    }
    // A click on the current chapter keeps it current.
    void nextCheckState() override {}
};

QColor accentColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

class HelpWindowController::HelpWindow final : public QWidget {
  public:
    explicit HelpWindow(HelpWindowController& owner) : owner_(owner) {}

  protected:
    // The controller clears its session before the event is accepted. Accepting merely hides the
    // widget, since it is not set to delete itself on close, and the next show() uses it again.
    void closeEvent(QCloseEvent* event) override {
        owner_.windowWillClose();
        event->accept();
    }
    // The sidebar and indicator colours are fixed into their own palettes and would not follow a
    // system change by themselves. applyAccentColor() sets palettes on child widgets and not on
    // this window, so it does not trigger this handler again.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            owner_.applyAccentColor();
    }

  private:
    HelpWindowController& owner_;
};

// Here ownedContentLoader_ stays empty and the loader is only borrowed. self_ is a shared cell
// with the controller's address; callbacks keep weak references to it and lock them before each
// use.
HelpWindowController::HelpWindowController(AppSettingsStoring& settingsStore,
                                           HelpContentLoading& contentLoader)
    : settingsStore_(settingsStore),
      contentLoader_(contentLoader),
      self_(std::make_shared<HelpWindowController*>(this)) {}

// The loader must not be null, as it is dereferenced here. ownedContentLoader_ has to stay
// declared before contentLoader_, because the reference is bound to the object it already holds.
HelpWindowController::HelpWindowController(AppSettingsStoring& settingsStore,
                                           std::unique_ptr<HelpContentLoading> contentLoader)
    : ownedContentLoader_(std::move(contentLoader)),
      settingsStore_(settingsStore),
      contentLoader_(*ownedContentLoader_),
      self_(std::make_shared<HelpWindowController*>(this)) {}

HelpWindowController::~HelpWindowController() {
    // Expires the callbacks first, so a dismissal raised while the preview is being released no
    // longer reaches this half-destroyed controller.
    self_.reset();
    imagePreviewController_.reset();
}

QWidget* HelpWindowController::window() const {
    return window_.get();
}

QString HelpWindowController::text(std::string_view english, std::string_view chinese) const {
    const std::string_view chosen = pick(language_, english, chinese);
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(chosen.data(), qsizetype(chosen.size()));
}

void HelpWindowController::show() {
    if (!window_) buildWindow();
    if (isSessionActive_) {
        // The offset has to be read before reloadContent() renders the chapter anew. Calling
        // show() on an open window thus refreshes the text and returns to the same place.
        rememberScrollOffset();
    } else {
        scrollOffsets_.clear();
        selectedChapterID_.reset();
        isShowingError_ = false;
    }
    reloadContent();
    applyAccentColor();
    window_->show();
    window_->raise();
    window_->activateWindow();
    isSessionActive_ = true;
}

void HelpWindowController::buildWindow() {
    // text() chooses by language_, so this must come before the first title or message is made.
    language_ = settingsStore_.load().language;
    window_ = std::make_unique<HelpWindow>(*this);
    window_->setObjectName(QStringLiteral("tarnix-help"));
    window_->setWindowTitle(text("Tarnix Help", "Tarnix 帮助"));
    window_->resize(980, 700);
    window_->setMinimumSize(760, 512);
    // Half the window size is taken from the centre of the usable area. With 1920 by 1040 at the
    // origin the centre is (959, 519), which puts the window at (469, 169).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - QPoint(980 / 2, 700 / 2));

    std::weak_ptr<HelpWindowController*> weak = self_;
    auto imageLoader = [weak](const std::string& name) -> std::optional<QImage> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        // The language is read at the time of the call, so images follow a later change of
        // language without a new loader.
        return (*self)->contentLoader_.loadImage(name, (*self)->language_);
    };
    contentView_ = new HelpContentView(text("The image is temporarily unavailable.", "图片暂时无法显示"),
                                       std::move(imageLoader));
    contentView_->onImageSelected = [weak](const QImage& image, const std::string& caption,
                                           const std::string& label) {
        if (auto self = weak.lock()) (*self)->presentImagePreview(image, caption, label);
    };

    sidebarView_ = new QWidget;
    sidebarView_->setFixedWidth(kSidebarWidth);
    sidebarView_->setAutoFillBackground(true);
    auto* sidebarLayout = new QVBoxLayout(sidebarView_);
    sidebarLayout->setContentsMargins(18, 24, 18, 0);
    sidebarLayout->setSpacing(0);
    // rebuildNavigation() refills this list through navigationLayout_; the stretch added below it
    // keeps the rows at the top.
    auto* navigationList = new QWidget;
    navigationList->setAccessibleName(QStringLiteral("chapters"));
    navigationLayout_ = new QVBoxLayout(navigationList);
    navigationLayout_->setContentsMargins(0, 0, 0, 0);
    navigationLayout_->setSpacing(6);
    sidebarLayout->addWidget(navigationList);
    sidebarLayout->addStretch(1);

    auto* separator = new QWidget;
    separator->setFixedWidth(1);
    setBackground(separator, QColor(0xd4, 0xd4, 0xd4));

    // The layout makes these widgets children of the window, which then owns them. The raw member
    // pointers stay valid as long as window_ does.
    auto* root = new QHBoxLayout(window_.get());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(sidebarView_);
    root->addWidget(separator);
    root->addWidget(contentView_, 1);
}

void HelpWindowController::reloadContent() {
    if (!window_ || !contentView_) return;
    language_ = settingsStore_.load().language;
    contentView_->setImageUnavailableText(text("The image is temporarily unavailable.", "图片暂时无法显示"));
    contentView_->setSectionHeadings(text("Contents", "目录"), text("Shortcuts", "快捷键"));
    // An open preview belongs to the old content and language, so it goes before the new document
    // is loaded.
    dismissImagePreview();
    window_->setWindowTitle(text("Tarnix Help", "Tarnix 帮助"));
    auto document = contentLoader_.loadDocument(language_);
    // A failed load leaves chapters_ and the selection as they were. The rows are rebuilt from the
    // old chapters and then disabled, in that order, because new buttons start enabled.
    // isShowingError_ makes selectChapter() and rememberScrollOffset() return early until a load
    // succeeds.
    if (!document) {
        rebuildNavigation();
        contentView_->showMessage(text("Help content is temporarily unavailable.", "帮助内容暂时无法打开"));
        isShowingError_ = true;
        for (auto& [id, button] : navigationButtons_)
            if (button) button->setEnabled(false);
        return;
    }
    chapters_ = std::move(document->chapters);
    const auto has = [this](const std::string& id) {
        return std::any_of(chapters_.begin(), chapters_.end(),
                           [&](const HelpChapter& c) { return c.id == id; });
    };
    // Keeps the selected chapter if the new document still has it; otherwise falls back to
    // "capture", then to the first chapter, and to no selection for an empty document.
    if (!selectedChapterID_ || !has(*selectedChapterID_)) {
        if (has("capture"))
            selectedChapterID_ = "capture";
        else if (!chapters_.empty())
            selectedChapterID_ = chapters_.front().id;
        else
            selectedChapterID_.reset();
    }
    // Must follow the choice above, since the rebuild marks the selected row.
    rebuildNavigation();
    isShowingError_ = false;
    renderSelectedChapter();
}

void HelpWindowController::rebuildNavigation() {
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here; the row takes its indicator and button with it. selectChapter() does not come through
    // here, so a button is not destroyed inside its own click.
    while (QLayoutItem* item = navigationLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    navigationButtons_.clear();
    navigationIndicatorViews_.clear();
    for (const HelpChapter& chapter : chapters_) {
        auto* row = new QWidget;
        row->setFixedHeight(kNavigationRowHeight);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* indicator = new QWidget;
        indicator->setObjectName(QString::fromStdString(chapter.id + "-indicator"));
        indicator->setFixedSize(3, kNavigationRowHeight - 10);
        indicator->hide();
        auto* button = new HelpNavigationButton(QString::fromStdString(chapter.navigationTitle));
        button->setObjectName(QString::fromStdString(chapter.id));
        // The ID is copied, since chapters_ is replaced on reload. With the button as context, the
        // connection ends when the button is deleted.
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [weak = std::weak_ptr(self_), id = chapter.id] {
                             if (auto self = weak.lock()) (*self)->selectChapter(id);
                         });
        rowLayout->addWidget(indicator, 0, Qt::AlignVCenter);
        rowLayout->addWidget(button, 1);
        navigationLayout_->addWidget(row);
        navigationButtons_[chapter.id] = button;
        navigationIndicatorViews_[chapter.id] = indicator;
    }
    // The new indicators start hidden and without a colour; these two calls show the right one and
    // paint them.
    updateNavigationSelection();
    applyAccentColor();
}

// With no selection, as after closing, this leaves all rows unmarked.
void HelpWindowController::updateNavigationSelection() {
    for (auto& [id, button] : navigationButtons_) {
        const bool selected = selectedChapterID_ && *selectedChapterID_ == id;
        if (auto* navigation = dynamic_cast<HelpNavigationButton*>(button.data()))
            navigation->setCurrent(selected);
        if (auto indicator = navigationIndicatorViews_[id]) indicator->setVisible(selected);
    }
}

void HelpWindowController::applyAccentColor() {
    if (sidebarView_) setBackground(sidebarView_, QApplication::palette().color(QPalette::Window));
    for (auto& [id, indicator] : navigationIndicatorViews_)
        if (indicator) setBackground(indicator, accentColor());
}

void HelpWindowController::selectChapter(const std::string& id) {
    const bool exists =
        std::any_of(chapters_.begin(), chapters_.end(), [&](const HelpChapter& c) { return c.id == id; });
    if (!exists || isShowingError_) return;
    // Clicking the current chapter just refreshes the marks, so the reader keeps the scroll
    // position.
    if (selectedChapterID_ == id) {
        updateNavigationSelection();
        return;
    }
    // Must come before the ID changes, because the offset is filed under the chapter selected at
    // that moment.
    rememberScrollOffset();
    selectedChapterID_ = id;
    renderSelectedChapter();
    updateNavigationSelection();
}

void HelpWindowController::rememberScrollOffset() {
    // While the error message is shown, the view's offset does not belong to a chapter and would
    // overwrite a good one.
    if (isShowingError_ || !selectedChapterID_ || !contentView_) return;
    const auto& id = *selectedChapterID_;
    if (std::none_of(chapters_.begin(), chapters_.end(), [&](const HelpChapter& c) { return c.id == id; }))
        return;
    scrollOffsets_[id] = std::max(0.0, contentView_->verticalOffset());
}

void HelpWindowController::renderSelectedChapter() {
    if (!selectedChapterID_ || !contentView_) return;
    auto chapter = std::find_if(chapters_.begin(), chapters_.end(),
                                [&](const HelpChapter& c) { return c.id == *selectedChapterID_; });
    if (chapter == chapters_.end()) return;
    contentView_->render(*chapter);
    auto offset = scrollOffsets_.find(chapter->id);
    // Scrolls after rendering, so the offset applies to the new content; a chapter without a saved
    // offset starts at the top.
    contentView_->scrollToVerticalOffset(offset == scrollOffsets_.end() ? 0 : offset->second);
}

QAbstractButton* HelpWindowController::navigationButton(const std::string& id) const {
    auto it = navigationButtons_.find(id);
    return it == navigationButtons_.end() ? nullptr : it->second.data();
}

void HelpWindowController::presentImagePreview(const QImage& image, const std::string& caption,
                                               const std::string& label) {
    if (!window_) return;
    dismissImagePreview();
    auto preview = std::make_unique<HelpImagePreviewController>(image, QString::fromStdString(caption),
                                                                QString::fromStdString(label), language_);
    HelpImagePreviewController* shown = preview.get();
    // The raw pointer serves just to compare identities: a late dismissal of an earlier preview
    // must not release the one that replaced it.
    preview->onDismiss = [weak = std::weak_ptr(self_), shown] {
        auto self = weak.lock();
        if (!self || (*self)->imagePreviewController_.get() != shown) return;
        // The preview is still running its own dismissal: release it on the next turn.
        std::shared_ptr<HelpImagePreviewController> finished = std::move((*self)->imagePreviewController_);
        // The empty lambda exists for its capture, which keeps the preview alive until the timer
        // fires. A shared pointer is used so that the lambda can be copied.
        QTimer::singleShot(0, [finished] {});
    };
    // Stored before it is shown, so onDismiss finds it in place from the start.
    imagePreviewController_ = std::move(preview);
    imagePreviewController_->show(window_.get());
}

// dismiss() normally runs onDismiss, which moves the pointer out; the reset then finds nothing,
// and otherwise releases the preview here.
void HelpWindowController::dismissImagePreview() {
    if (imagePreviewController_) imagePreviewController_->dismiss();
    imagePreviewController_.reset();
}

// Clearing the selection and offsets makes the next show() start a fresh session. chapters_ is
// kept, so the rows remain but lose their marks.
void HelpWindowController::windowWillClose() {
    dismissImagePreview();
    if (contentView_) contentView_->clear();
    isSessionActive_ = false;
    scrollOffsets_.clear();
    selectedChapterID_.reset();
    isShowingError_ = false;
    updateNavigationSelection();
}

}  // namespace tarnix
