/*
 * Shows the floating form that edits one WatermarkSpec and reports its edits to the host through
 * the callbacks `changed`, `deleted`, `resetEraser` and `dismissed`. A control's signal reaches a
 * change method, which writes the spec, refreshes the warning line and calls report, with false
 * for a preview (typing, slider movement) and true for a commit. A preview leaves `needsCommit`
 * set until commitIfNeeded or some later commit clears it, while `updatingControls` mutes the
 * signal handlers when code sets a control itself. The geometry functions near the end choose a
 * frame beside the selection and toolbars, and present applies it, moving the form into a scroll
 * area when the frame is smaller than the form.
 */
#include "overlay/windows/watermark_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cmath>

#include "annotation/watermark_template.h"
#include "overlay/core/selection_geometry.h"
#include "platform/core/bundle.h"
#include "platform/core/text.h"
#include "platform/ui/window.h"

namespace tarnix {

using platform::Rect;
using platform::Size;

namespace {

// addTime inserts this text as it stands; the dollar signs open and close the variable, and a
// missing closing one leads to the unterminated notice below.
constexpr const char* kTimeVariable = "$yyyy-MM-dd HH:mm:ss$";

// The panel's texts, each an English and a Simplified Chinese form, chosen by the interface
// language.
struct Text {
    // Both forms are UTF-8: Impl::text decodes them with fromUtf8, so the source file has to stay
    // in that encoding.
    const char* english;
    const char* chinese;
};
constexpr Text kTitle{"Watermark", "水印"};
constexpr Text kEnabled{"Enable", "启用"};
constexpr Text kAddTime{"Insert Time", "插入时间"};
constexpr Text kDelete{"Delete", "删除水印"};
constexpr Text kEditorLabel{"Watermark text, at most 256 characters and 4 lines",
                            "水印内容，最多 256 个字符、4 行"};
constexpr Text kPlacementLabel{"Watermark position", "水印位置"};
constexpr Text kSystemFont{"System Font", "系统字体"};
constexpr Text kFontLabel{"Watermark font", "水印字体"};
constexpr Text kColorTitle{"Color", "颜色"};
constexpr Text kColorTooltip{"Open the color panel to choose the watermark color",
                             "打开调色板，选择水印颜色"};
constexpr Text kColorLabel{"Watermark color, opens the color panel", "水印颜色，打开调色板"};
constexpr Text kGapTooltip{
    "Adjustable only when tiled. A larger value leaves more space between repeated "
    "watermarks; it is not the spacing between letters.",
    "仅平铺时可调。数值越大，重复水印之间的空隙越大；不是文字的字间距。"};
constexpr Text kResetMasks{"Restore Erased", "恢复擦除"};
constexpr Text kResetMasksTooltip{
    "Brings back the parts of this watermark removed by the eraser, without "
    "affecting other annotations or the watermark's style. Can be undone.",
    "恢复这份水印被橡皮擦擦掉的部分，不影响其他标注，也不重置水印样式。可撤销。"};
constexpr Text kCancel{"Cancel", "取消"};
constexpr Text kDone{"Done", "完成"};
constexpr Text kTooLongWarning{"A watermark can have at most 256 characters and 4 lines",
                               "水印最多 256 个字符、4 行"};
constexpr Text kTooLongAskWarning{
    "A watermark can have at most 256 characters and 4 lines. Shorten it "
    "before confirming.",
    "水印最多 256 个字符、4 行，请缩短后再确认"};
constexpr Text kOutOfRangeWarning{"The value is out of range", "数值超出允许范围"};
constexpr Text kTileHint{"Watermarks stack in the order they were created and stay after you switch tools.",
                         "水印按创建顺序叠加；切换工具后仍然保留。"};
constexpr Text kPlacedHint{"The gap applies only to tiling; this position shows a single watermark.",
                           "间距仅用于平铺；当前位置只显示一份水印。"};
// The Chinese form of this and the next text is the renderer's own constant, because
// localizedNotice recognises a notice by comparing it with that form.
constexpr Text kUnknownTimeVariable{"Unknown time variable, shown as typed",
                                    WatermarkRenderer::kUnknownTimeVariableNotice};
constexpr Text kUnterminatedTimeVariable{"A time variable is missing its closing $",
                                         WatermarkRenderer::kUnterminatedTimeVariableNotice};

// The order must match kAllWatermarkPlacements: the pop-up's index is used directly to look up the
// placement there, so index 3 shows "Top Right" and reports the fourth entry of that list.
const std::array<Text, 8> kPlacementTitles = {{{"Tile", "平铺"},
                                               {"Bottom Right", "右下"},
                                               {"Bottom Left", "左下"},
                                               {"Top Right", "右上"},
                                               {"Top Left", "左上"},
                                               {"Top Center", "上中"},
                                               {"Bottom Center", "下中"},
                                               {"Center", "居中"}}};

// The limits set the slider's range, and applyValueField reads them back from the slider to check
// typed numbers, so they are kept in one place.
struct SliderRow {
    Text label;
    int minimum;
    int maximum;
};
// The index here is the `tag` used by changeSlider and applyValueField: 0 is the font size, 1 the
// opacity in percent, 2 the tile gap. Reordering the rows means changing both methods and the
// constructor's `initial` array.
const std::array<SliderRow, 3> kSliderRows = {{{{"Size", "大小"}, 8, 256},
                                               {{"Opacity (%)", "不透明度 (%)"}, 0, 100},
                                               {{"Tile Gap (%)", "平铺间距 (%)"}, 0, 400}}};

// Any language other than English gets the Chinese form.
const char* pick(AppLanguage language, const Text& text) {
    return language == AppLanguage::english ? text.english : text.chinese;
}

// A notice of the template's expansion in the interface language.
std::string localizedNotice(AppLanguage language, const std::string& notice) {
    // The renderer hands out its notices in the Chinese form, so that is the form compared,
    // whatever the interface language is.
    for (const Text& text : {kUnknownTimeVariable, kUnterminatedTimeVariable}) {
        if (notice == text.chinese) return pick(language, text);
    }
    // A notice that matches neither text is shown untranslated rather than dropped.
    return notice;
}

}  // namespace

// Named, not file-local: the panel's state (`WatermarkPanel::Impl`, external linkage) holds them,
// which the compiler refuses for file-local types once the file is compiled in a group.
namespace watermark_panel_widgets {

// The panel's content: a plain background with the title strip, holding the form's widgets.
class PanelView : public platform::View {
  public:
    PanelView(const Rect& frame, QString title) : View(frame), title_(std::move(title)) {
        setAutoFillBackground(false);
        setAccessibleName(title_);
    }

