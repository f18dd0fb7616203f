/*
 * Builds the Qt widgets that show an update to the user and starts the installed program again
 * afterwards. Window and alert calls block in a modal loop and answer with a number counted from
 * kFirstButtonResponse, while the progress window is an object the caller keeps, feeds with phases
 * and closes. Texts are picked by AppLanguage, partly here and partly in PreferencesStrings. The
 * relaunch hands this process's pid to a separate shell that waits for it to end, so the caller
 * has to terminate the application after asking for it.
 */
#include "update/update_presenter_qt.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/application.h"
#include "settings/preferences_strings.h"
#include "update/release_notes_renderer.h"

// Passed to posix_spawn, so that the waiting shell and the program it turns into inherit this
// process's environment.
extern char** environ;

namespace tarnix {

namespace {

// The sizes are in the interface's points, one to a device-independent pixel; Qt's point
// sizes are typographic (1/72 inch).
qreal pointSizeFor(qreal size) {
    // At 96 dots per inch a size of 22 becomes 22 * 72 / 96 = 16.5 typographic points. 96 also
    // stands in when there is no screen to ask.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return size * 72.0 / (screen ? screen->logicalDotsPerInch() : 96.0);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// A language other than English gets the Chinese text, so a new AppLanguage value would need a
// change here.
std::string pick(AppLanguage language, const char* english, const char* chinese) {
    return language == AppLanguage::english ? english : chinese;
}

// The label has no parent yet; the layout it is added to hands it to that layout's widget, which
// then deletes it.
QLabel* label(const std::string& text, double pointSize, bool semibold) {
    auto* result = new QLabel(q(text));
    QFont font = result->font();
    font.setPointSizeF(pointSizeFor(pointSize));
    if (semibold) font.setWeight(QFont::DemiBold);
    result->setFont(font);
    return result;
}

QWidget* headerOf(const UpdateWindowContent& content, const PreferencesStrings& strings) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(":/Icons/tarnix.png").pixmap(72, 72));
    icon->setAccessibleName("Tarnix");
    icon->setFixedSize(72, 72);
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(7);
    auto* title =
        label(strings.updateAvailableTitle(content.release.version, content.release.buildNumber), 22, true);
    // A long title wraps rather than running under the window's edge.
    title->setWordWrap(true);
    lines->addWidget(title);
    auto* current =
        label(strings.currentVersionText(content.currentVersion, content.currentBuild), 13, false);
    // A palette role instead of a fixed colour, so the dimmed line follows the desktop's theme.
    current->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(current);
    // A missing notice and an empty one are treated alike: no label is added, so no gap is left in
    // the column.
    if (content.notice && !content.notice->empty()) {
        auto* notice = label(*content.notice, 12, false);
        notice->setWordWrap(true);
        // Fits the room beside the icon: 560 wide less 56 of margins, 72 of icon and 20 of spacing
        // leaves 412.
        notice->setMaximumWidth(390);
        notice->setStyleSheet("color: #ff9500");
        lines->addWidget(notice);
    }
    row->addLayout(lines, 1);
    return header;
}

// The widgets are children of window_ and go with it, so the raw pointers are not deleted here.
// Being a member, window_ lives exactly as long as this object.
class ProgressWindow final : public UpdateProgressPresenting {
  public:
    ProgressWindow(AppLanguage language, const std::string& version) : language_(language) {
        window_.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint);
        window_.setObjectName("tarnix-update-progress");
        window_.setFixedSize(420, 190);
        auto* column = new QVBoxLayout(&window_);
        column->setContentsMargins(28, 32, 28, 20);
        column->setSpacing(14);
        column->addWidget(label(PreferencesStrings{language}.updatingText(version), 20, true));
        column->addSpacing(6);
        status_ = label("", 13, false);
        status_->setWordWrap(true);
        column->addWidget(status_);
        bar_ = new QProgressBar;
        bar_->setTextVisible(false);
        column->addWidget(bar_);
        cancel_ = new QPushButton(q(pick(language, "Cancel", "取消")));
        cancel_->setMinimumWidth(88);
        column->addWidget(cancel_, 0, Qt::AlignLeft);
        // Capturing this is sound because the button, and with it the connection, dies with
        // window_. The button is disabled before the handler runs, so a second click cannot ask
        // again; the next downloading phase given to apply() enables it once more.
        QObject::connect(cancel_, &QPushButton::clicked, [this] {
            cancel_->setEnabled(false);
            if (onCancel_) onCancel_();
        });
    }

