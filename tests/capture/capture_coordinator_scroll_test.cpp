// The coordinator's scrolling capture over a real overlay window and a scripted session.

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>

#include "capture/capture_coordinator.h"
#include "capture/capture_test_support.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/ui/pasteboard_fake.h"
#include "platform/x11/frontmost_application.h"
#include "platform/x11/screen_grabber_fake.h"
#include "scroll/scroll_capture_presenting_fake.h"
#include "scroll/scroll_test_support.h"
#include "scroll/super_long_save_progress_presenting_fake.h"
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
using testing::PendingCall;
using testing::runUntil;
using Phase = ScrollCaptureLifecyclePhase;
using Update = ScrollCapturePresentationUpdate;
namespace fs = std::filesystem;

class SilentLogger final : public DiagnosticLogging {
  public:
    std::vector<std::string> events;
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view event, DiagnosticMetadata,
             bool) override {
        events.emplace_back(event);
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
};

class NoSavePanel final : public platform::SavePanel {
  public:
    std::optional<fs::path> run(const platform::SavePanelOptions&) override { return std::nullopt; }
};

// A session whose operations the test answers.
class ScriptedSession final : public ScrollCaptureSessionRunning {
  public:
    // Set by the fixture's session factory to the handler the coordinator passed in. A test calls
    // it to play the session's side: state changes, super-long mode and terminal commands.
    std::function<void(const Update&)> onUpdate;
    bool saveOnly = false;
    std::shared_ptr<PendingCall<ScrollCaptureResult<void>>> startCall;
    // One pending call is added for each finish, so the size tells how many times the coordinator
    // asked, and a retry after a failure gets an answer of its own.
    std::vector<std::shared_ptr<PendingCall<ScrollCaptureResult<Image>>>> finishCalls;
    std::vector<std::shared_ptr<PendingCall<ScrollCaptureResult<void>>>> exportCalls;
    std::vector<fs::path> exportDestinations;
    std::vector<std::function<void(double)>> exportProgress;
    int cancels = 0;
    ScrollCaptureSeed seed;

    bool requiresSaveOnlyCompletion() const override { return saveOnly; }
    platform::Task<ScrollCaptureResult<void>> start() override {
        // The pending call exists from the moment start is called, so a non-null startCall is the
        // sign the tests wait for before they answer it.
        startCall = std::make_shared<PendingCall<ScrollCaptureResult<void>>>();
        return testing::awaitAnswer(startCall);
    }
    platform::Task<ScrollCaptureResult<Image>> finish() override {
        finishCalls.push_back(std::make_shared<PendingCall<ScrollCaptureResult<Image>>>());
        return testing::awaitAnswer(finishCalls.back());
    }
    platform::Task<ScrollCaptureResult<void>> finishWritingPNG(
        fs::path destination, std::function<void(double)> progress) override {
        exportDestinations.push_back(destination);
        exportProgress.push_back(progress);
        exportCalls.push_back(std::make_shared<PendingCall<ScrollCaptureResult<void>>>());
        return cancellableAnswer(exportCalls.back());
    }
    ScrollCaptureSeed cancel() override {
        ++cancels;
        return seed;
    }
    int holds = 0;
    int resumes = 0;
    void holdForSaving() override { ++holds; }
    void resumeAfterHold() override { ++resumes; }
    // Like the real session: cancelling the export's task ends it as cancelled.
    static platform::Task<ScrollCaptureResult<void>> cancellableAnswer(
        std::shared_ptr<PendingCall<ScrollCaptureResult<void>>> call) {
        // call is a by-value parameter, so the coroutine frame keeps the pending call alive while
        // it is suspended. This function hands the resume callback to it, and the later answer,
        // from a test or from the cancel hook, is what co_return passes on.
        std::function<void(std::function<void(ScrollCaptureResult<void>)>)> start =
            [call](std::function<void(ScrollCaptureResult<void>)> resume) {
                call->setResume(std::move(resume));
            };
        // The hook has to be in place before the wait begins, or a cancel would find nothing to
        // answer and the task would go on waiting. The answered check covers a cancel that comes
        // after the test has answered, so that the call is not answered twice.
        platform::setCurrentTaskCancelHook([call] {
            if (!call->answered) call->answer(std::unexpected(ScrollCaptureError::cancellation()));
        });
        co_return co_await platform::withCompletion<ScrollCaptureResult<void>>(start);
    }
};

// The coordinator owns what the factories return; the test keeps the recording fakes alive.
class ForwardingPresentation final : public ScrollCapturePresenting {
  public:
    explicit ForwardingPresentation(std::shared_ptr<ScrollCapturePresentingFake> fake)
        : fake_(std::move(fake)) {}
    void applyLanguage(AppLanguage language) override { fake_->applyLanguage(language); }
    void show(const Rect& selection, const Rect& visible) override { fake_->show(selection, visible); }
    void applyPreview(const Image& image, ScrollCapturePreviewEdge edge,
                      const ScrollCapturePreviewViewport& viewport) override {
        fake_->applyPreview(image, edge, viewport);
    }
    void applyViewportScroll(const ScrollCaptureScrollActivity& activity) override {
        fake_->applyViewportScroll(activity);
    }
    void showWarning(const std::string& message) override { fake_->showWarning(message); }
    void clearWarning() override { fake_->clearWarning(); }
    void hidePanelsForSaving() override { fake_->hidePanelsForSaving(); }
    void restorePanelsAfterSaving() override { fake_->restorePanelsAfterSaving(); }
    void rearmTerminalAction() override { fake_->rearmTerminalAction(); }
    void stop() override { fake_->stop(); }