  protected:
    // Left empty because paintEvent below does all the painting of this view.
    void draw(platform::GraphicsContext&, const Rect&) override {}
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QRectF title(0, 0, width(), WatermarkPanel::kTitleHeight);
        painter.fillRect(title, palette().alternateBase());
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(palette().windowText().color());
        painter.drawText(title, Qt::AlignCenter, title_);
        painter.setPen(palette().mid().color());
        // The half-unit inset centres the one-unit border line on the outermost pixels: at a width
        // of 430 it runs from 0.5 to 429.5, so no edge is cut off.
        painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }

  private:
    QString title_;
};

// The window holds the keyboard grab, which routes keys to its top widget: hand them on to
// the control that has the focus. Escape, wherever it lands, is the panel's cancel.
class KeyForwarder : public QObject {
  public:
    using QObject::QObject;
    // When this is empty, Escape is treated like any other key.
    std::function<void()> escape;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const auto type = event->type();
        // Qt sends a ShortcutOverride ahead of a key press, so it is handed on as well; the
        // focused control can then claim a key before it is taken as a shortcut.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        // All three event types of Escape are swallowed, but the press alone runs the callback, so
        // the override query and the release do not cancel again. The callback may close the
        // panel, which must stay alive until this filter, one of its members, has returned.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && escape) {
            if (type == QEvent::KeyPress) escape();
            return true;
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        // Forwarding is for the top-level widget. The filter also sits on the template editor,
        // where everything but Escape passes through here untouched.
        if (widget == nullptr || widget->parentWidget() != nullptr) return false;
        // A key that the focused control leaves alone goes up its parents back to the window:
        // there it ends, as any unhandled key does, instead of being handed down again.
        if (forwarding_) return false;
        QWidget* focus = widget->focusWidget();
        // With no focused child there is nobody to hand the key to, and sending it to the window
        // itself would only bring it back here.
        if (focus == nullptr || focus == widget) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The control gets its own event carrying the same native codes, text and repeat state, so
        // accepting or ignoring it does not alter the event being filtered.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                       key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        // sendEvent delivers synchronously, so the flag covers exactly the time in which an
        // ignored key can climb back to the window.
        forwarding_ = true;
        QCoreApplication::sendEvent(focus, &copy);
        forwarding_ = false;
        // Reported as handled even if the control ignored the key; otherwise the window would
        // process it a second time.
        return true;
    }

  private:
    bool forwarding_ = false;
};

// The template editor losing the focus ends its typing: the preview is committed.
class FocusLossCommitter : public QObject {
  public:
    explicit FocusLossCommitter(std::function<void()> commit) : commit_(std::move(commit)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) commit_();
        // The event is not consumed, so the editor still does its own focus-out work after the
        // commit.
        return false;
    }

  private:
    std::function<void()> commit_;
};

}  // namespace watermark_panel_widgets

namespace {

platform::WindowStyle panelStyle() {
    platform::WindowStyle style;
    style.borderless = true;
    style.level = platform::WindowLevel::overlay;
    style.excludedFromCapture = true;
    style.identifier = "tarnix-watermark-panel";
    return style;
}

}  // namespace

// The widget pointers do not own: the window takes the view, and the form and its controls belong
// to their Qt parents. The window, the event filters and the colour chooser are owned here, and
// since the window is declared before the other three, it is destroyed after them.
struct WatermarkPanel::Impl {
    AppLanguage language = AppLanguage::zhHans;
    // The last accepted state. Text over the limits stays in the editor without reaching this, so
    // the two can differ.
    WatermarkSpec spec;
    // True while the host has seen a preview that no commit has followed yet.
    bool needsCommit = false;
    // False until there is non-blank text; the first such text ticks Enable by itself. Deleting
    // the watermark sets it back to false.
    bool hasCreatedContent = false;
    // Whether the last present had to shrink the panel below the full form; `scroll` itself stays
    // once it has been made.
    bool scrolls = false;
    bool updatingControls = false;
    std::string warningText;

    std::unique_ptr<platform::Window> window;
    watermark_panel_widgets::PanelView* view = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* form = nullptr;
    QPlainTextEdit* editor = nullptr;
    QCheckBox* enabledBox = nullptr;
    QComboBox* placement = nullptr;
    QComboBox* font = nullptr;
    QPushButton* color = nullptr;
    QLabel* warning = nullptr;
    std::array<QSlider*, 3> sliders{};
    std::array<QLineEdit*, 3> values{};
    std::unique_ptr<watermark_panel_widgets::KeyForwarder> keys;
    std::unique_ptr<watermark_panel_widgets::FocusLossCommitter> editorFocus;
    std::unique_ptr<QColorDialog> colorPanel;

