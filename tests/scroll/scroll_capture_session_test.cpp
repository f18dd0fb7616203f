/*
 * Checks a scroll capture session from start to finish, cancel or pause by playing the parts
 * around it: screen capturer, stitcher, clock, input monitor and logger. A scroll handed to the
 * fake monitor makes the session ask for a frame, the answered frame goes to the stitcher, and the
 * stitcher's answer comes back as presentation updates that the fixture collects. Most requests
 * stay open until the test answers them, so a test can fail a step or let another call overtake
 * it. Tests therefore wait until a request is recorded before they index into a fake's list. A
 * test that swaps a fake must also make a new session, because the session is given the fakes when
 * it is created.
 */
#include "scroll/scroll_capture_session.h"

#include <gtest/gtest.h>

#include "scroll/scroll_test_support.h"

namespace tarnix {
namespace {

using testing::appendUpdate;
using testing::FakeCapturer;
using testing::FakeMonitor;
using testing::FakeStitcher;
using testing::ManualClock;
using testing::RecordingLogger;
using testing::runUntil;
using testing::solidImage;
using Kind = ScrollCaptureAppendKind;
using Dir = ScrollCaptureDirection;
using State = ScrollCaptureSessionState;
using Update = ScrollCapturePresentationUpdate;

// Members are built in the order written and destroyed in reverse, so the application object
// exists before the fakes and the session, and the fixture lets go of the session before the
// logger and the update list that it reaches by plain pointer.
class ScrollCaptureSessionTest : public ::testing::Test {
  protected:
    // QCoreApplication takes argc by reference and needs argc and argv to stay valid as long as it
    // lives, so they are members declared ahead of it, not locals.
    int argc_ = 1;
    char arg0_[32] = "scroll_capture_session_test";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};

    std::shared_ptr<FakeStitcher> stitcher = std::make_shared<FakeStitcher>();
    std::shared_ptr<FakeCapturer> capturer = std::make_shared<FakeCapturer>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeMonitor> monitor = std::make_shared<FakeMonitor>();
    RecordingLogger logger;
    std::vector<Update> updates;
    // Kept last on purpose: the session holds the address of logger, and its callback writes to
    // updates through the fixture.
    std::shared_ptr<ScrollCaptureSession> session;

    void SetUp() override { session = make(true); }

    // Uses whichever fakes the fixture holds at the time of the call, so tests replace stitcher or
    // capturer first and call this afterwards. With false the session gets a null stitcher, which
    // start() answers with an invalidState error. The seed's image is as large as its screen
    // rectangle, 300 by 200, one pixel a point.
    std::shared_ptr<ScrollCaptureSession> make(bool withStitcher) {
        ScrollCaptureSeed seed;
        seed.screenRect = {{10, 20}, {300, 200}};
        seed.frozenImage = solidImage(300, 200);
        return ScrollCaptureSession::create(
            seed, {capturer, withStitcher ? stitcher : nullptr, clock, monitor, &logger},
            [this](const Update& u) { updates.push_back(u); });
    }

    // Keeps only the state changes, in the order they were reported, and skips the other kinds of
    // update.
    std::vector<State> states() const {
        std::vector<State> out;
        for (auto& u : updates)
            if (auto* s = std::get_if<Update::State>(&u.value)) out.push_back(s->state);
        return out;
    }
    template <typename T>
    std::vector<T> updatesOf() const {
        // Returns copies, so the result stays usable after a test clears updates.
        std::vector<T> out;
        for (auto& u : updates)
            if (auto* s = std::get_if<T>(&u.value)) out.push_back(*s);
        return out;
    }

