/*
 * Drives a CaptureCoordinator through whole capture sessions on fakes and checks what reaches the
 * pasteboard, the disk, the pins, the alerts and the log. A fixture owns the fakes and hands them
 * to a fresh coordinator; a test starts a capture, runs the event loop until the overlay is up,
 * feeds in a selection result and waits until the coordinator is no longer busy. Most checks then
 * read the fixture's counters and the ordered event log. Fixture state outlives a coordinator, so
 * tests that loop over cases reset what they check between passes. Where the overlay window itself
 * matters, the fake presenter is set to null and the real window is used.
 */
#include "capture/capture_coordinator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "capture/capture_test_support.h"
#include "capture/full_screen_capture_preview.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/ui/pasteboard_fake.h"
#include "platform/ui/save_panel_fake.h"
#include "platform/x11/frontmost_application.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/screen_grabber_fake.h"
#include "support/event_loop.h"
#include "support/memory_settings_store.h"
#include "support/null_tool_preferences_store.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using testing::FixedFilename;
using testing::MemoryPreferencesStore;
using testing::NoFrontmostApplication;

using platform::Image;
using platform::Rect;
namespace fs = std::filesystem;

// One call to the logger, kept whole so that a test can check the metadata as well as the name.
struct LoggedEvent {
    DiagnosticLogCategory category;
    DiagnosticLogLevel level;
    std::string event;
    DiagnosticMetadata metadata;
};

// Keeps events in the order they were logged. Nothing is removed unless a test clears the vector,
// so a test that builds several coordinators sees the events of earlier ones too.
class RecordingLogger final : public DiagnosticLogging {
  public:
    std::vector<LoggedEvent> events;
    void log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
             DiagnosticMetadata metadata, bool) override {
        // The name arrives as a view, so it is copied into an owned string; the entry must stay
        // readable long after the caller's buffer is gone. The trailing bool is not recorded.
        events.push_back({category, level, std::string(event), std::move(metadata)});
    }
    // Beginning and ending a diagnostic session record nothing, so names() holds just what was
    // passed to log and can be compared with an exact list.
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& e : events) result.push_back(e.event);
        return result;
    }
    // Tells whether the name was logged at least once since the last clear. It says nothing of
    // order or count; tests that need those use names().
    bool has(const std::string& name) const {
        return std::ranges::any_of(events, [&](const LoggedEvent& e) { return e.event == name; });
    }
};

// Answers save dialogs from a script, front first. An entry without a path is a cancelled dialog,
// and so is an empty queue: with one path queued, the first run returns it and the second run
// cancels.
class SavePanelQueue final : public platform::SavePanel {
  public:
    std::deque<std::optional<fs::path>> answers;
    int runs = 0;
    std::optional<fs::path> run(const platform::SavePanelOptions&) override {
        // Counted before the queue is looked at, so a dialog that is cancelled for want of an
        // answer still counts as shown.
        ++runs;
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A pin without a window. It keeps the handlers it is given, so a test plays the user by calling
// onHide or onClose, and it counts how often it was brought up.
class FakePin final : public PinnedImageWindowPresenting {
  public:
    explicit FakePin(Image pinned) : image(std::move(pinned)) {}
    platform::Window* window() override { return nullptr; }
    void setOnHide(std::function<void()> handler) override { onHide = std::move(handler); }
    void setOnClose(std::function<void()> handler) override { onClose = std::move(handler); }
    // Creation through the coordinator is expected to present once, so a count of 2 means one
    // restore after that.
    void present() override { ++presentCount; }
    void applyLanguage(AppLanguage) override {}
    Image image;
    std::function<void()> onHide, onClose;
    int presentCount = 0;
};

// A preview without a window. The close count lives outside, by reference, because the coordinator
// owns the preview and may destroy it before the test reads the number.
class FakePreview final : public FullScreenCapturePreviewPresenting {
  public:
    explicit FakePreview(int& closes) : closes_(closes) {}
    void setOnClose(std::function<void()> handler) override { onClose = std::move(handler); }
    void present() override { ++presents; }
    void close() override {
        ++closes_;
        // The handler is taken out before it is called, so a handler that leads back into close()
        // is not called a second time. The local variable also keeps it alive while it runs.
        if (auto handler = std::exchange(onClose, nullptr)) handler();
    }
    void applyLanguage(AppLanguage) override {}
    std::function<void()> onClose;
    int presents = 0;

  private:
    int& closes_;
};

// Recognisers that answer what a case says: a value, or a failure when nothing is given.
class ScriptedQRCodeRecognizer final : public QRCodeRecognizing {
  public:
    // Two levels give three outcomes: the outer one empty is a failed request, the inner one empty
    // is a scan that found no code, and a string is the payload of a found code.
    std::optional<std::optional<std::string>> payload;
    std::expected<std::optional<QRCodeCandidate>, QRCodeRecognitionError> recognizeQRCode(
        const Image&) override {
        if (!payload) return std::unexpected(QRCodeRecognitionError::requestFailed);
        if (!*payload) return std::optional<QRCodeCandidate>();
        // The double dereference goes through both optionals, which the two checks above have
        // shown to be filled.
        return std::optional(QRCodeCandidate{**payload, Rect(0, 0, 1, 1)});
    }
};

// Has two outcomes only: no text set is a failed request, and a string, blank or not, is a
// successful one. Trimming and the treatment of blank text are thus left to the code under test.
class ScriptedTextRecognizer final : public OCRTextRecognizing {
  public:
    std::optional<std::string> text;
    std::expected<std::string, OCRTextRecognitionError> recognizeText(const Image&) override {
        if (!text) return std::unexpected(OCRTextRecognitionError::requestFailed);
        return *text;
    }
};

// Turns each presentation into one line of text, so a single comparison of the list checks the
// kind of card, its flags and that nothing else was presented.
class RecordingResultPresenter final : public OCRResultPresenting {
  public:
    std::vector<std::string> calls;
    void presentTextSuccess(bool playsSound, bool showsNotification, const Rect&) override {
        // std::to_string turns a bool into 1 or 0, which gives lines such as "text sound=1
        // card=0".
        calls.push_back("text sound=" + std::to_string(playsSound) +
                        " card=" + std::to_string(showsNotification));
    }
    void presentQRCodeSuccess(std::string_view payload, bool playsSound, bool showsNotification,
                              const Rect&) override {
        calls.push_back("qr " + std::string(payload) + " sound=" + std::to_string(playsSound) +
                        " card=" + std::to_string(showsNotification));
    }
    void present(OCRResultKind kind, const std::optional<OCRResultLink>&, const Rect&) override {
        // Only failure has a name of its own; a different kind shows up as "other" and fails a
        // comparison with the expected card.
        calls.push_back(kind == OCRResultKind::failure ? "failure" : "other");
    }
};

// Holds the fakes as members and the coordinator as a local of each test. The coordinator is
// therefore destroyed first, while the members that its callbacks write to are still alive.
class CaptureCoordinatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The grabbed screen and the display are both 300 x 100, so one point is one pixel and a
        // selection of 50 x 40 gives an image of 50 x 40.
        grabber.screen = testing::distinctPixels(300, 100);
        grabber.content.displays = {{1, {0, 0, 300, 100}}};
    }