    // A control at a frame given from the form's bottom-left corner.
    QString text(const Text& t) const { return QString::fromUtf8(pick(language, t)); }
    void showWarning(std::string text) {
        warningText = std::move(text);
        warning->setText(QString::fromStdString(warningText));
    }

    // Converts from the form's y-up layout to Qt's y-down one: a control at y 10 with height 30
    // gets its top edge 40 above the form's bottom. The form becomes the widget's parent and so
    // its owner.
    template <typename W>
    W* place(W* widget, double x, double y, double w, double h) {
        widget->setParent(form);
        widget->setGeometry(int(x), int(kFormHeight - y - h), int(w), int(h));
        return widget;
    }
};

// Each control gets its value from the spec before its signal is connected, so filling in the form
// reports nothing. Keep that order when adding a control.
WatermarkPanel::WatermarkPanel(WatermarkSpec spec, bool hasCreatedContent,
                               std::vector<std::string> fontFamilies, AppLanguage language)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.language = language;
    d.spec = std::move(spec);
    d.hasCreatedContent = hasCreatedContent;
    const Rect frame(0, 0, kFormWidth, kFormHeight + kTitleHeight);
    d.window = std::make_unique<platform::Window>(frame, panelStyle());
    auto view = std::make_unique<watermark_panel_widgets::PanelView>(
        Rect(0, 0, frame.width(), frame.height()), d.text(kTitle));
    d.view = view.get();
    d.form = new QWidget(d.view);
    d.form->setGeometry(0, int(kTitleHeight), int(kFormWidth), int(kFormHeight));
    // Ownership of the view passes to the window here; `d.view` remains valid as long as the
    // window lives.
    d.window->setContentView(std::move(view));
    d.keys = std::make_unique<watermark_panel_widgets::KeyForwarder>();
    d.keys->escape = [this] { cancelInput(); };
    // The filter goes on the top-level widget, which is where keys arrive during the keyboard
    // grab; KeyForwarder passes them on from there.
    if (QWidget* host = d.view->QWidget::window()) host->installEventFilter(d.keys.get());

    d.enabledBox = d.place(new QCheckBox(d.text(kEnabled)), 14, 322, 70, 24);
    d.enabledBox->setChecked(d.spec.enabled);
    // The form is the connection's context object, so this handler, like the others below, is
    // disconnected when the form is destroyed.
    QObject::connect(d.enabledBox, &QCheckBox::toggled, d.form, [this](bool on) {
        if (!impl_->updatingControls) changeEnabled(on);
    });
    auto* addTimeButton = d.place(new QPushButton(d.text(kAddTime)), 92, 320, 94, 28);
    QObject::connect(addTimeButton, &QPushButton::clicked, d.form, [this] { addTime(); });
    auto* deleteButton = d.place(new QPushButton(d.text(kDelete)), 312, 320, 104, 28);
    QObject::connect(deleteButton, &QPushButton::clicked, d.form, [this] { deleteWatermark(); });

    d.editor = d.place(new QPlainTextEdit(), 14, 233, 402, 80);
    d.editor->setFont(QFont(QApplication::font().family(), 14));
    d.editor->setPlainText(QString::fromStdString(d.spec.template_));
    d.editor->setAccessibleName(d.text(kEditorLabel));
    QObject::connect(d.editor, &QPlainTextEdit::textChanged, d.form, [this] {
        if (!impl_->updatingControls) setEditorText(impl_->editor->toPlainText().toStdString());
    });
    d.editorFocus =
        std::make_unique<watermark_panel_widgets::FocusLossCommitter>([this] { commitIfNeeded(); });
    d.editor->installEventFilter(d.editorFocus.get());
    d.editor->installEventFilter(d.keys.get());  // Escape delivered to the editor itself

    // The English placement names ("Bottom Center") need more room than the Chinese ones: the
    // placement pop-up grows by 32 pt into the font pop-up beside it.
    const double placementWidth = language == AppLanguage::english ? 122 : 90;
    d.placement = d.place(new QComboBox(), 14, 197, placementWidth, 26);
    for (const Text& title : kPlacementTitles) d.placement->addItem(d.text(title));
    d.placement->setCurrentIndex(
        int(std::find(kAllWatermarkPlacements.begin(), kAllWatermarkPlacements.end(), d.spec.placement) -
            kAllWatermarkPlacements.begin()));
    d.placement->setAccessibleName(d.text(kPlacementLabel));
    // `activated` fires for a choice made by the user and not for setCurrentIndex, so no
    // `updatingControls` check is needed. The clamp keeps the lookup within the eight placements.
    QObject::connect(d.placement, &QComboBox::activated, d.form, [this](int i) {
        changePlacement(kAllWatermarkPlacements[size_t(std::clamp(i, 0, 7))]);
    });

    // Starts 8 to the right of the placement pop-up and ends at 367 in both languages: 144 plus
    // 223 in English, 112 plus 255 in Chinese.
    d.font = d.place(new QComboBox(), 22 + placementWidth, 197, 345 - placementWidth, 26);
    // Entry 0 stands for "no family"; the change handler below turns it into nullopt.
    d.font->addItem(d.text(kSystemFont));
    for (const std::string& family : fontFamilies) d.font->addItem(QString::fromStdString(family));
    if (d.spec.fontFamily) {
        const int found = d.font->findText(QString::fromStdString(*d.spec.fontFamily));
        // A stored family that is not in the list gives -1 and leaves "System Font" showing, while
        // the spec keeps the stored name until another font is chosen. Index 0 is excluded because
        // it is not a family.
        if (found > 0) d.font->setCurrentIndex(found);
    }
    d.font->setAccessibleName(d.text(kFontLabel));
    QObject::connect(d.font, &QComboBox::activated, d.form, [this](int i) {
        changeFont(i <= 0 ? std::nullopt : std::optional(impl_->font->itemText(i).toStdString()));
    });

    d.color = d.place(new QPushButton(), 377, 198, 38, 24);
    d.color->setObjectName(QStringLiteral("watermark.color"));
    d.color->setFlat(true);
    QPixmap palette;
    // The first format that both exists and decodes wins; if neither does, the pixmap stays null
    // and the button falls back to a text label.
    for (const char* extension : {"png", "svg"}) {
        if (auto data = platform::Bundle::main().resourceData("palette-tool", extension, "Icons"))
            if (palette.loadFromData(*data)) break;
    }
    if (!palette.isNull()) {
        d.color->setIcon(QIcon(palette));
        d.color->setIconSize(QSize(24, 24));
    } else {
        d.color->setText(d.text(kColorTitle));  // the icon is missing: the control stays findable
    }
    d.color->setToolTip(d.text(kColorTooltip));
    d.color->setAccessibleName(d.text(kColorLabel));
    QObject::connect(d.color, &QPushButton::clicked, d.form, [this] { showColorPanel(); });

    // The spec holds opacity as a fraction and the form shows it in percent, so 0.35 appears as
    // 35.
    const std::array<double, 3> initial = {d.spec.fontSizePx, d.spec.opacity * 100, d.spec.gapPercent};
    for (int tag = 0; tag < 3; ++tag) {
        // The rows sit at 160, 126 and 92 from the form's bottom.
        const double y = 160 - 34.0 * tag;
        const SliderRow& row = kSliderRows[size_t(tag)];
        auto* label = d.place(new QLabel(d.text(row.label)), 14, y, 92, 22);
        auto* slider = d.place(new QSlider(Qt::Horizontal), 110, y, 236, 22);
        slider->setRange(row.minimum, row.maximum);
        slider->setValue(int(std::lround(initial[size_t(tag)])));
        slider->setAccessibleName(d.text(row.label));
        auto* value =
            d.place(new QLineEdit(QString::number(std::trunc(initial[size_t(tag)]))), 354, y, 60, 22);
        value->setAccessibleName(d.text(row.label));
        if (tag == 2) {
            for (QWidget* w :
                 {static_cast<QWidget*>(label), static_cast<QWidget*>(slider), static_cast<QWidget*>(value)})
                w->setToolTip(d.text(kGapTooltip));
        }
        d.sliders[size_t(tag)] = slider;
        d.values[size_t(tag)] = value;
        // Every movement is a preview (a drag, the arrow and page keys); the release of the
        // knob commits.
        QObject::connect(slider, &QSlider::valueChanged, d.form, [this, tag](int v) {
            if (!impl_->updatingControls) changeSlider(tag, v, false);
        });
        // A release commits even if the value is the same as in the last preview, since that
        // preview was reported uncommitted.
        QObject::connect(slider, &QSlider::sliderReleased, d.form,
                         [this, tag, slider] { changeSlider(tag, slider->value(), true); });
        // Emitted on Return and when the field loses the focus, so a typed number takes effect
        // without a confirming button.
        QObject::connect(value, &QLineEdit::editingFinished, d.form,
                         [this, tag, value] { applyValueField(tag, value->text().toStdString()); });
    }
    // The gap matters only between repeated watermarks; changePlacement keeps these two controls
    // in step afterwards.
    d.sliders[2]->setEnabled(d.spec.placement == WatermarkPlacement::tile);
    d.values[2]->setEnabled(d.spec.placement == WatermarkPlacement::tile);

    d.warning = d.place(new QLabel(), 14, 48, 402, 36);
    d.warning->setWordWrap(true);
    QFont small = d.warning->font();
    small.setPointSizeF(11);
    d.warning->setFont(small);
    d.warning->setForegroundRole(QPalette::PlaceholderText);

    auto* reset = d.place(new QPushButton(d.text(kResetMasks)), 14, 10, 104, 30);
    reset->setToolTip(d.text(kResetMasksTooltip));
    QObject::connect(reset, &QPushButton::clicked, d.form, [this] { resetMasks(); });
    auto* cancel = d.place(new QPushButton(d.text(kCancel)), 240, 10, 80, 30);
    QObject::connect(cancel, &QPushButton::clicked, d.form, [this] { cancelInput(); });
    auto* finish = d.place(new QPushButton(d.text(kDone)), 328, 10, 88, 30);
    QObject::connect(finish, &QPushButton::clicked, d.form, [this] { done(); });
    // Runs last because it writes to the warning label, which has to exist by then.
    updateWarning();
}