  private:
    std::shared_ptr<ScrollCapturePresentingFake> fake_;
};

// Splits the window in the same way: the coordinator owns this wrapper and may destroy it, while
// the fake it shares stays readable, so closeCount and progress can be checked after the save has
// ended.
class ForwardingProgress final : public SuperLongSaveProgressPresenting {
  public:
    explicit ForwardingProgress(std::shared_ptr<SuperLongSaveProgressPresentingFake> fake)
        : fake_(std::move(fake)) {}
    void present() override { fake_->present(); }
    void updateProgress(double fraction) override { fake_->updateProgress(fraction); }
    void close() override { fake_->close(); }

  private:
    std::shared_ptr<SuperLongSaveProgressPresentingFake> fake_;
};

// Records what the coordinator does with the editor. onClose is stored but not called by these
// tests, so from the coordinator's side the editor stays open; titleStyle is optional so that a
// style not yet set differs from every real one.
class FakeEditor final : public LongImageEditorPresenting {
  public:
    void setTitleStyle(LongImageEditorTitleStyle style) override { titleStyle = style; }
    void setOnClose(std::function<void()> handler) override { onClose = std::move(handler); }
    void present() override { ++presents; }
    void applyLanguage(AppLanguage) override {}
    std::optional<LongImageEditorTitleStyle> titleStyle;
    std::function<void()> onClose;
    int presents = 0;
};

