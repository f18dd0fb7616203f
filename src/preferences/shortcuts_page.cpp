// The shortcuts page: the five global hot keys, each recorded by pressing it, cleared, or
// all restored to their defaults. The hot-key controller decides every change; the page
// shows its refusals, asks before taking a shortcut from another action, and rebuilds
// itself after every change so that it always shows the controller's state.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/dispatch.h"
#include "platform/ui/alert.h"
#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_window_controller.h"
#include "preferences/shortcut_recorder.h"
#include "settings/preferences_strings.h"

namespace tarnix {

using namespace preferences_layout;

namespace {

// The widest line of the question asking before a shortcut is taken from another action.
constexpr int kShortcutReplacementTextWidth = 420;

}  // namespace

QWidget* PreferencesWindowController::makeShortcutsPage() {
    std::vector<QWidget*> rows;
    for (const ShortcutRowModel& model : shortcutRowModels(hotKeyController_, language())) {
        auto* control = new ShortcutRecorderControl(model.shortcutText, text("Record Shortcut", "录制快捷键"),
                                                    text("Press shortcut…", "请按快捷键…"),
                                                    text("Clear Shortcut", "清除快捷键"));
        control->setEnabled(model.isEnabled);
        const HotKeyAction action = model.action;
        control->onClear = [this, action] { handleShortcutCleared(action); };
        control->onCancel = [this] { handleRecordingCancelled(); };
        control->onRecorded = [this, action](const HotKeySettings& shortcut) {
            applyRecordedShortcut(shortcut, action);
        };
        QWidget* row = makeSettingRow(QString::fromStdString(model.title),
                                      QString::fromStdString(model.subtitle), control);
        row->setObjectName("shortcutRow");
        if (model.errorTooltip) row->setToolTip(QString::fromStdString(*model.errorTooltip));
        rows.push_back(row);
    }

    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(34, 28, 34, 24);
    auto* stack = new QWidget(page);
    stack->setObjectName("shortcutsPageStack");
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(14);
    stackLayout->addWidget(makeSettingsGroup(rows));
    stackLayout->addWidget(makeShortcutsFooter(hotKeyController_.isCaptureSessionActive()));
    pageLayout->addWidget(stack);
    pageLayout->addStretch(1);
    return page;
}

// "Capture in progress" while a capture runs, and the "Restore Defaults" button.
QWidget* PreferencesWindowController::makeShortcutsFooter(bool captureActive) {
    auto* footer = new QWidget;
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* note = captureActive ? makeWrappingLabel(text("Capture in progress", "截图进行中"), 12,
                                                      secondaryLabelColor())
                                  : new QWidget;
    note->setObjectName("captureInProgressNote");
    layout->addWidget(note, 1);
    auto* reset = new QPushButton(text("Restore Defaults", "恢复默认快捷键"));
    reset->setObjectName("restoreDefaultShortcuts");
    reset->setEnabled(!captureActive);
    QObject::connect(reset, &QPushButton::clicked, reset, [this] { resetShortcuts(); });
    layout->addWidget(reset, 0);
    return footer;
}

void PreferencesWindowController::resetShortcuts() {
    if (auto result = hotKeyController_.resetToDefaults(); !result) presentHotKeyError(result.error());
    refresh();
}

void PreferencesWindowController::handleShortcutCleared(HotKeyAction action) {
    if (auto result = hotKeyController_.disableShortcut(action); !result) presentHotKeyError(result.error());
    refresh();
}

void PreferencesWindowController::handleRecordingCancelled() {
    // A cancel comes from a focus change inside Qt's focus handling: the page is rebuilt
    // once that has finished.
    platform::MainQueue::async([weak = std::weak_ptr(self_)] {
        if (auto self = weak.lock()) (*self)->refresh();
    });
}

void PreferencesWindowController::applyRecordedShortcut(const HotKeySettings& shortcut, HotKeyAction action) {
    auto result = hotKeyController_.updateShortcut(shortcut, action, std::nullopt);
    if (!result && result.error().kind == HotKeyConfigurationError::Kind::configurableConflict) {
        confirmShortcutReplacement(shortcut, action, std::get<HotKeyAction>(result.error().payload));
        return;
    }
    if (!result) presentHotKeyError(result.error());
    refresh();
}

void PreferencesWindowController::confirmShortcutReplacement(const HotKeySettings& shortcut,
                                                             HotKeyAction action, HotKeyAction other) {
    if (!window_) return;
    const QString message =
        QString::fromStdString(PreferencesStrings{language()}.shortcutReplacementMessage(other));
    auto* alert =
        new QMessageBox(QMessageBox::Question, platform::kDialogTitle,
                        text("Replace Shortcut?", "覆盖快捷键？"), QMessageBox::NoButton, window_.get());
    alert->setObjectName("shortcutReplacementAlert");
    alert->setInformativeText(message);
    // A message box wraps its informative text at the width of its short question: room for
    // the text on a few lines instead of a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
        const int width =
            std::min(alert->fontMetrics().horizontalAdvance(message), kShortcutReplacementTextWidth);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    QPushButton* replace = alert->addButton(text("Replace", "覆盖"), QMessageBox::AcceptRole);
    alert->addButton(text("Cancel", "取消"), QMessageBox::RejectRole);
    alert->setDefaultButton(replace);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(alert, &QMessageBox::finished, window_.get(),
                     [this, alert, replace, shortcut, action, other](int) {
                         if (alert->clickedButton() == replace) {
                             auto result = hotKeyController_.updateShortcut(shortcut, action, other);
                             if (!result) presentHotKeyError(result.error());
                         }
                         refresh();
                     });
    alert->open();
}

void PreferencesWindowController::presentHotKeyError(const HotKeyConfigurationError& error) {
    presentErrorAlert(hotKeyErrorMessage(error, language()));
}

}  // namespace tarnix
