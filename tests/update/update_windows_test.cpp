// The update window and the progress window as they are drawn (pictures written for a person
// to look at), and their texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "update/update_presenter_qt.h"
#include "update_test_support.h"

namespace tarnix {
namespace {

struct WidgetsApplication : ::testing::Environment {
    void SetUp() override {
        // These are static because QApplication keeps references to argc and argv, which must stay
        // valid as long as it exists.
        static int argc = 1;
        static char name[] = "tarnix_test";
        static char* argv[] = {name, nullptr};
        // Qt allows a single application object per process, so one that already exists is used as
        // it is.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};
::testing::Environment* const kApplication = ::testing::AddGlobalTestEnvironment(new WidgetsApplication);

// The folder comes from TARNIX_TEST_OUTPUT, or /tmp without it. QImage::save does not create
// folders, hence the mkpath. No expectation depends on the picture being written.
void savePicture(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("TARNIX_TEST_OUTPUT");
    const QString folder = QString::fromUtf8(dir ? dir : "/tmp");
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// findChildren searches the whole widget tree, so labels inside nested layouts and containers are
// found too.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (auto* label : widget.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST(UpdateWindow, ShowsTheReleaseAndTheRunningVersion) {
    AppUpdateRelease release{"2.2.0", 220, "", "",
                             "## Highlights\n- Faster **capture**\n- `code` and *more*"};
    auto window =
        makeUpdateWindow({release, "Update Available", std::nullopt, AppLanguage::english, "2.1.0", 210});
    const QStringList texts = labelTexts(*window);
    EXPECT_TRUE(texts.contains("Tarnix 2.2.0 (220) is now available"));
    EXPECT_TRUE(texts.contains("Current version: 2.1.0 (210)"));
    EXPECT_EQ(window->windowTitle(), "Update Available");
    window->show();
    savePicture(window->grab().toImage(), "update_window_english");
    // This variant adds a deadline note and has empty release notes. It is drawn for the picture,
    // without checks on its texts.
    auto grace = makeUpdateWindow({{"2.2.0", 220, "", "", ""},
                                   "请在截止时间前更新",
                                   std::string("请在 2026年3月1日 16:00 前完成更新。"),
                                   AppLanguage::zhHans,
                                   "2.1.0",
                                   210});
    grace->show();
    savePicture(grace->grab().toImage(), "update_window_chinese_grace");
}

TEST(UpdateProgressWindow, PhasesAndCancel) {
    UpdatePresenterQt presenter;
    auto progress = presenter.makeProgressWindow(AppLanguage::english, "2.2.0");
    int cancels = 0;
    progress->setOnCancel([&] { ++cancels; });
    // In double arithmetic 0.29 * 100 is 28.999999999999996, so cutting off the fraction would
    // show 28. The value therefore checks that both label and bar round.
    progress->apply({UpdateProgressPhase::Kind::downloading, 0.29});
    progress->show();
    // The window is looked up among the top-level widgets by its object name, because the test
    // uses the returned progress object just for its own calls and not as a widget.
    QWidget* window = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "tarnix-update-progress") window = widget;
    ASSERT_TRUE(window);
    EXPECT_TRUE(labelTexts(*window).contains("Downloading update… 29%"));
    EXPECT_EQ(window->findChild<QProgressBar*>()->value(), 29);
    savePicture(window->grab().toImage(), "update_progress_downloading");
    auto* cancel = window->findChild<QPushButton*>();
    // click() runs the handlers before it returns, so the count and the disabled button can be
    // checked at once.
    cancel->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(cancel->isEnabled());
    progress->apply({UpdateProgressPhase::Kind::verifying, std::nullopt});
    // A new phase must not enable the button again once cancelling has been asked for.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(labelTexts(*window).contains("Verifying the downloaded update…"));
    progress->close();
}

}  // namespace
}  // namespace tarnix