// Joins a real coordinator to fakes. The factories from fakes() record the objects they make and
// point session, presentation and progressWindow at the newest one. A test then moves the capture
// on by answering the session's pending calls or calling onUpdate, and runs the event loop with
// runUntil until the coordinator's tasks have caught up. Phases that change within the call itself
// are checked at once, without the loop.
class CoordinatorScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The grabbed picture, the display and the service's screen share the size 300 by 100, so
        // one point is one pixel: the selection Rect(20, 20, 200, 60) gives a frozen image 200
        // pixels wide.
        grabber.screen = testing::distinctPixels(300, 100);
        grabber.content.displays = {{1, {0, 0, 300, 100}}};
    }

    // The coordinator is gone by now; its tasks still wait on the calls a test left unanswered
    // and keep their sessions. Answering them lets every task end and every session go.
    void TearDown() override {
        // std::unexpected converts to an expected of either value type, so this one value answers
        // the void calls and the Image calls alike.
        const auto cancelled = std::unexpected(ScrollCaptureError::cancellation());
        for (auto& weak : sessions) {
            auto s = weak.lock();
            if (!s) continue;
            if (s->startCall && !s->startCall->answered) s->startCall->answer(cancelled);
            for (auto& call : s->finishCalls)
                if (!call->answered) call->answer(cancelled);
            for (auto& call : s->exportCalls)
                if (!call->answered) call->answer(cancelled);
            // The coordinator's progress callbacks hold the session they report for.
            s->exportProgress.clear();
        }
        // The fixture's own reference has to go before the check, or the newest session could not
        // expire. The loop then runs so that the tasks just answered can finish and release
        // theirs.
        session.reset();
        EXPECT_TRUE(runUntil([&] {
            return std::ranges::all_of(sessions, [](auto& w) { return w.expired(); });
        })) << "a scripted session outlived its test";
    }

    // The lambdas capture the fixture and read its members when they are called. A test can
    // therefore change destination or storageCheck after the coordinator is built, and the next
    // call sees the new value. A test can also replace a collaborator in the returned struct
    // before it goes to make.
    CaptureCoordinatorCollaborators fakes() {
        CaptureCoordinatorCollaborators c;
        c.alertPresenter = [this](const platform::AlertChoiceText& text) {
            ++alerts;
            alertTexts.push_back(text);
            return false;
        };
        c.scrollCaptureTemporaryFolder = [] { return fs::path("/cache/tarnix/tmp"); };
        c.scrollCaptureStorageCheck = [this] { return storageCheck; };
        c.scrollCaptureSessionFactory = [this](const ScrollCaptureSeed& seed,
                                               std::function<void(const Update&)> onUpdate) {
            // The fields are filled before the session is returned, because the coordinator may
            // start it straight away. saveOnly is copied here, so it must be set before the scroll
            // button is pressed. The session is kept twice: strongly as the newest one, and weakly
            // in sessions for the check in TearDown.
            session = std::make_shared<ScriptedSession>();
            session->seed = seed;
            session->onUpdate = std::move(onUpdate);
            session->saveOnly = saveOnly;
            sessions.push_back(session);
            seeds.push_back(seed);
            return session;
        };
        c.scrollCapturePresentationFactory = [this](const ScrollCapturePresentationContext& context) {
            contexts.push_back(context);
            auto fake = std::make_shared<ScrollCapturePresentingFake>();
            presentations.push_back(fake);
            presentation = fake.get();
            return std::make_unique<ForwardingPresentation>(fake);
        };
        c.superLongSaveDestinationProvider = [this]() -> std::optional<fs::path> { return destination; };
        c.superLongSaveProgressFactory = [this](const SuperLongSaveProgressContext& context) {
            auto fake = std::make_shared<SuperLongSaveProgressPresentingFake>(context);
            progressWindows.push_back(fake);
            progressWindow = fake.get();
            return std::make_unique<ForwardingProgress>(fake);
        };
        c.superLongSaveCompletionHandler = [this](const fs::path& path) { savedFiles.push_back(path); };
        c.superLongModePresenter = [this](int64_t height) { superLongHeights.push_back(height); };
        c.longImageEditorFactory = [this](const Image& image, const ScrollCaptureSeed&,
                                          LongImageEditorActions)
            -> std::expected<std::shared_ptr<LongImageEditorPresenting>, std::string> {
            editorImages.push_back(image);
            editor = std::make_shared<FakeEditor>();
            return editor;
        };
        return c;
    }

    std::unique_ptr<CaptureCoordinator> make(CaptureCoordinatorCollaborators collaborators) {
        // The services are members of the fixture, and a coordinator is a local of the test body,
        // so it is destroyed before them and before TearDown runs.
        auto coordinator = std::make_unique<CaptureCoordinator>(
            CaptureCoordinatorServices{service, settings, preferences, filenames, logger, pasteboard,
                                       savePanel, frontmost, toolPreferences},
            std::move(collaborators));
        coordinator->setCaptureSessionDidEnd([this] { ++sessionsEnded; });
        return coordinator;
    }

    // A region overlay with a locked selection, then the scroll button.
    void pressScrollButton(CaptureCoordinator& coordinator) {
        // ASSERT_TRUE returns from this helper alone; the calling test goes on after a failure
        // here. The phase is starting as soon as perform returns, before the session's start has
        // been answered.
        coordinator.startCapture(CaptureOverlayMode::region);
        ASSERT_TRUE(runUntil([&] { return coordinator.overlayWindow() != nullptr; }));
        SelectionOverlayView* view = coordinator.overlayWindow()->contentView();
        view->lockSelection(Rect(20, 20, 200, 60));
        view->mainToolbar().perform(MainToolbarButton::scroll);
        EXPECT_EQ(coordinator.scrollCapturePhase(), Phase::starting);
    }

    // Up to a running capture: the session has started.
    void startRunning(CaptureCoordinator& coordinator) {
        pressScrollButton(coordinator);
        // Both parts are needed: the session can exist before start has been called on it. For a
        // second capture the test must reset session first, since the previous session's startCall
        // would satisfy this wait at once and the answer would go to the wrong call.
        ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
        session->startCall->answer({});
        ASSERT_TRUE(runUntil([&] { return coordinator.scrollCapturePhase() == Phase::active; }));
    }

    platform::ScreenGrabberFake grabber;
    ScreenCaptureService service{grabber, [] { return std::vector{testing::screen({0, 0, 300, 100}, 1)}; }};
    testing::MemorySettingsStore settings;
    MemoryPreferencesStore preferences;
    FixedFilename filenames{"shot.png"};
    SilentLogger logger;
    platform::PasteboardFake pasteboard;
    NoSavePanel savePanel;
    NoFrontmostApplication frontmost;
    testing::NullToolPreferencesStore toolPreferences;

    bool saveOnly = false;
    std::optional<fs::path> destination;
    std::shared_ptr<ScriptedSession> session;
    std::vector<std::weak_ptr<ScriptedSession>> sessions;
    ScrollCapturePresentingFake* presentation = nullptr;
    SuperLongSaveProgressPresentingFake* progressWindow = nullptr;
    std::vector<ScrollCaptureSeed> seeds;
    std::vector<ScrollCapturePresentationContext> contexts;
    std::vector<std::shared_ptr<ScrollCapturePresentingFake>> presentations;
    std::vector<std::shared_ptr<SuperLongSaveProgressPresentingFake>> progressWindows;
    std::vector<fs::path> savedFiles;
    std::vector<int64_t> superLongHeights;
    std::vector<Image> editorImages;
    std::shared_ptr<FakeEditor> editor;
    int alerts = 0;
    std::vector<platform::AlertChoiceText> alertTexts;
    // A default expected holds success, so the storage check passes unless a test stores an error
    // text here.
    std::expected<void, std::string> storageCheck;
    int sessionsEnded = 0;
};