// The filters come off first, so that a focus change or key during teardown cannot call back into
// a panel that is going away. The colour chooser must go before the view, its Qt parent, which
// would otherwise delete it a second time.
WatermarkPanel::~WatermarkPanel() {
    impl_->editor->removeEventFilter(impl_->editorFocus.get());
    impl_->editor->removeEventFilter(impl_->keys.get());
    restoreColorPanel();
    if (QWidget* host = impl_->view ? impl_->view->QWidget::window() : nullptr)
        host->removeEventFilter(impl_->keys.get());
}

const WatermarkSpec& WatermarkPanel::spec() const {
    return impl_->spec;
}
bool WatermarkPanel::needsCommit() const {
    return impl_->needsCommit;
}
bool WatermarkPanel::hasCreatedContent() const {
    return impl_->hasCreatedContent;
}
std::string WatermarkPanel::warning() const {
    return impl_->warningText;
}

bool WatermarkPanel::exceedsLimits(const std::string& text) {
    // Characters are counted as graphemes, so a letter with a combining accent counts once. Lines
    // are counted by their breaks: with a limit of 4, three newlines pass and a fourth is too
    // many, even at the very end. The tool uses this same check to turn down a spec.
    return platform::graphemeCount(text) > kMaximumCharacters ||
           size_t(std::count(text.begin(), text.end(), '\n')) > kMaximumLines - 1;
}