    // Drives start() to capturing: the first append answers `initial` with `outputHeight`.
    platform::Task<ScrollCaptureResult<void>> startCapturing(int64_t outputHeight = 200) {
        // Answers the requests in the order start() makes them: append, preview, then completion.
        // Priming is not answered here, so this helper only finishes while the capturer's
        // primesAtOnce is left on.
        auto task = session->start();
        // These are EXPECT checks because ASSERT returns without a value, which a function
        // returning a task can't do.
        EXPECT_TRUE(runUntil([&] { return stitcher->appends.size() == 1; }));
        // The first frame supplies the whole output, so the same height stands for the rows added
        // and for the total. Later answers differ: 40 added to 200 gives 240.
        stitcher->appends[0]->answer(appendUpdate(Kind::initial, Dir::none, outputHeight, outputHeight));
        EXPECT_TRUE(runUntil([&] { return stitcher->previews.size() == 1; }));
        stitcher->previews[0]->answer(solidImage(30, 20));
        EXPECT_TRUE(runUntil([&] { return task.isDone(); }));
        return task;
    }

    // One scroll down, then the immediate tick's frame, appended with the given answer.
    void scrollAndAppend(ScrollCaptureAppendUpdate answer) {
        // Counts are taken before the scroll and the waits are relative to them, so the helper
        // works after any number of earlier frames. An ASSERT that fails in here ends only the
        // helper, not the calling test.
        const size_t captures = capturer->captures.size();
        const size_t appends = stitcher->appends.size();
        monitor->onScroll({Dir::down, 24, Dir::up});
        ASSERT_TRUE(runUntil([&] { return capturer->captures.size() == captures + 1; }));
        capturer->captures.back()->answer(solidImage(300, 200));
        ASSERT_TRUE(runUntil([&] { return stitcher->appends.size() == appends + 1; }));
        stitcher->appends.back()->answer(answer);
        // The condition can't become true, so this waits out the 20 ms to let the session handle
        // the answer. The result is ignored because running out of time is the expected end.
        runUntil([] { return false; }, std::chrono::milliseconds(20));
    }
};

TEST_F(ScrollCaptureSessionTest, StartAppendsTheFrozenImagePreviewsPrimesAndStartsTheMonitor) {
    // 180 differs from the seed's height of 200 to tell the two sources apart: the preview
    // viewport is 180 of 180, from the stitcher's answer, while the started event logs 200.0.
    auto task = startCapturing(180);
    ASSERT_TRUE(task.result() && task.result()->has_value());
    EXPECT_EQ(states(), (std::vector<State>{State::preparing(), State::capturing()}));
    auto previews = updatesOf<Update::Preview>();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].edge, ScrollCapturePreviewEdge::bottom);
    EXPECT_EQ(previews[0].viewport, (ScrollCapturePreviewViewport{180, 180}));
    EXPECT_EQ(capturer->primes.size(), 1u);
    EXPECT_EQ(monitor->starts, 1);
    // Starting is not enough to sample frames; it takes a scroll to arm sampling.
    EXPECT_FALSE(session->isSamplingArmed());
    const auto* started = logger.find("scroll_session_started");
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->metadata.at("viewport_height"), "200.0");
    EXPECT_EQ(started->metadata.at("capture_mode"), "activity_sampling");

    // A second start is refused, and the error carries the state the session was in, here
    // capturing.
    auto again = session->start();
    ASSERT_TRUE(runUntil([&] { return again.isDone(); }));
    EXPECT_EQ(again.result()->error(), ScrollCaptureError::invalidState(State::capturing()));
}