TEST_F(CoordinatorScrollTest, TheScrollButtonStartsACaptureThatFinishesInTheEditor) {
    auto coordinator = make(fakes());
    startRunning(*coordinator);
    SelectionOverlayWindow* window = coordinator->overlayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->scrollCaptureOverlayState(), ScrollCaptureOverlayState::capturing());
    EXPECT_TRUE(window->platformWindow().hasInputPassthrough());
    EXPECT_TRUE(window->platformWindow().outputHole().has_value());
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0].frozenImage.pixelWidth(), 200);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_TRUE(contexts[0].geometry.toolbarFrame.contains(contexts[0].geometry.finishButtonFrame));
    EXPECT_EQ(presentation->calls.front(), "show");

    // A second capture hot key while one runs is refused as busy.
    coordinator->startCapture(CaptureOverlayMode::region);
    EXPECT_NE(std::ranges::find(logger.events, "region_capture_ignored_busy"), logger.events.end());

    // Updates reach the panels; a pause shows its message on the overlay and the panels.
    session->onUpdate(
        {Update::State{ScrollCaptureSessionState::paused(ScrollCapturePauseReason::resourceLimit)}});
    EXPECT_EQ(window->scrollCaptureOverlayState().kind, ScrollCaptureOverlayState::Kind::paused);
    EXPECT_EQ(presentation->warnings.back(),
              L10n{coordinator->language()}.text(L10n::Key::scrollCaptureResourceLimit));
    // The coordinator has to remember why it paused, not just the text: the session sends no
    // second update, yet the warning comes back in the new language.
    coordinator->applyLanguage(AppLanguage::english);
    EXPECT_EQ(presentation->warnings.back(),
              "The capture has reached its size or memory limit. Finish and save the stitched content.");
    session->onUpdate({Update::EnteredSuperLongMode{30'000}});
    // The second height, 31'000, is dropped: the mode is announced once for the capture, with the
    // height at which it was entered.
    session->onUpdate({Update::EnteredSuperLongMode{31'000}});
    EXPECT_EQ(superLongHeights, (std::vector<int64_t>{30'000}));

    // A terminal command from the session has the same effect as finishScrollCapture. The phase is
    // finishing before the event loop runs again, so the direct call that follows finds no active
    // capture to finish and adds no second entry to finishCalls.
    session->onUpdate({Update::TerminalCommand{ScrollCaptureTerminalCommand::finish}});
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::finishing);
    coordinator->finishScrollCapture();  // a second finish is ignored
    ASSERT_TRUE(runUntil([&] { return session->finishCalls.size() == 1; }));
    // A height of 900 in the editor shows that the stitched picture arrived and not the frozen
    // one, which cannot be higher than the screen's 100.
    session->finishCalls[0]->answer(testing::solidImage(200, 900));
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
    ASSERT_EQ(editorImages.size(), 1u);
    EXPECT_EQ(editorImages[0].pixelHeight(), 900);
    EXPECT_EQ(editor->titleStyle, LongImageEditorTitleStyle::longCapture);
    EXPECT_EQ(editor->presents, 1);
    EXPECT_EQ(presentation->stopCount, 1);
    EXPECT_EQ(coordinator->scrollCapturePresentation(), nullptr);
    EXPECT_FALSE(coordinator->hasOverlayWindow());
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(CoordinatorScrollTest, CancelGivesTheSelectionBack) {
    auto coordinator = make(fakes());
    startRunning(*coordinator);
    auto* presentationSeen = presentation;
    session->onUpdate({Update::TerminalCommand{ScrollCaptureTerminalCommand::cancel}});
    // No event loop runs between the command and these checks: a cancel takes effect within the
    // call, and the overlay stays up with its selection still locked.
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::idle);
    EXPECT_EQ(session->cancels, 1);
    EXPECT_EQ(presentationSeen->stopCount, 1);
    SelectionOverlayWindow* window = coordinator->overlayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->scrollCaptureOverlayState().isActive());
    EXPECT_FALSE(window->platformWindow().hasInputPassthrough());
    EXPECT_EQ(window->contentView()->lockedSelectionRect(), Rect(20, 20, 200, 60));
    // Updates of the cancelled capture change nothing.
    session->onUpdate({Update::TerminalCommand{ScrollCaptureTerminalCommand::finish}});
    // The fixture still holds the session, so its old callback can be called like an update that
    // arrives late. A finish from a capture that has ended must not set the phase moving again.
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::idle);
}

// Return before the session has started defers the finish; an Escape then cancels it.
TEST_F(CoordinatorScrollTest, EscapeWhileAFinishIsPendingCancels) {
    auto coordinator = make(fakes());
    pressScrollButton(*coordinator);
    ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
    coordinator->finishScrollCapture();
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::finishPending);
    coordinator->cancelScrollCapture();
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::idle);
    EXPECT_EQ(session->cancels, 1);
    session->startCall->answer({});
    // The predicate is never true, so this runs the event loop for 20 ms and its result does not
    // matter. It gives the late answer to start time to reach the coordinator; a finish left over
    // from before the cancel would show up in finishCalls.
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(session->finishCalls.empty());

    // Without the Escape, the deferred finish runs once the session has started.
    session.reset();
    // The cancel left the overlay and its locked selection in place, so the button can be pressed
    // again without a new startCapture.
    coordinator->overlayWindow()->contentView()->mainToolbar().perform(MainToolbarButton::scroll);
    ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
    coordinator->finishScrollCapture();
    session->startCall->answer({});
    ASSERT_TRUE(runUntil([&] { return session->finishCalls.size() == 1; }));
}

TEST_F(CoordinatorScrollTest, AFailedStartOrFinishKeepsTheUserInControl) {
    auto coordinator = make(fakes());
    pressScrollButton(*coordinator);
    ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
    // A failed start cancels the session and returns to idle with the overlay still open, so the
    // next press of the button can try again with a new session.
    session->startCall->answer(
        std::unexpected(ScrollCaptureError::fromCapture("ScreenCaptureServiceError", "no frame")));
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
    EXPECT_FALSE(coordinator->overlayWindow()->scrollCaptureOverlayState().isActive());
    EXPECT_EQ(session->cancels, 1);

    session.reset();
    coordinator->overlayWindow()->contentView()->mainToolbar().perform(MainToolbarButton::scroll);
    ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
    session->startCall->answer({});
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::active; }));
    coordinator->finishScrollCapture();
    ASSERT_TRUE(runUntil([&] { return session->finishCalls.size() == 1; }));
    // A failed finish is treated differently from a failed start: the phase goes back to active
    // and the same session is kept, so it can be asked to finish once more. The panels' terminal
    // action has to be rearmed for that second try.
    session->finishCalls[0]->answer(std::unexpected(
        ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError::stitchedImageAllocation)));
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::active; }));
    EXPECT_EQ(presentation->calls.back(), "rearmTerminalAction");
    EXPECT_TRUE(coordinator->hasOverlayWindow());
    coordinator->finishScrollCapture();  // the user may finish again
    EXPECT_TRUE(runUntil([&] { return session->finishCalls.size() == 2; }));
}