    // Returns the set by value so that a test can replace single entries before it passes them to
    // make(). The callbacks hold the fixture and write into its counters and lists.
    CaptureCoordinatorCollaborators fakes() {
        CaptureCoordinatorCollaborators c;
        // Reports an overlay as shown without making a window. The session then waits for a
        // result, which the tests supply through handleSelectionResult.
        c.overlayPresenter = [this](CaptureOverlayMode, std::optional<Image>) {
            ++overlaysPresented;
            return true;
        };
        // Each alert is stored and answered at once with alertAnswer, so a test must set the
        // answer before the step that raises the alert.
        c.alertPresenter = [this](const platform::AlertChoiceText& text) {
            alerts.push_back(text);
            return alertAnswer;
        };
        // The pin is shared with the fixture's list, which lets a test fire its handlers and read
        // its count even after the coordinator has let go of it.
        c.pinnedWindowFactory = [this](const Image& image, const Rect&) {
            auto pin = std::make_shared<FakePin>(image);
            pins.push_back(pin);
            return pin;
        };
        // The coordinator becomes the sole owner of the preview; the fixture keeps the image and
        // the close count, both readable after the preview is gone.
        c.fullScreenCapturePreviewFactory = [this](FullScreenCapturePreviewContext context) {
            previewImages.push_back(context.image);
            return std::unique_ptr<FullScreenCapturePreviewPresenting>(
                std::make_unique<FakePreview>(previewCloses));
        };
        c.fullScreenCaptureVisibleFrameResolver = [] { return Rect(0, 0, 300, 100); };
        c.fullScreenCaptureSoundPlayer = [this] { ++sounds; };
        return c;
    }

    // Every coordinator made in one test works on the same fixture members. The log, alerts, pins
    // and pasteboard therefore carry over from one to the next.
    std::unique_ptr<CaptureCoordinator> make(CaptureCoordinatorCollaborators collaborators) {
        auto coordinator = std::make_unique<CaptureCoordinator>(
            CaptureCoordinatorServices{service, settings, preferences, filenames, logger, pasteboard,
                                       savePanel, frontmost, toolPreferences},
            std::move(collaborators));
        // Counting instead of setting a flag lets a test see both a session that did not end and
        // one that ended twice.
        coordinator->setCaptureSessionDidEnd([this] { ++sessionsEnded; });
        return coordinator;
    }

    // A region overlay up over the frozen desktop.
    void openRegion(CaptureCoordinator& coordinator) {
        // The start only begins the work: the overlay comes up later, from the event loop, so the
        // wait is needed before a result can be handed in.
        coordinator.startCapture(CaptureOverlayMode::region);
        ASSERT_TRUE(testing::runUntil([&] { return coordinator.hasOverlayWindow(); }));
    }

    // A selection of 50 x 40 points whose top-left corner is at (10, 10) in root pixels.
    static CaptureSelectionResult selection(CaptureCompletionAction action) {
        CaptureSelectionResult result;
        // The y axis points up here while image rows run down. The top edge is at 50 + 40 = 90 on
        // a screen 100 high, so the crop starts 100 - 90 = 10 rows from the top and 10 columns
        // from the left.
        result.screenRect = Rect(10, 50, 50, 40);
        result.snapshotRect = Rect(10, 50, 50, 40);
        result.action = action;
        return result;
    }

    // Hands in a result, or none for a cancel, and waits for the session to end. It suits sessions
    // that do end: one that returns to its overlay or to a waiting pen stays busy and would run
    // into the timeout.
    void finish(CaptureCoordinator& coordinator, std::optional<CaptureSelectionResult> result) {
        coordinator.handleSelectionResult(std::move(result));
        ASSERT_TRUE(testing::runUntil([&] { return !coordinator.isBusy(); }));
        // One more round of the event loop lets work that was posted as the session ended run
        // before the test looks at the outcome.
        QCoreApplication::processEvents();
    }

    platform::ScreenGrabberFake grabber;
    // Read each time the service asks for its screens, so a test can switch the monitor off and on
    // during the life of one coordinator.
    bool monitorsOn = true;  // off: no active monitor
    // Declared after the grabber and the flag because it is built on both, and members are
    // initialised in the order of their declaration.
    ScreenCaptureService service{grabber, [this] {
                                     return monitorsOn ? std::vector{testing::screen({0, 0, 300, 100}, 1)}
                                                       : std::vector<platform::Screen>{};
                                 }};
    testing::MemorySettingsStore settings;
    MemoryPreferencesStore preferences;
    FixedFilename filenames;
    RecordingLogger logger;
    platform::PasteboardFake pasteboard;
    SavePanelQueue savePanel;
    NoFrontmostApplication frontmost;
    testing::NullToolPreferencesStore toolPreferences;
    int overlaysPresented = 0;
    std::vector<platform::AlertChoiceText> alerts;
    // In the save tests, true asks for another place and false gives up. Tests that leave it alone
    // decline whatever is offered.
    bool alertAnswer = false;
    std::vector<std::shared_ptr<FakePin>> pins;
    std::vector<Image> previewImages;
    int previewCloses = 0;
    int sounds = 0;
    int sessionsEnded = 0;
};