// Each row breaks start() one step further along: no stitcher, a first answer of the wrong kind, a
// failed append, a failed preview, failed priming. The body answers requests only as far as the
// row gets, since waiting for a later one would time out.
TEST_F(ScrollCaptureSessionTest, StartFailuresPauseWithTheErrorAndCloseTheDiagnosticSession) {
    struct Case {
        const char* name;
        bool stitcher;
        std::optional<ScrollCaptureAppendUpdate> first;  // none: the append fails
        bool previewFails;
        bool primeFails;
        ScrollCaptureError expected;
    };
    const auto engineError =
        ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError::invalidImageSize);
    const auto streamError = ScrollCaptureError::fromCapture("ScreenCaptureServiceError", "stopped");
    const std::vector<Case> cases = {
        {"no stitcher", false, {}, false, false, ScrollCaptureError::invalidState(State::preparing())},
        {"first frame appended", true, appendUpdate(Kind::appended, Dir::down, 10, 210), false, false,
         ScrollCaptureError::initialFrameRejected(int64_t(Kind::appended))},
        {"append fails", true, std::nullopt, false, false, engineError},
        {"preview fails", true, appendUpdate(Kind::initial, Dir::none, 200, 200), true, false, engineError},
        {"priming fails", true, appendUpdate(Kind::initial, Dir::none, 200, 200), false, true, streamError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes make index 0 mean this row's first request. The monitor is kept across rows,
        // so its start count of 0 at the end covers the earlier rows as well.
        stitcher = std::make_shared<FakeStitcher>();
        capturer = std::make_shared<FakeCapturer>();
        // Only the priming row holds the request open, so that it can be answered with an error
        // further down.
        capturer->primesAtOnce = !c.primeFails;
        logger.events.clear();
        updates.clear();
        session = make(c.stitcher);
        auto task = session->start();
        if (c.stitcher) {
            ASSERT_TRUE(runUntil([&] { return stitcher->appends.size() == 1; }));
            if (c.first) {
                stitcher->appends[0]->answer(*c.first);
            } else {
                stitcher->appends[0]->answer(std::unexpected(engineError));
            }
            // The update stores its kind as a number, hence the cast. Any other kind in the first
            // answer ends start() before a preview is requested, so there is nothing more to
            // answer.
            if (c.first && c.first->kind == int64_t(Kind::initial)) {
                ASSERT_TRUE(runUntil([&] { return stitcher->previews.size() == 1; }));
                if (c.previewFails) {
                    stitcher->previews[0]->answer(std::unexpected(engineError));
                } else {
                    stitcher->previews[0]->answer(solidImage(3, 2));
                }
                if (c.primeFails) {
                    ASSERT_TRUE(runUntil([&] { return capturer->primes.size() == 1; }));
                    capturer->primes[0]->answer(std::unexpected(streamError));
                }
            }
        }
        ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
        ASSERT_FALSE(task.result()->has_value());
        EXPECT_EQ(task.result()->error(), c.expected);
        EXPECT_EQ(session->state(), State::paused(ScrollCapturePauseReason::captureFailure));
        const auto* failed = logger.find("scroll_session_start_failed");
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->metadata.at("error_type"), c.expected.typeName());
        // The monitor starts only after priming has succeeded, so a failed start has not taken the
        // keys.
        EXPECT_EQ(monitor->starts, 0);
    }
}