// A direct PNG write that fails brings the capture back; a failure of a folder says which
// folder and why (the destination's, or the temporary files' where the picture is composed),
// other failures keep the general message the session's pause shows.
TEST_F(CoordinatorScrollTest, AFailedDirectPNGNamesTheFolderThatFailed) {
    using BE = stitch::ScrollCaptureBridgeError;
    using Key = L10n::Key;
    // One failed write and the text it must give. A systemError of 0 is a failure without an
    // errno, where the bridge error alone has to select the message; an empty reason means the
    // text has no reason to fill in.
    struct Case {
        BE error;
        int systemError;
        std::optional<Key> message;  // none: the session's own pause text stays
        std::string folder;
        std::string reason;
    };
    // The bridge error decides the folder: the PNG errors, with temporaryPNGStorageCreation among
    // them, name the destination's parent, and the temporaryStorage errors name the temporary
    // folder. The errno then helps pick the text. For example, temporaryStorageCreation with
    // ENOSPC reports a full temporary disk, while the same error with ENOTDIR reports an unusable
    // folder and gives the reason. EIO on pngEncoding matches no folder case, so the general text
    // remains.
    const Case cases[] = {
        {BE::pngEncoding, ENOSPC, Key::scrollCaptureDiskFull, "/pictures", ""},
        {BE::pngFinish, EDQUOT, Key::scrollCaptureDiskFull, "/pictures", ""},
        {BE::temporaryStorageFull, 0, Key::scrollCaptureTemporaryStorageFull, "/cache/tarnix/tmp", ""},
        {BE::temporaryStorageCreation, ENOSPC, Key::scrollCaptureTemporaryStorageFull, "/cache/tarnix/tmp",
         ""},
        {BE::temporaryPNGStorageCreation, EROFS, Key::scrollCaptureDestinationUnwritable, "/pictures",
         "Read-only file system"},
        {BE::temporaryPNGStorageCreation, EACCES, Key::scrollCaptureDestinationUnwritable, "/pictures",
         "Permission denied"},
        {BE::temporaryStorageCreation, ENOTDIR, Key::scrollCaptureSaveStorageUnusable, "/cache/tarnix/tmp",
         "Not a directory"},
        {BE::pngEncoding, EIO, std::nullopt, "", ""},
    };
    // saveOnly makes the finish go to finishWritingPNG instead of the editor. The parent of this
    // destination, /pictures, is the folder the messages must name.
    saveOnly = true;
    destination = "/pictures/tarnix-long.png";
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(stitch::describe(c.error)) + " errno " + std::to_string(c.systemError));
            auto coordinator = make(fakes());
            startRunning(*coordinator);
            coordinator->applyLanguage(language);
            const L10n l{language};
            coordinator->finishScrollCapture();
            ASSERT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
            auto failure = ScrollCaptureError::fromStitcher(c.error);
            failure.systemError = c.systemError;
            // The session pauses with its general failure before the coordinator hears of it.
            session->onUpdate(
                {Update::State{ScrollCaptureSessionState::paused(ScrollCapturePauseReason::captureFailure)}});
            session->exportCalls[0]->answer(std::unexpected(failure));
            ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::active; }));
            EXPECT_TRUE(coordinator->hasOverlayWindow());
            EXPECT_EQ(progressWindow->closeCount, 1);
            // For a folder failure the specific text has to replace the general pause text sent
            // just before it, and the overlay and the panels must show the same one.
            const std::string shown = coordinator->overlayWindow()->scrollCaptureOverlayState().message;
            ASSERT_FALSE(presentation->warnings.empty());
            EXPECT_EQ(presentation->warnings.back(), shown);
            if (!c.message) {
                EXPECT_EQ(shown, l.text(Key::scrollCaptureFailure));
            } else {
                std::string expected = l.text(*c.message);
                // Both placeholders are 8 characters long with their braces. If a translation
                // lacked one, find would return npos and replace would throw, so the test fails
                // rather than comparing an unfilled text.
                expected.replace(expected.find("{folder}"), 8, c.folder);
                if (!c.reason.empty()) expected.replace(expected.find("{reason}"), 8, c.reason);
                EXPECT_EQ(shown, expected);
            }
            coordinator->cancelScrollCapture();
            session.reset();
        }
    }
}

// The temporary folder made unusable after the start: the save says so as the start does
// (folder and reason) before anything is written, and the capture goes on.
TEST_F(CoordinatorScrollTest, ASuperLongSaveWithoutItsTemporaryFolderKeepsTheCapture) {
    saveOnly = true;
    destination = "/pictures/tarnix-long.png";
    auto coordinator = make(fakes());
    startRunning(*coordinator);
    coordinator->applyLanguage(AppLanguage::english);
    storageCheck = std::unexpected(std::string("/cache/tarnix/tmp is not a folder"));
    coordinator->finishScrollCapture();
    // The refusal comes within the call: no export was begun and no progress window was made, and
    // the session is not cancelled, so its content remains for another try.
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::active);
    EXPECT_TRUE(session->exportCalls.empty());
    EXPECT_EQ(progressWindow, nullptr);
    EXPECT_TRUE(coordinator->hasOverlayWindow());
    EXPECT_EQ(session->cancels, 0);
    ASSERT_FALSE(presentation->warnings.empty());
    // The folder appears twice because the coordinator puts the temporary folder's path before the
    // check's error text, which names the folder as well.
    EXPECT_EQ(presentation->warnings.back(),
              "The PNG was not saved: Tarnix cannot keep the capture's temporary files in /cache/tarnix/tmp: "
              "/cache/tarnix/tmp is not a folder. The capture is kept: make that folder usable again, then "
              "press Return to save.");
    EXPECT_NE(std::ranges::find(presentation->calls, "rearmTerminalAction"), presentation->calls.end());

    storageCheck = {};
    coordinator->finishScrollCapture();
    EXPECT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
}