void WatermarkPanel::report(bool committed) {
    // The host may have cleared the callback already, as the tool does when it ends; the report is
    // then dropped.
    if (!changed) return;
    const auto handler = changed;  // the host may drop its callbacks while it runs
    handler(impl_->spec, committed);
}

void WatermarkPanel::updateWarning() {
    const WatermarkSpec& s = impl_->spec;
    const AppLanguage language = impl_->language;
    std::string text;
    // The order is a priority: limit first, then a problem with a time variable, then the plain
    // hint. Later edits over the limit are kept out of the spec, so this case concerns a spec that
    // was too long when the panel was made.
    if (exceedsLimits(s.template_)) {
        text = pick(language, kTooLongWarning);
    } else if (auto notice = WatermarkRenderer::expandTemplate(s).notice) {
        text = localizedNotice(language, *notice);
    } else {
        text = pick(language, s.placement == WatermarkPlacement::tile ? kTileHint : kPlacedHint);
    }
    impl_->showWarning(std::move(text));
}

// Serves both the editor's own signal and direct calls. When the signal calls, the text already
// matches and the editor is not rewritten, which would lose the caret and the undo history.
void WatermarkPanel::setEditorText(const std::string& text) {
    Impl& d = *impl_;
    if (d.editor->toPlainText().toStdString() != text) {
        d.updatingControls = true;
        d.editor->setPlainText(QString::fromStdString(text));
        d.updatingControls = false;
    }
    // Too much text stays visible for shortening, but the spec keeps the last text that fitted and
    // nothing is reported. After pasting 300 characters, for example, the canvas goes on showing
    // the earlier text.
    if (exceedsLimits(text)) {
        d.showWarning(pick(d.language, kTooLongAskWarning));
        return;
    }
    d.spec.template_ = text;
    // Happens once, for the first non-blank text, so someone who later unticks Enable can go on
    // typing without it being ticked again. The signal is muted because changeEnabled would commit
    // at once, while typing should remain a preview.
    if (!d.hasCreatedContent && !platform::trimmed(text).empty()) {
        d.spec.enabled = true;
        d.updatingControls = true;
        d.enabledBox->setChecked(true);
        d.updatingControls = false;
        d.hasCreatedContent = true;
    }
    updateWarning();
    // Set before reporting, so the preview is committed when the editor loses the focus or the
    // panel closes.
    d.needsCommit = true;
    report(false);
}

std::string WatermarkPanel::editorText() const {
    return impl_->editor->toPlainText().toStdString();
}

void WatermarkPanel::commitIfNeeded() {
    if (!impl_->needsCommit) return;
    updateWarning();
    // Cleared before the report, so a handler that calls back into this method finds nothing left
    // to commit.
    impl_->needsCommit = false;
    report(true);
}

// Closes the panel on the host's request, so `dismissed` is not called; the tool ends itself
// afterwards. The chooser's colour has to be read before restoreColorPanel destroys it, and
// commitIfNeeded then covers a preview that the colour did not already commit.
void WatermarkPanel::commitAndOrderOut() {
    if (impl_->colorPanel)
        applyColor(impl_->colorPanel->currentColor().redF(), impl_->colorPanel->currentColor().greenF(),
                   impl_->colorPanel->currentColor().blueF());
    commitIfNeeded();
    restoreColorPanel();
    orderOut();
}

void WatermarkPanel::changeEnabled(bool enabled) {
    impl_->spec.enabled = enabled;
    // A direct call has to move the check box too; muting it keeps the toggle from entering this
    // method again.
    impl_->updatingControls = true;
    impl_->enabledBox->setChecked(enabled);
    impl_->updatingControls = false;
    updateWarning();
    // The commit carries the whole spec, so it also settles any typed or dragged preview still
    // pending. The other committing methods clear the flag for the same reason.
    impl_->needsCommit = false;
    report(true);
}

void WatermarkPanel::addTime() {
    // Replaces the editor's selection or inserts at the caret. This fires textChanged, so
    // setEditorText applies the limits and reports the preview; nothing needs reporting here.
    impl_->editor->insertPlainText(QString::fromUtf8(kTimeVariable));
    impl_->editor->setFocus();
}

void WatermarkPanel::changePlacement(WatermarkPlacement placement) {
    Impl& d = *impl_;
    d.spec.placement = placement;
    const bool tile = placement == WatermarkPlacement::tile;
    // Only the controls are disabled; the gap stays in the spec and applies again when tiling is
    // chosen.
    d.sliders[2]->setEnabled(tile);
    d.values[2]->setEnabled(tile);
    updateWarning();
    d.needsCommit = false;
    report(true);
}

void WatermarkPanel::changeFont(std::optional<std::string> family) {
    impl_->spec.fontFamily = std::move(family);
    updateWarning();
    impl_->needsCommit = false;
    report(true);
}

// Rounds to a whole number, shows it in the field and stores it: 35 on the opacity row becomes
// 0.35 in the spec. Arrow and page keys move the slider with no release, so their preview stays
// pending until something else commits it.
void WatermarkPanel::changeSlider(int tag, double value, bool released) {
    if (tag < 0 || tag > 2) return;
    Impl& d = *impl_;
    const double v = std::round(value);
    d.values[size_t(tag)]->setText(QString::number(v));
    if (tag == 0) d.spec.fontSizePx = v;
    if (tag == 1) d.spec.opacity = v / 100;
    if (tag == 2) d.spec.gapPercent = v;
    updateWarning();
    d.needsCommit = !released;
    report(released);
}