TEST_F(ScrollCaptureSessionTest, AFrozenImageTallerThanTheSuperLongThresholdRequiresSaveOnlyCompletion) {
    // The limit itself is still normal: 29,000 gives no notice and 29,001 gives exactly one.
    for (int64_t height : {29'000, 29'001}) {
        updates.clear();
        stitcher = std::make_shared<FakeStitcher>();
        session = make(true);
        startCapturing(height);
        auto entered = updatesOf<Update::EnteredSuperLongMode>();
        EXPECT_EQ(entered.size(), height > 29'000 ? 1u : 0u);
        EXPECT_EQ(session->requiresSaveOnlyCompletion(), height > 29'000);
        // The super-long notice comes before the first preview.
        if (height > 29'000) {
            // Index 0 holds the preparing state, so the notice is the very next update.
            EXPECT_TRUE(std::holds_alternative<Update::EnteredSuperLongMode>(updates[1].value));
        }
    }
}

// A cancel while the capturer is primed: start() returns normally and the session stays
// cancelled; it never reports capturing again and starts no monitor.
TEST_F(ScrollCaptureSessionTest, ACancelRacingStartNeverReturnsTheStateToCapturing) {
    // Holds start() at the priming step, which leaves a gap for the cancel to land in.
    capturer->primesAtOnce = false;
    auto task = session->start();
    ASSERT_TRUE(runUntil([&] { return stitcher->appends.size() == 1; }));
    stitcher->appends[0]->answer(appendUpdate(Kind::initial, Dir::none, 200, 200));
    ASSERT_TRUE(runUntil([&] { return stitcher->previews.size() == 1; }));
    stitcher->previews[0]->answer(solidImage(3, 2));
    ASSERT_TRUE(runUntil([&] { return capturer->primes.size() == 1; }));
    session->cancel();
    // Empty braces mean success. Priming thus ends well after the cancel, and start() has to
    // notice the cancelled state by itself before it reports capturing or starts the monitor.
    capturer->primes[0]->answer({});
    ASSERT_TRUE(runUntil([&] { return task.isDone(); }));
    // Being overtaken by a cancel is not a failure of start(): the result holds a value and the
    // log has a cancelled event but no start_failed event.
    EXPECT_TRUE(task.result()->has_value());
    EXPECT_EQ(session->state(), State::cancelled());
    EXPECT_EQ(states().back(), State::cancelled());
    EXPECT_EQ(monitor->starts, 0);
    EXPECT_EQ(logger.count("scroll_session_start_failed"), 0);
    EXPECT_EQ(logger.count("scroll_session_cancelled"), 1);
}

TEST_F(ScrollCaptureSessionTest, ScrollsArmSamplingAndEachResultKindIsHandled) {
    startCapturing();
    // From here the fake answers previews itself. It is set after startCapturing(), which waits
    // for the first preview and answers it by hand.
    stitcher->autoPreview = solidImage(30, 40);
    updates.clear();

    // A scroll while capturing: viewport update, buffered frames dropped once, immediate tick.
    scrollAndAppend(appendUpdate(Kind::appended, Dir::down, 40, 240));
    EXPECT_EQ(capturer->discards, 1);
    // The scroll was {down, 24, up}: the stitcher is given the first direction, not the last.
    EXPECT_EQ(stitcher->appendDirections.back(), Dir::down);
    EXPECT_EQ(updatesOf<Update::ViewportScroll>().size(), 1u);
    auto previews = updatesOf<Update::Preview>();
    ASSERT_EQ(previews.size(), 1u);
    // The viewport keeps the 200 rows of one frame while the output has grown to 240.
    EXPECT_EQ(previews[0].viewport, (ScrollCapturePreviewViewport{200, 240}));

    // Three rejected frames: one warning; then an appended frame clears it before its preview.
    for (int i = 0; i < 3; ++i) scrollAndAppend(appendUpdate(Kind::rejected, Dir::none, 0, 240));
    // Still 1 after four scrolls: buffered frames are dropped when a scroll arms sampling, not
    // while it is already armed.
    EXPECT_EQ(capturer->discards, 1);
    auto warnings = updatesOf<Update::Warning>();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].warning, ScrollCaptureMatchWarning::lowConfidence);
    updates.clear();
    scrollAndAppend(appendUpdate(Kind::appended, Dir::up, 40, 280));
    // Guards the indexing below. Index 0 is the viewport scroll, then come the append, the cleared
    // warning and the preview.
    ASSERT_GE(updates.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Update::Append>(updates[1].value));
    auto* cleared = std::get_if<Update::Warning>(&updates[2].value);
    ASSERT_NE(cleared, nullptr);
    // An update without a value tells the receiver to take the warning down.
    EXPECT_FALSE(cleared->warning);
    // Rows appended by an upward scroll join at the top, so the preview follows that edge.
    EXPECT_EQ(updatesOf<Update::Preview>().at(0).edge, ScrollCapturePreviewEdge::top);

    // An appended frame without a direction is a sampling failure.
    scrollAndAppend(appendUpdate(Kind::appended, Dir::none, 40, 320));
    EXPECT_EQ(session->state(), State::paused(ScrollCapturePauseReason::captureFailure));
    EXPECT_FALSE(session->isSamplingArmed());
    EXPECT_EQ(logger.find("scroll_sampling_failed")->metadata.at("error_type"), "ScrollCaptureSessionError");
    // Paused: scrolls are ignored, terminal keys still reach the coordinator.
    updates.clear();
    monitor->onScroll({Dir::down, 24, Dir::up});
    monitor->onKey(ScrollCaptureTerminalCommand::finish);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(std::get<Update::TerminalCommand>(updates[0].value).command,
              ScrollCaptureTerminalCommand::finish);
}