TEST_F(CoordinatorScrollTest, ASuperLongCaptureIsWrittenBehindTheProgressWindowWhichCanCancel) {
    saveOnly = true;
    auto coordinator = make(fakes());
    startRunning(*coordinator);

    // The save panel cancelled: the capture goes on as it was.
    coordinator->finishScrollCapture();
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::active);
    EXPECT_TRUE(session->exportCalls.empty());
    EXPECT_EQ(presentation->calls.back(), "rearmTerminalAction");

    // A destination: the PNG is written with progress; cancel stops it and ends the capture.
    destination = "/tmp/tarnix-long.png";
    coordinator->finishScrollCapture();
    ASSERT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
    EXPECT_EQ(session->exportDestinations[0], *destination);
    ASSERT_NE(progressWindow, nullptr);
    EXPECT_EQ(progressWindow->presentCount, 1);
    session->exportProgress[0](0.25);
    ASSERT_TRUE(runUntil([&] { return progressWindow->progress.size() == 1; }));
    // The cancel button cancels the export's task, whose hook in cancellableAnswer answers with a
    // cancellation; that ends the capture. Unlike a cancel while capturing, this one closes the
    // overlay, and it leaves neither a saved file nor a last capture.
    progressWindow->pressCancel();
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
    EXPECT_EQ(session->cancels, 1);
    EXPECT_TRUE(savedFiles.empty());
    EXPECT_FALSE(coordinator->hasOverlayWindow());
    EXPECT_FALSE(coordinator->lastCapture());

    // Written to the end: 100 % and the completion handler.
    session.reset();
    startRunning(*coordinator);
    coordinator->finishScrollCapture();
    ASSERT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
    auto* window = progressWindow;
    session->exportCalls[0]->answer({});
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
    EXPECT_EQ(savedFiles, (std::vector<fs::path>{*destination}));
    // The test reports no progress in this round, so the 1.0 comes from the coordinator itself
    // when the write succeeds.
    EXPECT_EQ(window->progress.back(), 1.0);
    EXPECT_EQ(window->closeCount, 1);
}