void WatermarkPanel::applyValueField(int tag, const std::string& text) {
    if (tag < 0 || tag > 2) return;
    Impl& d = *impl_;
    QSlider* slider = d.sliders[size_t(tag)];
    bool ok = false;
    const QString field = QString::fromStdString(text);
    // Surrounding spaces are refused rather than trimmed: " 24" leaves `ok` false and is handled
    // like any unreadable number.
    const double v = field.trimmed() == field ? field.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v) || v < slider->minimum() || v > slider->maximum()) {
        d.values[size_t(tag)]->setText(QString::number(slider->value()));
        d.showWarning(pick(d.language, kOutOfRangeWarning));
        return;
    }
    // Without the muting, the slider's valueChanged would report a preview just ahead of the
    // commit below.
    d.updatingControls = true;
    slider->setValue(int(std::lround(v)));
    d.updatingControls = false;
    const double rounded = std::round(v);
    d.values[size_t(tag)]->setText(QString::number(rounded));
    if (tag == 0) d.spec.fontSizePx = rounded;
    if (tag == 1) d.spec.opacity = rounded / 100;
    if (tag == 2) d.spec.gapPercent = rounded;
    updateWarning();
    d.needsCommit = false;
    report(true);
}

void WatermarkPanel::applyColor(double red, double green, double blue) {
    WatermarkSpec& s = impl_->spec;
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return;
    // An unchanged colour makes no report and leaves `needsCommit` as it was, so the closing paths
    // can pass in the chooser's colour without forcing another commit.
    if (s.red == red && s.green == green && s.blue == blue) return;
    s.red = red;
    s.green = green;
    s.blue = blue;
    updateWarning();
    impl_->needsCommit = false;
    report(true);
}

// The colour chooser sits inside the panel's window, over the form, so that it shares the
// panel's place above the overlay and its keyboard.
void WatermarkPanel::showColorPanel() {
    Impl& d = *impl_;
    if (!d.colorPanel) {
        d.colorPanel = std::make_unique<QColorDialog>();
        // Without buttons the chooser has no confirm step of its own: each colour change goes
        // straight to applyColor, which commits it.
        d.colorPanel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        // A dialog is normally a window of its own; the plain widget type lets it be embedded as a
        // child of the panel's view.
        d.colorPanel->setWindowFlags(Qt::Widget);
        d.colorPanel->setParent(d.view);
        QObject::connect(d.colorPanel.get(), &QColorDialog::currentColorChanged, d.form,
                         [this](const QColor& c) { applyColor(c.redF(), c.greenF(), c.blueF()); });
    }
    d.colorPanel->setCurrentColor(
        QColor::fromRgbF(float(d.spec.red), float(d.spec.green), float(d.spec.blue)));
    // Covers the form below the title strip but leaves the lowest 40 free. That is the row of
    // bottom buttons (10 from the edge, 30 high), so Done and Cancel remain reachable with the
    // chooser open.
    d.colorPanel->setGeometry(0, int(kTitleHeight), d.view->width(),
                              d.view->height() - int(kTitleHeight) - 40);
    d.colorPanel->show();
    d.colorPanel->raise();
}

// Destroys the chooser rather than just hiding it, so a caller that wants its colour has to read
// it first. Does nothing when it is not open.
void WatermarkPanel::restoreColorPanel() {
    if (!impl_->colorPanel) return;
    impl_->colorPanel->hide();
    impl_->colorPanel.reset();
}

// Empties the form but leaves the panel open, so a new watermark can be typed; with
// `hasCreatedContent` false, that text ticks Enable again. The host hears of it through `deleted`,
// not `changed`.
void WatermarkPanel::deleteWatermark() {
    Impl& d = *impl_;
    // Otherwise a later focus loss would commit the emptied spec as well.
    d.needsCommit = false;
    d.spec.template_.clear();
    d.spec.enabled = false;
    d.hasCreatedContent = false;
    // Clearing the editor fires textChanged, which would report an empty preview before the
    // removal.
    d.updatingControls = true;
    d.editor->clear();
    // Keeps the editor's undo from bringing back the text of a removed watermark.
    d.editor->document()->clearUndoRedoStacks();
    d.enabledBox->setChecked(false);
    d.updatingControls = false;
    updateWarning();
    if (deleted) {
        const auto handler = deleted;
        handler();
    }
}

void WatermarkPanel::resetMasks() {
    // A pending preview is committed first, so the host records it as a history step separate from
    // the reset.
    commitIfNeeded();
    if (resetEraser) {
        const auto handler = resetEraser;
        handler();
    }
}

// Answers false, with the panel still open and nothing changed, when the text is over the limits.
// Otherwise it commits, hides the panel and calls `dismissed` last, since the host lets go of the
// panel in that handler.
bool WatermarkPanel::done() {
    const std::string text = editorText();
    if (exceedsLimits(text)) {
        QApplication::beep();
        return false;
    }
    if (impl_->colorPanel) {
        const QColor c = impl_->colorPanel->currentColor();
        applyColor(c.redF(), c.greenF(), c.blueF());
    }
    // Taken from the editor because the spec may still hold an earlier text that fitted.
    impl_->spec.template_ = text;
    if (!impl_->hasCreatedContent && !platform::trimmed(text).empty()) {
        impl_->spec.enabled = true;
        impl_->hasCreatedContent = true;
    }
    updateWarning();
    // Must precede the hiding: orderOut can take the focus from the editor, whose focus filter
    // calls commitIfNeeded. The report itself is made even if nothing changed.
    impl_->needsCommit = false;
    report(true);
    restoreColorPanel();
    orderOut();
    if (dismissed) {
        const auto handler = dismissed;
        handler(false);
    }
    return true;
}

