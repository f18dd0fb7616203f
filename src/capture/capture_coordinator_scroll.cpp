// The capture coordinator's scrolling capture: from the overlay's scroll button through the
// target detection, the session and its panels, to the long image (editor, fallback save or a
// PNG written directly for a super-long capture), and back to the overlay when it is cancelled.
//
// Every asynchronous step is one task in scrollCaptureTask_; it holds the coordinator weakly
// and, when it resumes, compares the generation (raised by every accepted start, cancel and
// abandoned start), the phase, the session and the window before it changes anything.

#include <cstdio>
#include <system_error>

#include "capture/capture_coordinator.h"
#include "capture/streaming_scroll_region_capturer.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/paths.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"
#include "platform/ui/file_reveal.h"
#include "scroll/scroll_activity_monitor.h"
#include "scroll/scroll_capture_bridge_worker.h"
#include "scroll/super_long_capture_window_placement.h"

namespace tarnix {

using platform::Image;
using platform::Rect;
using Phase = ScrollCaptureLifecyclePhase;
using Update = ScrollCapturePresentationUpdate;

// The views point at string literals, so they can be kept for as long as the program runs. With no
// default case a compiler can warn when a phase is added but not named here; the final return
// covers a value outside the enumeration.
std::string_view toString(ScrollCaptureLifecyclePhase phase) {
    switch (phase) {
        case Phase::idle:
            return "idle";
        case Phase::starting:
            return "starting";
        case Phase::finishPending:
            return "finishPending";
        case Phase::active:
            return "active";
        case Phase::finishing:
            return "finishing";
        case Phase::cancelling:
            return "cancelling";
    }
    return "unknown";
}

namespace {

// The visible frame of the screen holding the rectangle's centre, else of the first screen it
// meets, else of the main screen; the rectangle itself without screens.
Rect scrollCaptureVisibleFrame(const Rect& rect) {
    // Two passes let the centre win over a mere overlap. With screens spanning x 0 to 1920 and
    // 1920 to 3840, a rectangle from 1800 to 2400 has its centre at 2100 and gets the second
    // screen, although it also meets the first.
    const auto screens = platform::Screen::screens();
    for (const auto& s : screens)
        if (s.frame.contains(rect.center())) return s.visibleFrame;
    for (const auto& s : screens)
        if (!s.frame.intersection(rect).isEmpty()) return s.visibleFrame;
    if (auto main = platform::Screen::main()) return main->visibleFrame;
    return rect;
}

// The text with every placeholder replaced by the value.
std::string withPlaceholder(std::string text, std::string_view placeholder, std::string_view value) {
    // The search goes on behind the inserted value, so a value that itself contains the
    // placeholder is not expanded again. For "{folder}" replaced by "/tmp/{folder}" at position 0,
    // the next search starts at 13. The placeholder must not be empty, since an empty one matches
    // at each position and the loop would not end.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace

// Runs the function when it goes out of scope (a coroutine's co_return included). Outside the
// anonymous namespace: a coroutine member of the coordinator keeps one in its frame.
struct ProceedWhenDone {
    explicit ProceedWhenDone(std::function<void()> f) : proceed(std::move(f)) {}
    // Two copies would run the function twice. Deleting the copy operations also rules out moves,
    // which is why runScrollCaptureFinish constructs its guard in place inside an optional.
    ProceedWhenDone(const ProceedWhenDone&) = delete;
    ProceedWhenDone& operator=(const ProceedWhenDone&) = delete;
    // An empty function is allowed and means there is nothing to run. Without the test, calling it
    // would throw out of a destructor and end the program.
    ~ProceedWhenDone() {
        if (proceed) proceed();
    }
    std::function<void()> proceed;
};

// Fills just the slots that are still empty, so a collaborator handed in by the creator is kept.
// The factories and handlers stored here run later, so what they capture must still exist then.
void CaptureCoordinator::installScrollCaptureDefaults() {
    auto& c = collaborators_;
    if (!c.scrollCaptureSessionFactory) {
        // The factory captures the logger's address and not the coordinator, so sessions depend on
        // the logger alone staying alive.
        DiagnosticLogging* logger = &services_.diagnosticLogger;
        c.scrollCaptureSessionFactory =
            [logger](const ScrollCaptureSeed& seed,
                     std::function<void(const ScrollCapturePresentationUpdate&)> onUpdate)
            -> std::shared_ptr<ScrollCaptureSessionRunning> {
            // The stitcher stays null when no bridge can be created within the byte budget, which
            // is derived from the machine's physical memory. The null pointer is still passed on
            // to ScrollCaptureSession::create.
            std::shared_ptr<ScrollStitching> stitcher;
            if (auto bridge =
                    stitch::ScrollCaptureImageBridge::create(scrollCaptureByteBudget(physicalMemoryBytes())))
                stitcher = std::make_shared<ScrollCaptureBridgeWorker>(std::move(bridge));
            // The capturer, the clock and the activity monitor are made anew for each session, so
            // no state of theirs carries over from one capture to the next.
            ScrollCaptureSessionCollaborators collaborators{
                std::make_shared<StreamingScrollRegionCapturer>(), stitcher,
                std::make_shared<ContinuousScrollCaptureClock>(),
                std::make_shared<ScrollActivityMonitor>(
                    std::make_shared<PlatformScrollEventMonitorRegistrar>()),
                logger};
            return ScrollCaptureSession::create(seed, std::move(collaborators), std::move(onUpdate));
        };
    }
    if (!c.scrollCapturePresentationFactory)
        c.scrollCapturePresentationFactory = &makeScrollCapturePresentationController;
    if (!c.applicationActivator) {
        // Capturing this reference by reference binds the lambda to the service itself and not to
        // the local name, so it remains usable after this function has returned.
        auto& frontmost = services_.frontmostApplication;
        c.applicationActivator = [&frontmost](const platform::RunningApplication& app) {
            frontmost.activate(app);
        };
    }
    if (!c.superLongSaveDestinationProvider) {
        // An empty result means that the dialog was dismissed without a choice;
        // chooseSuperLongDestination then gives the capture back. The lambda may use this because
        // it is stored in the coordinator's own collaborators.
        c.superLongSaveDestinationProvider = [this]() -> std::optional<std::filesystem::path> {
            auto destination =
                services_.savePanel.run(capturePNGSavePanelOptions(services_.filenameProvider));
            if (!destination) return std::nullopt;
            return std::filesystem::path(*destination);
        };
    }
    if (!c.superLongSaveProgressFactory)
        c.superLongSaveProgressFactory = &makeSuperLongCaptureSaveProgressWindowController;
    // Has to be set before the completion handler below, which copies the revealer when it is
    // created. In the other order the handler would keep a null pointer.
    if (!c.fileRevealer) c.fileRevealer = platform::makeFileRevealer();
    // The function is stored, not its result, so the folder is looked up each time a message needs
    // it. The storage check on the next line likewise runs afresh at the start and again before a
    // save.
    if (!c.scrollCaptureTemporaryFolder) c.scrollCaptureTemporaryFolder = &platform::temporaryDirectory;
    if (!c.scrollCaptureStorageCheck) c.scrollCaptureStorageCheck = &platform::checkTemporaryDirectory;
    if (!c.superLongSaveCompletionHandler) {
        c.superLongSaveCompletionHandler = [revealer = c.fileRevealer](const std::filesystem::path& path) {
            platform::systemLog("tarnix scroll-capture super-long PNG saved: " + path.string());
            // Nothing else tells the user where the picture went.
            revealer->reveal(path);
        };
    }
}

// ---- starting --------------------------------------------------------------------------

void CaptureCoordinator::startScrollCapture(ScrollCaptureSeed seed) {
    // A start is accepted only when nothing of an earlier capture is left and there is an overlay
    // to work in. A second press of the scroll button therefore does nothing.
    if (scrollCapturePhase_ != Phase::idle || scrollCaptureSession_ || scrollCapturePresentation_ ||
        scrollCaptureTask_ || !overlayWindow_) {
        return;
    }
    // Checked before any state changes: a refused start leaves the phase idle and the generation
    // as it was. tellScrollCaptureStorageUnusable relies on that idle phase when it decides
    // whether to bring the overlay back.
    if (auto storage = collaborators_.scrollCaptureStorageCheck(); !storage) {
        tellScrollCaptureStorageUnusable(storage.error());
        return;
    }
    scrollCaptureFinishPending_ = false;
    if (superLongWarning_) superLongWarning_->window().orderOut();
    superLongWarning_.reset();
    scrollCaptureSuperLongModePresented_ = false;
    scrollCapturePhase_ = Phase::starting;
    overlayWindow_->setScrollCaptureCapturing();
    // Raising the number makes callbacks of earlier captures stale. If it goes from 4 to 5, an
    // update still carrying 4 is dropped by handleScrollCaptureUpdate.
    const uint64_t generation = ++scrollCaptureGeneration_;
    // An application recorded earlier is kept; the resolver is asked only when there is none.
    // Without a positive process identifier pid stays empty, and the target resolution skips
    // detection and uses the user's own selection.
    if (!captureTargetApplication_) captureTargetApplication_ = collaborators_.frontmostApplicationResolver();
    std::optional<int32_t> pid;
    if (captureTargetApplication_ && captureTargetApplication_->processIdentifier > 0) {
        pid = captureTargetApplication_->processIdentifier;
    }
    scrollCaptureTask_ =
        runScrollTargetResolution(lifetime_, overlayWindow_, std::move(seed), generation, pid);
}

// The capture cannot keep its frames anywhere: the overlay goes back to the selection it had,
// and the user is told why, with the overlay hidden (the alert needs the keyboard, which the
// overlay would hold). The alert runs its own event loop: the overlay comes back only when it
// is still this capture's and no capture started meanwhile.
void CaptureCoordinator::tellScrollCaptureStorageUnusable(const std::string& reason) {
    platform::systemLog("tarnix scroll-capture temporary storage unusable: " + reason);
    // A strong reference keeps the window alive through the alert's event loop, during which
    // overlayWindow_ may be cleared or replaced.
    const auto window = overlayWindow_;
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    window->leaveScrollCaptureMode();
    window->orderOut();
    const L10n l{language_};
    const std::string folder = collaborators_.scrollCaptureTemporaryFolder().string();
    collaborators_.alertPresenter(
        {l.text(L10n::Key::scrollCaptureStorageUnusableTitle),
         withPlaceholder(
             withPlaceholder(l.text(L10n::Key::scrollCaptureStorageUnusableDetail), "{folder}", folder),
             "{reason}", reason),
         l.text(L10n::Key::confirm), ""});
    // The coordinator may have been destroyed while the alert was up, so no member may be touched
    // before this test. An expired handle and a handle holding a null pointer both count as gone.
    if (auto alive = weak.lock(); !alive || !*alive) return;
    if (window == overlayWindow_ && scrollCapturePhase_ == Phase::idle && !window->didCompleteSelection())
        window->present();
}

// Takes its arguments by value because a coroutine keeps those copies in its frame; references
// could dangle once it has been suspended. It runs in two halves: the detection, which needs
// little from the coordinator, and then the alignment of the selection on the result.
platform::Task<void> CaptureCoordinator::runScrollTargetResolution(
    std::weak_ptr<CaptureCoordinator*> weak, std::weak_ptr<SelectionOverlayWindow> weakWindow,
    ScrollCaptureSeed seed, uint64_t generation, std::optional<int32_t> processIdentifier) {
    std::optional<Rect> region;
    if (processIdentifier) {
        std::shared_ptr<ScrollCaptureTargetDetecting> detector;
        // The lock ends with this statement and is not held across the await. It keeps the shared
        // pointer cell alive, not the coordinator itself, so the detector is copied out to survive
        // the suspension on its own.
        if (auto self = weak.lock()) detector = (*self)->collaborators_.scrollCaptureTargetDetector;
        if (detector) region = co_await detector->scrollableRegion(seed.screenRect, *processIdentifier);
    }
    auto self = weak.lock();
    auto window = weakWindow.lock();
    if (!self || !window || platform::isCurrentTaskCancelled()) co_return;
    CaptureCoordinator& c = **self;
    // finishPending is accepted besides starting: the user may ask to finish during the detection.
    // The session is then still started, and runScrollSessionStart carries out the waiting finish.
    if (generation != c.scrollCaptureGeneration_ ||
        (c.scrollCapturePhase_ != Phase::starting && c.scrollCapturePhase_ != Phase::finishPending) ||
        window != c.overlayWindow_) {
        co_return;
    }
    // Cleared before beginScrollCaptureSession, which refuses to go on while a task is set and
    // later puts its own task in this place.
    c.scrollCaptureTask_.reset();

    ScrollCaptureSeed finalSeed = seed;
    bool resolved = false;
    SelectionOverlaying* view = window->overlay();
    if (region && view != nullptr) {
        // Two opposite corners are converted instead of an origin and a size, because the window's
        // y axis may run the other way. If the corners come out at y 700 and 300, the height is
        // -400, and standardizing turns that into y 300 with height 400.
        const Rect r = region->standardized();
        const platform::Point a = window->convertPointFromScreen(r.origin);
        const platform::Point b = window->convertPointFromScreen({r.maxX(), r.maxY()});
        const Rect inView = Rect(a, {b.x - a.x, b.y - a.y}).standardized();
        // The overlay may turn the detected region down. The seed then stays the user's selection
        // and the outcome counts as a fallback, just as when nothing was detected.
        if (auto aligned = view->applyResolvedScrollCaptureTarget(inView)) {
            finalSeed = std::move(*aligned);
            resolved = true;
            // The selection has just moved, so the window's output hole has to be brought in line
            // with it.
            window->updateScrollCaptureOutputHole();
        }
    }
    // Marks the fallback for the user, but only while the overlay still has an original selection
    // to show and has not already marked a target as resolved.
    if (!resolved && view != nullptr && view->scrollCaptureOriginalSelectionRect() &&
        view->scrollCaptureTargetVisualState() !=
            SelectionOverlaying::ScrollCaptureTargetVisualState::resolved) {
        view->setScrollCaptureTargetVisualState(
            SelectionOverlaying::ScrollCaptureTargetVisualState::fallback);
    }
    // A pid of -1 in this line means that no process was known and no detection took place.
    platform::systemLogf("tarnix scroll-capture target original=%s final=%s pid=%d result=%s",
                         platform::rectFrameLogText(seed.screenRect).c_str(),
                         platform::rectFrameLogText(finalSeed.screenRect).c_str(),
                         processIdentifier.value_or(-1), resolved ? "resolved" : "fallback");
    c.beginScrollCaptureSession(std::move(finalSeed), window, generation);
}

// Creates the panels and the session, publishes them in the members and launches the start. The
// task, session and presentation slots must be empty on entry, so the caller clears its own task
// first; a stale generation or a replaced window ends the call without effect.
void CaptureCoordinator::beginScrollCaptureSession(ScrollCaptureSeed seed,
                                                   const std::shared_ptr<SelectionOverlayWindow>& window,
                                                   uint64_t generation) {
    if (generation != scrollCaptureGeneration_ ||
        (scrollCapturePhase_ != Phase::starting && scrollCapturePhase_ != Phase::finishPending) ||
        window != overlayWindow_ || scrollCaptureTask_ || scrollCaptureSession_ ||
        scrollCapturePresentation_) {
        return;
    }
    SelectionOverlaying* view = window->overlay();
    const auto frames = view != nullptr ? view->toolbarAndFinishButtonFrames() : std::nullopt;
    // The panels are placed by these frames, so without them the capture cannot go on. No session
    // or panel exists yet, so the start is undone here directly; the raised generation invalidates
    // what still carries the old number.
    if (!frames) {
        ++scrollCaptureGeneration_;
        window->leaveScrollCaptureMode();
        window->present();
        scrollCaptureFinishPending_ = false;
        scrollCapturePhase_ = Phase::idle;
        return;
    }
    const Rect visible = scrollCaptureVisibleFrame(seed.screenRect);
    ScrollCapturePresentationContext context;
    // The frames are in window coordinates, while the panels are placed on the screen, hence the
    // conversion.
    context.geometry = {window->convertRectToScreen(frames->first),
                        window->convertRectToScreen(frames->second)};
    context.selectionFrame = seed.screenRect;
    context.visibleFrame = visible;
    context.language = language_;
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // Carries no generation, unlike the session's update callback below: finishScrollCapture
    // decides by the phase whether a finish is acceptable at that moment.
    context.onFinish = [weak] {
        if (auto self = weak.lock()) (*self)->finishScrollCapture();
    };
    auto presentation = collaborators_.scrollCapturePresentationFactory(context);
    auto session = collaborators_.scrollCaptureSessionFactory(seed, [weak, generation](const Update& update) {
        if (auto self = weak.lock()) (*self)->handleScrollCaptureUpdate(update, generation);
    });
    // Either factory may return null. Nothing has been stored in the members yet, so abandoning
    // restores the overlay, and whichever object was created goes away with its local variable.
    if (!presentation || !session) {
        abandonScrollCaptureStart(generation);
        return;
    }
    // The members are set before the panels are shown and the session starts, because
    // handleScrollCaptureUpdate drops updates while scrollCapturePresentation_ is null.
    scrollCaptureSeed_ = seed;
    scrollCaptureSession_ = session;
    scrollCapturePresentation_ = std::move(presentation);
    // Without a compositing manager the panel over the toolbar shows a picture of the screen
    // there, taken when it comes up: the overlay's toolbar, where the alignment may just have
    // moved it, must be on screen by then.
    window->platformWindow().displayNow();
    scrollCapturePresentation_->show(seed.screenRect, visible);
    returnFocusToScrollCaptureTarget();
    scrollCaptureTask_ = runScrollSessionStart(lifetime_, std::move(session), generation);
}

// The application beneath gets the focus back, so that its keys (Page Down, arrows) scroll it.
void CaptureCoordinator::returnFocusToScrollCaptureTarget() {
    if (captureTargetApplication_ && collaborators_.applicationActivator) {
        collaborators_.applicationActivator(*captureTargetApplication_);
    }
}

// Waits for the session to come up and then either makes the capture active or carries out a
// finish requested meanwhile. The shared pointer in the frame keeps the session alive during the
// wait, even if a cancel clears the member.
platform::Task<void> CaptureCoordinator::runScrollSessionStart(
    std::weak_ptr<CaptureCoordinator*> weak, std::shared_ptr<ScrollCaptureSessionRunning> session,
    uint64_t generation) {
    auto started = co_await session->start();
    auto self = weak.lock();
    if (!self) co_return;
    CaptureCoordinator& c = **self;
    // Nothing is cleaned up here on a mismatch: whoever raised the generation or replaced the
    // session has dealt with the old one already.
    if (generation != c.scrollCaptureGeneration_ || session != c.scrollCaptureSession_) co_return;
    // A failed start is written to the log, and the user gets the overlay back with its selection.
    if (!started) {
        platform::systemLog("tarnix scroll-capture session start failed: " + started.error().description());
        c.abandonScrollCaptureStart(generation);
        co_return;
    }
    if (c.scrollCapturePhase_ == Phase::starting) {
        c.scrollCaptureTask_.reset();
        c.scrollCaptureFinishPending_ = false;
        c.scrollCapturePhase_ = Phase::active;
    } else if (c.scrollCapturePhase_ == Phase::finishPending) {
        // The task has to be cleared first, since finishScrollCapture returns from finishPending
        // while one is set. The pending flag is left true because that same case requires it.
        c.scrollCaptureTask_.reset();
        c.finishScrollCapture();
    }
}

// Ends a start that failed, possibly from inside the task that ran it. The generation rises twice
// on this path, here and in cancelScrollCapture, for example from 5 to 7; only a difference
// matters, not the distance.
void CaptureCoordinator::abandonScrollCaptureStart(uint64_t generation) {
    if (generation != scrollCaptureGeneration_) return;
    ++scrollCaptureGeneration_;
    // Dropped without being cancelled, so that cancelScrollCapture finds no task and does not
    // cancel the one that may be calling it.
    scrollCaptureTask_.reset();
    // cancelScrollCapture accepts this phase, so the shared clean-up runs from here whichever
    // phase the start had reached.
    scrollCapturePhase_ = Phase::cancelling;
    cancelScrollCapture();
}

// ---- updates ---------------------------------------------------------------------------

void CaptureCoordinator::showScrollCaptureMessage(L10n::Key key, bool asPause,
                                                  std::optional<std::filesystem::path> folder,
                                                  std::string reason) {
    scrollCaptureMessageKey_ = key;
    scrollCaptureMessageIsPause_ = asPause;
    scrollCaptureMessageFolder_ = std::move(folder);
    scrollCaptureMessageReason_ = std::move(reason);
    // The text is built from the stored parts. A caller that names no folder gets the temporary
    // one filled in, and a text without placeholders passes through unchanged.
    const std::string text = withPlaceholder(
        withPlaceholder(L10n{language_}.text(key), "{folder}",
                        scrollCaptureMessageFolder_ ? scrollCaptureMessageFolder_->string()
                                                    : collaborators_.scrollCaptureTemporaryFolder().string()),
        "{reason}", scrollCaptureMessageReason_);
    // Only a pause changes the overlay's state. A plain warning, such as one about low confidence,
    // appears in the panels while the capture goes on.
    if (asPause && overlayWindow_) overlayWindow_->setScrollCapturePaused(text);
    if (scrollCapturePresentation_) scrollCapturePresentation_->showWarning(text);
}

// Receives the session's updates and passes them to the overlay and the panels. An update from an
// ended capture carries an old generation and is dropped here, so the branches below can rely on
// the window and the presentation being there.
void CaptureCoordinator::handleScrollCaptureUpdate(const ScrollCapturePresentationUpdate& update,
                                                   uint64_t generation) {
    if (generation != scrollCaptureGeneration_ || !overlayWindow_ || !scrollCapturePresentation_) return;
    if (auto* state = std::get_if<Update::State>(&update.value)) {
        if (state->state.isPaused()) {
            switch (state->state.reason) {
                case ScrollCapturePauseReason::resourceLimit:
                    showScrollCaptureMessage(L10n::Key::scrollCaptureResourceLimit, true);
                    break;
                case ScrollCapturePauseReason::maximumHeightReached:
                    showScrollCaptureMessage(L10n::Key::scrollCaptureMaximumHeight, true);
                    break;
                case ScrollCapturePauseReason::captureFailure:
                    showScrollCaptureMessage(L10n::Key::scrollCaptureFailure, true);
                    break;
                case ScrollCapturePauseReason::temporaryStorageFull:
                    showScrollCaptureMessage(L10n::Key::scrollCaptureTemporaryStorageFull, true);
                    break;
            }
        } else if (state->state == ScrollCaptureSessionState::capturing()) {
            overlayWindow_->setScrollCaptureCapturing();
        }
    } else if (auto* preview = std::get_if<Update::Preview>(&update.value)) {
        platform::systemLogf(
            "tarnix scroll-capture coordinator preview edge=%s image={%g, %g} viewport=%d output=%d",
            toString(preview->edge), preview->image.pointSize().width, preview->image.pointSize().height,
            preview->viewport.viewportHeight, preview->viewport.outputHeight);
        // The overlay shows the height only when both the window and its view are in scroll
        // capture mode and the height is positive. The preview itself goes to the panels in either
        // case.
        SelectionOverlaying* view = overlayWindow_->overlay();
        if (overlayWindow_->scrollCaptureOverlayState().isActive() && view != nullptr &&
            view->scrollCaptureOverlayState().isActive() && preview->viewport.outputHeight > 0) {
            view->setScrollCaptureOutputHeight(preview->viewport.outputHeight);
            view->setNeedsDisplay();
            // The size label may have grown: the window's output follows it.
            overlayWindow_->updateScrollCaptureOutputHole();
        }
        scrollCapturePresentation_->applyPreview(preview->image, preview->edge, preview->viewport);
    } else if (auto* scroll = std::get_if<Update::ViewportScroll>(&update.value)) {
        scrollCapturePresentation_->applyViewportScroll(scroll->activity);
    } else if (auto* warning = std::get_if<Update::Warning>(&update.value)) {
        // An update without a warning withdraws the message shown before, and the stored key goes
        // with it.
        if (!warning->warning) {
            scrollCaptureMessageKey_.reset();
            scrollCapturePresentation_->clearWarning();
        } else {
            // A warning means that the capture is still running, so an overlay that showed a pause
            // is put back to capturing before the message appears.
            overlayWindow_->setScrollCaptureCapturing();
            showScrollCaptureMessage(*warning->warning == ScrollCaptureMatchWarning::lowConfidence
                                         ? L10n::Key::scrollCaptureLowConfidence
                                         : L10n::Key::scrollCaptureNoMovement,
                                     false);
        }
    } else if (auto* command = std::get_if<Update::TerminalCommand>(&update.value)) {
        // Commands from the session take the same routes as the other finish and cancel requests,
        // whose phase checks decide whether they still apply. A command other than finish cancels.
        if (command->command == ScrollCaptureTerminalCommand::finish) {
            finishScrollCapture();
        } else {
            cancelScrollCapture();
        }
    } else if (auto* entered = std::get_if<Update::EnteredSuperLongMode>(&update.value)) {
        presentSuperLongMode(entered->outputHeight);
    }
}

void CaptureCoordinator::presentSuperLongMode(int64_t outputHeight) {
    // Shown once per capture, however often the session reports the mode. The flag is cleared by a
    // new start, by a cancel and when the overlay closes.
    if (scrollCaptureSuperLongModePresented_) return;
    scrollCaptureMessageKey_.reset();
    scrollCaptureSuperLongModePresented_ = true;
    if (scrollCapturePresentation_) scrollCapturePresentation_->clearWarning();
    // A presenter that was handed in replaces the built-in warning window entirely;
    // superLongWarning_ then stays empty, and the places that hide it test for that.
    if (collaborators_.superLongModePresenter) {
        collaborators_.superLongModePresenter(outputHeight);
    } else {
        std::optional<Rect> selection;
        if (scrollCaptureSeed_) selection = scrollCaptureSeed_->screenRect;
        superLongWarning_ = std::make_unique<SuperLongCaptureWarningWindowController>(language_, selection);
        superLongWarning_->showRegardless();
    }
    // Bringing up the notice may take the focus from the application being scrolled, so it is
    // handed back.
    returnFocusToScrollCaptureTarget();
}

// ---- cancelling ------------------------------------------------------------------------

void CaptureCoordinator::cancelScrollCapture() {
    // A cancel while a finish waits for the session to start cancels too: the Escape is not lost.
    if (scrollCapturePhase_ != Phase::starting && scrollCapturePhase_ != Phase::active &&
        scrollCapturePhase_ != Phase::finishPending && scrollCapturePhase_ != Phase::cancelling) {
        return;
    }
    // From here a finish arriving during the teardown is refused by its phase. A cancel in the
    // finishing phase does not get this far: a file being written is stopped through its progress
    // window, whose cancel ends in abortScrollCaptureFinish.
    scrollCapturePhase_ = Phase::cancelling;
    // Raised before the session and the panels are taken down, so updates they still deliver on
    // the way out are ignored.
    ++scrollCaptureGeneration_;
    if (scrollCaptureTask_) scrollCaptureTask_->cancel();
    scrollCaptureTask_.reset();
    closeSuperLongSaveProgress();
    if (scrollCaptureSession_) scrollCaptureSession_->cancel();
    if (scrollCapturePresentation_) scrollCapturePresentation_->stop();
    scrollCapturePresentation_.reset();
    scrollCaptureSession_.reset();
    scrollCaptureSeed_.reset();
    scrollCaptureMessageKey_.reset();
    scrollCaptureSuperLongModePresented_ = false;
    if (superLongWarning_) superLongWarning_->window().orderOut();
    superLongWarning_.reset();
    scrollCaptureFinishPending_ = false;
    // The overlay leaves scroll capture mode before it is presented again, so the user returns to
    // the ordinary selection.
    if (overlayWindow_) {
        overlayWindow_->leaveScrollCaptureMode();
        overlayWindow_->present();
    }
    // Set last: until then startScrollCapture refuses, and no new capture can begin on top of
    // half-cleared state.
    scrollCapturePhase_ = Phase::idle;
}

void CaptureCoordinator::closeSuperLongSaveProgress() {
    if (!superLongSaveProgress_) return;
    // Moved out of the member before closing, so a call that comes back here during close finds
    // the member empty and returns.
    auto progress = std::move(superLongSaveProgress_);
    progress->close();
}

// ---- finishing -------------------------------------------------------------------------

void CaptureCoordinator::finishScrollCapture() {
    // The view is copied into a string because %s needs a terminated text, which a string_view
    // does not promise. The copy lives until the call has returned.
    platform::systemLogf(
        "tarnix scroll-capture coordinator finish requested phase=%s task=%s session=%s presentation=%s",
        std::string(toString(scrollCapturePhase_)).c_str(), scrollCaptureTask_ ? "active" : "nil",
        scrollCaptureSession_ ? "present" : "nil", scrollCapturePresentation_ ? "present" : "nil");
    switch (scrollCapturePhase_) {
        case Phase::starting:
            // The session is not ready to finish, so the wish is only noted. runScrollSessionStart
            // sees the phase once the session is up and calls this method again.
            scrollCaptureFinishPending_ = true;
            scrollCapturePhase_ = Phase::finishPending;
            return;
        case Phase::active:
            if (scrollCaptureTask_) {
                scrollCaptureFinishPending_ = true;
                scrollCapturePhase_ = Phase::finishPending;
                return;
            }
            break;
        case Phase::finishPending:
            // Further presses during the wait stop here because the start task is still set. The
            // call from runScrollSessionStart passes, having cleared the task and left the flag
            // true.
            if (!scrollCaptureFinishPending_ || scrollCaptureTask_) return;
            break;
        case Phase::idle:
        case Phase::finishing:
        case Phase::cancelling:
            return;
    }
    if (!scrollCaptureSession_ || !scrollCaptureSeed_ || !scrollCapturePresentation_) return;
    if (superLongWarning_) superLongWarning_->window().orderOut();
    superLongWarning_.reset();

    std::optional<std::filesystem::path> destination;
    // Such a capture ends as a file and not as an image in memory, so it needs a path first. In
    // runScrollCaptureFinish an empty destination selects the image route.
    if (scrollCaptureSession_->requiresSaveOnlyCompletion()) {
        destination = chooseSuperLongDestination();
        // The dialog was dismissed or the capture ended meanwhile, and chooseSuperLongDestination
        // has dealt with both. The coordinator itself may be gone by now, so no member may be
        // touched here. A capture that lives on keeps its phase, active or finishPending, and
        // accepts another finish.
        if (!destination) return;
        // The picture is composed in the temporary folder before it is written: a folder made
        // unusable since the start is told as the start tells it (a folder merely removed is
        // made again by the check), and the capture stays.
        if (auto storage = collaborators_.scrollCaptureStorageCheck(); !storage) {
            platform::systemLog("tarnix scroll-capture temporary storage unusable: " + storage.error());
            log(DiagnosticLogCategory::scrollCapture, DiagnosticLogLevel::error, "super_long_save_failed",
                {{"folder", "temporary"}, {"out_of_space", "false"}, {"reason", storage.error()}});
            // The dialog left the session held and the panels hidden; they are restored first so
            // that the message can be seen.
            giveBackScrollCaptureAfterSaveDialog();
            showScrollCaptureMessage(L10n::Key::scrollCaptureSaveStorageUnusable, false, std::nullopt,
                                     storage.error());
            return;
        }
    }
    platform::systemLog("tarnix scroll-capture coordinator entering finishing");
    // From here on both finishScrollCapture and cancelScrollCapture refuse by the phase, so
    // nothing starts a second finish or tears the session down under the running one.
    scrollCapturePhase_ = Phase::finishing;
    scrollCaptureFinishPending_ = false;
    if (destination) {
        // A write killed midway leaves its hidden part file beside the picture: removed here
        // once it is old enough that nothing can still be writing it.
        platform::removeStaleTemporaries(destination->has_parent_path() ? destination->parent_path() : ".",
                                         ".png", std::chrono::hours(1));
        SuperLongSaveProgressContext context;
        context.destination = *destination;
        context.selectionFrame = scrollCaptureSeed_->screenRect;
        context.language = language_;
        std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
        // Cancels the write itself as well as the task awaiting it. The operation is set by
        // runScrollCaptureFinish once the write exists, so it may still be empty here. The
        // coordinator's state is not changed at this point; that follows when the task sees the
        // cancellation.
        context.onCancel = [weak] {
            if (auto self = weak.lock()) {
                if ((*self)->cancelScrollCaptureOperation_) (*self)->cancelScrollCaptureOperation_();
                if ((*self)->scrollCaptureTask_) (*self)->scrollCaptureTask_->cancel();
            }
        };
        // Tells finishSavingBeforeExit that a file is being written; it is cleared when the write
        // has ended, whatever the result.
        superLongSaveWriting_ = true;
        superLongSaveProgress_ = collaborators_.superLongSaveProgressFactory(context);
        frozenDesktopImage_.reset();
        // The factory may return nothing, and the write then runs without a progress window.
        if (superLongSaveProgress_) superLongSaveProgress_->present();
    }
    // The seed is passed as a copy because completeScrollCaptureFinish needs it after
    // closeOverlayAfterScrollCapture has cleared the member.
    scrollCaptureTask_ = runScrollCaptureFinish(lifetime_, scrollCaptureSession_, destination,
                                                scrollCaptureGeneration_, *scrollCaptureSeed_);
}

// A termination while the PNG of a super-long capture is written waits for the write (the
// user asked for that file and may be logging out); past the grace it cancels the write, whose
// part file the engine removes, so nothing partial stays beside or at the destination.
void CaptureCoordinator::finishSavingBeforeExit(std::chrono::milliseconds grace,
                                                std::function<void()> proceed) {
    // With no file being written there is nothing to wait for, and the exit continues within this
    // call.
    if (!superLongSaveWriting_ || scrollCapturePhase_ != Phase::finishing) {
        proceed();
        return;
    }
    platform::systemLog("tarnix scroll-capture exit waits for the super-long PNG");
    log(DiagnosticLogCategory::scrollCapture, DiagnosticLogLevel::info, "super_long_save_exit_waiting",
        {{"grace_ms", std::to_string(grace.count())}});
    // Two places can take this function, the end of the write and the deadline below. Both take it
    // by exchanging it for null, so it runs once.
    exitAfterSuperLongSave_ = std::move(proceed);
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // With a grace of 5000 ms and a write that ends after 2000 ms, the exit goes on at 2000 ms;
    // the timer finds the function gone at 5000 ms and returns.
    platform::mainQueueAsyncAfter(grace, platform::WorkItem([weak] {
                                      auto self = weak.lock();
                                      if (!self || !*self) return;
                                      CaptureCoordinator& c = **self;
                                      auto waiting = std::exchange(c.exitAfterSuperLongSave_, nullptr);
                                      if (!waiting) return;
                                      c.log(DiagnosticLogCategory::scrollCapture, DiagnosticLogLevel::error,
                                            "super_long_save_exit_deadline_passed");
                                      if (c.cancelScrollCaptureOperation_) c.cancelScrollCaptureOperation_();
                                      if (c.scrollCaptureTask_) c.scrollCaptureTask_->cancel();
                                      // Comes last because the exit it continues may take the
                                      // coordinator with it; nothing uses c afterwards.
                                      waiting();
                                  }));
}

// The save dialog runs an event loop of its own, in which anything may happen (a quit, a
// cancel from the tray, another capture). Meanwhile the capture holds still: no sampling (no
// frame shows the dialog), its keys let go (Return and Escape belong to the dialog), its panels
// and overlay hidden. Afterwards everything is looked at again before it is used: the
// coordinator, and the capture being the same one (generation, session, window, panels).
// A cancelled dialog gives the capture back as it was.
std::optional<std::filesystem::path> CaptureCoordinator::chooseSuperLongDestination() {
    // The dialog's own event loop can deliver another finish request, which must not open a second
    // dialog.
    if (scrollCaptureChoosingDestination_) return std::nullopt;
    // The generation, the session and the window are remembered here to be compared after the
    // dialog, when the members may belong to another capture.
    const uint64_t generation = scrollCaptureGeneration_;
    const auto session = scrollCaptureSession_;
    const auto window = overlayWindow_;
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    scrollCaptureChoosingDestination_ = true;
    session->holdForSaving();
    if (scrollCapturePresentation_) scrollCapturePresentation_->hidePanelsForSaving();
    if (window) window->orderOut();
    auto destination = collaborators_.superLongSaveDestinationProvider();
    if (auto alive = weak.lock(); !alive || !*alive) return std::nullopt;
    // Cleared before the comparison, so that a capture which ended behind the dialog does not
    // block the next one from choosing a file.
    scrollCaptureChoosingDestination_ = false;
    const bool same = generation == scrollCaptureGeneration_ && session == scrollCaptureSession_ &&
                      window == overlayWindow_ && scrollCapturePresentation_ && scrollCaptureSeed_ &&
                      (scrollCapturePhase_ == Phase::active || scrollCapturePhase_ == Phase::finishPending);
    // Nothing is resumed or shown again, because whatever ended the capture has already cleaned up
    // after it.
    if (!same) {
        platform::systemLog("tarnix scroll-capture ended while the save dialog was up");
        return std::nullopt;
    }
    // With a path chosen the session stays held and the overlay and panels stay hidden, ready for
    // the write that follows.
    if (destination) return destination;
    giveBackScrollCaptureAfterSaveDialog();
    return std::nullopt;
}

// Undoes the hold made for the dialog, after a dismissal and also when the storage check fails
// after a path was chosen. The controls are rearmed last, once the overlay and the panels are back
// on screen.
void CaptureCoordinator::giveBackScrollCaptureAfterSaveDialog() {
    if (scrollCaptureSession_) scrollCaptureSession_->resumeAfterHold();
    if (overlayWindow_) overlayWindow_->present();
    if (scrollCapturePresentation_) scrollCapturePresentation_->restorePanelsAfterSaving();
    rearmScrollCaptureControls();
}

// Lets the panels and the overlay accept a finish or cancel again after one that did not end the
// capture. The overlay is left alone unless it is still in scroll capture mode.
void CaptureCoordinator::rearmScrollCaptureControls() {
    if (scrollCapturePresentation_) scrollCapturePresentation_->rearmTerminalAction();
    if (overlayWindow_ && overlayWindow_->scrollCaptureOverlayState().isActive()) {
        overlayWindow_->rearmScrollCaptureTerminalAction();
    }
}

// Runs either finish to its end, an image in memory or a PNG written to the destination, and then
// hands over to the success or failure handling. After a successful write both image and failure
// are empty, so the destination is what tells that a file was made.
platform::Task<void> CaptureCoordinator::runScrollCaptureFinish(
    std::weak_ptr<CaptureCoordinator*> weak, std::shared_ptr<ScrollCaptureSessionRunning> session,
    std::optional<std::filesystem::path> destination, uint64_t generation, ScrollCaptureSeed seed) {
    std::optional<ScrollCaptureError> failure;
    std::optional<Image> image;
    if (!destination) {
        auto finished = co_await session->finish();
        if (finished) {
            image = std::move(*finished);
            platform::systemLogf("tarnix scroll-capture session returned final image size={%g, %g}",
                                 image->pointSize().width, image->pointSize().height);
        } else {
            failure = finished.error();
        }
    } else {
        // Hops to the main queue before touching the coordinator and checks again there: by the
        // time the block runs, the capture may have ended or the progress window may have been
        // closed.
        std::function<void(double)> progress = [weak, session, generation](double fraction) {
            platform::MainQueue::async([weak, session, generation, fraction] {
                auto self = weak.lock();
                if (!self || generation != (*self)->scrollCaptureGeneration_ ||
                    session != (*self)->scrollCaptureSession_ || !(*self)->superLongSaveProgress_) {
                    return;
                }
                (*self)->superLongSaveProgress_->updateProgress(fraction);
            });
        };
        auto writing = session->finishWritingPNG(*destination, progress);
        // Stored before the await, so that the progress window's cancel and the exit deadline can
        // reach the write while it runs.
        if (auto self = weak.lock()) {
            (*self)->cancelScrollCaptureOperation_ = [writing] { writing.cancel(); };
        }
        auto written = co_await writing;
        if (written) {
            platform::systemLog("tarnix scroll-capture saved PNG to " + destination->string());
        } else {
            failure = written.error();
        }
    }
    const bool taskCancelled = platform::isCurrentTaskCancelled();
    auto self = weak.lock();
    if (!self) co_return;
    CaptureCoordinator& c = **self;
    c.cancelScrollCaptureOperation_ = nullptr;
    // A termination that waited for this write goes on once the write's end is handled.
    std::optional<ProceedWhenDone> exitAfter;
    // The guard is declared outside this block, so it lives to the end of the coroutine and the
    // exit continues after the result has been handled, on the early returns too. If the deadline
    // has taken the function already, the guard holds an empty one and does nothing.
    if (destination) {
        c.superLongSaveWriting_ = false;
        exitAfter.emplace(std::exchange(c.exitAfterSuperLongSave_, nullptr));
    }
    if (failure) platform::systemLog("tarnix scroll-capture finish failed: " + failure->description());
    // The capture was ended or replaced during the wait, so its result is dropped. A waiting exit
    // is still released by the guard.
    if (generation != c.scrollCaptureGeneration_ || session != c.scrollCaptureSession_) co_return;
    if (failure) {
        // A cancel can show up as the error itself or only as the task's flag, so either of them
        // counts.
        c.failScrollCaptureFinish(*failure, failure->isCancellation() || taskCancelled, destination);
        co_return;
    }
    c.completeScrollCaptureFinish(std::move(image), destination, seed);
}

// Separates a cancelled finish, which ends the whole capture, from a failed one, which goes back
// to the active phase with its frames so that the user can try again.
void CaptureCoordinator::failScrollCaptureFinish(const ScrollCaptureError& error, bool cancelled,
                                                 const std::optional<std::filesystem::path>& destination) {
    closeSuperLongSaveProgress();
    if (cancelled) {
        abortScrollCaptureFinish();
        return;
    }
    // Back to capturing: the session kept its frames and shows the failure as its pause.
    scrollCaptureTask_.reset();
    scrollCaptureFinishPending_ = false;
    scrollCapturePhase_ = Phase::active;
    // Only the file route had hidden the overlay and the panels; after a failed image finish they
    // are still up. They return before the message so that it can be seen.
    if (destination) {
        if (overlayWindow_) overlayWindow_->present();
        if (scrollCapturePresentation_) scrollCapturePresentation_->restorePanelsAfterSaving();
        tellSuperLongSaveFailure(error, *destination);
    }
    rearmScrollCaptureControls();
}

// A write that failed for a folder (the destination's, or the temporary one where the picture
// is composed) says which and why instead of the session's general "Capture failed": the
// frames are kept, and the user can mend the folder or choose another, then finish again.
void CaptureCoordinator::tellSuperLongSaveFailure(const ScrollCaptureError& error,
                                                  const std::filesystem::path& destination) {
    using BE = stitch::ScrollCaptureBridgeError;
    // The bridge error is looked at only when the failure comes from the stitcher.
    const bool stitcher = error.kind == ScrollCaptureError::Kind::stitcher;
    const bool temporary = stitcher && (error.bridgeError == BE::temporaryStorageCreation ||
                                        error.bridgeError == BE::temporaryStorageFull);
    // A destination of "long.png" has no parent path and gives ".", while "/data/long.png" gives
    // "/data".
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    // Zero means that no system error was recorded, and the error's own description is used.
    // Otherwise the system's text for the code is shown.
    const std::string reason =
        error.systemError != 0 ? std::generic_category().message(error.systemError) : error.description();
    log(DiagnosticLogCategory::scrollCapture, DiagnosticLogLevel::error, "super_long_save_failed",
        {{"folder", temporary ? "temporary" : "destination"},
         {"out_of_space", error.isOutOfSpace() ? "true" : "false"},
         {"reason", reason}});
    // Lack of space is tested first, because a full temporary folder also counts as temporary and
    // would otherwise be reported as unusable by the last branch.
    if (error.isOutOfSpace()) {
        if (temporary) {
            showScrollCaptureMessage(L10n::Key::scrollCaptureTemporaryStorageFull, true);
        } else {
            showScrollCaptureMessage(L10n::Key::scrollCaptureDiskFull, true, folder);
        }
    } else if (stitcher && error.bridgeError == BE::temporaryPNGStorageCreation) {
        showScrollCaptureMessage(L10n::Key::scrollCaptureDestinationUnwritable, true, folder, reason);
    } else if (temporary) {
        showScrollCaptureMessage(L10n::Key::scrollCaptureSaveStorageUnusable, true, std::nullopt, reason);
    }
}

void CaptureCoordinator::completeScrollCaptureFinish(std::optional<Image> image,
                                                     std::optional<std::filesystem::path> destination,
                                                     const ScrollCaptureSeed& seed) {
    // The last progress block may still be waiting in the main queue and will find the window
    // gone, so the full value is set here before closing.
    if (destination && superLongSaveProgress_) superLongSaveProgress_->updateProgress(1.0);
    closeSuperLongSaveProgress();
    scrollCaptureTask_.reset();
    if (scrollCapturePresentation_) scrollCapturePresentation_->stop();
    scrollCapturePresentation_.reset();
    scrollCaptureSession_.reset();
    // The overlay closes before the result is shown, so it does not lie over the editor or the
    // revealed file.
    closeOverlayAfterScrollCapture();
    if (image) {
        lastCapture_ = *image;
        if (collaborators_.longImageHandoff) {
            collaborators_.longImageHandoff(*image, seed);
        } else {
            presentLongImageEditor(*image, seed, LongImageEditorTitleStyle::longCapture);
        }
    } else {
        // A capture written to a file leaves no image in memory. Clearing the member keeps an
        // older picture from passing for the latest one.
        lastCapture_.reset();
        if (destination) collaborators_.superLongSaveCompletionHandler(*destination);
    }
    endSession();
}

// Ends a finish that the user cancelled. Unlike cancelScrollCapture it does not bring the overlay
// back: the overlay closes and the capture session ends.
void CaptureCoordinator::abortScrollCaptureFinish() {
    // Makes updates still on their way from the old session stale before it is cancelled below.
    ++scrollCaptureGeneration_;
    scrollCaptureTask_.reset();
    if (scrollCapturePresentation_) scrollCapturePresentation_->stop();
    scrollCapturePresentation_.reset();
    if (scrollCaptureSession_) scrollCaptureSession_->cancel();
    scrollCaptureSession_.reset();
    if (superLongWarning_) superLongWarning_->window().orderOut();
    superLongWarning_.reset();
    closeOverlayAfterScrollCapture();
    lastCapture_.reset();
    endSession();
}

// The end both finishes share once the session and panels are gone: the capture's own state
// is cleared and the overlay closes (it is not given back).
void CaptureCoordinator::closeOverlayAfterScrollCapture() {
    scrollCaptureSeed_.reset();
    scrollCaptureMessageKey_.reset();
    scrollCaptureSuperLongModePresented_ = false;
    scrollCaptureFinishPending_ = false;
    // The window is taken out of the member first, so code that runs while it closes sees a
    // coordinator without an overlay. The local may be null, hence the test before closing.
    auto window = std::move(overlayWindow_);
    overlayWindow_.reset();
    overlayOpen_ = false;
    activeOverlayMode_.reset();
    if (window) window->closeAfterScrollCapture();
    retireOverlayWindow(std::move(window), false);
    frozenDesktopImage_.reset();
    // Set once the capture's state is cleared and the window retired, since startScrollCapture
    // takes an idle phase as permission to begin.
    scrollCapturePhase_ = Phase::idle;
}

}  // namespace tarnix