TEST_F(CaptureCoordinatorTest, CopyPutsExactlyTheSelectionOnThePasteboard) {
    auto coordinator = make(fakes());
    openRegion(*coordinator);
    finish(*coordinator, selection(CaptureCompletionAction::copy));
    ASSERT_TRUE(pasteboard.image);
    EXPECT_EQ(pasteboard.image->pixelWidth(), 50);
    EXPECT_EQ(pasteboard.image->pixelHeight(), 40);
    // The offset is the selection's top-left corner, so pixel (0, 0) of the copy must equal pixel
    // (10, 10) of the screen. A flipped y axis or a shift by one would show here.
    EXPECT_TRUE(testing::samePixels(*pasteboard.image, grabber.screen, 10, 10));
    // The whole list is compared, not just single names, so an extra, missing or reordered event
    // fails the test.
    EXPECT_EQ(logger.names(), (std::vector<std::string>{
                                  "region_capture_requested", "region_capture_desktop_snapshot_ready",
                                  "region_capture_overlay_presented", "region_capture_selection_completed",
                                  "region_capture_copied", "region_capture_completed"}));
    EXPECT_EQ(logger.events.back().metadata, (DiagnosticMetadata{{"height", "40"}, {"width", "50"}}));
    // The frozen desktop must be dropped at the end of the session; it is a full-size image of the
    // screen.
    EXPECT_FALSE(coordinator->frozenDesktopImage());
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(CaptureCoordinatorTest, RequestsWhileACaptureRunsAreRefusedAsBusy) {
    auto coordinator = make(fakes());
    openRegion(*coordinator);
    coordinator->startCapture(CaptureOverlayMode::region);
    coordinator->startFullScreenCapture();
    coordinator->toggleTeachingPen();
    EXPECT_TRUE(logger.has("region_capture_ignored_busy"));
    EXPECT_TRUE(logger.has("full_screen_capture_ignored_busy"));
    EXPECT_TRUE(logger.has("teaching_pen_ignored_busy"));
    // Still the first overlay: none of the three refused requests may have presented another.
    EXPECT_EQ(overlaysPresented, 1);
    finish(*coordinator, std::nullopt);

    // While the full-screen capture is still to run, an overlay request is refused too.
    coordinator->startFullScreenCapture();
    // The event loop has not run since the request above, so the full-screen capture is accepted
    // but not yet carried out. Being busy has to begin with the request, not with the grab.
    coordinator->startCapture(CaptureOverlayMode::region);
    // One refusal comes from the first half of the test and one from here, as the log was not
    // cleared in between.
    EXPECT_EQ(std::ranges::count(logger.names(), "region_capture_ignored_busy"), 2);
}

TEST_F(CaptureCoordinatorTest, NoSelectionOrAnEmptyOneIsACancel) {
    auto empty = selection(CaptureCompletionAction::copy);
    // A width of 0 with the height still 40: one missing dimension is enough to make the selection
    // empty.
    empty.screenRect.size.width = 0;
    for (const auto& result : {std::optional<CaptureSelectionResult>(), std::optional(empty)}) {
        auto coordinator = make(fakes());
        logger.events.clear();
        sessionsEnded = 0;
        openRegion(*coordinator);
        finish(*coordinator, result);
        EXPECT_TRUE(logger.has("region_capture_cancelled"));
        EXPECT_FALSE(logger.has("region_capture_selection_completed"));
        EXPECT_FALSE(coordinator->frozenDesktopImage());
        // The pasteboard needs no reset between the two passes, since neither may put anything on
        // it.
        EXPECT_FALSE(pasteboard.image);
        EXPECT_EQ(sessionsEnded, 1);
    }
}

// Redaction that cannot be applied, or an image too large to render: the capture fails with
// an alert, and no unredacted pixels are copied, saved or pinned.
TEST_F(CaptureCoordinatorTest, ARenderWithoutImageFailsTheCaptureWithAnAlert) {
    struct Case {
        CaptureCompletionAction action;
        bool tooLarge;
    };
    for (const Case c :
         {Case{CaptureCompletionAction::copy, false}, Case{CaptureCompletionAction::save, false},
          Case{CaptureCompletionAction::pin, false}, Case{CaptureCompletionAction::copy, true}}) {
        auto collaborators = fakes();
        // Stands for a renderer that could not produce an image. The same result is used in all
        // four cases; what differs is the action and which alert text is expected.
        collaborators.finalImageRenderer = [](const Image&, const auto&, const auto&) {
            return std::optional<Image>();
        };
        // A crop of 50 x 40 has 2000 pixels, so it is over a limit of 100 bytes whatever the pixel
        // format.
        if (c.tooLarge) collaborators.maximumRenderBytes = 100;
        auto coordinator = make(std::move(collaborators));
        alerts.clear();
        logger.events.clear();
        openRegion(*coordinator);
        finish(*coordinator, selection(c.action));
        // The checks for the pasteboard, the save panel and the pins are made in every case, not
        // just for the case's own action, so a failed save that fell back to a copy would be
        // noticed.
        EXPECT_FALSE(pasteboard.image);
        EXPECT_EQ(savePanel.runs, 0);
        EXPECT_TRUE(pins.empty());
        EXPECT_FALSE(coordinator->lastCapture());
        ASSERT_EQ(alerts.size(), 1u);
        // The language was left at the store's default, and the expected text is the Chinese one.
        // The flag chooses between the alert for an oversized image and the one for other render
        // failures.
        EXPECT_EQ(alerts[0].informativeText,
                  CaptureCoordinator::renderFailureAlert(AppLanguage::zhHans, c.tooLarge).informativeText);
        EXPECT_TRUE(logger.has("region_capture_failed"));
        EXPECT_FALSE(logger.has("region_capture_completed"));
    }
}

// A save into a folder that cannot be written tells the user (in the interface language) and
// offers another place; the capture is not lost.
TEST_F(CaptureCoordinatorTest, FailedSaveAlertsAndSavesToAnotherFolder) {
    // Of this process alone: runs side by side (other builds, other checkouts) clear their own.
    const fs::path folder =
        fs::temp_directory_path() / ("tarnix-capture-save-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The first path fails because its parent folder does not exist; the second lies in the folder
    // just created. With alertAnswer true the dialog runs again and takes the second answer.
    savePanel.answers = {folder / "missing" / "shot.png", folder / "shot.png"};
    alertAnswer = true;
    settings.settings.language = AppLanguage::english;
    auto coordinator = make(fakes());
    openRegion(*coordinator);
    finish(*coordinator, selection(CaptureCompletionAction::save));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The Image Could Not Be Saved");
    EXPECT_TRUE(logger.has("capture_save_destination_unavailable"));
    EXPECT_TRUE(logger.has("capture_save_completed"));
    // The failed attempt must not have created the folder that the user named but that did not
    // exist.
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // The file is read back in binary and decoded, so the comparison covers what was written to
    // disk. PNG is lossless, which makes an exact match of pixels possible.
    auto saved = Image::fromPngData([&] {
        std::ifstream in(folder / "shot.png", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(testing::samePixels(*saved, grabber.screen, 10, 10));
    fs::remove_all(folder);
}

// A name longer than a file name may be (a long template read from the settings file) is told
// as such, in both languages, not as a folder that cannot be written; a name of 255 bytes saves.
TEST_F(CaptureCoordinatorTest, FileNameTooLongIsToldAsSuch) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarnix-capture-long-name-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // 251 letters and the 4 bytes of ".png" make 255, the longest file name Linux file systems
    // commonly accept. The first answer below has one letter more and comes to 256.
    const std::string longest = std::string(251, 'x') + ".png";
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        alerts.clear();
        savePanel.answers = {folder / (std::string(252, 'x') + ".png"), folder / longest};
        alertAnswer = true;
        settings.settings.language = language;
        auto coordinator = make(fakes());
        openRegion(*coordinator);
        finish(*coordinator, selection(CaptureCompletionAction::save));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, CaptureCoordinator::fileNameTooLongAlert(language).message);
        EXPECT_EQ(alerts[0].informativeText,
                  CaptureCoordinator::fileNameTooLongAlert(language).informativeText);
        EXPECT_TRUE(logger.has("capture_save_name_too_long"));
        EXPECT_TRUE(fs::exists(folder / longest));
        // Removed after each pass, so that the file found in the second language is one saved in
        // that pass.
        fs::remove(folder / longest);
    }
    // The loop compares the alert with the function that supplies its text, so it would pass if
    // both languages returned the same words. This check rules that out.
    EXPECT_NE(CaptureCoordinator::fileNameTooLongAlert(AppLanguage::english).message,
              CaptureCoordinator::fileNameTooLongAlert(AppLanguage::zhHans).message);
    fs::remove_all(folder);
}

// A cancelled save dialog (at once, or after a failed write and another try) gives the overlay
// back over the same frozen desktop: the session goes on and a later result completes it. Giving
// up after a failed write ends the capture as before.
TEST_F(CaptureCoordinatorTest, CancelledSaveDialogReturnsToTheOverlay) {
    // Nothing can be created under /proc, not even by root, so the write fails whatever rights the
    // test runs with.
    const fs::path unwritable = fs::path("/proc") / "tarnix-no-such-folder" / "shot.png";
    struct Case {
        const char* name;
        std::deque<std::optional<fs::path>> answers;
        bool anotherPlace;
        bool returns;
    };
    // An empty list cancels the first dialog. One unwritable path fails the first write, and then
    // the answer to the alert decides: true opens a second dialog, which finds the queue empty and
    // cancels, while false ends the capture.
    for (const Case& c : {Case{"cancelled at once", {}, false, true},
                          Case{"cancelled after a failed write", {unwritable}, true, true},
                          Case{"given up after a failed write", {unwritable}, false, false}}) {
        SCOPED_TRACE(c.name);
        savePanel.answers = c.answers;
        alertAnswer = c.anotherPlace;
        logger.events.clear();
        sessionsEnded = 0;
        // The earlier passes end with a copy, and its image would satisfy the pasteboard check of
        // this one.
        pasteboard.image.reset();
        auto coordinator = make(fakes());
        openRegion(*coordinator);
        coordinator->handleSelectionResult(selection(CaptureCompletionAction::save));
        // The condition has two halves because the cases end differently: a return to the overlay
        // leaves the coordinator busy, and giving up never logs the return.
        ASSERT_TRUE(testing::runUntil(
            [&] { return logger.has("region_capture_returned_to_overlay") || !coordinator->isBusy(); }));
        QCoreApplication::processEvents();
        // Kept in a local because the iterator found below points into it; names() returns a
        // temporary that would be gone by then.
        const auto names = logger.names();
        if (!c.returns) {
            EXPECT_TRUE(logger.has("region_capture_save_not_completed"));
            EXPECT_TRUE(logger.has("region_capture_completed"));
            EXPECT_EQ(sessionsEnded, 1);
            continue;
        }
        const auto cancelled = std::ranges::find(names, "capture_save_cancelled");
        ASSERT_NE(cancelled, names.end());
        ASSERT_NE(cancelled + 1, names.end());
        // The return has to follow the cancel directly, with no event of a completed or failed
        // capture in between.
        EXPECT_EQ(*(cancelled + 1), "region_capture_returned_to_overlay");
        EXPECT_FALSE(logger.has("region_capture_save_not_completed"));
        EXPECT_FALSE(logger.has("region_capture_completed"));
        // The session is still running. It may be counted as ended just once, after the copy
        // further down.
        EXPECT_EQ(sessionsEnded, 0);
        EXPECT_TRUE(coordinator->hasOverlayWindow());
        EXPECT_EQ(coordinator->activeOverlayMode(), CaptureOverlayMode::region);
        ASSERT_TRUE(coordinator->frozenDesktopImage());

        // The overlay's next result is carried out from the same frozen desktop.
        finish(*coordinator, selection(CaptureCompletionAction::copy));
        ASSERT_TRUE(pasteboard.image);
        EXPECT_TRUE(testing::samePixels(*pasteboard.image, grabber.screen, 10, 10));
        EXPECT_TRUE(logger.has("region_capture_completed"));
        EXPECT_EQ(sessionsEnded, 1);
        EXPECT_FALSE(coordinator->frozenDesktopImage());
    }
}

// The real overlay window that asked for the save comes back up with its annotations, holds
// its keys again and completes a second time with what it shows.
TEST_F(CaptureCoordinatorTest, CancelledSaveDialogReopensTheOverlayWindowAsItWas) {
    auto collaborators = fakes();
    // Without a presenter of its own the coordinator opens the real overlay window, whose view can
    // be driven directly.
    collaborators.overlayPresenter = nullptr;
    auto coordinator = make(std::move(collaborators));
    coordinator->startCapture(CaptureOverlayMode::region);
    ASSERT_TRUE(testing::runUntil([&] { return coordinator->overlayWindow() != nullptr; }));
    SelectionOverlayWindow* window = coordinator->overlayWindow();
    auto* view = window->contentView();
    ASSERT_NE(view, nullptr);
    view->lockSelection(Rect(10, 50, 50, 40));
    // The annotation's id is compared after the return, which shows that the view kept this very
    // box and did not rebuild a similar one.
    CaptureAnnotation box;
    box.rect = Rect(10, 10, 20, 20);
    view->setAnnotations({box});

    // The queue of the save panel is empty, so this save is cancelled at once and control comes
    // back to the window.
    view->finishSelection(CaptureCompletionAction::save);
    ASSERT_TRUE(testing::runUntil([&] { return logger.has("region_capture_returned_to_overlay"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(savePanel.runs, 1);
    // The same window object, not a new one with the same content. Its completion flag must be
    // cleared as well, or it could not deliver a second result.
    EXPECT_EQ(coordinator->overlayWindow(), window);
    EXPECT_FALSE(window->didCompleteSelection());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(view->annotations().size(), 1u);
    EXPECT_EQ(view->annotations()[0].id, box.id);
    EXPECT_EQ(sessionsEnded, 0);

    view->finishSelection(CaptureCompletionAction::copy);
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    ASSERT_TRUE(pasteboard.image);
    EXPECT_EQ(pasteboard.image->pixelWidth(), 50);
    EXPECT_FALSE(testing::samePixels(*pasteboard.image, grabber.screen, 10, 10));  // the box drawn
    // One completion for the cancelled save and one for the copy, although together they make up a
    // single session.
    EXPECT_EQ(std::ranges::count(logger.names(), "region_capture_selection_completed"), 2);
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(CaptureCoordinatorTest, PinFromTheFrozenDesktopAndTheHiddenPinBookkeeping) {
    auto coordinator = make(fakes());
    openRegion(*coordinator);
    finish(*coordinator, selection(CaptureCompletionAction::pin));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_TRUE(testing::samePixels(pins[0]->image, grabber.screen, 10, 10));
    EXPECT_TRUE(logger.has("pinned_capture_presented"));

    // A second pin, made directly and not through a capture, so that the order of hiding can be
    // tested with two.
    coordinator->presentPinnedWindow(grabber.screen, Rect(0, 0, 300, 100));
    auto a = pins[0], b = pins[1];
    a->onHide();
    b->onHide();
    // The second pin was hidden last, so it comes back and its count goes from 1 to 2. The mark is
    // used up by this: the next call restores neither it nor the first pin.
    coordinator->restoreMostRecentlyHiddenPinnedWindow();
    EXPECT_EQ(b->presentCount, 2);
    coordinator->restoreMostRecentlyHiddenPinnedWindow();
    EXPECT_EQ(b->presentCount, 2);
    // Restoring while an overlay is up does nothing and keeps the mark.
    a->onHide();
    openRegion(*coordinator);
    coordinator->restoreMostRecentlyHiddenPinnedWindow();
    // Still 1, the presentation at its creation: neither the calls above nor the one made under
    // the overlay brought the first pin back.
    EXPECT_EQ(a->presentCount, 1);
    finish(*coordinator, std::nullopt);
    // Closing the marked pin forgets it.
    a->onClose();
    EXPECT_EQ(coordinator->takeMostRecentlyHiddenPinnedWindow(), nullptr);
    // The closed pin is no longer counted, and the other one, which was restored, remains.
    EXPECT_EQ(coordinator->pinnedWindowCount(), 1u);
}

TEST_F(CaptureCoordinatorTest, FullScreenCaptureShowsItsPreviewAndReplacesTheOldOne) {
    auto coordinator = make(fakes());
    coordinator->startFullScreenCapture();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    EXPECT_EQ(logger.names(),
              (std::vector<std::string>{"full_screen_capture_requested", "full_screen_capture_started",
                                        "full_screen_capture_completed"}));
    ASSERT_EQ(previewImages.size(), 1u);
    EXPECT_EQ(sounds, 1);
    coordinator->startFullScreenCapture();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    QCoreApplication::processEvents();
    // The old preview was closed by the second capture, and the coordinator holds the new one.
    EXPECT_EQ(previewCloses, 1);
    EXPECT_NE(coordinator->fullScreenCapturePreview(), nullptr);
    EXPECT_EQ(sessionsEnded, 2);

    // With the grab failing, the session still ends and is counted, while the number of previews
    // and of sounds stays at 2.
    grabber.failure = platform::ScreenGrabError::requestFailed;
    coordinator->startFullScreenCapture();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    EXPECT_TRUE(logger.has("full_screen_capture_failed"));
    EXPECT_EQ(previewImages.size(), 2u);
    EXPECT_EQ(sounds, 2);
    EXPECT_EQ(sessionsEnded, 3);
}

// A screen that cannot be grabbed (a display format the grabber cannot read) or no active
// monitor at all: no overlay, the user is told in the interface language, the session ends,
// and the next capture works once the screen can be read again.
TEST_F(CaptureCoordinatorTest, EveryFailedGrabEndsTheSessionAndTellsTheUser) {
    struct Case {
        const char* name;
        bool grabFails;
        bool monitorsOff;
        std::optional<CaptureOverlayMode> mode;  // none: a full-screen capture
        AppLanguage language;
        const char* event;
    };
    const Case cases[] = {
        {"region, grab fails", true, false, CaptureOverlayMode::region, AppLanguage::zhHans,
         "region_capture_failed"},
        {"pen, grab fails", true, false, CaptureOverlayMode::teachingPen, AppLanguage::english,
         "teaching_pen_failed"},
        {"full screen, grab fails", true, false, std::nullopt, AppLanguage::english,
         "full_screen_capture_failed"},
        {"region, no monitor", false, true, CaptureOverlayMode::region, AppLanguage::english,
         "region_capture_failed"},
        {"recognition, no monitor", false, true, CaptureOverlayMode::textRecognition, AppLanguage::zhHans,
         "text_recognition_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.settings.language = c.language;
        auto coordinator = make(fakes());
        alerts.clear();
        logger.events.clear();
        sessionsEnded = overlaysPresented = 0;
        // The two causes sit at different places: the grabber reports an error, or the service
        // finds no screen to grab.
        if (c.grabFails) grabber.failure = platform::ScreenGrabError::requestFailed;
        monitorsOn = !c.monitorsOff;
        if (c.mode)
            coordinator->startCapture(*c.mode);
        else
            coordinator->startFullScreenCapture();
        // Waits for both, so the test does not depend on whether the alert comes before or after
        // the coordinator is free again.
        ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy() && !alerts.empty(); }));
        EXPECT_EQ(overlaysPresented, 0);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, CaptureCoordinator::grabFailureAlert(c.language).message);
        EXPECT_EQ(alerts[0].informativeText,
                  CaptureCoordinator::grabFailureAlert(c.language).informativeText);
        EXPECT_TRUE(logger.has(c.event));
        EXPECT_EQ(sessionsEnded, 1);
        EXPECT_FALSE(coordinator->frozenDesktopImage());

        // Both causes are undone even though a case sets just one, which also leaves the fixture
        // clean for the next case.
        grabber.failure.reset();
        monitorsOn = true;
        openRegion(*coordinator);
        finish(*coordinator, selection(CaptureCompletionAction::copy));
        EXPECT_TRUE(logger.has("region_capture_completed"));
        EXPECT_FALSE(logger.has("region_capture_ignored_busy"));
    }
    // The loop takes its expected text from the same function that the coordinator uses, so the
    // actual words are pinned down here.
    EXPECT_EQ(CaptureCoordinator::grabFailureAlert(AppLanguage::zhHans).message, "截图失败");
    EXPECT_EQ(CaptureCoordinator::grabFailureAlert(AppLanguage::english).message, "Capture Failed");
}

// An editor without a window. It records its style and presentations and stores the actions that
// the factory received, so a test can press its buttons by calling them.
class FakeEditor final : public LongImageEditorPresenting {
  public:
    void setTitleStyle(LongImageEditorTitleStyle style) override { titleStyle = style; }
    void setOnClose(std::function<void()> handler) override { onClose = std::move(handler); }
    void present() override { ++presented; }
    void applyLanguage(AppLanguage) override {}
    std::optional<LongImageEditorTitleStyle> titleStyle;
    std::function<void()> onClose;
    LongImageEditorActions actions;
    int presented = 0;
};

// The preview's open shows the editor with the full-screen style; its actions reach the copy
// handler and the pin; a later full-screen capture leaves it open; it goes at its own close. An
// editor that cannot open falls back to the offer to save.
TEST_F(CaptureCoordinatorTest, ThePreviewOpensTheEditorWhichOutlivesTheNextCapture) {
    auto c = fakes();
    FullScreenCapturePreviewActions previewActions;
    // Replaces the fixture's factory to get hold of the preview's actions as well. Each capture
    // overwrites them, so they belong to the latest preview.
    c.fullScreenCapturePreviewFactory = [&](FullScreenCapturePreviewContext context) {
        previewImages.push_back(context.image);
        previewActions = context.actions;
        return std::unique_ptr<FullScreenCapturePreviewPresenting>(
            std::make_unique<FakePreview>(previewCloses));
    };
    std::shared_ptr<FakeEditor> editor;
    bool editorOpens = true;
    c.longImageEditorFactory = [&](const Image&, const ScrollCaptureSeed& seed,
                                   LongImageEditorActions actions)
        -> std::expected<std::shared_ptr<LongImageEditorPresenting>, std::string> {
        EXPECT_TRUE(seed.annotations.empty());
        // Switched off later in the test to play an editor that cannot be opened.
        if (!editorOpens) return std::unexpected(std::string("no window"));
        editor = std::make_shared<FakeEditor>();
        editor->actions = std::move(actions);
        return editor;
    };
    std::vector<Image> copied;
    c.longImageCopyHandler = [&](const Image& image) {
        copied.push_back(image);
        return true;
    };
    // Created after the locals that the callbacks hold by reference, and so destroyed before them.
    auto coordinator = make(std::move(c));
    coordinator->startFullScreenCapture();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    previewActions.open();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleStyle, LongImageEditorTitleStyle::fullScreenCapture);
    EXPECT_EQ(editor->presented, 1);
    // An image of its own rather than the captured one: the actions take what the editor hands
    // them.
    const Image complete = testing::distinctPixels(300, 100);
    EXPECT_TRUE(editor->actions.copy(complete));
    EXPECT_TRUE(editor->actions.pin(complete));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(pins.size(), 1u);

    coordinator->startFullScreenCapture();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    EXPECT_EQ(previewImages.size(), 2u);
    // The second capture replaces the preview but must leave the open editor alone.
    EXPECT_EQ(coordinator->longImageEditorCount(), 1u);
    // The test calls the stored handler in place of the user closing the window; the coordinator
    // then drops its entry.
    editor->onClose();
    EXPECT_EQ(coordinator->longImageEditorCount(), 0u);

    editorOpens = false;
    // These are the actions of the second preview, the first one having been replaced.
    previewActions.open();
    EXPECT_EQ(alerts.size(), 1u);  // the offer to save, declined
    EXPECT_EQ(coordinator->longImageEditorCount(), 0u);
}

// The real overlay: once the session is over, nothing holds its window or the frozen desktop.
TEST_F(CaptureCoordinatorTest, FinishedOverlayAndItsSnapshotAreReleased) {
    auto collaborators = fakes();
    collaborators.overlayPresenter = nullptr;
    std::optional<Image> snapshot;
    // The image is shared between copies and not duplicated, so keeping one here lets the test
    // watch how many others still refer to the same pixels.
    collaborators.desktopFallbackCapture = [&] {
        auto shot = service.captureAllScreens(false);
        if (shot) snapshot = *shot;
        return shot;
    };
    auto coordinator = make(std::move(collaborators));
    for (auto result :
         {std::optional<CaptureSelectionResult>(), std::optional(selection(CaptureCompletionAction::copy))}) {
        openRegion(*coordinator);
        ASSERT_TRUE(snapshot);
        // During the session someone besides the test holds the image. Without this check the
        // later wait could pass for an image that was never held at all.
        EXPECT_FALSE(snapshot->qimage().isDetached());
        finish(*coordinator, result);
        // QImage counts its references, and isDetached() is true once the test's copy is the last.
        // The wait allows for windows that are deleted from the event loop.
        ASSERT_TRUE(testing::runUntil([&] { return snapshot->qimage().isDetached(); }))
            << "the frozen desktop is still held after the session";
        // Emptied so that the second pass must take a snapshot of its own to get past its first
        // check.
        snapshot.reset();
    }
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

TEST_F(CaptureCoordinatorTest, RecognitionCopiesOneResultAndReportsIt) {
    struct Case {
        const char* name;
        // No value at all is a failed scan, and a value that holds no string is a scan without a
        // code. The alias Payload keeps the two apart in the table.
        std::optional<std::optional<std::string>> qrPayload;
        std::optional<std::string> text;
        bool feedbackOff;
        std::optional<std::string> copied;
        std::string card;
        std::string event;
        std::string characterCount;
    };
    using Payload = std::optional<std::optional<std::string>>;
    // A code wins over text, but a blank code counts as none. Text is trimmed before it is copied
    // and counted: "  hello\n" gives 5. The accent case has 5 code points but is expected as 4, so
    // what counts is the character a reader sees. Blank text is an empty result, distinct from a
    // failed request, though both show the failure card.
    const std::vector<Case> cases{
        {"code and text", Payload(std::optional<std::string>("https://example.org/a")), "words", false,
         "https://example.org/a", "qr https://example.org/a sound=1 card=1", "qr_code_recognition_completed",
         "21"},
        {"blank code over text", Payload(std::optional<std::string>("  \n")), "  hello\n", false, "hello",
         "text sound=1 card=1", "text_recognition_completed", "5"},
        {"combining accent counts once", Payload(std::optional<std::string>()), " cafe\u0301 ", false,
         "cafe\u0301", "text sound=1 card=1", "text_recognition_completed", "4"},
        {"feedback switched off", Payload(std::optional<std::string>()), "quiet", true, "quiet",
         "text sound=0 card=0", "text_recognition_completed", "5"},
        {"code fails, text blank", std::nullopt, "   ", false, std::nullopt, "failure",
         "text_recognition_empty_result", ""},
        {"both fail", std::nullopt, std::nullopt, true, std::nullopt, "failure", "text_recognition_failed",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto qr = std::make_shared<ScriptedQRCodeRecognizer>();
        auto ocr = std::make_shared<ScriptedTextRecognizer>();
        auto presenter = std::make_shared<RecordingResultPresenter>();
        qr->payload = c.qrPayload;
        ocr->text = c.text;
        // The switches cover the success feedback only: the last case has them on and still
        // expects the failure card.
        preferences.settings.disablesTextRecognitionSound = c.feedbackOff;
        preferences.settings.disablesTextRecognitionSuccessNotification = c.feedbackOff;
        // Cleared for each case because the failing ones expect no text, and the text of an
        // earlier case would still be there.
        pasteboard.text.reset();
        logger.events.clear();
        auto collaborators = fakes();
        collaborators.qrCodeRecognizer = qr;
        collaborators.ocrTextRecognizer = ocr;
        collaborators.ocrResultPresenter = presenter;
        auto coordinator = make(std::move(collaborators));
        coordinator->startCapture(CaptureOverlayMode::textRecognition);
        ASSERT_TRUE(testing::runUntil([&] { return coordinator->hasOverlayWindow(); }));
        finish(*coordinator, selection(CaptureCompletionAction::copy));

        EXPECT_EQ(pasteboard.text, c.copied);
        EXPECT_EQ(presenter->calls, std::vector<std::string>{c.card});
        // Must stop the test when the event is missing, since the iterator found next is
        // dereferenced without a check of its own.
        ASSERT_TRUE(logger.has(c.event));
        const auto event =
            std::ranges::find_if(logger.events, [&](const LoggedEvent& e) { return e.event == c.event; });
        // An empty count marks the failing cases, whose metadata is not checked.
        if (!c.characterCount.empty()) {
            EXPECT_EQ(event->metadata, (DiagnosticMetadata{{"character_count", c.characterCount}}));
        }
        EXPECT_TRUE(logger.has("text_recognition_started"));
        EXPECT_FALSE(coordinator->isBusy());
    }
}

// The preview's thumbnail is averaged, not sampled: a grid of one-pixel lines every fourth
// pixel, shrunk eightfold, is an even grey rather than broken lines; its menu has the key
// equivalents of copy, save and close.
TEST(FullScreenCapturePreview, ThumbnailIsSmoothAndTheMenuHasItsKeys) {
    QImage grid(800, 400, QImage::Format_RGBA8888_Premultiplied);
    // In each 4 x 4 cell 7 pixels become black and 9 stay white, so a true average is about 255 *
    // 9 / 16 = 143. A thumbnail that picked single pixels would show 0 or 255 instead.
    grid.fill(Qt::white);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            if (x % 4 == 0 || y % 4 == 0) grid.setPixelColor(x, y, Qt::black);
    const Image thumbnail = fullScreenPreviewThumbnail(Image(grid), 100, 50);
    ASSERT_EQ(thumbnail.pixelWidth(), 100);
    // The start values are the wrong way round on purpose, so that the first pixel read replaces
    // both.
    int darkest = 255, lightest = 0;
    // Five pixels along each edge are left out, so the result rests on the inside of the picture.
    // Red alone is enough because the grid is grey.
    for (int y = 5; y < 45; ++y)
        for (int x = 5; x < 95; ++x) {
            darkest = std::min<int>(darkest, thumbnail.pixel(x, y).r);
            lightest = std::max<int>(lightest, thumbnail.pixel(x, y).r);
        }
    EXPECT_LE(lightest - darkest, 24) << "the lines break up into " << darkest << " ... " << lightest;

    FullScreenCapturePreviewContext context;
    context.image = Image(grid);
    context.visibleFrame = Rect(0, 0, 1000, 800);
    context.language = AppLanguage::english;
    FullScreenCapturePreviewController preview(std::move(context));
    // Entries without a key, or with a modifier other than command alone, are passed over. The
    // exact comparison below therefore also fails if a further command key appears.
    std::map<std::string, std::string> keys;
    for (const auto& entry : preview.menuEntries())
        if (entry.keyEquivalent && entry.keyEquivalent->modifierFlags == platform::modifier_flag::command)
            keys[entry.title] = entry.keyEquivalent->character;
    EXPECT_EQ(keys,
              (std::map<std::string, std::string>{{"Copy Image", "c"}, {"Save Image", "s"}, {"Close", "w"}}));
}

// A recognition whose screen shot fails ends with the failure card, not silently.
TEST_F(CaptureCoordinatorTest, RecognitionWhoseShotFailsShowsTheFailureCard) {
    auto presenter = std::make_shared<RecordingResultPresenter>();
    auto collaborators = fakes();
    collaborators.ocrResultPresenter = presenter;
    // The desktop grab for the overlay still works; what fails is the later shot of the selected
    // area. That is why the overlay opens first and the failure shows up after the selection.
    collaborators.textRecognitionCapture = [](const Rect&) -> CaptureResult {
        return std::unexpected(CaptureFailure{"ScreenGrabError", "no picture"});
    };
    auto coordinator = make(std::move(collaborators));
    coordinator->startCapture(CaptureOverlayMode::textRecognition);
    ASSERT_TRUE(testing::runUntil([&] { return coordinator->hasOverlayWindow(); }));
    finish(*coordinator, selection(CaptureCompletionAction::copy));
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"failure"});
    EXPECT_TRUE(logger.has("text_recognition_failed"));
    EXPECT_FALSE(pasteboard.text);
}

// A presentation pen that is up and idle: text recognition opens over it, the pen stays on
// screen without the pointer, and whatever way the recognition ends, the pen comes back as
// the overlay that is up, with the pointer, and the session goes on until the pen ends.
TEST_F(CaptureCoordinatorTest, RecognitionOverThePenPutsThePenAsideUntilItEnds) {
    for (auto result :
         {std::optional<CaptureSelectionResult>(), std::optional(selection(CaptureCompletionAction::copy))}) {
        SCOPED_TRACE(result ? "copied" : "cancelled");
        logger.events.clear();
        sessionsEnded = 0;
        auto collaborators = fakes();
        // The real windows are needed here, because the test checks that the pen's window stays
        // visible and stops taking the pointer.
        collaborators.overlayPresenter = nullptr;
        auto ocr = std::make_shared<ScriptedTextRecognizer>();
        ocr->text = "words";
        collaborators.ocrTextRecognizer = ocr;
        auto coordinator = make(std::move(collaborators));
        coordinator->toggleTeachingPen();
        ASSERT_TRUE(testing::runUntil([&] { return coordinator->overlayWindow() != nullptr; }));
        // Remembered so that the test can tell the pen's window from the recognition's, and can
        // check that the same one comes back.
        SelectionOverlayWindow* pen = coordinator->overlayWindow();

        // An idle pen makes way for text recognition alone; a region capture is still refused.
        coordinator->startCapture(CaptureOverlayMode::region);
        EXPECT_TRUE(logger.has("region_capture_ignored_busy"));
        coordinator->startCapture(CaptureOverlayMode::textRecognition);
        // The pen is the current overlay until the recognition has opened, so waiting for just any
        // overlay would succeed at once.
        ASSERT_TRUE(testing::runUntil(
            [&] { return coordinator->overlayWindow() != nullptr && coordinator->overlayWindow() != pen; }));
        EXPECT_EQ(coordinator->suspendedTeachingPenOverlay(), pen);
        EXPECT_EQ(coordinator->activeOverlayMode(), CaptureOverlayMode::textRecognition);
        EXPECT_TRUE(pen->isVisible());
        EXPECT_TRUE(pen->ignoresMouseEvents());
        EXPECT_FALSE(pen->didCompleteSelection());
        // One recognition at a time, and the pen's key does not reach under it.
        coordinator->startCapture(CaptureOverlayMode::textRecognition);
        coordinator->toggleTeachingPen();
        EXPECT_TRUE(logger.has("text_recognition_ignored_busy"));
        EXPECT_TRUE(logger.has("teaching_pen_ignored_busy"));

        // Not handed in through finish(), which waits until the coordinator is free: the returning
        // pen keeps it busy.
        coordinator->handleSelectionResult(result);
        ASSERT_TRUE(testing::runUntil([&] { return coordinator->overlayWindow() == pen; }));
        EXPECT_EQ(coordinator->suspendedTeachingPenOverlay(), nullptr);
        EXPECT_EQ(coordinator->activeOverlayMode(), CaptureOverlayMode::teachingPen);
        EXPECT_FALSE(pen->ignoresMouseEvents());
        EXPECT_TRUE(pen->isVisible());
        // Neither the cancel nor the copy ends the session; that happens once, when the pen is
        // toggled off below.
        EXPECT_EQ(sessionsEnded, 0);
        EXPECT_EQ(pasteboard.text, result ? std::optional<std::string>("words") : std::nullopt);

        coordinator->toggleTeachingPen();
        ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
        EXPECT_TRUE(logger.has("teaching_pen_cancelled"));
        EXPECT_EQ(sessionsEnded, 1);
        pasteboard.text.reset();
    }
}

// The pen ended (its key, its Escape) before the recognition's start ran: no recognition
// overlay opens and nothing is left up.
TEST_F(CaptureCoordinatorTest, RecognitionOverAPenThatEndsFirstIsAbandoned) {
    auto collaborators = fakes();
    collaborators.overlayPresenter = nullptr;
    auto coordinator = make(std::move(collaborators));
    coordinator->toggleTeachingPen();
    ASSERT_TRUE(testing::runUntil([&] { return coordinator->overlayWindow() != nullptr; }));
    coordinator->startCapture(CaptureOverlayMode::textRecognition);
    // Called without running the event loop in between, so the pen ends while the recognition is
    // still waiting to start. A wait between the two calls would open the recognition and test
    // something else.
    coordinator->toggleTeachingPen();
    ASSERT_TRUE(testing::runUntil([&] { return !coordinator->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(logger.has("text_recognition_overlay_presented"));
    EXPECT_FALSE(coordinator->hasOverlayWindow());
    EXPECT_EQ(coordinator->suspendedTeachingPenOverlay(), nullptr);
    EXPECT_FALSE(coordinator->activeOverlayMode());
    // The pen's session ends once, and the abandoned recognition adds no end of its own.
    EXPECT_EQ(sessionsEnded, 1);
}

}  // namespace
}  // namespace tarnix