// Reports no spec and ignores the chooser's current colour; the handler's `true` tells the host to
// restore its own snapshot. The panel's spec is not rolled back.
void WatermarkPanel::cancelInput() {
    impl_->needsCommit = false;  // the host takes the changes back; nothing commits them
    restoreColorPanel();
    orderOut();
    if (dismissed) {
        const auto handler = dismissed;
        handler(true);
    }
}

namespace {

// The four regions of an area beside an anchor, 8 pt away: above, below, right and left.
std::array<Rect, 4> regionsBeside(const Rect& s, const Rect& v, double margin) {
    // Clamping to the area keeps a region from getting a negative size: where the anchor reaches
    // past an edge, the region on that side has zero width or height.
    auto clampY = [&](double y) { return std::min(v.maxY(), std::max(v.minY(), y)); };
    auto clampX = [&](double x) { return std::min(v.maxX(), std::max(v.minX(), x)); };
    // In an area of 1000 x 800 with an anchor from (300, 200) to (700, 500) and a margin of 8, the
    // region above starts at 508 and is 292 high, the one below is 192 high, and those at the
    // right and left are 292 wide.
    const double aboveY = clampY(s.maxY() + margin), belowY = clampY(s.minY() - margin);
    const double rightX = clampX(s.maxX() + margin), leftX = clampX(s.minX() - margin);
    // Above and below span the area's full width, right and left its full height, so the regions
    // overlap at the corners. Callers try them in this order, and frameInRegion relies on the same
    // indices.
    return {Rect(v.minX(), aboveY, v.width(), v.maxY() - aboveY),
            Rect(v.minX(), v.minY(), v.width(), belowY - v.minY()),
            Rect(rightX, v.minY(), v.maxX() - rightX, v.height()),
            Rect(v.minX(), v.minY(), leftX - v.minX(), v.height())};
}

// A panel of w x h in the region of that index beside the anchor: centred on the anchor
// along the region, against the anchor's side, kept inside the region.
Rect frameInRegion(size_t index, const Rect& r, const Rect& s, double w, double h) {
    // With y pointing up, the near edge is the bottom of the region above and the top of the one
    // below. For an anchor from (300, 200) to (700, 500), a 280 x 400 panel in the right region
    // starting at 708 gets x 708 and y 350 - 200 = 150.
    double x = 0, y = 0;
    switch (index) {
        case 0:
            x = s.midX() - w / 2, y = r.minY();
            break;
        case 1:
            x = s.midX() - w / 2, y = r.maxY() - h;
            break;
        case 2:
            x = r.minX(), y = s.midY() - h / 2;
            break;
        default:
            x = r.maxX() - w, y = s.midY() - h / 2;
            break;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A panel larger than the region therefore starts at the region's minimum edge.
    x = std::clamp(x, r.minX(), std::max(r.minX(), r.maxX() - w));
    y = std::clamp(y, r.minY(), std::max(r.minY(), r.maxY() - h));
    return Rect(x, y, w, h);
}

bool holds(const Rect& area, Size size) {
    return area.width() >= size.width && area.height() >= size.height;
}

double overlapArea(const Rect& a, const std::vector<Rect>& others) {
    // Toolbars that overlap each other are counted twice where they do. That is enough for the
    // uses here: a test for zero and a comparison between frames.
    double total = 0;
    for (const Rect& other : others) {
        if (a.intersects(other)) {
            const Rect common = a.intersection(other);
            total += common.width() * common.height();
        }
    }
    return total;
}

// The places tried when no region beside the selection and the toolbars holds the panel,
// each at the panel's size and moved inside the area (8 pt from its edges where it has the
// room): inside the selection (top centre, then its corners), beside the selection, beside
// the selection and toolbars together, in the area's corners.
std::vector<Rect> fallbackFrames(Size panel, const Rect& s, const Rect& anchor, const Rect& area,
                                 double margin) {
    const double w = panel.width, h = panel.height;
    const Rect inset = area.insetBy(margin, margin);
    // The margin is given up when the panel fits the area but not the area less its margins.
    const Rect box = !inset.isNull() && holds(inset, panel) ? inset : area;
    const Rect inside = s.insetBy(margin, margin);
    // The order of this list is the order of preference, because callers take the first frame that
    // passes. It is never empty, which the min_element call in placementFrame depends on.
    std::vector<Rect> frames = {Rect(s.midX() - w / 2, (inside.isNull() ? s : inside).maxY() - h, w, h)};
    const auto corners = [&](const Rect& r) {
        frames.emplace_back(r.maxX() - w, r.maxY() - h, w, h);
        frames.emplace_back(r.minX(), r.maxY() - h, w, h);
        frames.emplace_back(r.maxX() - w, r.minY(), w, h);
        frames.emplace_back(r.minX(), r.minY(), w, h);
    };
    // A selection too small to keep the margins offers no corners of its own; the top-centre place
    // then uses the bare selection.
    if (!inside.isNull()) corners(inside);
    for (const Rect& base : {s, anchor}) {
        frames.emplace_back(base.midX() - w / 2, base.maxY() + margin, w, h);
        frames.emplace_back(base.midX() - w / 2, base.minY() - margin - h, w, h);
        frames.emplace_back(base.maxX() + margin, base.midY() - h / 2, w, h);
        frames.emplace_back(base.minX() - margin - w, base.midY() - h / 2, w, h);
    }
    corners(box);
    // Moving a frame inside the area can push it back over the selection or a toolbar, so callers
    // have to test for overlap on these final frames.
    for (Rect& frame : frames) frame = clampedRect(frame, box);
    return frames;
}

}  // namespace

Rect WatermarkPanel::placementFrame(Size panel, const WatermarkPanelPlacement& placement, double margin) {
    const Rect s = placement.selection.standardized();
    Rect anchor = s;
    // The anchor is the box around the selection and all toolbars, so a place beside it is clear
    // of both.
    for (const Rect& toolbar : placement.toolbars) anchor = anchor.unionWith(toolbar);
    const Rect* lastHolding = nullptr;
    for (const Rect& a : placement.areas) {
        const Rect area = a.standardized();
        // Areas too small for the whole panel are passed over here; they matter only if none is
        // large enough.
        if (!holds(area, panel)) continue;
        lastHolding = &a;
        const std::array<Rect, 4> regions = regionsBeside(anchor, area, margin);
        for (size_t i = 0; i < regions.size(); ++i) {
            if (holds(regions[i], panel))
                return frameInRegion(i, regions[i], anchor, panel.width, panel.height);
        }
        const std::vector<Rect> frames = fallbackFrames(panel, s, anchor, area, margin);
        // Two passes over the same list: first a place clear of both selection and toolbars, then
        // one that may cover the selection but no toolbar. Both are tried in this area before the
        // next area is looked at.
        for (const Rect& frame : frames) {
            if (!frame.intersects(s) && overlapArea(frame, placement.toolbars) == 0) return frame;
        }
        for (const Rect& frame : frames) {
            if (overlapArea(frame, placement.toolbars) == 0) return frame;
        }
    }
    // Every place in every area large enough touches a toolbar, so the least covered one in the
    // last such area is taken. On a tie min_element returns the earliest, which keeps the order of
    // preference.
    if (lastHolding) {
        const std::vector<Rect> frames =
            fallbackFrames(panel, s, anchor, lastHolding->standardized(), margin);
        return *std::min_element(frames.begin(), frames.end(), [&](const Rect& x, const Rect& y) {
            return overlapArea(x, placement.toolbars) < overlapArea(y, placement.toolbars);
        });
    }
    // No area holds the whole panel, so the overload below shrinks it to fit beside the anchor in
    // the last area given, or in the anchor's own box when there are no areas.
    const Rect area = placement.areas.empty() ? anchor : placement.areas.back();
    return placementFrame(panel, anchor, area, margin);
}

Rect WatermarkPanel::placementFrame(Size panel, const Rect& anchor, const Rect& area, double margin) {
    const Rect s = anchor.standardized(), v = area.standardized();
    const std::array<Rect, 4> regions = regionsBeside(s, v, margin);
    // 4 is one past the last region and means none has been chosen yet.
    size_t chosen = 4;
    for (size_t i = 0; i < regions.size() && chosen == 4; ++i) {
        if (holds(regions[i], panel)) chosen = i;
    }
    // No region holds the panel, so the one showing the most of it wins. For a 430 x 380 panel,
    // regions above and below 142 high show 61,060, while side regions 192 wide show 72,960; the
    // right one is chosen and the panel becomes 192 x 380. Starting `best` at -1 ensures a choice
    // even when every region is empty.
    if (chosen == 4) {
        double best = -1;
        for (size_t i = 0; i < regions.size(); ++i) {
            const double shown =
                std::min(panel.width, regions[i].width()) * std::min(panel.height, regions[i].height());
            if (shown > best) best = shown, chosen = i;
        }
    }
    const Rect r = regions[chosen];
    const double w = std::max(0.0, std::min(panel.width, r.width()));
    const double h = std::max(0.0, std::min(panel.height, r.height()));
    return frameInRegion(chosen, r, s, w, h);
}

void WatermarkPanel::present(const Rect& anchor, const Rect& area) {
    present(WatermarkPanelPlacement{anchor, {}, {area}});
}

void WatermarkPanel::present(const WatermarkPanelPlacement& placement) {
    Impl& d = *impl_;
    const Size full(kFormWidth, kFormHeight + kTitleHeight);
    Rect frame = placementFrame(full, placement);
    // Whole points, so that the window keeps its size on every scale.
    frame.origin = platform::Point(std::round(frame.minX()), std::round(frame.minY()));
    // Compared with the size placementFrame granted, which is smaller than the form only when no
    // area could hold it.
    d.scrolls = frame.width() < full.width || frame.height() < full.height;
    d.window->setFrame(frame);
    d.view->setGeometry(0, 0, int(frame.width()), int(frame.height()));
    // Done once: the form moves from the view into the scroll area, which then owns it. The form
    // object stays the same, so the control pointers and signal connections remain valid.
    if (d.scrolls && !d.scroll) {
        d.scroll = new QScrollArea(d.view);
        d.scroll->setFrameShape(QFrame::NoFrame);
        d.form->setParent(nullptr);
        d.scroll->setWidget(d.form);
    }
    // Once made, the scroll area is used for every later present, even at full size, because the
    // form now lives inside it.
    if (d.scroll) {
        d.scroll->setGeometry(0, int(kTitleHeight), int(frame.width()),
                              std::max(0, int(frame.height() - kTitleHeight)));
        d.scroll->verticalScrollBar()->setValue(0);
        d.scroll->show();
    }
}

Rect WatermarkPanel::frame() const {
    return impl_->window->frame();
}

bool WatermarkPanel::showsFormInScrollView() const {
    return impl_->scrolls;
}

void WatermarkPanel::makeKeyAndOrderFront() {
    impl_->window->makeKeyAndOrderFront();
    // The focused widget is where KeyForwarder sends the window's keys, so typing goes to the
    // template text straight away.
    impl_->editor->setFocus();
}

void WatermarkPanel::orderOut() {
    // Only hides the window; the form and its spec remain, and makeKeyAndOrderFront can show them
    // again.
    impl_->window->orderOut();
}

bool WatermarkPanel::isVisible() const {
    return impl_->window->isVisible();
}

}  // namespace tarnix