// The height limit is checked after the append: at 200,000 the capture goes on, at 200,001 it
// pauses but the frame is kept and previewed. A limitReached answer adds no rows, so it pauses
// without a preview.
TEST_F(ScrollCaptureSessionTest, SizeLimitsPauseTheCapture) {
    struct Case {
        ScrollCaptureAppendUpdate answer;
        std::optional<State> expected;
        size_t previews;
    };
    const std::vector<Case> cases = {
        {appendUpdate(Kind::appended, Dir::down, 40, 200'000), std::nullopt, 1},
        {appendUpdate(Kind::appended, Dir::down, 40, 200'001),
         State::paused(ScrollCapturePauseReason::maximumHeightReached), 1},
        {appendUpdate(Kind::limitReached, Dir::down, 0, 900),
         State::paused(ScrollCapturePauseReason::resourceLimit), 0},
    };
    for (const auto& c : cases) {
        // The capturer and its recorded requests carry over from row to row, which is why
        // scrollAndAppend() counts from where it begins.
        stitcher = std::make_shared<FakeStitcher>();
        session = make(true);
        startCapturing();
        stitcher->autoPreview = solidImage(3, 4);
        updates.clear();
        scrollAndAppend(c.answer);
        EXPECT_EQ(updatesOf<Update::Preview>().size(), c.previews);
        EXPECT_EQ(session->state(), c.expected.value_or(State::capturing()));
        EXPECT_EQ(session->isSamplingArmed(), !c.expected.has_value());
        // Ends this row's session before the next one is made on the same capturer, clock and
        // monitor.
        session->cancel();
    }
}

TEST_F(ScrollCaptureSessionTest, TheLoopTakesFramesWhileArmedAndACancelDropsAWaitingFrame) {
    startCapturing();
    monitor->onScroll({Dir::none, 0, Dir::none});  // no direction: armed, loop, no immediate tick
    EXPECT_TRUE(session->isSamplingArmed());
    EXPECT_TRUE(updatesOf<Update::ViewportScroll>().empty());
    // The loop sleeps before it takes a frame, so nothing is captured until the clock is woken.
    ASSERT_TRUE(runUntil([&] { return clock->sleeps.size() == 1; }));
    EXPECT_TRUE(capturer->captures.empty());
    clock->wakeLatest();
    ASSERT_TRUE(runUntil([&] { return capturer->captures.size() == 1; }));
    session->cancel();
    // The frame arrives after the cancel. The short wait that follows gives a wrongly forwarded
    // frame time to show up as a second append.
    capturer->captures[0]->answer(solidImage(300, 200));
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(stitcher->appends.size(), 1u);  // only the frozen image
    EXPECT_EQ(session->state(), State::cancelled());
}

// While the save dialog is up the capture holds still: a frame already asked for is dropped
// (it would show the dialog), the keys are let go, scrolls sample nothing; afterwards the keys
// are taken again and the next scroll samples.
TEST_F(ScrollCaptureSessionTest, AHoldForSavingStopsSamplingAndLetsTheKeysGo) {
    startCapturing();
    monitor->onScroll({Dir::down, 24, Dir::up});
    ASSERT_TRUE(runUntil([&] { return capturer->captures.size() == 1; }));
    session->holdForSaving();
    EXPECT_TRUE(session->isHeld());
    EXPECT_FALSE(session->isSamplingArmed());
    EXPECT_FALSE(monitor->running);
    capturer->captures[0]->answer(solidImage(300, 200));
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(stitcher->appends.size(), 1u);  // only the frozen image
    updates.clear();
    // Calls the callbacks directly although the monitor is stopped, to show that the session
    // itself ignores input during a hold.
    monitor->onScroll({Dir::down, 24, Dir::up});
    monitor->onKey(ScrollCaptureTerminalCommand::finish);
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(capturer->captures.size(), 1u);
    // A hold is kept apart from the state, which stays capturing throughout.
    EXPECT_EQ(session->state(), State::capturing());

    session->resumeAfterHold();
    EXPECT_FALSE(session->isHeld());
    EXPECT_TRUE(monitor->running);
    // One start came from start() and one from resuming.
    EXPECT_EQ(monitor->starts, 2);
    monitor->onScroll({Dir::down, 24, Dir::up});
    ASSERT_TRUE(runUntil([&] { return capturer->captures.size() == 2; }));

    // A finish ends the hold without taking the keys again.
    session->holdForSaving();
    auto finish = session->finish();
    ASSERT_TRUE(runUntil([&] { return session->state() == State::finishing(); }));
    EXPECT_FALSE(session->isHeld());
    EXPECT_FALSE(monitor->running);
    capturer->captures[1]->answer(solidImage(300, 200));
    ASSERT_TRUE(runUntil([&] { return stitcher->finals.size() == 1; }));
    EXPECT_EQ(stitcher->appends.size(), 1u);  // the frame asked for before the hold was dropped
    stitcher->finals[0]->answer(solidImage(300, 400));
    ASSERT_TRUE(runUntil([&] { return finish.isDone(); }));
    EXPECT_EQ(session->state(), State::finished());
}

TEST_F(ScrollCaptureSessionTest, FinishWaitsForTheRunningAppendThenReturnsTheFinalImage) {
    startCapturing();
    stitcher->autoPreview = solidImage(3, 4);
    monitor->onScroll({Dir::down, 24, Dir::up});
    ASSERT_TRUE(runUntil([&] { return capturer->captures.size() == 1; }));
    capturer->captures[0]->answer(solidImage(300, 200));
    // Append 0 was the frozen image; append 1 is left unanswered so that finish() has something to
    // wait for.
    ASSERT_TRUE(runUntil([&] { return stitcher->appends.size() == 2; }));

    auto finish = session->finish();
    ASSERT_TRUE(runUntil([&] { return session->state() == State::finishing(); }));
    EXPECT_EQ(monitor->stops, 1);
    // A finish that did not wait would ask for the final image within this time.
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(stitcher->finals.empty());  // the append still runs
    stitcher->appends[1]->answer(appendUpdate(Kind::appended, Dir::down, 40, 240));
    ASSERT_TRUE(runUntil([&] { return stitcher->finals.size() == 1; }));
    stitcher->finals[0]->answer(solidImage(300, 240));
    ASSERT_TRUE(runUntil([&] { return finish.isDone(); }));
    ASSERT_TRUE(finish.result()->has_value());
    EXPECT_EQ((*finish.result())->pixelHeight(), 240);
    EXPECT_EQ(session->state(), State::finished());
    // The stitcher is released on success. After a failed finish it is kept, as it holds the
    // frames for another try.
    EXPECT_FALSE(session->hasStitcher());
    EXPECT_EQ(logger.find("scroll_session_finished")->metadata.at("final_height"), "240.0");
    EXPECT_EQ(logger.sessionsEnded, 1);
}

// A failed finish pauses with the frames kept and reports the pause; finishing again works.
TEST_F(ScrollCaptureSessionTest, AFailedFinishReturnsToPausedWithTheFramesKept) {
    startCapturing();
    auto first = session->finish();
    ASSERT_TRUE(runUntil([&] { return stitcher->finals.size() == 1; }));
    stitcher->finals[0]->answer(std::unexpected(
        ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError::stitchedImageAllocation)));
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    ASSERT_FALSE(first.result()->has_value());
    const auto paused = State::paused(ScrollCapturePauseReason::captureFailure);
    EXPECT_EQ(session->state(), paused);
    EXPECT_EQ(states().back(), paused);  // the coordinator learns of it
    EXPECT_TRUE(session->hasStitcher());
    // finish() stops the monitor, so a failure has to start it again for the user to go on.
    EXPECT_TRUE(monitor->running);
    EXPECT_EQ(logger.find("scroll_session_finish_failed")->metadata.at("error_type"),
              "ScrollCaptureBridgeError");
    // The diagnostic session stays open after a failed finish and ends only with the capture.
    EXPECT_EQ(logger.sessionsEnded, 0);

    auto second = session->finish();
    ASSERT_TRUE(runUntil([&] { return stitcher->finals.size() == 2; }));
    stitcher->finals[1]->answer(solidImage(300, 200));
    ASSERT_TRUE(runUntil([&] { return second.isDone(); }));
    EXPECT_TRUE(second.result()->has_value());
    EXPECT_EQ(session->state(), State::finished());
}

// Cancelling the caller's task and cancelling the session must lead to the same end: the stitcher
// is told to stop writing, the session becomes cancelled and one cancelled event is logged.
TEST_F(ScrollCaptureSessionTest, ACancelledPNGExportEndsTheCaptureCancelled) {
    enum class Way { cancelTheTask, cancelTheSession };
    for (Way way : {Way::cancelTheTask, Way::cancelTheSession}) {
        SCOPED_TRACE(int(way));
        stitcher = std::make_shared<FakeStitcher>();
        logger.events.clear();
        session = make(true);
        startCapturing();
        auto write = session->finishWritingPNG("/tmp/out.png", {});
        ASSERT_TRUE(runUntil([&] { return stitcher->exports.size() == 1; }));
        if (way == Way::cancelTheTask) {
            write.cancel();
        } else {
            session->cancel();
        }
        // The request to stop may arrive more than once, so only a lower bound is checked.
        ASSERT_TRUE(runUntil([&] { return stitcher->cancelPNGWriteCalls >= 1; }));
        // The export still has to return. Its pngExportCancelled error is turned into the general
        // cancellation error and does not pause the session, unlike other export errors.
        stitcher->exports[0]->answer(std::unexpected(
            ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError::pngExportCancelled)));
        ASSERT_TRUE(runUntil([&] { return write.isDone(); }));
        EXPECT_EQ(write.result()->error(), ScrollCaptureError::cancellation());
        EXPECT_EQ(session->state(), State::cancelled());
        EXPECT_FALSE(session->hasStitcher());
        ASSERT_EQ(logger.count("scroll_session_cancelled"), 1);
        if (way == Way::cancelTheTask) {
            EXPECT_EQ(logger.find("scroll_session_cancelled")->metadata.at("completion_mode"), "direct_png");
        }
    }
}

TEST_F(ScrollCaptureSessionTest, APNGExportThatFailsOtherwisePausesAndADirectFinishSucceeds) {
    startCapturing();
    auto write = session->finishWritingPNG("/tmp/out.png", {});
    ASSERT_TRUE(runUntil([&] { return stitcher->exports.size() == 1; }));
    // An encoding error is a real failure, so the session pauses and a second export may follow.
    stitcher->exports[0]->answer(
        std::unexpected(ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError::pngEncoding)));
    ASSERT_TRUE(runUntil([&] { return write.isDone(); }));
    EXPECT_EQ(session->state(), State::paused(ScrollCapturePauseReason::captureFailure));
    EXPECT_EQ(logger.find("scroll_session_finish_failed")->metadata.at("completion_mode"), "direct_png");

    auto again = session->finishWritingPNG("/tmp/out.png", {});
    ASSERT_TRUE(runUntil([&] { return stitcher->exports.size() == 2; }));
    stitcher->exports[1]->answer({});
    ASSERT_TRUE(runUntil([&] { return again.isDone(); }));
    EXPECT_TRUE(again.result()->has_value());
    EXPECT_EQ(session->state(), State::finished());
    EXPECT_EQ(logger.find("scroll_session_finished")->metadata.at("completion_mode"), "direct_png");
}

TEST_F(ScrollCaptureSessionTest, CancelAndFinishOutsideTheirStates) {
    // Idle: finish is refused; cancel reports once and writes no event (no diagnostic session).
    auto finish = session->finish();
    ASSERT_TRUE(runUntil([&] { return finish.isDone(); }));
    EXPECT_EQ(finish.result()->error(), ScrollCaptureError::invalidState(State::idle()));
    session->cancel();
    // The second cancel finds the session already cancelled and reports nothing, so states() holds
    // a single entry.
    session->cancel();
    EXPECT_EQ(states(), (std::vector<State>{State::cancelled()}));
    EXPECT_TRUE(logger.events.empty());
    // Terminal keys are ignored once the capture ended.
    session->handleTerminalCommand(ScrollCaptureTerminalCommand::cancel);
    EXPECT_TRUE(updatesOf<Update::TerminalCommand>().empty());
}

}  // namespace
}  // namespace tarnix
