// The save page: the file-name template with a preview of the name a capture taken now
// would get, or the reason the template is refused. The template is validated again and
// saved when editing ends: Return, the focus leaving the field, and also every way of leaving
// the page without the field's own signal (the window hidden, the page rebuilt or switched,
// the application quitting). A refused template is never saved.

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_window_controller.h"

namespace tarnix {

using namespace preferences_layout;

namespace {

std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

}  // namespace

QWidget* PreferencesWindowController::makeSavePage() {
    const QString stored = QString::fromStdString(preferencesSettingsStore_.load().filenameTemplate);
    auto* field = new QLineEdit(stored);
    field->setObjectName("filenameTemplateField");
    field->setFont(monospacedFont(13));
    field->setFixedHeight(32);
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [this](const QString& typed) { updateFilenamePreview(typed); });
    // A field that a rebuild of the page has replaced stores nothing: its text was stored before
    // the rebuild, and the current field may show another text.
    QObject::connect(field, &QLineEdit::editingFinished, field, [this, field] {
        if (field == filenameTemplateField_) filenameTemplateEditingEnded();
    });
    filenameTemplateField_ = field;

    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 13, 16, 14);
    layout->setSpacing(3);
    layout->addWidget(
        makeWrappingLabel(text("Filename template", "文件名模板"), 14, labelColor(), QFont::DemiBold));
    layout->addWidget(makeWrappingLabel(
        text("The PNG extension is added automatically", "PNG 扩展名会自动补充"), 12, secondaryLabelColor()));
    layout->addSpacing(6);
    layout->addWidget(field);

    QWidget* page = makePageView({section});
    appendToPageStack(makeFilenamePreviewPanel(), page);
    updateFilenamePreview(stored);
    return page;
}

QWidget* PreferencesWindowController::makeFilenamePreviewPanel() {
    auto* preview = makeWrappingLabel({}, 13, labelColor());
    preview->setObjectName("filenamePreviewLabel");
    preview->setFont(monospacedFont(13, QFont::Medium));
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filenamePreviewLabel_ = preview;

    auto* error = makeWrappingLabel({}, 12, errorColor());
    error->setObjectName("filenameErrorLabel");
    error->hide();
    filenameErrorLabel_ = error;

    auto* icon = new QLabel;
    QIcon documentIcon = QIcon::fromTheme("text-x-generic");
    if (documentIcon.isNull()) documentIcon = icon->style()->standardIcon(QStyle::SP_FileIcon);
    icon->setPixmap(documentIcon.pixmap(20, 20));
    icon->setFixedSize(20, 20);
    icon->setAccessibleName(text("Preview", "预览"));
    auto* iconRow = new QWidget;
    auto* iconLayout = new QHBoxLayout(iconRow);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(9);
    iconLayout->addWidget(icon, 0, Qt::AlignVCenter);
    iconLayout->addWidget(preview, 1, Qt::AlignVCenter);

    auto* panel = new RoundedPanel(controlBackgroundColor(0.46), separatorColor(0.24), 8);
    panel->setObjectName("filenamePreviewPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(makeWrappingLabel(text("Preview", "预览"), 12, secondaryLabelColor(), QFont::DemiBold));
    layout->addSpacing(3);
    layout->addWidget(iconRow);
    layout->addSpacing(4);
    layout->addWidget(error);
    layout->addWidget(
        makeWrappingLabel(text("Variables: {yyyyMMdd}, {HHmmss}", "可用变量：{yyyyMMdd}、{HHmmss}"), 12,
                          secondaryLabelColor()));
    return panel;
}

void PreferencesWindowController::updateFilenamePreview(const QString& filenameTemplate) {
    if (!filenamePreviewLabel_ || !filenameErrorLabel_) return;
    const FilenamePreview preview = filenamePreview(filenameTemplate.toStdString(), platform::now(),
                                                    platform::TimeZone::current(), language());
    filenamePreviewLabel_->setText(QString::fromStdString(preview.name));
    filenameErrorLabel_->setText(QString::fromStdString(preview.errorText.value_or("")));
    filenameErrorLabel_->setVisible(preview.errorText.has_value());
}

void PreferencesWindowController::filenameTemplateEditingEnded() {
    if (!filenameTemplateField_) return;
    const QString typed = filenameTemplateField_->text();
    const FilenamePreview preview =
        filenamePreview(typed.toStdString(), platform::now(), platform::TimeZone::current(), language());
    if (preview.errorText) {
        updateFilenamePreview(typed);
        return;
    }
    PreferencesSettings settings = preferencesSettingsStore_.load();
    if (settings.filenameTemplate == trimmed(typed)) return;
    settings.filenameTemplate = trimmed(typed);
    if (!preferencesSettingsStore_.save(settings)) {
        const QString stored = QString::fromStdString(preferencesSettingsStore_.load().filenameTemplate);
        filenameTemplateField_->setText(stored);
        updateFilenamePreview(stored);
        presentErrorAlert(settingSaveFailedMessage(language()));
    }
}

}  // namespace tarnix
