// The update page: whether normal update reminders are checked at launch, how often the
// update controller checks by itself, and a button for an immediate check whose result is
// shown on the page and presented by the update controller.

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_window_controller.h"

namespace tarnix {

using namespace preferences_layout;

QWidget* PreferencesWindowController::makeUpdatePage() {
    const PreferencesSettings settings = preferencesSettingsStore_.load();
    auto* atLaunch = new QCheckBox;
    atLaunch->setObjectName("checkForUpdatesAtLaunch");
    atLaunch->setChecked(settings.checksForUpdatesAtLaunch);
    QObject::connect(atLaunch, &QCheckBox::toggled, atLaunch, [this](bool on) { toggleCheckAtLaunch(on); });

    auto* interval = new QComboBox;
    interval->setObjectName("updateCheckInterval");
    for (int hours : PreferencesSettings::supportedUpdateCheckIntervals) {
        interval->addItem(QString::fromStdString(updateIntervalTitle(hours, language())), hours);
        if (hours == settings.updateCheckIntervalHours) interval->setCurrentIndex(interval->count() - 1);
    }
    interval->setMinimumWidth(130);
    QObject::connect(interval, &QComboBox::activated, interval, [this, interval](int index) {
        changeUpdateInterval(interval->itemData(index).toInt());
    });

    QWidget* page = makePageView({
        makeSettingRow(text("Check at launch", "启动时检查更新"),
                       text("Controls normal update reminders only; mandatory update checks always stay on",
                            "仅控制普通更新提醒，强制更新检查始终开启"),
                       atLaunch),
        makeSettingRow(text("Automatic check interval", "自动检查间隔"), std::nullopt, interval),
    });

    // A build without an update service says so at once, in the secondary colour of a note,
    // and shows the settings and the button as unavailable: nothing here would act on them.
    const bool hasService = updateChecker_ && updateChecker_->hasUpdateService();
    const std::string statusText =
        hasService ? updateStatusText_.value_or("") : noUpdateServiceText(language());
    auto* status = makeWrappingLabel(QString::fromStdString(statusText), 12,
                                     hasService ? successColor() : secondaryLabelColor());
    status->setObjectName("updateStatusLabel");
    auto* checkNow = new QPushButton(text("Check Now", "立即检查"));
    checkNow->setObjectName("checkForUpdatesNow");
    for (QWidget* control :
         {static_cast<QWidget*>(atLaunch), static_cast<QWidget*>(interval), static_cast<QWidget*>(checkNow)})
        control->setEnabled(hasService);
    QObject::connect(checkNow, &QPushButton::clicked, checkNow, [this] { checkForUpdates(); });
    auto* footer = new QWidget;
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(status, 1, Qt::AlignVCenter);
    layout->addWidget(checkNow, 0, Qt::AlignVCenter);
    appendToPageStack(footer, page);
    return page;
}

void PreferencesWindowController::toggleCheckAtLaunch(bool on) {
    PreferencesSettings settings = preferencesSettingsStore_.load();
    settings.checksForUpdatesAtLaunch = on;
    if (!preferencesSettingsStore_.save(settings)) {
        reloadContent();
        presentErrorAlert(settingSaveFailedMessage(language()));
    }
}

void PreferencesWindowController::changeUpdateInterval(int hours) {
    PreferencesSettings settings = preferencesSettingsStore_.load();
    settings.updateCheckIntervalHours = hours;
    if (!preferencesSettingsStore_.save(settings)) {
        reloadContent();
        presentErrorAlert(settingSaveFailedMessage(language()));
    }
}

void PreferencesWindowController::checkForUpdates() {
    runUpdateCheck(self_, updateChecker_);
}

// Holds the controller weakly: a closed window does not stop the check, and a controller
// that is gone ends it without effect.
platform::Task<void> PreferencesWindowController::runUpdateCheck(
    std::weak_ptr<PreferencesWindowController*> weakController, std::shared_ptr<UpdateChecking> checker) {
    if (weakController.expired() || !checker) co_return;
    const UpdateCheckResult result = co_await checker->check();
    auto controller = weakController.lock();
    if (!controller) co_return;
    (*controller)->updateStatusText_ = tarnix::updateStatusText(result.kind, (*controller)->language());
    (*controller)->refresh();
    checker->present(result, true);
}

}  // namespace tarnix
