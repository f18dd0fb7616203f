/*
 * Drives real pinned windows through their commands, while fakes stand in for the pasteboard, the
 * save panel, the file name and the screen. The fixture's make() builds each pin and scripts what
 * the user answers to a save alert. Hiding and saving take effect within the call, but the close
 * callback comes on a later turn of the event loop, so tests that count closes run the loop until
 * it arrives. Open pins are tracked in state shared by the whole class, which is why the fixture
 * closes them all after each test.
 */
#include "results/pinned_image_window_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>

#include "platform/ui/pasteboard_fake.h"
#include "platform/ui/save_panel_fake.h"
#include "platform/x11/key_codes.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

using platform::Rect;

// Widgets need a QApplication, so one is made before the first test and deleted after the last.
// QApplication keeps references to argc and argv, so these are static and outlive SetUp.
// GoogleTest takes ownership of the environment object registered below.
struct ApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "results_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QApplication* app = nullptr;
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

class FixedFilename final : public CaptureFilenameProviding {
  public:
    std::string filename(platform::Date, const platform::TimeZone&) override { return "pin.png"; }
};

// Leaving out the code gives an event with characters only, which is enough for the copy and save
// commands below.
platform::KeyEvent key(const std::string& characters, uint64_t flags, std::optional<uint16_t> code = {}) {
    platform::KeyEvent event;
    event.charactersIgnoringModifiers = characters;
    event.characters = characters;
    event.modifierFlags = flags;
    event.keyCode = code;
    return event;
}

