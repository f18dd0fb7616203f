/*
 * Runs one scrolling capture from a frozen first picture to a stitched image or a PNG file. A
 * start hands that picture to the stitcher, then the activity monitor reports scrolls; a scroll
 * arms sampling, and each sampling tick takes a frame from the capturer, appends it and reports
 * the result through the presentation callback. Finishing first stops sampling and waits for an
 * append under way, because the stitcher must not get two calls at once. The code interleaves at
 * co_await and inside the presentation callback, where a cancel or finish may slip in, so
 * operations remember generation_ and compare it and state_ before going on. A pause never leads
 * back to capturing: finish or cancel are the ways out.
 */
#include "scroll/scroll_capture_session.h"

#include <cmath>
#include <cstdio>

#include "platform/core/system_log.h"

namespace tarnix {

namespace {

using platform::Image;
using platform::Task;
using State = ScrollCaptureSessionState;
using Update = ScrollCapturePresentationUpdate;

std::string formatOneDecimal(double value) {
    // snprintf cuts a very large number short instead of overrunning the buffer. 812.34 gives
    // "812.3".
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string formatSize(platform::Size size) {
    return "{" + formatOneDecimal(size.width) + ", " + formatOneDecimal(size.height) + "}";
}

// Only a full disk or quota gets its own pause reason. The remaining errors, whether from the
// stitcher or the capturer, are shown as a capture failure.
ScrollCapturePauseReason failureReason(const ScrollCaptureError& error) {
    return error.isOutOfSpace() ? ScrollCapturePauseReason::temporaryStorageFull
                                : ScrollCapturePauseReason::captureFailure;
}

// Takes the raw number the stitcher reports, so both "none" and a number outside the enum count as
// no direction.
bool hasVerticalDirection(int64_t direction) {
    return direction == int64_t(ScrollCaptureDirection::down) ||
           direction == int64_t(ScrollCaptureDirection::up);
}

}  // namespace

// Falls back to the point height when the image reports no pixel height, and never returns less
// than 1, so the result can serve as a viewport height. A point height of 480.5 gives 481; 0.3,
// NaN or infinity give 1.
int64_t scrollCapturePixelHeight(const Image& image) {
    if (image.pixelHeight() > 0) return image.pixelHeight();
    const double rounded = std::round(image.pointSize().height);
    return std::isfinite(rounded) && rounded >= 1 ? int64_t(rounded) : 1;
}

// The session has to be owned by a shared_ptr from the beginning: the operations call
// shared_from_this() and the monitor and sampling callbacks call weak_from_this().
std::shared_ptr<ScrollCaptureSession> ScrollCaptureSession::create(
    ScrollCaptureSeed seed, ScrollCaptureSessionCollaborators collaborators, Presentation presentation) {
    return std::shared_ptr<ScrollCaptureSession>(
        new ScrollCaptureSession(std::move(seed), std::move(collaborators), std::move(presentation)));
}

ScrollCaptureSession::ScrollCaptureSession(ScrollCaptureSeed seed,
                                           ScrollCaptureSessionCollaborators collaborators,
                                           Presentation presentation)
    : seed_(std::move(seed)),
      capturer_(std::move(collaborators.capturer)),
      stitcher_(std::move(collaborators.stitcher)),
      clock_(std::move(collaborators.clock)),
      activityMonitor_(std::move(collaborators.activityMonitor)),
      diagnosticLogger_(collaborators.diagnosticLogger),
      presentation_(std::move(presentation)) {}

// Can run while the sampling loop sleeps, since the loop holds only a weak pointer between ticks.
// During a tick or an operation the coroutine owns the session, so this waits until that has
// ended.
ScrollCaptureSession::~ScrollCaptureSession() {
    if (samplingTask_) samplingTask_->cancel();
    if (activityMonitor_) activityMonitor_->stop();
}

// ---- the operations -------------------------------------------------------------------

Task<ScrollCaptureResult<void>> ScrollCaptureSession::start() {
    // The coroutine receives an owning pointer, so the session outlives its caller's reference
    // until the operation completes. The two finishes do the same.
    return runStart(shared_from_this());
}

Task<ScrollCaptureResult<Image>> ScrollCaptureSession::finish() {
    return runFinish(shared_from_this());
}

Task<ScrollCaptureResult<void>> ScrollCaptureSession::finishWritingPNG(std::filesystem::path destination,
                                                                       std::function<void(double)> progress) {
    return runFinishWritingPNG(shared_from_this(), std::move(destination), std::move(progress));
}

Task<ScrollCaptureResult<void>> ScrollCaptureSession::runStart(Self s) {
    // A session starts once. A second call gets invalidState with the current state and changes
    // nothing.
    if (s->state_ != State::idle()) co_return std::unexpected(ScrollCaptureError::invalidState(s->state_));
    const int64_t generation = s->generation_;
    s->setState(State::preparing());
    // setState() calls the presentation, which may cancel the session before returning. A start
    // overtaken like this returns success without a value, here and at the later checks, so the
    // caller has to look at the state to learn what happened.
    if (s->generation_ != generation || s->state_ != State::preparing())
        co_return ScrollCaptureResult<void>{};

    if (s->diagnosticLogger_ != nullptr) s->diagnosticSession_ = s->diagnosticLogger_->beginCaptureSession();
    const bool detailed = s->diagnosticSession_ && s->diagnosticSession_->isDetailed;
    s->log(DiagnosticLogLevel::info, "scroll_session_started",
           {{"capture_mode", "activity_sampling"},
            {"detailed", detailed ? "true" : "false"},
            {"viewport_height", formatOneDecimal(s->seed_.screenRect.standardized().size.height)},
            {"viewport_width", formatOneDecimal(s->seed_.screenRect.standardized().size.width)}});

    auto stitcher = s->stitcher_;
    if (!stitcher) co_return s->failStart(ScrollCaptureError::invalidState(State::preparing()), generation);

    auto first = co_await stitcher->appendImage(s->seed_.frozenImage);
    if (s->generation_ != generation || s->state_ != State::preparing())
        co_return ScrollCaptureResult<void>{};
    if (!first) co_return s->failStart(first.error(), generation);
    // The stitcher must take the frozen picture as its first frame. Any other kind means there is
    // no base to append to, and the start fails with that kind in the error.
    if (first->kind != int64_t(ScrollCaptureAppendKind::initial)) {
        co_return s->failStart(ScrollCaptureError::initialFrameRejected(first->kind), generation);
    }
    // One tall selection can already exceed the threshold. The flag is set after the update was
    // sent and only if the presentation did not end the start meanwhile; once set, it keeps later
    // appends from announcing the mode again.
    if (first->outputHeight > kSuperLongThreshold && !s->requiresSaveOnlyCompletion_) {
        s->send({Update::EnteredSuperLongMode{first->outputHeight}});
        if (s->generation_ == generation && s->state_ == State::preparing())
            s->requiresSaveOnlyCompletion_ = true;
    }
    // This height stays the viewport part of the previews sent later. If the stitcher reports 1200
    // rows, 1200 is used; if it reports 0, the frozen picture's own pixel height takes its place.
    s->captureViewportPixelHeight_ =
        first->outputHeight >= 1 ? first->outputHeight : scrollCapturePixelHeight(s->seed_.frozenImage);

    auto preview = co_await stitcher->previewImage(kPreviewMaximumHeight);
    if (s->generation_ != generation || s->state_ != State::preparing())
        co_return ScrollCaptureResult<void>{};
    if (!preview) co_return s->failStart(preview.error(), generation);
    const int64_t viewport = s->captureViewportPixelHeight_;
    s->send({Update::Preview{std::move(*preview),
                             ScrollCapturePreviewEdge::bottom,
                             {int(viewport), int(std::max(viewport, first->outputHeight))}}});
    if (s->generation_ != generation || s->state_ != State::preparing())
        co_return ScrollCaptureResult<void>{};

    // Priming is optional and found by the cast; a capturer without it goes straight to capturing.
    if (auto* primer = dynamic_cast<ScrollRegionCapturePriming*>(s->capturer_.get())) {
        // primer is a bare pointer into the capturer, so this copy keeps the object alive across
        // the await.
        auto keepCapturer = s->capturer_;
        auto primed = co_await primer->primeCapture(s->seed_.screenRect);
        if (!primed) {
            if (s->generation_ != generation || s->state_ != State::preparing())
                co_return ScrollCaptureResult<void>{};
            co_return s->failStart(primed.error(), generation);
        }
    }
    // A cancel that came while the capturer was primed leaves the session cancelled: the state
    // is compared before capturing is set, so it never goes back.
    if (s->generation_ != generation || s->state_ != State::preparing())
        co_return ScrollCaptureResult<void>{};
    s->setState(State::capturing());
    // No frame is sampled yet. The first scroll the monitor reports arms sampling, so an untouched
    // page costs no captures.
    if (s->isCapturingIn(generation)) s->startActivityMonitor();
    co_return ScrollCaptureResult<void>{};
}

ScrollCaptureResult<void> ScrollCaptureSession::failStart(const ScrollCaptureError& error,
                                                          int64_t generation) {
    // If the session was cancelled or has otherwise moved on, the late error is dropped and
    // success returned, so that a cancelled session is not turned into a paused one.
    if (generation_ != generation || state_ != State::preparing()) return {};
    stopSampling();
    // The stitcher is left in place, so a session paused here can still be finished or cancelled.
    // The reason is captureFailure even when the disk is full.
    setState(State::paused(ScrollCapturePauseReason::captureFailure));
    logClosingEvent("scroll_session_start_failed", DiagnosticLogLevel::error,
                    {{"error_type", error.typeName()}});
    return std::unexpected(error);
}

Task<ScrollCaptureResult<Image>> ScrollCaptureSession::runFinish(Self s) {
    platform::systemLog("tarnix scroll-capture session finish requested state=" + toString(s->state_));
    auto begun = s->beginFinishing();
    if (!begun) co_return std::unexpected(begun.error());
    const int64_t generation = begun->generation;
    auto stitcher = std::move(begun->stitcher);
    // The stopped loop may still be inside a tick that awaits a frame or an append. The stitcher
    // may be used only after it has ended.
    if (begun->sampling) co_await *begun->sampling;
    // Covers the tick a scroll starts at once: its task is not stored, so awaiting the loop's task
    // alone would miss an append running there.
    co_await waitForStitchAppendToFinish(s);
    if (platform::isCurrentTaskCancelled()) {
        // Cancelling the task of this finish does not end the session. It goes back to paused with
        // its stitcher, and finish can be called again; a cancelled direct PNG export ends it
        // instead.
        co_return std::unexpected(s->failFinish(ScrollCaptureError::cancellation(), generation, false));
    }
    auto image = co_await stitcher->finalImage();
    if (!image) co_return std::unexpected(s->failFinish(image.error(), generation, false));

    platform::systemLog("tarnix scroll-capture stitcher produced final image size=" +
                        formatSize(image->pointSize()));
    s->stitcher_.reset();
    s->setState(State::finished());
    if (s->generation_ != generation || s->state_ != State::finished()) {
        co_return std::unexpected(ScrollCaptureError::operationCancelled());
    }
    s->logClosingEvent("scroll_session_finished", DiagnosticLogLevel::info,
                       {{"final_height", formatOneDecimal(image->pointSize().height)},
                        {"final_width", formatOneDecimal(image->pointSize().width)}});
    co_return std::move(*image);
}

// The steps both finishes open with: only from capturing or paused with a stitcher; a new
// generation, sampling and the monitor stopped, the state finishing. The caller awaits the
// stopped sampling task before it touches the stitcher.
ScrollCaptureResult<ScrollCaptureSession::FinishingStart> ScrollCaptureSession::beginFinishing() {
    if (!(state_ == State::capturing() || state_.isPaused()) || !stitcher_) {
        return std::unexpected(ScrollCaptureError::invalidState(state_));
    }
    // Finishing ends a hold too, so a later resumeAfterHold() finds nothing to resume and cannot
    // restart the monitor.
    held_ = false;
    // Braced initializers run from left to right: the generation rises before sampling is stopped,
    // so a tick that wakes up already sees itself outdated and drops its frame. The copied
    // stitcher pointer stays valid if cancel() resets the member.
    FinishingStart begun{++generation_, stitcher_, stopSampling()};
    if (activityMonitor_) activityMonitor_->stop();
    setState(State::finishing());
    // The presentation may have cancelled the session while it was told of the finishing state.
    if (generation_ != begun.generation || state_ != State::finishing()) {
        return std::unexpected(ScrollCaptureError::operationCancelled());
    }
    return begun;
}

ScrollCaptureError ScrollCaptureSession::failFinish(const ScrollCaptureError& error, int64_t generation,
                                                    bool directPNG) {
    // Another call has taken over the session, so its state is left alone and the error is only
    // passed on.
    if (generation_ != generation || state_ != State::finishing()) return error;
    // A direct PNG's full disk is told by the coordinator (it may be the destination's).
    const auto paused =
        State::paused(directPNG ? ScrollCapturePauseReason::captureFailure : failureReason(error));
    // The stitcher is kept: the frames stitched so far stay, and a second finish may succeed.
    setState(paused);
    // beginFinishing() stopped the monitor. It runs again so that the finish and cancel keys work
    // while paused; scrolls are ignored in that state.
    if (generation_ == generation && state_ == paused) startActivityMonitor();
    DiagnosticMetadata metadata{{"error_type", error.typeName()}};
    if (directPNG) metadata["completion_mode"] = "direct_png";
    // A plain log entry, not a closing event: the diagnostic session stays open for a second
    // finish.
    log(DiagnosticLogLevel::error, "scroll_session_finish_failed", std::move(metadata));
    return error;
}

Task<ScrollCaptureResult<void>> ScrollCaptureSession::runFinishWritingPNG(
    Self s, std::filesystem::path destination, std::function<void(double)> progress) {
    platform::systemLog("tarnix scroll-capture session direct PNG finish requested state=" +
                        toString(s->state_));
    auto begun = s->beginFinishing();
    if (!begun) co_return std::unexpected(begun.error());
    const int64_t generation = begun->generation;
    auto stitcher = std::move(begun->stitcher);

    // Cancelling this task stops the export at once, wherever it is.
    if (!platform::setCurrentTaskCancelHook([stitcher] { stitcher->cancelPNGWrite(); })) {
        // The hook could not be set, which is handled as a task that is already cancelled: no
        // export is begun.
        co_return std::unexpected(s->failPNGExport(stitcher, generation, ScrollCaptureError::cancellation()));
    }
    if (begun->sampling) co_await *begun->sampling;
    co_await waitForStitchAppendToFinish(s);
    if (platform::isCurrentTaskCancelled()) {
        // The hook owns a reference to the stitcher, so it is removed on the way out; left in
        // place, it could also call cancelPNGWrite() after this operation is over.
        platform::setCurrentTaskCancelHook(nullptr);
        co_return std::unexpected(s->failPNGExport(stitcher, generation, ScrollCaptureError::cancellation()));
    }
    // Lets cancel() reach the running export. The member is set for the time of the write only,
    // and the comparison after it clears just this export's own entry.
    s->exportingStitcher_ = stitcher;
    auto written = co_await stitcher->writePNG(std::move(destination), std::move(progress));
    if (s->exportingStitcher_ == stitcher) s->exportingStitcher_.reset();
    platform::setCurrentTaskCancelHook(nullptr);
    if (!written) co_return std::unexpected(s->failPNGExport(stitcher, generation, written.error()));

    s->stitcher_.reset();
    s->setState(State::finished());
    if (s->generation_ != generation || s->state_ != State::finished()) {
        co_return std::unexpected(
            s->failPNGExport(stitcher, generation, ScrollCaptureError::operationCancelled()));
    }
    s->logClosingEvent("scroll_session_finished", DiagnosticLogLevel::info,
                       {{"completion_mode", "direct_png"}});
    co_return ScrollCaptureResult<void>{};
}

ScrollCaptureError ScrollCaptureSession::failPNGExport(const std::shared_ptr<ScrollStitching>& stitcher,
                                                       int64_t generation, const ScrollCaptureError& error) {
    // A cancelled task counts as a cancellation even if the write reported some other error, so
    // the user is not shown a failure caused by their own cancel.
    const bool cancelled = error.isCancellation() || platform::isCurrentTaskCancelled();
    if (!cancelled) return failFinish(error, generation, true);
    // Unlike an ordinary failure, which goes through failFinish() and keeps the frames, a
    // cancellation gives the stitcher up, and the session cannot be finished again. If cancel()
    // was first, the state is already cancelled and no second update or log entry is made.
    stitcher->cancelPNGWrite();
    stitcher_.reset();
    if (generation_ == generation && state_ == State::finishing()) {
        setState(State::cancelled());
        logClosingEvent("scroll_session_cancelled", DiagnosticLogLevel::info,
                        {{"completion_mode", "direct_png"}});
    }
    return ScrollCaptureError::cancellation();
}

// Returns the seed in any state, so the caller can go back to the frozen picture. On a session
// already finished or cancelled it does nothing else.
ScrollCaptureSeed ScrollCaptureSession::cancel() {
    held_ = false;
    if (state_ != State::finished() && state_ != State::cancelled()) {
        // Makes running operations outdated before anything is stopped. They are not awaited: each
        // keeps its own stitcher reference and finds the new generation at its next check.
        ++generation_;
        stopSampling();
        if (activityMonitor_) activityMonitor_->stop();
        // A running export is stopped now; the engine removes its part file.
        if (exportingStitcher_) exportingStitcher_->cancelPNGWrite();
        stitcher_.reset();
        setState(State::cancelled());
        logClosingEvent("scroll_session_cancelled", DiagnosticLogLevel::info);
    }
    return seed_;
}

void ScrollCaptureSession::holdForSaving() {
    // State and generation stay as they are, so the hold can be undone. An append that had already
    // begun runs to its end and is still reported.
    if (held_ || !(state_ == State::capturing() || state_.isPaused())) return;
    held_ = true;
    // A tick already waiting for its frame drops it: sampling is no longer armed.
    stopSampling();
    if (activityMonitor_) activityMonitor_->stop();
}

void ScrollCaptureSession::resumeAfterHold() {
    if (!held_) return;
    held_ = false;
    // Sampling starts again with the next scroll, as after the capture's start.
    if (state_ == State::capturing() || state_.isPaused()) startActivityMonitor();
}

// ---- scrolls, keys and sampling -------------------------------------------------------

void ScrollCaptureSession::startActivityMonitor() {
    if (!activityMonitor_) return;
    // The monitor belongs to the session, so handlers with an owning pointer would form a cycle
    // and neither would ever be freed.
    std::weak_ptr<ScrollCaptureSession> weak = weak_from_this();
    activityMonitor_->start(
        [weak](ScrollCaptureScrollActivity activity) {
            if (auto s = weak.lock()) s->handleScrollActivity(activity);
        },
        [weak](ScrollCaptureTerminalCommand command) {
            if (auto s = weak.lock()) s->handleTerminalCommand(command);
        });
}

void ScrollCaptureSession::handleScrollActivity(ScrollCaptureScrollActivity activity) {
    if (state_ != State::capturing() || held_) return;
    // Scroll events without direction or distance move nothing in the preview and are not
    // reported, but they still arm sampling below.
    if (activity.direction != ScrollCaptureDirection::none && activity.distance > 0) {
        send({Update::ViewportScroll{activity}});
    }
    armSampling(activity.direction);
}

void ScrollCaptureSession::handleTerminalCommand(ScrollCaptureTerminalCommand command) {
    if (held_) return;
    // Keys are passed on while paused as well, since finishing or cancelling is then all that is
    // left to do. The session does not act on the command itself.
    if (state_ == State::capturing() || state_.isPaused()) send({Update::TerminalCommand{command}});
}

void ScrollCaptureSession::armSampling(ScrollCaptureDirection direction) {
    // Checked again although the scroll handler did so, because the presentation was called in
    // between and may have cancelled or held the session.
    if (state_ != State::capturing() || held_) return;
    // A scroll without direction keeps the last known one as the hint for the stitcher.
    if (direction != ScrollCaptureDirection::none) preferredDirection_ = direction;
    // Only the change from unarmed to armed drops buffered frames, as they may show the page from
    // before this scroll. Doing it on each scroll event would throw away fresh frames.
    if (!isSamplingArmed_) {
        if (auto* buffering = dynamic_cast<ScrollRegionCaptureBuffering*>(capturer_.get())) {
            buffering->discardBufferedFrames();
        }
    }
    isSamplingArmed_ = true;
    ensureSamplingLoop();
    // Takes a frame now instead of after the first sampling interval. If a tick is already
    // running, it is left to do the work.
    if (direction != ScrollCaptureDirection::none && !tickInProgress_) runImmediateTick(weak_from_this());
}

void ScrollCaptureSession::ensureSamplingLoop() {
    if (currentSamplingLoopID_) return;
    // The number tells a stopped loop that it has been replaced. If loop 1 is stopped and a scroll
    // starts loop 2, loop 1 wakes, sees 2 instead of 1 and leaves the new loop's task alone.
    const uint64_t id = ++nextSamplingLoopID_;
    currentSamplingLoopID_ = id;
    samplingTask_ = runSamplingLoop(weak_from_this(), id);
}

// Returns the cancelled task so that a finish can await its end; other callers drop it. Clearing
// the loop number here lets the next scroll start a new loop without waiting for the old one.
std::optional<Task<void>> ScrollCaptureSession::stopSampling() {
    isSamplingArmed_ = false;
    currentSamplingLoopID_.reset();
    auto task = std::move(samplingTask_);
    samplingTask_.reset();
    if (task) task->cancel();
    if (samplingSleep_) samplingSleep_->cancel();
    samplingSleep_.reset();
    return task;
}

Task<void> ScrollCaptureSession::runSamplingLoop(std::weak_ptr<ScrollCaptureSession> weak, uint64_t id) {
    for (;;) {
        if (platform::isCurrentTaskCancelled()) break;
        std::shared_ptr<ScrollCaptureClock> clock;
        std::optional<Task<bool>> sleeping;
        // The session is locked only to begin the sleep and released before awaiting it, so a
        // sleeping loop does not keep it alive. The local clock pointer lasts through the sleep.
        if (auto s = weak.lock()) {
            clock = s->clock_;
            if (!clock) break;
            // Kept so that stopSampling() can end the sleep at once.
            sleeping = clock->sleep(kSamplingInterval);
            s->samplingSleep_ = sleeping;
        } else {
            co_return;
        }
        const bool slept = co_await *sleeping;
        if (!slept || platform::isCurrentTaskCancelled()) break;
        {
            auto s = weak.lock();
            if (!s || !s->isSamplingArmed_) break;
            co_await performSamplingTick(s);
        }
    }
    if (auto s = weak.lock(); s && s->currentSamplingLoopID_ == id) {
        s->samplingTask_.reset();
        s->currentSamplingLoopID_.reset();
    }
}

Task<void> ScrollCaptureSession::runImmediateTick(std::weak_ptr<ScrollCaptureSession> weak) {
    if (auto s = weak.lock()) co_await performSamplingTick(s);
}

Task<void> ScrollCaptureSession::performSamplingTick(Self s) {
    // One tick at a time: the loop and a scroll's immediate tick can both arrive here, and the
    // second leaves at once, so two appends never overlap.
    if (!s->isSamplingArmed_ || s->tickInProgress_ || s->state_ != State::capturing()) co_return;
    const int64_t generation = s->generation_;
    s->tickInProgress_ = true;
    platform::systemLog("tarnix scroll-capture sampling awaiting changed frame",
                        platform::SystemLogLevel::debug);

    std::optional<ScrollCaptureError> failure;
    auto capturer = s->capturer_;
    auto frame = co_await capturer->captureImage(s->seed_.screenRect);
    if (!frame) {
        // The world may have changed while the frame was awaited. A frame that arrives after a
        // hold, finish, cancel or pause is dropped without an error.
        failure = frame.error();
    } else if (s->generation_ == generation && s->isSamplingArmed_ && s->state_ == State::capturing() &&
               s->stitcher_) {
        auto stitcher = s->stitcher_;
        platform::systemLog(std::string("tarnix scroll-capture sampling frame direction=") +
                                std::string(toString(s->preferredDirection_)),
                            platform::SystemLogLevel::debug);
        // There is no await between the check above and this flag. A finish therefore either makes
        // the tick drop its frame or sees the flag and waits. It stays set through the handling of
        // the result, which may ask the stitcher for a preview.
        s->stitchAppendInProgress_ = true;
        auto update = co_await stitcher->appendImage(std::move(*frame), s->preferredDirection_, 0.0);
        if (!update) {
            failure = update.error();
        } else {
            platform::systemLogf(
                "tarnix scroll-capture append kind=%s direction=%s confidence=%.3f appendedHeight=%ld",
                appendKindName(update->kind).c_str(),
                std::string(toString(ScrollCaptureDirection(update->direction))).c_str(), update->confidence,
                long(update->appendedHeight));
            s->logStitchResult(*update, "sampling");
            // The presentation may finish or cancel while it receives the append. A changed
            // generation or state means the result is no longer this tick's to handle.
            const State remembered = s->state_;
            s->send({Update::Append{*update}});
            if (s->generation_ == generation && s->state_ == remembered) {
                auto handled = co_await handleAppendResult(s, stitcher, *update, generation);
                if (!handled) failure = handled.error();
            }
        }
    }
    if (failure) {
        platform::systemLog("tarnix scroll-capture sampling failed: " + failure->description());
        // A failure that arrives after a finish or cancel is only written to the system log. The
        // monitor keeps running in the pause, so that keys still come through.
        if (s->isCapturingIn(generation)) {
            s->stopSampling();
            s->setState(State::paused(failureReason(*failure)));
            s->log(DiagnosticLogLevel::error, "scroll_sampling_failed",
                   {{"error_type", failure->typeName()}});
        }
    }
    // Reached on each path once the tick has begun; an early return above would block later ticks
    // and leave a finish waiting forever. The call after it is harmless if no append took place.
    s->tickInProgress_ = false;
    s->finishStitchAppend();
}

Task<ScrollCaptureResult<void>> ScrollCaptureSession::handleAppendResult(
    Self s, std::shared_ptr<ScrollStitching> stitcher, ScrollCaptureAppendUpdate update, int64_t generation) {
    if (update.outputHeight > kSuperLongThreshold && !s->requiresSaveOnlyCompletion_) {
        s->send({Update::EnteredSuperLongMode{update.outputHeight}});
        if (s->isCapturingIn(generation)) s->requiresSaveOnlyCompletion_ = true;
    }
    bool wantsPreview = false;
    // The kind is a raw number from the stitcher. One that matches no case ends in the default
    // branch as an error, and the tick then pauses the session.
    switch (ScrollCaptureAppendKind(update.kind)) {
        case ScrollCaptureAppendKind::appended:
            // Without a direction the edge at which the preview grew is unknown, so the append is
            // treated as a failure.
            if (!hasVerticalDirection(update.direction)) {
                co_return std::unexpected(ScrollCaptureError::acceptedAppendWithoutDirection());
            }
            if (s->currentWarning_) {
                s->setWarning(std::nullopt);
                if (!s->isCapturingIn(generation)) co_return ScrollCaptureResult<void>{};
            }
            wantsPreview = true;
            break;
        case ScrollCaptureAppendKind::unchanged:
        case ScrollCaptureAppendKind::alreadyCaptured:
            // The frame was recognised, so a doubt about matching is settled; a different warning
            // stays. The picture did not grow, hence no new preview.
            if (s->currentWarning_ == ScrollCaptureMatchWarning::lowConfidence) s->setWarning(std::nullopt);
            break;
        case ScrollCaptureAppendKind::marginsAdjusted:
            if (s->currentWarning_) {
                s->setWarning(std::nullopt);
                if (!s->isCapturingIn(generation)) co_return ScrollCaptureResult<void>{};
            }
            // Such an update may add no rows. With appendedHeight 0 only the warning is cleared;
            // with 40 and a direction of down a new preview is fetched.
            wantsPreview = update.appendedHeight > 0 && hasVerticalDirection(update.direction);
            break;
        case ScrollCaptureAppendKind::rejected:
            // Sent on the change only, so ten rejected frames in a row give one warning. Sampling
            // goes on, and a later match clears it.
            if (s->currentWarning_ != ScrollCaptureMatchWarning::lowConfidence) {
                s->setWarning(ScrollCaptureMatchWarning::lowConfidence);
            }
            break;
        case ScrollCaptureAppendKind::limitReached:
            s->stopSampling();
            s->setState(State::paused(ScrollCapturePauseReason::resourceLimit));
            break;
        case ScrollCaptureAppendKind::initial:
        default:
            co_return std::unexpected(ScrollCaptureError::initialFrameRejected(update.kind));
    }
    if (!wantsPreview) co_return ScrollCaptureResult<void>{};

    auto preview = co_await stitcher->previewImage(kPreviewMaximumHeight);
    if (!preview) co_return std::unexpected(preview.error());
    const int64_t viewport = s->captureViewportPixelHeight_;
    const auto edge = update.direction == int64_t(ScrollCaptureDirection::up)
                          ? ScrollCapturePreviewEdge::top
                          : ScrollCapturePreviewEdge::bottom;
    // The total height never falls below the viewport: a viewport of 900 with 2400 rows gives
    // {900, 2400}, and with 700 rows {900, 900}.
    s->send({Update::Preview{
        std::move(*preview), edge, {int(viewport), int(std::max(viewport, update.outputHeight))}}});
    // Checked after the preview, so the rows that crossed the limit are shown and kept. A height
    // exactly at the limit does not pause.
    if (s->isCapturingIn(generation) && update.outputHeight > kMaximumOutputHeight) {
        s->stopSampling();
        s->setState(State::paused(ScrollCapturePauseReason::maximumHeightReached));
    }
    co_return ScrollCaptureResult<void>{};
}

Task<void> ScrollCaptureSession::waitForStitchAppendToFinish(Self s) {
    if (!s->stitchAppendInProgress_) co_return;
    // The flag is tested again when the waiter is registered: if the append has ended by then, no
    // one would call a stored resume, so it is called directly.
    std::function<void(std::function<void()>)> enqueue = [s](std::function<void()> resume) {
        if (s->stitchAppendInProgress_) {
            s->stitchAppendCompletionWaiters_.push_back(std::move(resume));
        } else {
            resume();
        }
    };
    co_await platform::withCompletion<void>(enqueue);
}

void ScrollCaptureSession::finishStitchAppend() {
    stitchAppendInProgress_ = false;
    // The list is emptied before anyone is resumed, because resumed code may run at once and add a
    // waiter, which would disturb the loop over the member.
    auto waiters = std::exchange(stitchAppendCompletionWaiters_, {});
    for (auto& resume : waiters) resume();
}

// ---- reporting ------------------------------------------------------------------------

void ScrollCaptureSession::setState(ScrollCaptureSessionState state) {
    // Stored before it is sent, so a presentation that calls back into the session meets the new
    // state. It may change the state again, and callers that go on must compare afterwards.
    state_ = state;
    send({Update::State{state}});
}

void ScrollCaptureSession::send(ScrollCapturePresentationUpdate update) {
    if (presentation_) presentation_(update);
}

void ScrollCaptureSession::setWarning(std::optional<ScrollCaptureMatchWarning> warning) {
    currentWarning_ = warning;
    send({Update::Warning{warning}});
}

void ScrollCaptureSession::log(DiagnosticLogLevel level, std::string_view event, DiagnosticMetadata metadata,
                               bool detailedOnly) {
    if (diagnosticLogger_ != nullptr) {
        diagnosticLogger_->log(DiagnosticLogCategory::scrollCapture, level, event, std::move(metadata),
                               detailedOnly);
    }
}

void ScrollCaptureSession::logClosingEvent(std::string_view event, DiagnosticLogLevel level,
                                           DiagnosticMetadata metadata) {
    // The first closing event ends the diagnostic session and later ones are skipped. After a
    // failed start, for example, a cancel adds no second closing entry.
    if (!diagnosticSession_) return;
    log(level, event, std::move(metadata));
    if (diagnosticLogger_ != nullptr) diagnosticLogger_->endCaptureSession(*diagnosticSession_);
    diagnosticSession_.reset();
}

void ScrollCaptureSession::logStitchResult(const ScrollCaptureAppendUpdate& update, std::string_view source) {
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%.3f", update.confidence);
    // Logged with the detailed-only flag, as one entry arises for each stitched frame.
    log(DiagnosticLogLevel::debug, "scroll_stitch_result",
        {{"appended_height", std::to_string(update.appendedHeight)},
         {"output_height", std::to_string(update.outputHeight)},
         {"confidence", confidence},
         {"direction", std::string(toString(ScrollCaptureDirection(update.direction)))},
         {"kind", appendKindName(update.kind)},
         {"source", std::string(source)}},
        true);
}

}  // namespace tarnix