// A termination while a super-long PNG is written waits for the write; past the grace the
// write is cancelled (the engine removes its part file) and the termination goes on; with no
// write it goes on at once.
TEST_F(CoordinatorScrollTest, AnExitWaitsForTheSuperLongPNGWithinItsGrace) {
    saveOnly = true;
    destination = "/pictures/tarnix-long.png";
    struct Case {
        const char* name;
        std::chrono::milliseconds grace;
        bool writeEnds;  // the write ends within the grace
    };
    // Ten minutes do not run out during the test, so the first case ends by the write; 20 ms run
    // out while the export is still unanswered, so the second ends by the deadline.
    const Case cases[] = {
        {"written within the grace", std::chrono::minutes(10), true},
        {"still writing at the deadline", std::chrono::milliseconds(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto coordinator = make(fakes());
        int exits = 0;
        // exits counts the continuations: 1 with no capture, 2 with a capture that is running but
        // not being written, and 3 after the write has ended or been cancelled.
        coordinator->finishSavingBeforeExit(c.grace, [&] { ++exits; });
        EXPECT_EQ(exits, 1) << "nothing was written: the exit goes on at once";
        startRunning(*coordinator);
        coordinator->finishSavingBeforeExit(c.grace, [&] { ++exits; });
        EXPECT_EQ(exits, 2) << "the capture is not being written yet";

        coordinator->finishScrollCapture();
        ASSERT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
        coordinator->finishSavingBeforeExit(c.grace, [&] { ++exits; });
        EXPECT_EQ(exits, 2);
        if (c.writeEnds) {
            // The timeout is the expected result: 100 ms of event loop without an exit show that
            // the coordinator is waiting, and the unanswered call shows that it has not cancelled
            // the write.
            EXPECT_FALSE(runUntil([&] { return exits == 3; }, std::chrono::milliseconds(100)));
            EXPECT_FALSE(session->exportCalls[0]->answered);
            session->exportCalls[0]->answer({});
            ASSERT_TRUE(runUntil([&] { return exits == 3; }));
            EXPECT_EQ(savedFiles, (std::vector<fs::path>{*destination}));
        } else {
            // The write ends through the cancel hook of cancellableAnswer, not through an answer
            // from the test. The 5 seconds are just an upper limit for a grace of 20 ms.
            ASSERT_TRUE(runUntil([&] { return exits == 3; }, std::chrono::seconds(5)));
            // The write was cancelled, and the capture ends without output.
            ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
            EXPECT_TRUE(savedFiles.empty());
            EXPECT_EQ(session->cancels, 1);
        }
        // Both the end of the write and the deadline can let the exit go on. Running the loop for
        // 50 ms more gives a second call the chance to raise exits to 4.
        runUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(exits, 3) << "the exit went on twice";
        // The fixture is shared by both rounds, and the second expects savedFiles to be empty.
        savedFiles.clear();
        session.reset();
    }
}

// The save dialog runs its own event loop; whatever ends the capture meanwhile (Escape
// reaching the capture, the tray, a second finish) leaves nothing half-used behind it.
TEST_F(CoordinatorScrollTest, WhatHappensWhileTheSaveDialogIsUpIsLookedAtAfterIt) {
    saveOnly = true;
    struct Case {
        const char* name;
        std::function<void(CaptureCoordinator&)> meanwhile;
        bool captureGoesOn;
    };
    const Case cases[] = {
        {"nothing", [](CaptureCoordinator&) {}, true},
        {"a second finish", [](CaptureCoordinator& c) { c.finishScrollCapture(); }, true},
        {"a cancel", [](CaptureCoordinator& c) { c.cancelScrollCapture(); }, false},
        {"a cancel, then the overlay closed",
         [](CaptureCoordinator& c) {
             c.cancelScrollCapture();
             if (auto* window = c.overlayWindow()) window->cancelSelection();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto collaborators = fakes();
        // The provider needs the coordinator, but it has to be in place before make builds one.
        // The pointer is filled in before the finish that calls the provider.
        CaptureCoordinator* running = nullptr;
        int dialogs = 0;
        int heldDuringDialog = 0;
        collaborators.superLongSaveDestinationProvider = [&]() -> std::optional<fs::path> {
            ++dialogs;
            // Adds 1 if the session is held when the dialog opens. A finish made inside the dialog
            // must not open another one: that would raise dialogs above the expected 1.
            heldDuringDialog += session->holds - session->resumes;
            c.meanwhile(*running);
            return std::nullopt;
        };
        auto coordinator = make(std::move(collaborators));
        running = coordinator.get();
        startRunning(*coordinator);
        auto scripted = session;
        // finishScrollCapture returns after the dialog has closed, and the coordinator must look
        // at its state again then: in the cancel cases the capture it was about to save has
        // already ended.
        coordinator->finishScrollCapture();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(heldDuringDialog, 1);
        if (c.captureGoesOn) {
            // Given back as it was: the session samples and holds its keys again.
            EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::active);
            EXPECT_EQ(scripted->resumes, 1);
            EXPECT_EQ(scripted->cancels, 0);
            EXPECT_EQ(presentation->calls.back(), "rearmTerminalAction");
            ASSERT_NE(coordinator->overlayWindow(), nullptr);
            EXPECT_TRUE(coordinator->overlayWindow()->scrollCaptureOverlayState().isActive());
            coordinator->cancelScrollCapture();
        } else {
            EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::idle);
            EXPECT_EQ(scripted->cancels, 1);
        }
        // The provider returns no path in all four cases, so nothing may be exported, whatever
        // happened meanwhile.
        EXPECT_TRUE(scripted->exportCalls.empty());
        session.reset();
    }
}

TEST_F(CoordinatorScrollTest, AWrittenSuperLongPNGIsShownInTheFileManager) {
    struct RecordingRevealer final : platform::FileRevealing {
        std::vector<fs::path> revealed;
        void reveal(const fs::path& file) override { revealed.push_back(file); }
    };
    saveOnly = true;
    destination = "/tmp/tarnix-long.png";
    auto revealer = std::make_shared<RecordingRevealer>();
    auto collaborators = fakes();
    collaborators.superLongSaveCompletionHandler = nullptr;  // the default completion
    // With no completion handler, the default one passes the written file to this revealer.
    collaborators.fileRevealer = revealer;
    auto coordinator = make(std::move(collaborators));
    startRunning(*coordinator);
    coordinator->finishScrollCapture();
    ASSERT_TRUE(runUntil([&] { return session->exportCalls.size() == 1; }));
    // The export has begun but is not finished; the file must not be shown before the write has
    // succeeded.
    EXPECT_TRUE(revealer->revealed.empty());
    session->exportCalls[0]->answer({});
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::idle; }));
    EXPECT_EQ(revealer->revealed, (std::vector<fs::path>{*destination}));
}

// A full disk under the temporary files pauses the capture and names the folder; the frames
// are kept, so Return finishes once space is freed.
TEST_F(CoordinatorScrollTest, AFullTemporaryDiskNamesItsFolderInBothLanguages) {
    auto coordinator = make(fakes());
    startRunning(*coordinator);
    const struct {
        AppLanguage language;
        const char* text;
    } cases[] = {
        {AppLanguage::english,
         "The disk holding the temporary files (/cache/tarnix/tmp) is full. The captured content is kept: "
         "free some space there, then press Return to finish."},
        {AppLanguage::zhHans,
         "存放临时文件的磁盘（/cache/tarnix/"
         "tmp）已满。已截取的内容会保留：请释放该磁盘的空间后按回车键完成截图"},
    };
    // The pause is sent once. Each language change below has to build the text again from the
    // stored reason, with the folder that scrollCaptureTemporaryFolder returns put in.
    session->onUpdate(
        {Update::State{ScrollCaptureSessionState::paused(ScrollCapturePauseReason::temporaryStorageFull)}});
    for (const auto& c : cases) {
        coordinator->applyLanguage(c.language);
        EXPECT_EQ(presentation->warnings.back(), c.text);
        EXPECT_EQ(coordinator->overlayWindow()->scrollCaptureOverlayState().message, c.text);
    }
    // A pause is a state of the session, not a phase: the coordinator stays active, and so the
    // finish command below is still accepted.
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::active);
    session->onUpdate({Update::TerminalCommand{ScrollCaptureTerminalCommand::finish}});
    ASSERT_TRUE(runUntil([&] { return session->finishCalls.size() == 1; }));
    session->finishCalls[0]->answer(testing::solidImage(200, 900));
    ASSERT_TRUE(runUntil([&] { return editorImages.size() == 1; }));
}

