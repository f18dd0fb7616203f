#include "preferences/preferences_window_controller.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <functional>

#include "platform/ui/application.h"
#include "preferences/preferences_page_layout.h"
#include "preferences/preferences_page_models.h"
#include "preferences/preferences_section.h"

// The generated payment images live in an object library of their own; this registers them
// with the resource system even when nothing else references that object file.
static void initializePaymentImages() {
    Q_INIT_RESOURCE(tarnix_payment_images);
}

namespace tarnix {

namespace {

constexpr int kContentWidth = 680;
constexpr int kContentHeight = 480;
constexpr int kToolbarItemWidth = 76;
constexpr int kToolbarIconSize = 24;

struct ToolbarItem {
    PreferencesSection section;
    std::string_view english, chinese;
    const char* icon;  // resources/Icons/<icon>.svg
};

constexpr ToolbarItem kToolbarItems[] = {
    {PreferencesSection::general, "General", "通用", "preferences-general"},
    {PreferencesSection::shortcuts, "Shortcuts", "快捷键", "preferences-shortcuts"},
    {PreferencesSection::save, "Save", "保存", "preferences-save"},
    {PreferencesSection::update, "Update", "更新", "preferences-update"},
    {PreferencesSection::donation, "Donate", "捐赠", "preferences-donate"},
    {PreferencesSection::about, "About", "关于", "preferences-about"},
};

// The window manager's close button only hides the window, keeping its native window, so
// that opening it again maps the same window. Closes the application asks for on quitting
// are not spontaneous and pass, so that they never hold the quit up.
class HideOnUserClose final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !event->spontaneous() || !watched->isWidgetType()) return false;
        event->ignore();
        static_cast<QWidget*>(watched)->hide();
        return true;
    }
};

// Runs an action when the watched widget is hidden, before anything else sees the hide.
class CallOnHide final : public QObject {
  public:
    CallOnHide(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) action_();
        return false;
    }

  private:
    std::function<void()> action_;
};

const ToolbarItem& toolbarItem(PreferencesSection section) {
    for (const ToolbarItem& item : kToolbarItems) {
        if (item.section == section) return item;
    }
    return kToolbarItems[0];
}

std::string bundleText(const platform::Bundle& bundle, const char* key) {
    return bundle.infoValue(key).value_or("");
}

}  // namespace

PreferencesWindowController::PreferencesWindowController(AppSettingsStoring& settingsStore,
                                                         PreferencesSettingsStoring& preferencesSettingsStore,
                                                         CaptureHotKeyControlling& hotKeyController,
                                                         LaunchAtLoginManaging& launchAtLoginManager,
                                                         std::shared_ptr<UpdateChecking> updateChecker,
                                                         SystemShortcutMonitoring* systemShortcutMonitor,
                                                         const platform::Bundle& bundle)
    : settingsStore_(settingsStore),
      preferencesSettingsStore_(preferencesSettingsStore),
      hotKeyController_(hotKeyController),
      launchAtLoginManager_(launchAtLoginManager),
      updateChecker_(std::move(updateChecker)),
      systemShortcutMonitor_(systemShortcutMonitor),
      bundle_(bundle),
      contactEmailAddress_(bundleText(bundle, platform::Bundle::kContactEmailAddressKey)),
      donationRecipientName_(bundleText(bundle, platform::Bundle::kDonationRecipientNameKey)),
      window_(std::make_unique<QMainWindow>()),
      self_(std::make_shared<PreferencesWindowController*>(this)) {
    initializePaymentImages();
    window_->setObjectName("preferencesWindow");
    window_->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    window_->installEventFilter(new HideOnUserClose(window_.get()));
    // A template typed and left by closing the window or quitting gets no editingFinished of
    // its own in time (the focus leaves the field only when the window manager says so).
    window_->installEventFilter(new CallOnHide(window_.get(), [this] { filenameTemplateEditingEnded(); }));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_.get(),
                     [this] { filenameTemplateEditingEnded(); });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window_.get(),
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) applicationDidBecomeActive();
                     });
    // The toolbar and the page are made when the window is first shown: a resident process
    // whose settings are never opened holds none of their widgets, texts or fonts.
}

// The window hides as it is destroyed: by then nothing is stored any more (a quit has stored
// the template already).
PreferencesWindowController::~PreferencesWindowController() {
    filenameTemplateField_ = nullptr;
}

AppLanguage PreferencesWindowController::language() {
    return settingsStore_.load().language;
}

QString PreferencesWindowController::text(std::string_view english, std::string_view chinese) {
    return QString::fromStdString(localized(language(), english, chinese));
}

std::vector<PreferencesSection> PreferencesWindowController::visibleSections() const {
    return {allPreferencesSections.begin(), allPreferencesSections.end()};
}