    void setOnCancel(std::function<void()> handler) override { onCancel_ = std::move(handler); }

    void apply(const UpdateProgressPhase& phase) override {
        using Kind = UpdateProgressPhase::Kind;
        // Cancelling is offered during the download alone; verifying and installing cannot be
        // interrupted from this window.
        cancel_->setEnabled(phase.kind == Kind::downloading);
        if (phase.kind == Kind::downloading && phase.fraction) {
            const int percent = wholePercent(*phase.fraction);
            // Sets the range again because an earlier phase may have left the bar in its busy
            // state of 0 to 0.
            bar_->setRange(0, 100);
            bar_->setValue(percent);
            status_->setText(q(PreferencesStrings{language_}.downloadingUpdateText(percent)));
            return;
        }
        // Reached by a download of unknown size and by the two later phases, whose fraction is
        // ignored even when set.
        bar_->setRange(0, 0);  // indeterminate, animated
        status_->setText(q(phase.kind == Kind::downloading
                               ? pick(language_, "Downloading update…", "正在下载更新…")
                           : phase.kind == Kind::verifying
                               ? pick(language_, "Verifying the downloaded update…", "正在校验更新文件…")
                               : pick(language_, "Installing the update… Tarnix will restart automatically.",
                                      "正在安装更新，完成后将自动重启…")));
    }

    void show() override {
        platform::Application::activateIgnoringOtherApps();
        // Centres within the area that panels leave free. With 1920 x 1080 available at the
        // origin, the centre (959, 539) less the window's own (209, 94) puts the corner at (750,
        // 445). Without a screen the position is left to the window system.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_.move(screen->availableGeometry().center() - window_.rect().center());
        window_.show();
        window_.raise();
        window_.activateWindow();
    }

    // Hides the window without destroying it, so show() can bring it back while the object lives.
    void close() override { window_.hide(); }

  private:
    AppLanguage language_;
    QWidget window_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::function<void()> onCancel_;
};

}  // namespace

// 0.29 * 100 comes out just below 29 in binary floating point and would be cut to 28 by a plain
// cast, hence the rounding. The clamp keeps the result within the bar's range: 1.02 gives 100 and
// -0.1 gives 0.
int wholePercent(double fraction) {
    return int(std::clamp<long>(std::lround(fraction * 100), 0, 100));
}

