// The general page: start at login, the interface language, the two feedback switches of
// text and QR-code recognition and the two switches of the shortcut bubble.

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/core/autostart_entry.h"
#include "platform/core/dispatch.h"
#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_window_controller.h"

namespace tarnix {

using namespace preferences_layout;

namespace {

// The state is set before the caller connects `toggled`, so building a page does not run the
// handler that saves the setting.
QCheckBox* makeSwitch(const char* identifier, bool on) {
    auto* toggle = new QCheckBox;
    toggle->setObjectName(identifier);
    toggle->setChecked(on);
    return toggle;
}

// Sets a switch without sending its action again.
void setSwitchQuietly(QCheckBox* toggle, bool on) {
    // The signal stays blocked until the function returns. Without this, putting a switch back
    // after a failed save would run its handler again and try another save.
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
}

}  // namespace

QWidget* PreferencesWindowController::makeGeneralPage() {
    QWidget* loginStatusRow = nullptr;
    // Has to run before the page is put together: besides returning the switch it may fill
    // loginStatusRow, which can be added only once the page exists.
    QWidget* loginControl = makeLaunchAtLoginControl(loginStatusRow);
    // Picks both texts in the language of the moment. They are plain strings afterwards, so a row
    // shows another language only when the page is built again.
    auto row = [&](std::string_view enTitle, std::string_view zhTitle, std::string_view enSub,
                   std::string_view zhSub, QWidget* control) {
        return makeSettingRow(text(enTitle, zhTitle), text(enSub, zhSub), control);
    };
    QWidget* page = makePageView({
        row("Launch at login", "开机自启动", "Start Tarnix automatically when you log in to your desktop",
            "登录桌面后自动运行 Tarnix", loginControl),
        row("Language", "语言", "Menu and settings update immediately", "菜单和设置立即切换",
            makeLanguagePopUp()),
        row("Disable text / QR code recognition sound", "禁用文字/二维码识别提示音",
            "Do not play a sound after successful recognition", "识别成功后不播放提示音",
            makePreferenceSwitch("disableTextRecognitionSound",
                                 &PreferencesSettings::disablesTextRecognitionSound)),
        row("Disable text / QR code recognition notification", "禁用文字/二维码识别通知",
            "Hide successful recognition notifications; failures are always shown",
            "不显示识别成功提示，识别失败仍会正常提示",
            makePreferenceSwitch("disableTextRecognitionSuccessNotification",
                                 &PreferencesSettings::disablesTextRecognitionSuccessNotification)),
        row("Show Tarnix shortcuts", "显示 Tarnix 快捷键",
            "Show Tarnix shortcuts in the lower-right corner of the current screen",
            "按 Tarnix 快捷键时，在当前屏幕右下角显示按键组合",
            [&] {
                // The lambda is called on the spot: it lets the tooltip be set on the switch
                // inside the list of rows.
                QWidget* toggle =
                    makePreferenceSwitch("showShortcutFeedback", &PreferencesSettings::showsShortcutFeedback);
                toggle->setToolTip(
                    text("Show Tarnix shortcuts in the lower-right corner of the current screen",
                         "按 Tarnix 快捷键时，在当前屏幕右下角显示按键组合"));
                return toggle;
            }()),
        row("Show shortcuts from other apps", "显示其他应用快捷键",
            "Shows combinations with Ctrl, Super, or Alt, plus Esc and function keys; normal typing is never "
            "recorded",
            "显示包含 Ctrl、Super、Alt 的组合键，以及 Esc 和功能键，不记录普通输入",
            makeSystemShortcutFeedbackControl()),
    });
    // Null when the login status has nothing to say; the page is then the group alone.
    if (loginStatusRow) appendToPageStack(loginStatusRow, page);
    return page;
}

// The login switch, and below the group, when the status asks for it, its status line and
// the "Open Autostart Folder" button.
QWidget* PreferencesWindowController::makeLaunchAtLoginControl(QWidget*& statusRow) {
    // The status is read once, while the page is built. A later change shows only after a rebuild,
    // which is why toggleLaunchAtLogin() ends with refresh().
    const LoginItemPresentation presentation =
        loginItemPresentation(launchAtLoginManager_.status(), language());
    QCheckBox* toggle = makeSwitch("launchAtLogin", presentation.switchOn);
    toggle->setToolTip(
        text("Start Tarnix automatically when you log in to your desktop", "登录桌面后自动运行 Tarnix"));
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [this, toggle](bool on) {
        // The change is carried out on a later turn of the main queue. Until then the switch is
        // disabled, so that a second click cannot queue an opposite request; the rebuilt page
        // brings a new, enabled one.
        toggle->setEnabled(false);
        toggleLaunchAtLogin(on);
    });
    if (!presentation.statusText.empty() || presentation.showsOpenSettingsButton) {
        // Assigned only in this branch; otherwise the caller's pointer keeps its null. The row has
        // no parent until makeGeneralPage() appends it below the group.
        statusRow = new QWidget;
        auto* layout = new QHBoxLayout(statusRow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* label =
            makeWrappingLabel(QString::fromStdString(presentation.statusText), 12, secondaryLabelColor());
        label->setObjectName("launchAtLoginStatus");
        layout->addWidget(label, 1);
        auto* button = new QPushButton(text("Open Autostart Folder", "打开自启动文件夹"));
        button->setObjectName("openLoginItemSettings");
        // The button is created in either case and hidden when the presentation has only a text to
        // show, so the label can then use the whole width.
        button->setVisible(presentation.showsOpenSettingsButton);
        QObject::connect(button, &QPushButton::clicked, button, [this] { openLoginItemSettings(); });
        layout->addWidget(button, 0);
    }
    return toggle;
}

void PreferencesWindowController::toggleLaunchAtLogin(bool enabled) {
    // The page is rebuilt on a later turn, after the switch that asked has finished its signal.
    platform::MainQueue::async([weak = std::weak_ptr(self_), enabled] {
        // The controller may be gone by the time this runs, so the task holds a weak reference
        // instead of `this`. If the lock fails, nothing is changed. The shared object is itself a
        // pointer to the controller, hence the two dereferences below.
        auto self = weak.lock();
        if (!self) return;
        PreferencesWindowController& controller = **self;
        auto result = controller.launchAtLoginManager_.setEnabled(enabled);
        if (!result)
            controller.presentErrorAlert(launchAtLoginErrorMessage(result.error(), controller.language()));
        // Runs after success and failure alike: the old switch was left disabled and shows what
        // was asked for, while the rebuilt one shows the status actually reached.
        controller.refresh();
    });
}

// There is no login-items pane on this desktop: the folder that holds the autostart entry
// is opened instead.
void PreferencesWindowController::openLoginItemSettings() {
    const QString folder =
        QString::fromStdString(platform::AutostartEntry().entryFile().parent_path().string());
    // The folder may not exist before a first entry is written, and a file manager cannot open a
    // missing one. mkpath creates missing parents too and leaves an existing folder as it is.
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QWidget* PreferencesWindowController::makeLanguagePopUp() {
    auto* popUp = new QComboBox;
    popUp->setObjectName("languagePopUp");
    // The order is a contract with changeLanguage(), which takes index 0 as English and any other
    // as Chinese. Each language is named in itself, so it can be found whatever the interface
    // language is.
    popUp->addItems({QStringLiteral("English"), QStringLiteral("中文")});
    popUp->setCurrentIndex(language() == AppLanguage::english ? 0 : 1);
    popUp->setMinimumWidth(130);
    // `activated` comes from a choice by the user and not from setCurrentIndex(), so setting the
    // initial entry saves nothing.
    QObject::connect(popUp, &QComboBox::activated, popUp, [this](int index) { changeLanguage(index); });
    return popUp;
}

void PreferencesWindowController::changeLanguage(int index) {
    // Loaded afresh so that saving the language writes back the other settings as they are stored
    // now.
    AppSettings settings = settingsStore_.load();
    settings.language = index == 0 ? AppLanguage::english : AppLanguage::zhHans;
    if (!settingsStore_.save(settings)) {
        // The pop-up already shows the language that could not be saved; reloading puts the stored
        // one back before the alert appears.
        reloadContent();
        presentErrorAlert(settingSaveFailedMessage(language()));
        return;
    }
    if (onLanguageChanged_) onLanguageChanged_(settings.language);
}

QWidget* PreferencesWindowController::makePreferenceSwitch(const char* identifier,
                                                           bool PreferencesSettings::*field,
                                                           std::function<void()> afterSave) {
    // `field` points to a member of PreferencesSettings, so one function serves several switches,
    // each reading and writing its own flag.
    QCheckBox* toggle = makeSwitch(identifier, preferencesSettingsStore_.load().*field);
    QObject::connect(toggle, &QCheckBox::toggled, toggle,
                     [this, toggle, field, afterSave = std::move(afterSave)](bool on) {
                         // The settings are loaded at each toggle and not kept from when the page
                         // was built. Otherwise, with two flags off at the start, turning on the
                         // first and then the second would save the first as off again.
                         PreferencesSettings settings = preferencesSettingsStore_.load();
                         settings.*field = on;
                         if (!preferencesSettingsStore_.save(settings)) {
                             // Shows what the store holds after the failed save, not simply the
                             // opposite of the click.
                             setSwitchQuietly(toggle, preferencesSettingsStore_.load().*field);
                             presentErrorAlert(settingSaveFailedMessage(language()));
                             return;
                         }
                         // Reached only after a successful save, so the callback can rely on the
                         // stored value. It may be empty.
                         if (afterSave) afterSave();
                     });
    return toggle;
}

// The switch alone, or, while the setting is on and the display cannot watch keys, a note
// beside it that says why nothing is shown: there is no permission to grant here, the X
// server lacks the extension.
QWidget* PreferencesWindowController::makeSystemShortcutFeedbackControl() {
    const bool settingOn = preferencesSettingsStore_.load().showsSystemShortcutFeedback;
    QCheckBox* toggle = makeSwitch("showSystemShortcutFeedback", settingOn);
    QObject::connect(toggle, &QCheckBox::toggled, toggle,
                     [this](bool on) { toggleSystemShortcutFeedback(on); });
    toggle->setToolTip(
        text("Shows combinations with Ctrl, Super, or Alt, plus Esc and function keys; normal "
             "typing is never recorded",
             "显示包含 Ctrl、Super、Alt 的组合键，以及 Esc 和功能键，不记录普通输入"));
    const bool hasMonitor = systemShortcutMonitor_ != nullptr;
    // `hasMonitor` comes first in the last argument, so canMonitorKeys() is not called through a
    // null pointer.
    if (!showsKeyMonitorUnavailableNote(settingOn, hasMonitor,
                                        hasMonitor && systemShortcutMonitor_->canMonitorKeys()))
        return toggle;
    auto* control = new QWidget;
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* note = makeWrappingLabel(text("This X display lacks XInput2, which this option needs",
                                        "当前 X 显示不支持此选项所需的 XInput2"),
                                   12, secondaryLabelColor());
    note->setObjectName("keyMonitorUnavailable");
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits the note to 220 so that it wraps beside the switch and leaves width for the row's
    // title and subtitle.
    note->setMaximumWidth(220);
    layout->addWidget(note);
    layout->addWidget(toggle);
    return control;
}

void PreferencesWindowController::toggleSystemShortcutFeedback(bool on) {
    PreferencesSettings settings = preferencesSettingsStore_.load();
    settings.showsSystemShortcutFeedback = on;
    if (!preferencesSettingsStore_.save(settings)) {
        reloadContent();
        presentErrorAlert(settingSaveFailedMessage(language()));
        return;
    }
    // The monitor is told only once the save has succeeded, so a failed save leaves it running as
    // before. There may be no monitor at all; the setting is stored all the same.
    if (systemShortcutMonitor_) systemShortcutMonitor_->applySettings();
    // The note beside the switch depends on the setting, so the page has to be built again for it
    // to appear or go.
    refresh();
}

}  // namespace tarnix