class PinnedImageWindowControllerTest : public ::testing::Test {
  protected:
    // Closing hands the controller back on a later turn of the main loop: let every close finish.
    void TearDown() override {
        // A pin left open by a failed assertion would otherwise still be in the shared registry
        // when the next test runs.
        PinnedImageWindowController::closeAllPinnedWindows();
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    // The alert presenter captures the fixture, so a pin must not show a save alert after the
    // fixture is gone.
    std::shared_ptr<PinnedImageWindowController> make(Rect rect = Rect(100, 100, 200, 100)) {
        auto image = platform::Image::create(200, 100);
        auto services = PinnedImageServices{filenames, pasteboard, savePanel, [] {
                                                platform::Screen s;
                                                s.frame = s.visibleFrame = Rect(0, 0, 1440, 900);
                                                return std::vector{s};
                                            }};
        // Plays the user at a failed save. With no answer left it returns false, which is Cancel.
        // Otherwise it loads the next path into the save panel and returns true, so that the
        // controller asks the panel again and gets the new place.
        services.saveAlertPresenter = [this](const platform::AlertChoiceText& text) {
            alerts.push_back(text.message);
            if (nextAnswers.empty()) return false;
            savePanel.answer = nextAnswers.front();
            nextAnswers.erase(nextAnswers.begin());
            return true;
        };
        return PinnedImageWindowController::create(*image, rect, services, AppLanguage::zhHans);
    }
    FixedFilename filenames;
    platform::PasteboardFake pasteboard;
    platform::SavePanelFake savePanel;
    // What the save alerts were, and where the user saves after choosing another place.
    std::vector<std::string> alerts;
    std::vector<std::filesystem::path> nextAnswers;
};

TEST_F(PinnedImageWindowControllerTest, WindowLiesOverTheCaptureWithItsMargin) {
    auto pin = make();
    // The window is 18 larger than the image on each side: 100 - 18 = 82, 200 + 36 = 236 and 100 +
    // 36 = 136.
    EXPECT_EQ(pin->window()->frame(), Rect(82, 82, 236, 136));
    EXPECT_EQ(pin->currentImageFrame(), Rect(100, 100, 200, 100));
    pin->zoom(1.5, {300, 200});
    EXPECT_EQ(pin->currentImageFrame(), Rect(0, 50, 300, 150));
    pin->resetSize();
    // The first frame comes back. Shrinking about the centre of the zoomed image, (150, 125),
    // would have given an origin of (50, 75) instead.
    EXPECT_EQ(pin->currentImageFrame(), Rect(100, 100, 200, 100));
    pin->closePinnedWindow();
}

TEST_F(PinnedImageWindowControllerTest, KeyCommands) {
    using namespace platform::modifier_flag;
    auto pin = make();
    int closes = 0;
    pin->setOnClose([&] { ++closes; });
    // Modifiers must match exactly: an extra shift or a missing command leaves the event
    // unhandled, and nothing is copied.
    EXPECT_FALSE(pin->handleKeyCommand(key("c", command | shift)));
    EXPECT_FALSE(pin->handleKeyCommand(key("c", 0)));
    EXPECT_EQ(pasteboard.writeCount, 0);
    EXPECT_TRUE(pin->handleKeyCommand(key("c", command)));
    EXPECT_EQ(pasteboard.writeCount, 1);
    EXPECT_TRUE(pin->handleKeyCommand(key("s", command)));
    EXPECT_EQ(savePanel.proposedNames, std::vector<std::string>{"pin.png"});
    // The same key switches both ways, from floating to normal and back.
    EXPECT_TRUE(pin->handleKeyCommand(key("t", command, platform::vk::T)));
    EXPECT_EQ(pin->level(), PinnedImageWindowController::kNormalLevel);
    EXPECT_TRUE(pin->handleKeyCommand(key("t", command, platform::vk::T)));
    EXPECT_EQ(pin->level(), PinnedImageWindowController::kFloatingLevel);
    EXPECT_TRUE(pin->handleKeyCommand(key("w", command, platform::vk::W)));
    ASSERT_TRUE(testing::runUntil([&] { return closes == 1; }));
    // The pin has left the registry once its owner has been told, although this test still holds a
    // pointer to it.
    EXPECT_TRUE(PinnedImageWindowController::registry().empty());
}

// A save that cannot write its file says so and offers another place, as a capture's save does;
// the pin's picture is kept and written where the user chooses next.
TEST_F(PinnedImageWindowControllerTest, FailedSaveTellsTheUserAndOffersAnotherPlace) {
    // The process id keeps test runs at the same time apart. Removing the folder first clears what
    // an earlier process with the same id may have left.
    const auto folder = std::filesystem::temp_directory_path() / ("pin-save-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    struct Case {
        std::string name;
        std::filesystem::path first;
        std::string expectedAlert;
    };
    // Two different failures must give two different alerts. The second name has 304 bytes, over
    // the 255 that Linux file systems commonly allow.
    const std::vector<Case> cases{
        {"missing folder", folder / "missing" / "pin.png",
         captureSaveFailureAlert(AppLanguage::zhHans).message},
        {"name too long", folder / (std::string(300, 'a') + ".png"),
         captureFileNameTooLongAlert(AppLanguage::zhHans).message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        auto pin = make();
        const auto good = folder / (c.name + ".png");
        // The panel first gives the path that fails. The alert presenter then swaps in the good
        // one, so a single saveImage() call covers both attempts.
        savePanel.answer = c.first;
        nextAnswers = {good};
        pin->saveImage();
        EXPECT_EQ(alerts, std::vector<std::string>{c.expectedAlert});
        ASSERT_TRUE(std::filesystem::is_regular_file(good));
        EXPECT_GT(std::filesystem::file_size(good), 0u);

        // Cancel on the alert: nothing more is asked and nothing written.
        alerts.clear();
        // The first part left the good path in the panel, so the failing one has to be set again.
        savePanel.answer = c.first;
        nextAnswers.clear();
        pin->saveImage();
        EXPECT_EQ(alerts.size(), 1u);
        pin->closePinnedWindow();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(PinnedImageWindowControllerTest, HidingTwiceTellsTheOwnerOnce) {
    auto pin = make();
    int hides = 0;
    pin->setOnHide([&] { ++hides; });
    pin->present();
    pin->hidePinnedWindow();
    pin->hidePinnedWindow();
    EXPECT_EQ(hides, 1);
    pin->closePinnedWindow();
}

TEST_F(PinnedImageWindowControllerTest, CloseAllClosesHiddenPinsToo) {
    auto a = make(), b = make(Rect(500, 500, 50, 50));
    int closes = 0;
    a->setOnClose([&] { ++closes; });
    b->setOnClose([&] { ++closes; });
    a->present();
    b->present();
    b->hidePinnedWindow();
    PinnedImageWindowController::closeAllPinnedWindows();
    // Waiting for both callbacks also matters for lifetime: they write to the local counter, which
    // must still exist when they run.
    ASSERT_TRUE(testing::runUntil([&] { return closes == 2; }));
}

TEST_F(PinnedImageWindowControllerTest, MenuFollowsTheLanguageAndTheWindowState) {
    auto pin = make();
    // The menu is built anew on each call, so it shows the language and state of that moment. The
    // tests find entries by position, so a new entry in the middle shifts the indexes below.
    auto titles = [&] {
        std::vector<std::string> result;
        for (const auto& item : pin->makeContextMenu()) result.push_back(item.title);
        return result;
    };
    EXPECT_EQ(titles()[1], "复制图片");
    pin->applyLanguage(AppLanguage::english);
    EXPECT_EQ(titles()[9], "Close All Pins");
    pin->setOpacity(0.605);
    // The menu is kept in a variable because the submenu reference below points into it.
    auto menu = pin->makeContextMenu();
    const auto& opacity = menu[5].submenu;
    ASSERT_EQ(opacity.size(), 4u);
    // A value that is slightly off, such as 0.605, still marks an entry, the third of four.
    EXPECT_TRUE(opacity[2].checked);
    EXPECT_TRUE(menu[6].checked);  // Always on Top at level 26
    pin->closePinnedWindow();
}

}  // namespace
}  // namespace tarnix