// Nowhere to keep the frames: R tells why instead of doing nothing, and the selection stays.
TEST_F(CoordinatorScrollTest, AnUnusableTemporaryFolderIsToldWhenRIsPressed) {
    storageCheck = std::unexpected(std::string("cannot create /cache/tarnix/tmp: Not a directory"));
    auto coordinator = make(fakes());
    coordinator->startCapture(CaptureOverlayMode::region);
    ASSERT_TRUE(runUntil([&] { return coordinator->overlayWindow() != nullptr; }));
    coordinator->overlayWindow()->contentView()->lockSelection(Rect(20, 20, 200, 60));
    coordinator->overlayWindow()->contentView()->mainToolbar().perform(MainToolbarButton::scroll);
    // The check fails before the capture starts, so the button press is refused within the call:
    // the phase is idle and no session was made, which the empty seeds show.
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::idle);
    EXPECT_TRUE(seeds.empty());
    ASSERT_EQ(alertTexts.size(), 1u);
    // No language has been applied in this test, so the texts come in the language the coordinator
    // starts with. The informative text joins the temporary folder's path and the check's own
    // error.
    EXPECT_EQ(alertTexts[0].message, "无法开始滚动截图");
    EXPECT_EQ(
        alertTexts[0].informativeText,
        "Tarnix 无法在 /cache/tarnix/tmp 中存放滚动截图的临时文件：cannot create /cache/tarnix/tmp: Not a "
        "directory");
    EXPECT_TRUE(alertTexts[0].secondButton.empty());
    ASSERT_NE(coordinator->overlayWindow(), nullptr);
    EXPECT_FALSE(coordinator->overlayWindow()->scrollCaptureOverlayState().isActive());
    EXPECT_TRUE(coordinator->overlayWindow()->isVisible());
    ASSERT_TRUE(coordinator->overlayWindow()->overlay()->lockedSelectionRect());

    // Usable again: the next R starts the capture.
    storageCheck = {};
    coordinator->overlayWindow()->contentView()->mainToolbar().perform(MainToolbarButton::scroll);
    EXPECT_EQ(coordinator->scrollCapturePhase(), Phase::starting);
    ASSERT_TRUE(runUntil([&] { return session && session->startCall; }));
    session->startCall->answer({});
    ASSERT_TRUE(runUntil([&] { return coordinator->scrollCapturePhase() == Phase::active; }));
    coordinator->cancelScrollCapture();
}

// While the capture runs the overlay window shows only what it draws round the selection (its
// frame, size label and toolbar): the live desktop is seen everywhere else, also where no
// compositing manager blends a veil. Afterwards the whole window is its own again.
TEST_F(CoordinatorScrollTest, TheOverlayShowsOnlyItsFrameAndToolbarWhileCapturing) {
    auto coordinator = make(fakes());
    startRunning(*coordinator);
    platform::Window& window = coordinator->overlayWindow()->platformWindow();
    // An empty optional means the window has no output limit, which is how it must be again after
    // the cancel.
    ASSERT_TRUE(window.outputRegion().has_value());
    const auto& shown = *window.outputRegion();
    // What the window shows is its region less its hole (the selection's inside); a control
    // placed inside the selection where no room is left beside it is cut away by the hole.
    const std::optional<Rect> hole = window.outputHole();
    auto isShown = [&](platform::Point p) {
        if (hole && hole->contains(p)) return false;
        return std::ranges::any_of(shown, [&](const Rect& r) { return r.contains(p); });
    };
    const Rect toolbar = contexts[0].geometry.toolbarFrame;
    EXPECT_TRUE(isShown({toolbar.midX(), toolbar.midY()}));
    // The selection spans x from 20 to 220 and y from 20 to 80. So 19.5 is just outside its left
    // edge, where the frame is drawn, 220 is on the right edge, and (120, 50) is its centre.
    EXPECT_TRUE(isShown({19.5, 50}));  // the frame's left edge, its outer half
    EXPECT_TRUE(isShown({220, 50}));   // its right edge
    EXPECT_FALSE(isShown({120, 50}));  // inside the selection
    // Away from the selection, its label and the toolbar: the desktop.
    for (platform::Point p : {platform::Point{2, 2}, platform::Point{298, 98}, platform::Point{2, 98}}) {
        // The toolbar's place depends on the layout, so a corner point that falls within 4 units
        // of it is left out. insetBy with negative amounts enlarges the rectangle.
        if (!toolbar.insetBy(-4, -4).contains(p)) {
            EXPECT_FALSE(isShown(p)) << p.x << "," << p.y;
        }
    }
    // Cancelling must clear both the region and the hole; a hole left behind would cut the
    // selection out of an overlay that is in use again.
    coordinator->cancelScrollCapture();
    ASSERT_NE(coordinator->overlayWindow(), nullptr);
    EXPECT_FALSE(coordinator->overlayWindow()->platformWindow().outputRegion().has_value());
    EXPECT_FALSE(coordinator->overlayWindow()->platformWindow().outputHole().has_value());
}

}  // namespace
}  // namespace tarnix