void PreferencesWindowController::show(PreferencesSection section) {
    selectedSection_ = visibleOrGeneral(section, visibleSections());
    // A hidden window is not kept current (AppDelegate refreshes only a shown one): its
    // toolbar is made again for the present language and sections.
    if (!isShown()) installToolbar();
    reloadContent();
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            window_->adjustSize();
            const QRect available = screen->availableGeometry();
            window_->move(available.center() - QPoint(window_->width() / 2, window_->height() / 2));
        }
    }
    // Opened from the tray while another application is active: brought in front of it, as
    // the update windows are.
    platform::Application::activateIgnoringOtherApps();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::applyLanguageChange() {
    installToolbar();
    if (selectedSection_ == PreferencesSection::general) reloadContent();
}

void PreferencesWindowController::installToolbar() {
    if (toolbar_) {
        window_->removeToolBar(toolbar_);
        toolbar_->setObjectName({});
        toolbar_->deleteLater();
    }
    toolbar_ = new QToolBar(window_.get());
    toolbar_->setObjectName("tarnix.preferences.toolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    toolbar_->toggleViewAction()->setEnabled(false);
    auto* group = new QActionGroup(toolbar_);
    group->setExclusive(true);
    for (PreferencesSection section : visibleSections()) {
        const ToolbarItem& item = toolbarItem(section);
        // Our own line icons, never the desktop theme's (whose sizes and styles differ from one
        // icon to the next): one size, so every label stands on one baseline.
        auto* action = new QAction(
            preferences_layout::lineIcon(item.icon, preferences_layout::labelColor(), kToolbarIconSize),
            text(item.english, item.chinese), group);
        const std::string identifier = toolbarItemIdentifier(section);
        action->setObjectName(QString::fromStdString(identifier));
        action->setCheckable(true);
        action->setChecked(section == selectedSection_);
        QObject::connect(action, &QAction::triggered, toolbar_,
                         [this, identifier] { selectToolbarItem(identifier); });
        toolbar_->addAction(action);
        // Items of one width, as in a preferences toolbar, whatever the language.
        if (QWidget* button = toolbar_->widgetForAction(action)) button->setFixedWidth(kToolbarItemWidth);
    }
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);
}

void PreferencesWindowController::selectToolbarItem(const std::string& identifier) {
    for (PreferencesSection section : visibleSections()) {
        if (toolbarItemIdentifier(section) == identifier) {
            selectedSection_ = section;
            reloadContent();
            return;
        }
    }
}

void PreferencesWindowController::reloadContent() {
    if (!window_) return;
    applyInterfaceFont();
    window_->setWindowTitle(text("Tarnix Settings", "Tarnix 设置"));
    // The new page is built from the stored settings: what the old one holds is stored first.
    filenameTemplateEditingEnded();
    filenameTemplateField_ = nullptr;
    QWidget* page = makePage(selectedSection_);
    page->setFixedSize(kContentWidth, kContentHeight);
    // The old page may be the sender of the signal that asked for this rebuild: it goes on a
    // later turn of the event loop.
    if (QWidget* old = window_->takeCentralWidget()) {
        old->hide();
        old->deleteLater();
    }
    window_->setCentralWidget(page);
    if (toolbar_) {
        const QString identifier = QString::fromStdString(toolbarItemIdentifier(selectedSection_));
        for (QAction* action : toolbar_->actions()) action->setChecked(action->objectName() == identifier);
    }
}

void PreferencesWindowController::refresh() {
    selectedSection_ = visibleOrGeneral(selectedSection_, visibleSections());
    installToolbar();
    reloadContent();
}

void PreferencesWindowController::applicationDidBecomeActive() {
    if (selectedSection_ == PreferencesSection::general && window_->isVisible()) reloadContent();
}

void PreferencesWindowController::applyInterfaceFont() {
    QFont font = QApplication::font();
    if (auto interfaceFont = settingsStore_.load().interfaceFont;
        interfaceFont && QFontDatabase::hasFamily(QString::fromStdString(interfaceFont->familyName))) {
        font.setFamily(QString::fromStdString(interfaceFont->familyName));
    }
    if (window_->font() != font) window_->setFont(font);
}

QWidget* PreferencesWindowController::makePage(PreferencesSection section) {
    switch (section) {
        case PreferencesSection::general:
            return makeGeneralPage();
        case PreferencesSection::shortcuts:
            return makeShortcutsPage();
        case PreferencesSection::save:
            return makeSavePage();
        case PreferencesSection::update:
            return makeUpdatePage();
        case PreferencesSection::donation:
            return makeDonationPage();
        case PreferencesSection::about:
            return makeAboutPage();
    }
    return makeGeneralPage();
}

bool PreferencesWindowController::isShown() const {
    return window_ && window_->isVisible();
}

void PreferencesWindowController::presentErrorAlert(const std::string& message) {
    if (!window_) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, text("Tarnix Error", "Tarnix 错误"), QString(),
                                  QMessageBox::Ok, window_.get());
    alert->setObjectName("preferencesErrorAlert");
    alert->setInformativeText(QString::fromStdString(message));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

}  // namespace tarnix