// Only builds the dialog; nothing is shown until the caller runs it. The caller owns the dialog,
// and the widgets inside belong to it through its layouts.
std::unique_ptr<QDialog> makeUpdateWindow(const UpdateWindowContent& content) {
    const PreferencesStrings strings{content.language};
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName("tarnix-update-window");
    dialog->setWindowTitle(q(content.title));
    dialog->setFixedSize(560, 520);
    auto* column = new QVBoxLayout(dialog.get());
    column->setContentsMargins(28, 28, 28, 20);
    column->addWidget(headerOf(content, strings));
    column->addSpacing(16);
    const std::string heading = pick(content.language, "What's New", "本次更新");
    column->addWidget(label(heading, 15, true));
    auto* notes = new QTextBrowser;
    // Links open in the user's browser instead of replacing the notes in this pane.
    notes->setOpenExternalLinks(true);
    notes->setAccessibleName(q(heading));
    const std::string text = content.release.releaseNotes.empty()
                                 ? pick(content.language, "No release notes are available for this version.",
                                        "本版本暂无更新说明。")
                                 : content.release.releaseNotes;
    renderReleaseNotes(text, *notes->document());
    // The stretch gives the notes the height the other rows leave in the fixed-size window; longer
    // notes scroll.
    column->addWidget(notes, 1);
    column->addSpacing(8);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(q(pick(content.language, "Later", "稍后")));
    later->setMinimumWidth(88);
    auto* download = new QPushButton(q(pick(content.language, "Download Update", "立即下载更新")));
    download->setMinimumWidth(120);
    download->setDefault(true);
    buttons->addWidget(later);
    buttons->addWidget(download);
    column->addLayout(buttons);
    QObject::connect(later, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    QObject::connect(download, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    // Initial focus goes here as well, because a focused push button in a dialog takes over Return
    // from the default one.
    download->setFocus();
    return dialog;
}

int UpdatePresenterQt::runUpdateWindow(const UpdateWindowContent& content) {
    auto dialog = makeUpdateWindow(content);
    platform::Application::activateIgnoringOtherApps();
    // exec() blocks until the dialog is answered. Every result other than Accepted counts as the
    // second button.
    return dialog->exec() == QDialog::Accepted ? kFirstButtonResponse : kSecondButtonResponse;
}

int UpdatePresenterQt::runAlert(const UpdateAlert& alert) {
    QMessageBox box(
        alert.style == UpdateAlert::Style::critical ? QMessageBox::Critical : QMessageBox::Warning,
        q(alert.title), q(alert.title));
    box.setObjectName("tarnix-update-alert");
    box.setInformativeText(q(alert.informativeText));
    // Keeps the buttons in the order of alert.buttons, since the box may arrange them differently
    // on screen. The box owns them.
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(
            box.addButton(q(title), buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    // A message box sizes itself to its text; a spacer keeps short alerts readable.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    platform::Application::activateIgnoringOtherApps();
    box.exec();
    // The answer is the button's index in alert.buttons added to 1000, so a third button would
    // give 1002.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return kFirstButtonResponse + int(i);
    }
    // Reached when the clicked button is not in the list, as with an empty alert.buttons, for
    // which Qt supplies an OK button of its own.
    return kSecondButtonResponse;
}

std::unique_ptr<UpdateProgressPresenting> UpdatePresenterQt::makeProgressWindow(AppLanguage language,
                                                                                const std::string& version) {
    return std::make_unique<ProgressWindow>(language, version);
}

void UpdatePresenterQt::terminateApplication() {
    platform::Application::terminate();
}

// True means that the shell or, failing that, the program was launched, not that the program came
// up properly.
bool UpdatePresenterQt::relaunch(const std::filesystem::path& executable) {
    if (startRelaunchShell(executable, int(::getpid()))) return true;
    // Without the shell the new program is started at once, so the user is not left without it.
    return QProcess::startDetached(QString::fromStdString(executable.string()), {});
}

bool startRelaunchShell(const std::filesystem::path& executable, int pid) {
    // kill -0 sends no signal and merely tests whether the pid exists. 300 rounds of 0.2 s make
    // the 60 s limit, after which the program is started even if the old process is still there.
    // exec puts the program in the shell's place.
    static const std::string script =
        "pid=\"$1\"; app=\"$2\"; count=0; while /bin/kill -0 \"$pid\" 2>/dev/null && [ \"$count\" -lt 300 ]; "
        "do "
        "/bin/sleep 0.2; count=$((count + 1)); done; exec \"$app\"";
    // After -c and the script come $0, $1 and $2: the name, the pid and the path. Passing the path
    // as an argument instead of pasting it into the script keeps spaces and quotes in it from
    // being read as shell syntax.
    std::vector<std::string> arguments{
        "/bin/sh", "-c", script, "tarnix-relaunch", std::to_string(pid), executable.string()};
    // These pointers lead into the strings of arguments, which must stay unchanged until
    // posix_spawn has returned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Closes descriptors from 3 up in the child, so files and sockets of this process are not held
    // open during the wait.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A session of its own: the shell outlives the application it waits for.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int status = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number directly and 0 on success; errno is not the thing to
    // look at.
    return status == 0;
}

}  // namespace tarnix
