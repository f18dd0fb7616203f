/*
 * Runs screen captures from request to delivery. A request is turned away while isBusy() holds,
 * except that text recognition may start over an idle teaching pen; otherwise a start task takes
 * the desktop snapshot and puts up the overlay, whose result comes back through
 * handleSelectionResult(). From there the image is cropped or grabbed again, rendered with its
 * annotations, then copied, saved or pinned, while recognition leaves before the render.
 * Full-screen captures skip the overlay and open a preview. Sessions share activeOverlayMode_, the
 * frozen desktop and the task slots, which must be cleared before endSession() runs. Deferred
 * callbacks reach the coordinator through weak copies of lifetime_.
 */
#include "capture/capture_coordinator.h"

#include <malloc.h>

#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/core/selection_crop.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/checked_math.h"
#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/core/screen.h"
#include "platform/core/system_log.h"
#include "platform/ui/floating_panel.h"
#include "results/long_image_editor/long_image_editor_window_controller.h"
#include "settings/capture_png_save.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

using platform::Image;
using platform::Point;
using platform::Rect;

namespace {

// Hides nothing: a coordinator-held pin handed to the shell's restore command.
class HiddenPinnedWindowAdapter final : public HiddenPinnedWindow {
  public:
    explicit HiddenPinnedWindowAdapter(std::shared_ptr<PinnedImageWindowPresenting> pin)
        : pin_(std::move(pin)) {}
    // Presents the pin through its normal present() call, so the shell needs to know nothing about
    // the pin's own interface.
    void orderFrontWithoutAnimation() override { pin_->present(); }

  private:
    // Shared ownership keeps the pin alive for as long as the shell holds this adapter, even if
    // the coordinator drops its own reference in the meantime.
    std::shared_ptr<PinnedImageWindowPresenting> pin_;
};

const char* modeText(CaptureOverlayMode mode) {
    switch (mode) {
        case CaptureOverlayMode::region:
            return "region";
        case CaptureOverlayMode::textRecognition:
            return "textRecognition";
        case CaptureOverlayMode::teachingPen:
            return "teachingPen";
    }
    // The switch has no default case, so a compiler that warns about unhandled enumerators can
    // point here when a mode is added. This return covers a value outside the enumerators; the
    // sibling functions below follow the same pattern.
    return "region";
}

const char* actionName(CaptureCompletionAction action) {
    switch (action) {
        case CaptureCompletionAction::copy:
            return "copy";
        case CaptureCompletionAction::save:
            return "save";
        case CaptureCompletionAction::pin:
            return "pin";
        case CaptureCompletionAction::finishEditing:
            return "finishEditing";
    }
    return "copy";
}

// Halves round away from zero, as std::lround does: 2.5 becomes "3" and 1279.4 becomes "1279". Log
// metadata therefore carries whole numbers without a decimal part.
std::string rounded(double value) {
    return std::to_string(std::lround(value));
}

Rect screensFrameUnion() {
    // The null rectangle means that no screen has been added yet. If the screen list is empty it
    // is still null at the end, and the caller gets the zero rectangle instead, so the pen's
    // configuration receives an ordinary rectangle.
    Rect result = Rect::null();
    for (const auto& screen : platform::Screen::screens()) result = result.unionWith(screen.frame);
    return result.isNull() ? Rect::zero() : result;
}

}  // namespace

// Gives the stem of the log event names. Callers append a suffix, so a region request is logged as
// "region_capture" + "_requested", that is "region_capture_requested". Changing a stem renames the
// events of that mode throughout the log.
std::string_view flowName(CaptureOverlayMode mode) {
    switch (mode) {
        case CaptureOverlayMode::region:
            return "region_capture";
        case CaptureOverlayMode::textRecognition:
            return "text_recognition";
        case CaptureOverlayMode::teachingPen:
            return "teaching_pen";
    }
    return "region_capture";
}

DiagnosticLogCategory diagnosticCategory(CaptureOverlayMode mode) {
    switch (mode) {
        case CaptureOverlayMode::region:
            return DiagnosticLogCategory::capture;
        case CaptureOverlayMode::textRecognition:
            return DiagnosticLogCategory::textRecognition;
        case CaptureOverlayMode::teachingPen:
            return DiagnosticLogCategory::teachingPen;
    }
    return DiagnosticLogCategory::capture;
}

DiagnosticMetadata sizeMetadata(platform::Size size) {
    return {{"width", rounded(size.width)}, {"height", rounded(size.height)}};
}

// Cuts the selected part out of a snapshot. An empty rectangle, a null image, a selection for
// which no crop can be worked out and a failed cut each give nullopt. The cut is made in pixels,
// but the result gets its size in points back, so that later steps which read pointSize() see the
// logical size of the selection and not its pixel count.
std::optional<Image> cropSnapshot(const Image& image, const Rect& rect) {
    if (rect.standardized().isEmpty() || image.isNull()) return std::nullopt;
    const std::optional<SelectionCrop> crop = selectionCrop(image, rect);
    if (!crop) return std::nullopt;
    auto cut = image.cropped(crop->pixels);
    if (!cut) return std::nullopt;
    return cut->withPointSize(crop->points.size);
}

// Text for a render that failed, shared by the normal capture path and the long-image editor. The
// flag picks the reason given to the user; a language other than English gets the Chinese text.
platform::AlertChoiceText CaptureCoordinator::renderFailureAlert(AppLanguage language, bool tooLarge) {
    if (language == AppLanguage::english)
        return {
            "Capture Failed",
            tooLarge
                ? "The selected area is too large to render. Nothing was copied, saved or pinned."
                : "The capture could not be rendered with its redactions, so nothing was copied, saved or "
                  "pinned.",
            "OK", "Cancel"};
    return {"截图失败",
            tooLarge ? "所选区域过大，无法渲染。没有复制、保存或贴图。"
                     : "无法在应用打码后渲染截图，因此没有复制、保存或贴图。",
            "好", "取消"};
}

platform::AlertChoiceText CaptureCoordinator::fileNameTooLongAlert(AppLanguage language) {
    return captureFileNameTooLongAlert(language);
}

platform::AlertChoiceText CaptureCoordinator::grabFailureAlert(AppLanguage language) {
    if (language == AppLanguage::english)
        return {"Capture Failed",
                "Tarnix could not read the screen, so nothing was captured. Please try again.", "OK",
                "Cancel"};
    return {"截图失败", "Tarnix 无法读取屏幕画面，本次没有截图。请重试。", "好", "取消"};
}

// The member lifetime_ holds a pointer to this object, not ownership of it: a weak copy tells a
// late callback whether the coordinator still exists but does not keep it alive. It must be set
// before installDefaults(), whose closures take weak copies of it.
CaptureCoordinator::CaptureCoordinator(CaptureCoordinatorServices services,
                                       CaptureCoordinatorCollaborators collaborators)
    : services_(services),
      collaborators_(std::move(collaborators)),
      language_(services.settingsStore.load().language),
      overlayWindowReserve_(std::make_shared<platform::WindowReserve>()),
      lifetime_(std::make_shared<CaptureCoordinator*>(this)) {
    installDefaults();
}

// Stops the work that may still be running and closes the preview. During this body lifetime_
// still exists, so a close callback of the preview can still find the coordinator; the release it
// queues for the next turn then finds the pointer gone and does nothing.
CaptureCoordinator::~CaptureCoordinator() {
    if (scrollCaptureTask_) scrollCaptureTask_->cancel();
    if (scrollCaptureSession_) scrollCaptureSession_->cancel();
    if (scrollCapturePresentation_) scrollCapturePresentation_->stop();
    if (fullScreenCaptureTask_) fullScreenCaptureTask_->cancel();
    if (fullScreenCapturePreview_) fullScreenCapturePreview_->close();
}

// Fills in just those collaborators that the caller left empty, so an injected one takes
// precedence. The closures hold references to the services or to this object, so the services must
// outlive the coordinator and the closures must not be handed to something that outlives either.
void CaptureCoordinator::installDefaults() {
    auto& c = collaborators_;
    auto& service = services_.screenCaptureService;
    // Both run right after the overlay has closed: read from the window tree, the area never
    // shows the overlay that the compositing manager may not have repainted yet.
    if (!c.selectionFallbackCapture)
        c.selectionFallbackCapture = [&service](const Rect& r) {
            return service.captureImage(r, true, platform::Composition::windowTree);
        };
    if (!c.textRecognitionCapture)
        c.textRecognitionCapture = [&service](const Rect& r) {
            return service.captureImage(r, false, platform::Composition::windowTree);
        };
    if (!c.desktopFallbackCapture)
        c.desktopFallbackCapture = [&service] { return service.captureAllScreens(false); };
    if (!c.refreshDesktopCapture)
        c.refreshDesktopCapture = [&service] { return service.captureAllScreens(true); };
    if (!c.fullScreenCapture)
        c.fullScreenCapture = [&service] {
            return service.captureAllScreens(false, platform::Composition::windowTree);
        };
    if (!c.pinnedWindowFactory) {
        std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
        c.pinnedWindowFactory = [this, weak](const Image& image, const Rect& rect) {
            PinnedImageServices pinServices{services_.filenameProvider, services_.pasteboard,
                                            services_.savePanel};
            pinServices.toolPreferencesStore = &services_.toolPreferencesStore;
            pinServices.desktopCapture = [&service = services_.screenCaptureService](const Rect& r) {
                auto desktop = service.captureImage(r, true, platform::Composition::windowTree);
                // The pin's interface knows just "an image or none", so the reason for a failed
                // grab is dropped here.
                return desktop ? std::optional<Image>(*desktop) : std::nullopt;
            };
            // The closure reads language_ when a pin is made and not when the default is
            // installed, so a pin opened after a language change starts in the new language.
            return std::static_pointer_cast<PinnedImageWindowPresenting>(
                PinnedImageWindowController::create(image, rect, pinServices, language_));
        };
    }
    if (!c.longImageEditorFactory)
        c.longImageEditorFactory = [this](const Image& image, const ScrollCaptureSeed& seed,
                                          LongImageEditorActions actions)
            -> std::expected<std::shared_ptr<LongImageEditorPresenting>, std::string> {
            LongImageEditorServices editorServices;
            editorServices.toolPreferencesStore = &services_.toolPreferencesStore;
            std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
            editorServices.renderFailed = [weak](const LongImageRenderError& error) {
                auto self = weak.lock();
                if (!self) return;
                // A failure while the output context is made is reported as an image that is too
                // large; a failure at another stage gets the general rendering message.
                const bool tooLarge = error.stage() == LongImageRenderStage::outputContext;
                (*self)->collaborators_.alertPresenter(renderFailureAlert((*self)->language_, tooLarge));
            };
            return std::static_pointer_cast<LongImageEditorPresenting>(
                LongImageEditorWindowController::create(
                    image, seed, longImageEditorVisibleFrame(seed.screenRect), std::nullopt,
                    std::move(actions), language_, std::move(editorServices)));
        };
    if (!c.fullScreenCapturePreviewFactory)
        c.fullScreenCapturePreviewFactory = [](FullScreenCapturePreviewContext context) {
            return std::unique_ptr<FullScreenCapturePreviewPresenting>(
                std::make_unique<FullScreenCapturePreviewController>(std::move(context)));
        };
    if (!c.fullScreenCaptureVisibleFrameResolver)
        c.fullScreenCaptureVisibleFrameResolver = [] {
            // Prefers the screen under the pointer, then the main screen, then the union of the
            // visible frames. With no screen at all the result is the null rectangle.
            if (auto screen = platform::Screen::containing(platform::pointerLocation()))
                return screen->visibleFrame;
            if (auto screen = platform::Screen::main()) return screen->visibleFrame;
            Rect all = Rect::null();
            for (const auto& s : platform::Screen::screens()) all = all.unionWith(s.visibleFrame);
            return all;
        };
    // An empty function rather than an unset one, because runFullScreenCapture() calls the player
    // without testing it.
    if (!c.fullScreenCaptureSoundPlayer) c.fullScreenCaptureSoundPlayer = [] {};
    if (!c.frontmostApplicationResolver) {
        auto& frontmost = services_.frontmostApplication;
        // Finds the application that was in front when the capture was requested. One without a
        // bundle identifier, or this program itself, counts as none, and refreshFrozenDesktop()
        // then skips the activation and the key press. If the program's own identifier is empty
        // the comparison is left out, as there is nothing to compare with.
        c.frontmostApplicationResolver = [&frontmost]() -> std::optional<platform::RunningApplication> {
            auto application = frontmost.frontmost();
            if (!application || application->bundleIdentifier.empty()) return std::nullopt;
            const std::string own = platform::ownBundleIdentifier();
            if (!own.empty() && own == application->bundleIdentifier) return std::nullopt;
            return application;
        };
    }
    if (!c.alertPresenter) c.alertPresenter = &platform::runAlertChoice;
    if (!c.finalImageRenderer) c.finalImageRenderer = &CaptureAnnotationRenderer::render;
    // An injected presenter may show an overlay of its own without filling overlayWindow_. The
    // flag overlayOpen_ exists for that case, and startOverlay() sets it from the presenter's
    // result.
    if (!c.overlayPresenter)
        c.overlayPresenter = [this](CaptureOverlayMode mode, std::optional<Image> snapshot) {
            return presentOverlay(mode, std::move(snapshot));
        };
    installScrollCaptureDefaults();
}

void CaptureCoordinator::log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
                             DiagnosticMetadata metadata) {
    services_.diagnosticLogger.log(category, level, event, metadata, false);
}

// Prepares a window ahead of time for the frame and style of the standard configuration, the one
// presentOverlay() uses for a region capture. The same reserve is handed to the
// SelectionOverlayWindow constructor there, so the frame and style must come from that class's own
// functions.
void CaptureCoordinator::prepareOverlayWindow() {
    const auto configuration = SelectionOverlayConfiguration::standard();
    overlayWindowReserve_->prepare(SelectionOverlayWindow::windowFrame(configuration),
                                   SelectionOverlayWindow::windowStyle(configuration));
}

// Leaves the preparation to a later turn of the main loop, so the caller does not wait for it. The
// weak pointer covers a coordinator destroyed before that turn.
void CaptureCoordinator::prepareOverlayWindowSoon() {
    platform::MainQueue::async([weak = std::weak_ptr(lifetime_)] {
        if (auto self = weak.lock()) (*self)->prepareOverlayWindow();
    });
}

// A session passes through several owners, and each has to count: startTask_ before the overlay is
// up, the overlay itself, then captureTask_ once the overlay has given its result. Leaving one out
// would open a gap in which a second capture could start and overwrite the shared state.
bool CaptureCoordinator::isBusy() const {
    return hasOverlayWindow() || captureTask_ || fullScreenCaptureTask_ || startTask_ ||
           scrollCapturePhase_ != ScrollCaptureLifecyclePhase::idle;
}

// ---- starting a capture -----------------------------------------------------------------

void CaptureCoordinator::startCapture(CaptureOverlayMode mode) {
    platform::traceLatency("start_capture");
    platform::systemLogf("tarnix startCapture mode=%s", modeText(mode));
    const std::string flow(flowName(mode));
    const auto category = diagnosticCategory(mode);
    log(category, DiagnosticLogLevel::info, flow + "_requested");
    // Text recognition may start over a presentation pen that is up and idle: the pen is put
    // aside under the recognition overlay and comes back when the recognition ends.
    std::shared_ptr<SelectionOverlayWindow> penToSuspend;
    if (mode == CaptureOverlayMode::textRecognition &&
        activeOverlayMode_ == CaptureOverlayMode::teachingPen && overlayWindow_ &&
        !suspendedTeachingPenOverlay_ && !captureTask_ && !fullScreenCaptureTask_ && !startTask_)
        penToSuspend = overlayWindow_;
    // The pen's own overlay can make isBusy() true, so a recognition that is to put the pen aside
    // needs this exemption. A refused request is dropped and not queued; the user has to ask
    // again.
    if (isBusy() && !penToSuspend) {
        platform::systemLog("tarnix startCapture ignored because capture is already active");
        log(category, DiagnosticLogLevel::warning, flow + "_ignored_busy");
        return;
    }
    language_ = services_.settingsStore.load().language;
    // Asked before the overlay exists, while the user's application can still be in front.
    // presentOverlay() later copies the answer into the refresh handler of a region capture.
    captureTargetApplication_ = collaborators_.frontmostApplicationResolver();
    // With a pen to put aside, the mode changes only when the start task does so.
    if (!penToSuspend) activeOverlayMode_ = mode;
    ++sessionSerial_;
    overlayWindowReserve_->prefaultKeptPixels();
    if (mode == CaptureOverlayMode::textRecognition) prepareRecognizer();
    startTask_ = runStart(lifetime_, mode, std::move(penToSuspend));
    platform::traceLatency("start_queued");
}

// Ends the pen if it is the active mode, in a way that depends on how far it has come. A window on
// screen completes with no selection and reports back through its callback; an overlay of an
// injected presenter has no such window, so the result is handled directly; a start still under
// way is cancelled, which startOverlay() notices after its snapshot. While recognition covers a
// suspended pen the active mode is textRecognition, so this asks for a new pen and is refused as
// busy.
void CaptureCoordinator::toggleTeachingPen() {
    if (activeOverlayMode_ != CaptureOverlayMode::teachingPen) {
        startCapture(CaptureOverlayMode::teachingPen);
        return;
    }
    log(DiagnosticLogCategory::teachingPen, DiagnosticLogLevel::info, "teaching_pen_exit_requested");
    if (overlayWindow_)
        overlayWindow_->completeSelection(std::nullopt);
    else if (overlayOpen_)
        handleSelectionResult(std::nullopt);
    else if (startTask_)
        startTask_->cancel();
}

// Takes the weak pointer as a parameter, which is kept in the coroutine's own frame, so the body
// can find out whether the coordinator still exists instead of relying on this.
platform::Task<void> CaptureCoordinator::runStart(std::weak_ptr<CaptureCoordinator*> weak,
                                                  CaptureOverlayMode mode,
                                                  std::shared_ptr<SelectionOverlayWindow> penToSuspend) {
    auto self = weak.lock();
    if (!self) co_return;
    (*self)->startOverlay(mode, std::move(penToSuspend));
}

// A start that ends without an overlay: nothing of it stays, and a pen put aside for it
// comes back.
void CaptureCoordinator::abandonStart() {
    frozenDesktopImage_.reset();
    startTask_.reset();
    // A pen can have finished while its result is still on the way, with overlayWindow_ still set.
    // Clearing the mode then would make handleSelectionResult() fall back to region and treat the
    // pen's result as a region capture.
    if (hasOverlayWindow()) return;
    if (!restoreSuspendedTeachingPenOverlay()) activeOverlayMode_.reset();
}

// A desktop that could not be grabbed (no active monitor, a screen the grabber cannot read)
// gets no overlay: the session ends at once and the user is told.
void CaptureCoordinator::failStart(CaptureOverlayMode mode) {
    log(diagnosticCategory(mode), DiagnosticLogLevel::error, std::string(flowName(mode)) + "_failed",
        {{"error_type", "DesktopSnapshotFailed"}});
    frozenDesktopImage_.reset();
    startTask_.reset();
    // A pen that a recognition was to put aside is still up, as it was: its session goes on.
    if (!hasOverlayWindow()) {
        activeOverlayMode_.reset();
        endSession();
    }
    tellGrabFailed();
}

// Shown once the session has ended, so that the modal alert holds up nothing else.
void CaptureCoordinator::tellGrabFailed() {
    collaborators_.alertPresenter(grabFailureAlert(language_));
}

// The pen stays on screen with its drawings but lets the pointer through and gives up the
// keyboard, which the recognition overlay above it takes.
void CaptureCoordinator::suspendTeachingPenOverlay(std::shared_ptr<SelectionOverlayWindow> pen,
                                                   CaptureOverlayMode mode) {
    pen->setIgnoresMouseEvents(true);
    pen->platformWindow().releaseKeyboardGrab();
    suspendedTeachingPenOverlay_ = std::move(pen);
    // The slot has to be free for the recognition's overlay. After presenting, startOverlay() also
    // takes an empty slot as the sign that the presenter keeps the window itself; a pen left here
    // would hide that.
    overlayWindow_.reset();
    activeOverlayMode_ = mode;
}

// Reverses suspendTeachingPenOverlay() and tells whether there was a pen to bring back. Callers
// act on false: abandonStart() clears the mode, and endSession() signals the shell.
bool CaptureCoordinator::restoreSuspendedTeachingPenOverlay() {
    if (!suspendedTeachingPenOverlay_) return false;
    auto pen = std::move(suspendedTeachingPenOverlay_);
    suspendedTeachingPenOverlay_.reset();
    overlayWindow_ = pen;
    // Without the mode, toggleTeachingPen() would try to start a second pen instead of closing the
    // one that is back on screen.
    activeOverlayMode_ = CaptureOverlayMode::teachingPen;
    pen->setIgnoresMouseEvents(false);
    if (SelectionOverlaying* view = pen->overlay()) view->setNeedsDisplay();
    pen->present();
    return true;
}

// The order matters here. The desktop is grabbed before the new overlay exists, so the overlay is
// not in the picture; cancellation and failure are checked next, while a pen is still untouched;
// the pen is put aside last, just before the new overlay is presented.
void CaptureCoordinator::startOverlay(CaptureOverlayMode mode,
                                      std::shared_ptr<SelectionOverlayWindow> penToSuspend) {
    const std::string flow(flowName(mode));
    const auto category = diagnosticCategory(mode);
    platform::traceLatency("start_overlay");
    std::optional<Image> snapshot;
    frozenDesktopImage_.reset();
    // Recognition needs no picture in advance: completeCapture() reads the selected area from the
    // screen once its overlay has closed.
    if (mode != CaptureOverlayMode::textRecognition) {
        auto shot = collaborators_.desktopFallbackCapture();
        if (shot) {
            snapshot = *shot;
            // Just a region capture keeps the snapshot for its export. For the pen sourceImage()
            // therefore finds nothing, and completeCapture() reads the desktop anew.
            if (mode == CaptureOverlayMode::region) frozenDesktopImage_ = *shot;
            auto metadata = sizeMetadata(shot->pointSize());
            log(category, DiagnosticLogLevel::debug, flow + "_desktop_snapshot_ready", metadata);
        } else {
            platform::systemLog("tarnix desktop snapshot failed before overlay: " + shot.error().description);
            log(category, DiagnosticLogLevel::error, flow + "_desktop_snapshot_failed",
                {{"error_type", shot.error().errorType}});
        }
    }
    // Tested before the failure check below, so that a start the user has withdrawn ends quietly
    // even if its snapshot failed, without an alert.
    if (startTask_ && startTask_->isCancelled()) {
        abandonStart();
        return;
    }
    if ((!snapshot && mode != CaptureOverlayMode::textRecognition) ||
        !services_.screenCaptureService.hasScreens()) {
        failStart(mode);
        return;
    }
    if (penToSuspend) {
        // The pen may have been closed (its Escape, its hot key) while the start waited; its
        // result may still be on its way to the coordinator.
        if (overlayWindow_ != penToSuspend || activeOverlayMode_ != CaptureOverlayMode::teachingPen ||
            penToSuspend->didCompleteSelection()) {
            abandonStart();
            return;
        }
        suspendTeachingPenOverlay(std::move(penToSuspend), mode);
    }
    platform::traceLatency("snapshot_done");
    const bool presented = collaborators_.overlayPresenter(mode, std::move(snapshot));
    // The default presenter fills overlayWindow_, which leaves this false. A presenter that
    // returns true and leaves the slot empty sets it to true, and toggleTeachingPen() can then
    // still end that overlay.
    overlayOpen_ = presented && !overlayWindow_;
    log(category, DiagnosticLogLevel::info, flow + "_overlay_presented");
    startTask_.reset();
    if (presented) notifyOverlayDidPresentLater();
    if (!presented) {
        // The mode is cleared before endSession(), which may bring back a suspended pen and set
        // the mode to teachingPen. Clearing it afterwards would leave that pen on screen with no
        // active mode.
        activeOverlayMode_.reset();
        frozenDesktopImage_.reset();
        endSession();
    }
}

// The shell's bookkeeping of a running capture (its hot keys, the preferences window) takes
// milliseconds that the overlay's first frame does not wait for: it runs once the frame is up,
// unless the session has ended by then.
void CaptureCoordinator::notifyOverlayDidPresentLater() {
    if (!captureOverlayDidPresent_) return;
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    const uint64_t session = sessionSerial_;
    platform::mainQueueAsyncAfter(std::chrono::milliseconds(150), platform::WorkItem([weak, session] {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      CaptureCoordinator& c = **self;
                                      // The serial number tells sessions apart, which the mode
                                      // alone cannot do. If session 7 ends within the 150 ms and
                                      // session 8 starts, a mode is set again, but 8 differs from
                                      // 7, so the call queued for session 7 stays silent and
                                      // session 8 sends its own.
                                      if (c.sessionSerial_ != session || !c.activeOverlayMode_) return;
                                      if (c.captureOverlayDidPresent_) c.captureOverlayDidPresent_();
                                  }));
}

// Builds the overlay window for a mode, wires its callbacks to the coordinator and shows it. The
// settings are loaded afresh, but the language is taken from language_, which applyLanguage() may
// have changed since the capture was requested.
bool CaptureCoordinator::presentOverlay(CaptureOverlayMode mode, std::optional<Image> snapshot) {
    AppSettings settings = services_.settingsStore.load();
    settings.language = language_;
    SelectionOverlayConfiguration configuration =
        mode == CaptureOverlayMode::region ? SelectionOverlayConfiguration::standard()
        : mode == CaptureOverlayMode::textRecognition
            ? SelectionOverlayConfiguration::textRecognition()
            : SelectionOverlayConfiguration::teachingPen(screensFrameUnion());
    // The pen's window is clear so that the live desktop shows through; without a compositing
    // manager its clear pixels show black, so it draws over the desktop as it was at the start.
    if (mode == CaptureOverlayMode::teachingPen && !platform::windowsCanBeTranslucent())
        configuration.showsBackgroundSnapshot = true;
    const std::string restoreAction = "restoreMostRecentlyHiddenPinnedImage";
    // The pin button's shortcut follows the hot key that restores hidden pins. A disabled hot key
    // wins over an assigned one and leaves the button without a shortcut; an assigned one is
    // converted; if neither entry exists the built-in default applies.
    if (settings.disabledHotkeys.contains(restoreAction))
        configuration.pinToolbarShortcut.reset();
    else if (auto hotKey = settings.hotkeys.find(restoreAction); hotKey != settings.hotkeys.end())
        configuration.pinToolbarShortcut = SelectionToolbarState::ToolbarShortcut::fromHotKey(hotKey->second);
    else
        configuration.pinToolbarShortcut = SelectionToolbarState::defaultPinToolbarShortcut();
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    configuration.shortcutFeedbackHandler = [weak](const platform::KeyEvent& event) {
        if (auto self = weak.lock(); self && (*self)->shortcutFeedbackDidRequest_)
            (*self)->shortcutFeedbackDidRequest_(event);
    };
    const bool showsBackground = configuration.showsBackgroundSnapshot;
    auto window = std::make_shared<SelectionOverlayWindow>(
        configuration,
        [weak](std::optional<CaptureSelectionResult> result) {
            if (auto self = weak.lock()) (*self)->handleSelectionResult(std::move(result));
        },
        overlayWindowReserve_);
    platform::traceLatency("window_created");
    const Rect frame = window->frame();
    // Copied by value, so a refresh asked for later still addresses the application of this
    // session even if captureTargetApplication_ has changed by then.
    auto target = captureTargetApplication_;
    SelectionOverlaying::RefreshHandler refresh;
    if (mode == CaptureOverlayMode::region)
        refresh = [weak, target]() -> platform::Task<SelectionOverlaying::RefreshResult> {
            auto self = weak.lock();
            if (!self) co_return std::optional<Image>();
            co_return co_await (*self)->refreshFrozenDesktop(target);
        };
    // The snapshot goes in twice. The first is the background to show and is empty if the
    // configuration shows none; the second is passed either way. A translucent pen thus gets an
    // empty background together with the desktop picture. The bounds start at 0, 0 because they
    // are relative to the window and not to the desktop.
    installSelectionOverlay(*window, showsBackground ? snapshot : std::nullopt, snapshot, settings,
                            configuration, Rect(0, 0, frame.width(), frame.height()),
                            services_.toolPreferencesStore, std::move(refresh));
    platform::traceLatency("view_created");
    window->setAcceptsMouseMovedEvents(true);
    window->installEscapeKeyMonitor();
    // Stored before present(), so that a callback fired while the window comes up already finds it
    // as the current overlay. The scrolling-capture handlers below compare against this slot and
    // would otherwise ignore such a request.
    overlayWindow_ = window;
    if (mode == CaptureOverlayMode::region) {
        // The window's scrolling-capture requests act only while it is the overlay that is up.
        std::weak_ptr<SelectionOverlayWindow> weakWindow = window;
        // The window is held weakly because these functions are stored in the window itself: a
        // strong pointer would make the window own itself, and it would not be freed.
        auto current = [weak, weakWindow]() -> CaptureCoordinator* {
            auto self = weak.lock();
            auto w = weakWindow.lock();
            return self && w && (*self)->overlayWindow_ == w ? *self : nullptr;
        };
        window->onScrollCaptureRequested = [current](ScrollCaptureSeed seed) {
            if (auto* c = current()) c->startScrollCapture(std::move(seed));
        };
        window->onScrollCaptureFinishRequested = [current] {
            if (auto* c = current()) c->finishScrollCapture();
        };
        window->onScrollCaptureCancelRequested = [current] {
            if (auto* c = current()) c->cancelScrollCapture();
        };
    }
    platform::traceLatency("present_begin");
    window->present();
    platform::traceLatency("present_end");
    return true;
}

// Takes a new desktop picture for an overlay that is already up. With a target, that application
// is brought forward, given 80 ms before the key press and 600 ms after it, and then the grab is
// made; without one the grab follows at once. The weak pointer is locked anew after each wait,
// because the coordinator may have been destroyed meanwhile.
platform::Task<SelectionOverlaying::RefreshResult> CaptureCoordinator::refreshFrozenDesktop(
    std::optional<platform::RunningApplication> target) {
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    if (target) {
        services_.frontmostApplication.activate(*target);
        co_await platform::sleepFor(std::chrono::milliseconds(80));
        if (auto self = weak.lock()) {
            // The overlay holds the keyboard: it lets go for the key press meant for the
            // application and takes the keyboard back at once (the server handles the press
            // before the new grab).
            platform::Window* overlay =
                (*self)->overlayWindow_ ? &(*self)->overlayWindow_->platformWindow() : nullptr;
            // Remembered so that the keyboard goes back just to an overlay that had it before. One
            // that held no grab is not given one here.
            const bool held = overlay && overlay->holdsKeyboardGrab();
            if (held) overlay->releaseKeyboardGrab();
            (*self)->services_.frontmostApplication.postCommandR(*target);
            if (held) overlay->makeKeyAndOrderFront();
        }
        co_await platform::sleepFor(std::chrono::milliseconds(600));
    }
    auto self = weak.lock();
    if (!self) co_return std::optional<Image>();
    auto shot = (*self)->collaborators_.refreshDesktopCapture();
    // An error carries its text back to the overlay, and frozenDesktopImage_ keeps the earlier
    // picture. After a success it is replaced, because sourceImage() cuts the export from it and
    // would otherwise deliver the old desktop.
    if (!shot) co_return std::unexpected(shot.error().description);
    (*self)->frozenDesktopImage_ = *shot;
    co_return std::optional<Image>(*shot);
}

// ---- the overlay's result ----------------------------------------------------------------

void CaptureCoordinator::handleSelectionResult(std::optional<CaptureSelectionResult> result) {
    // Copied first, since activeOverlayMode_ is cleared below while the log, the record and the
    // completion still need it. A result that arrives with no mode set is handled as a region
    // capture.
    const auto mode = activeOverlayMode_;
    const std::string flow(flowName(mode.value_or(CaptureOverlayMode::region)));
    const auto category = diagnosticCategory(mode.value_or(CaptureOverlayMode::region));
    // The record takes over the window, so the overlay leaves the coordinator's state but stays
    // alive until it is retired or, after a cancelled save, given back.
    CompletionRecord record{std::move(overlayWindow_), {}, mode};
    overlayWindow_.reset();
    overlayOpen_ = false;
    activeOverlayMode_.reset();
    // An empty rectangle counts as a cancellation, as does a missing result: there would be
    // nothing to crop or render.
    if (!result || result->screenRect.isEmpty()) {
        retireOverlayWindow(std::move(record.window), true);
        platform::systemLog("tarnix selection cancelled or empty");
        log(category, DiagnosticLogLevel::info, flow + "_cancelled");
        frozenDesktopImage_.reset();
        endSession();
        return;
    }
    record.result = std::move(*result);
    // This reference points into record. The record is moved into the completion task at the end,
    // so r must not be read after that.
    const Rect& r = record.result.screenRect;
    platform::systemLogf("tarnix handling selection annotations=%ld rect=(%.0f, %.0f, %.0f, %.0f)",
                         long(record.result.annotations.size()), r.minX(), r.minY(), r.width(), r.height());
    log(category, DiagnosticLogLevel::info, flow + "_selection_completed",
        {{"action", actionName(record.result.action)},
         {"annotation_count", std::to_string(record.result.annotations.size())},
         {"width", rounded(r.width())},
         {"height", rounded(r.height())}});
    // Pinning from a frozen desktop needs no new grab, so it is done right here without a task. If
    // pinImmediately() returns false it has changed nothing, and the normal completion below takes
    // over.
    if (record.result.action == CaptureCompletionAction::pin && frozenDesktopImage_ && pinImmediately(record))
        return;
    captureTask_ = runCaptureCompletion(lifetime_, std::move(record));
}

// Takes the export from the frozen desktop; nullopt tells the caller to grab the screen instead.
// The comparison uses snapshotRect, which is measured inside the picture from 0, 0. For a frozen
// desktop of 2560x1440 points, a selection of (0, 0, 2560, 1440) returns the picture itself, while
// (100, 100, 300, 200) goes through cropSnapshot().
std::optional<Image> CaptureCoordinator::sourceImage(const CaptureSelectionResult& result) {
    if (!frozenDesktopImage_) return std::nullopt;
    const Image& frozen = *frozenDesktopImage_;
    const Rect whole(0, 0, frozen.pointSize().width, frozen.pointSize().height);
    if (result.snapshotRect.standardized() == whole) return frozen;
    return cropSnapshot(frozen, result.snapshotRect);
}

// The final image, or a failure whose flag says the image was too large to render.
std::expected<Image, bool> CaptureCoordinator::renderFinalImage(const Image& source,
                                                                const CaptureSelectionResult& result) {
    // Four bytes per pixel: 3840x2160 needs 33,177,600 bytes. The checked multiplication gives no
    // value on overflow, which counts as too large below, so a huge size cannot wrap round and
    // pass the limit. An image of exactly maximumRenderBytes is still accepted.
    const auto bytes =
        platform::checkedMul<int64_t>(int64_t(source.pixelWidth()), int64_t(source.pixelHeight()), 4);
    if (!bytes || *bytes > collaborators_.maximumRenderBytes) return std::unexpected(true);
    auto rendered = collaborators_.finalImageRenderer(source, result.annotations, result.eraserMasks);
    // A renderer that returns nothing and one that returns a null image are treated alike. Falling
    // back to the source would deliver a picture without its redactions.
    if (!rendered || rendered->isNull()) return std::unexpected(false);
    return *rendered;
}

// The final image, the frozen desktop released either way; a render that fails (redaction not
// applied, image too large) is shown in an alert and ends the capture as failed.
std::optional<Image> CaptureCoordinator::renderedOrFailed(const Image& source, CompletionRecord& record) {
    auto final = renderFinalImage(source, record.result);
    frozenDesktopImage_.reset();
    if (final) return *final;
    collaborators_.alertPresenter(renderFailureAlert(language_, final.error()));
    failCapture(
        record, "CaptureRenderError",
        final.error() ? "The image is too large to render." : "The annotations could not be rendered.");
    return std::nullopt;
}

// Returns true if the result has been dealt with, which includes a failed render:
// renderedOrFailed() has then already shown the alert and finished the session. It returns false
// just when there is no source image, before anything has been touched, so the caller can still
// use the task.
bool CaptureCoordinator::pinImmediately(CompletionRecord& record) {
    auto source = sourceImage(record.result);
    if (!source) return false;
    const std::string flow(flowName(record.mode.value_or(CaptureOverlayMode::region)));
    const auto category = diagnosticCategory(record.mode.value_or(CaptureOverlayMode::region));
    auto final = renderedOrFailed(*source, record);
    if (!final) return true;
    lastCapture_ = *final;
    // The pin is shown before the overlay is ordered out, so the selected area does not fall back
    // to the live desktop between the two.
    presentPinnedWindow(*final, record.result.screenRect);
    retireOverlayWindow(std::move(record.window), true);
    log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "pinned_capture_presented",
        sizeMetadata(final->pointSize()));
    log(category, DiagnosticLogLevel::info, flow + "_completed", sizeMetadata(final->pointSize()));
    platform::systemLogf("tarnix capture completed: %.0fx%.0f", final->pointSize().width,
                         final->pointSize().height);
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // This path may run inside the overlay window's own callback, so the end of the session, with
    // the shell's reaction to it, waits for a later turn.
    platform::MainQueue::async([weak] {
        if (auto self = weak.lock()) (*self)->endSession();
    });
    return true;
}

platform::Task<void> CaptureCoordinator::runCaptureCompletion(std::weak_ptr<CaptureCoordinator*> weak,
                                                              CompletionRecord record) {
    auto self = weak.lock();
    if (!self) {
        // With no coordinator left nothing can be delivered, but the overlay must still leave the
        // screen, as the record may hold the last reference to it.
        if (record.window) record.window->orderOut();
        co_return;
    }
    (*self)->completeCapture(record);
}

// Finishes a selection: find the source image, hand it to recognition or render it, carry out the
// action, close the session. A path that returns early has to settle the session itself, through
// failCapture(), the recognition task or returnToOverlay(); otherwise captureTask_ would stay set
// and later captures would be refused.
void CaptureCoordinator::completeCapture(CompletionRecord& record) {
    const auto mode = record.mode.value_or(CaptureOverlayMode::region);
    const std::string flow(flowName(mode));
    const auto category = diagnosticCategory(mode);
    std::optional<Image> source = sourceImage(record.result);
    if (!source) {
        // The pen's overlay has just closed: its desktop is read from the window tree, as a
        // full-screen capture is, so the pen's drawings and palettes are not in it twice.
        auto shot = mode == CaptureOverlayMode::teachingPen ? collaborators_.fullScreenCapture()
                    : mode == CaptureOverlayMode::textRecognition
                        ? collaborators_.textRecognitionCapture(record.result.screenRect)
                        : collaborators_.selectionFallbackCapture(record.result.screenRect);
        if (!shot) {
            // A recognition that could not read the screen says so on its failure card.
            if (mode == CaptureOverlayMode::textRecognition && collaborators_.ocrResultPresenter)
                collaborators_.ocrResultPresenter->present(OCRResultKind::failure, std::nullopt,
                                                           record.result.screenRect);
            failCapture(record, shot.error().errorType, shot.error().description);
            if (mode != CaptureOverlayMode::textRecognition) tellGrabFailed();
            return;
        }
        source = *shot;
    }
    if (mode == CaptureOverlayMode::textRecognition) {
        // The session stays busy until the recognition has reported; the task ends it.
        log(DiagnosticLogCategory::textRecognition, DiagnosticLogLevel::info, "text_recognition_started");
        frozenDesktopImage_.reset();
        runRecognition(lifetime_, record, *source);
        return;
    }
    // Kept until the save dialog has been answered: a cancelled dialog gives the overlay back.
    std::optional<Image> frozen = frozenDesktopImage_;
    // This call releases frozenDesktopImage_, so the copy above has to be made before it.
    auto final = renderedOrFailed(*source, record);
    if (!final) return;
    // Kept whatever the action turns out to be, so that a later saveCapture() without an image has
    // something to write.
    lastCapture_ = *final;
    switch (record.result.action) {
        case CaptureCompletionAction::copy:
            copyImageToPasteboard(*final);
            log(category, DiagnosticLogLevel::info, flow + "_copied");
            break;
        case CaptureCompletionAction::save:
            if (const SaveOutcome outcome = saveCaptureOutcome(*final); outcome != SaveOutcome::written) {
                // Just a cancelled dialog of a region capture reopens the overlay. A write that
                // failed for good, or a cancelled save in pen mode, is logged as not completed,
                // and the session then ends as usual.
                if (outcome == SaveOutcome::cancelled && mode == CaptureOverlayMode::region) {
                    returnToOverlay(record, std::move(frozen));
                    return;
                }
                platform::systemLog("tarnix save was cancelled or failed");
                log(category, DiagnosticLogLevel::warning, flow + "_save_not_completed");
            }
            break;
        case CaptureCompletionAction::pin:
            // Reached when a pin was asked for without a frozen desktop, as in pen mode, or when
            // pinImmediately() found no source.
            presentPinnedWindow(*final, record.result.screenRect);
            log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "pinned_capture_presented",
                sizeMetadata(final->pointSize()));
            break;
        case CaptureCompletionAction::finishEditing:
            // Nothing is delivered here: the rendered image is available through lastCapture_
            // alone.
            break;
    }
    log(category, DiagnosticLogLevel::info, flow + "_completed", sizeMetadata(final->pointSize()));
    platform::systemLogf("tarnix capture completed: %.0fx%.0f", final->pointSize().width,
                         final->pointSize().height);
    finishCaptureCompletion(record);
}

// The overlay that asked for the save comes back as it was, its frozen desktop with it; the
// session goes on, busy with that overlay again.
void CaptureCoordinator::returnToOverlay(CompletionRecord& record, std::optional<Image> frozen) {
    // Undoes what handleSelectionResult() did at the start of the completion: the frozen desktop,
    // the mode and the window go back to their places. It does not call endSession(), so the shell
    // gets no end signal until the overlay gives another result.
    const auto mode = record.mode.value_or(CaptureOverlayMode::region);
    frozenDesktopImage_ = std::move(frozen);
    activeOverlayMode_ = mode;
    captureTask_.reset();
    log(diagnosticCategory(mode), DiagnosticLogLevel::info,
        std::string(flowName(mode)) + "_returned_to_overlay");
    if (!record.window) {
        overlayOpen_ = true;  // an overlay shown by an injected presenter
        return;
    }
    // Back in its slot before it reopens, so that requests the window sends while reopening are
    // accepted as coming from the current overlay.
    overlayWindow_ = std::move(record.window);
    overlayWindow_->reopenAfterCompletion();
}

void CaptureCoordinator::failCapture(const CompletionRecord& record, const std::string& errorType,
                                     const std::string& description) {
    const auto mode = record.mode.value_or(CaptureOverlayMode::region);
    frozenDesktopImage_.reset();
    log(diagnosticCategory(mode), DiagnosticLogLevel::error, std::string(flowName(mode)) + "_failed",
        {{"error_type", errorType}});
    platform::systemLog("tarnix capture failed: " + description);
    // finishCaptureCompletion() moves the window out of the record it is given, and this record is
    // const. The copy shares the same window, so retiring it takes the caller's overlay off the
    // screen too.
    CompletionRecord copy = record;
    finishCaptureCompletion(copy);
}

// Closes a completion in a fixed order. The overlay goes first and the task slot is emptied before
// endSession(), so that a shell callback which asks isBusy() or starts another capture is not
// blocked by the finished one.
void CaptureCoordinator::finishCaptureCompletion(CompletionRecord& record) {
    retireOverlayWindow(std::move(record.window), true);
    captureTask_.reset();
    endSession();
}

// The end of a session is a pen put aside for it coming back, or else the shell's signal.
void CaptureCoordinator::endSession() {
    // The order of the two tests matters: a pen that comes back continues its own session, so the
    // shell is not told that capturing has ended.
    if (!restoreSuspendedTeachingPenOverlay() && captureSessionDidEnd_) captureSessionDidEnd_();
    // A session frees several desktop-sized bitmaps at once; the allocator keeps such memory
    // for reuse unless asked to give it back, which a resident application should do.
    platform::MainQueue::async([] { malloc_trim(0); });
}

// A finished overlay is ordered out now and released, with its view and frozen snapshot, on
// the next turn of the main loop: the handler may be running inside the window's own call.
void CaptureCoordinator::retireOverlayWindow(std::shared_ptr<SelectionOverlayWindow> window, bool orderOut) {
    // The window may be null, as with an overlay shown by an injected presenter, which the
    // coordinator does not own.
    if (!window) return;
    if (orderOut) window->orderOut();
    // The closure takes over the reference, so even if it is the last one the window lives until
    // the queued turn.
    platform::MainQueue::async([window = std::move(window)]() mutable { window.reset(); });
}

// ---- copy, save and pin --------------------------------------------------------------------

bool CaptureCoordinator::copyImageToPasteboard(const Image& image) {
    // A null image is refused before the pasteboard is touched, so what the user copied earlier
    // stays there.
    if (image.isNull()) return false;
    return services_.pasteboard.writeImage(image);
}

// Cancelled and failed both come back as false. Callers that must tell them apart, as
// completeCapture() must, use saveCaptureOutcome().
bool CaptureCoordinator::saveCapture(std::optional<Image> image) {
    return saveCaptureOutcome(std::move(image)) == SaveOutcome::written;
}

CaptureCoordinator::SaveOutcome CaptureCoordinator::saveCaptureOutcome(std::optional<Image> image) {
    // With no image given, the latest rendered or full-screen capture is saved. If there has been
    // none, the call fails before a dialog opens.
    if (!image) image = lastCapture_;
    if (!image || image->isNull()) {
        log(DiagnosticLogCategory::capture, DiagnosticLogLevel::error, "capture_save_source_unavailable");
        return SaveOutcome::failed;
    }
    // The last step tells a dialog cancelled (also after a failed write and another try) from
    // a failure the user gave up on.
    CapturePNGSaveStep last = CapturePNGSaveStep::cancelled;
    // The callback refers to local variables of this function, so it must not be kept beyond the
    // save below.
    const auto report = [this, &image, &last](CapturePNGSaveStep step, const std::string& detail) {
        using enum CapturePNGSaveStep;
        last = step;
        switch (step) {
            case cancelled:
                log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "capture_save_cancelled");
                break;
            case nameTooLong:
                log(DiagnosticLogCategory::capture, DiagnosticLogLevel::error, "capture_save_name_too_long");
                break;
            case written:
                log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "capture_save_completed",
                    sizeMetadata(image->pointSize()));
                break;
            case destinationUnavailable:
            case encodeFailed:
                platform::systemLog("tarnix save failed: " + detail);
                log(DiagnosticLogCategory::capture, DiagnosticLogLevel::error,
                    step == destinationUnavailable ? "capture_save_destination_unavailable"
                                                   : "capture_save_failed");
                break;
        }
    };
    CapturePNGSaving saving{services_.savePanel, services_.filenameProvider, language_,
                            collaborators_.alertPresenter, report};
    // The return value alone decides success. If the save returns false without having reported a
    // step, last still has its initial value and the outcome is cancelled.
    if (saveCapturePNG(*image, saving)) return SaveOutcome::written;
    return last == CapturePNGSaveStep::cancelled ? SaveOutcome::cancelled : SaveOutcome::failed;
}

void CaptureCoordinator::presentPinnedWindow(const Image& image, const Rect& screenRect) {
    auto pin = collaborators_.pinnedWindowFactory(image, screenRect);
    if (!pin) return;
    // The list owns the pin until its close callback removes it. The callbacks carry a raw pointer
    // that is compared and not dereferenced, so they neither keep the pin alive nor depend on it
    // being alive.
    pinnedWindowControllers_.push_back(pin);
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    PinnedImageWindowPresenting* raw = pin.get();
    pin->setOnHide([weak, raw] {
        if (auto self = weak.lock()) (*self)->pinnedWindowDidHide(raw);
    });
    pin->setOnClose([weak, raw] {
        if (auto self = weak.lock()) (*self)->pinnedWindowDidClose(raw);
    });
    pin->present();
}

// Remembers one pin at a time: if A is hidden and then B, the slot holds B, and restoring brings
// back B. A pin that is not in the list is ignored and leaves the slot as it was.
void CaptureCoordinator::pinnedWindowDidHide(PinnedImageWindowPresenting* window) {
    for (const auto& pin : pinnedWindowControllers_)
        if (pin.get() == window) {
            mostRecentlyHiddenPinnedWindow_ = pin;
            return;
        }
}

// The pin may be held in two places. The hidden slot is cleared as well, since a closed pin left
// there would stay in memory and could be shown again by the restore command.
void CaptureCoordinator::pinnedWindowDidClose(PinnedImageWindowPresenting* window) {
    if (mostRecentlyHiddenPinnedWindow_.get() == window) mostRecentlyHiddenPinnedWindow_.reset();
    std::erase_if(pinnedWindowControllers_, [window](const auto& pin) { return pin.get() == window; });
}

// Does nothing while a capture overlay is up. The slot is emptied before present(), so a second
// call does not present the same pin again.
void CaptureCoordinator::restoreMostRecentlyHiddenPinnedWindow() {
    if (hasOverlayWindow() || !mostRecentlyHiddenPinnedWindow_) return;
    auto pin = std::move(mostRecentlyHiddenPinnedWindow_);
    mostRecentlyHiddenPinnedWindow_.reset();
    pin->present();
}

// Hands the hidden pin to the shell, which decides when to show it. The slot is emptied, so the
// pin is given out once per hiding, but it stays in pinnedWindowControllers_ and still follows
// language changes.
std::shared_ptr<HiddenPinnedWindow> CaptureCoordinator::takeMostRecentlyHiddenPinnedWindow() {
    if (!mostRecentlyHiddenPinnedWindow_) return nullptr;
    auto pin = std::move(mostRecentlyHiddenPinnedWindow_);
    mostRecentlyHiddenPinnedWindow_.reset();
    return std::make_shared<HiddenPinnedWindowAdapter>(std::move(pin));
}

// ---- full-screen capture --------------------------------------------------------------------

void CaptureCoordinator::startFullScreenCapture() {
    log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "full_screen_capture_requested");
    if (isBusy()) {
        platform::systemLog("tarnix full-screen capture ignored because capture is already active");
        log(DiagnosticLogCategory::capture, DiagnosticLogLevel::warning, "full_screen_capture_ignored_busy");
        return;
    }
    language_ = services_.settingsStore.load().language;
    // There is no overlay frame to wait for here, so the shell is told at once, before the grab.
    // runFullScreenCapture() balances this with endSession() both when it is cancelled and when it
    // finishes.
    if (captureOverlayDidPresent_) captureOverlayDidPresent_();
    log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "full_screen_capture_started");
    fullScreenCaptureTask_ = runFullScreenCapture(lifetime_);
}

platform::Task<void> CaptureCoordinator::runFullScreenCapture(std::weak_ptr<CaptureCoordinator*> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    CaptureCoordinator& c = **self;
    // The previous preview goes first, so it is never part of the new picture.
    c.closeFullScreenPreview();
    auto shot = c.collaborators_.fullScreenCapture();
    // A cancelled capture drops its picture: lastCapture_ keeps the earlier image, and no preview
    // or alert appears.
    if (c.fullScreenCaptureTask_ && c.fullScreenCaptureTask_->isCancelled()) {
        c.fullScreenCaptureTask_.reset();
        c.endSession();
        co_return;
    }
    if (!shot) {
        c.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::error, "full_screen_capture_failed",
              {{"error_type", shot.error().errorType}});
        platform::systemLog("tarnix full-screen capture failed: " + shot.error().description);
    } else {
        c.lastCapture_ = *shot;
        c.presentFullScreenPreview(*shot);
        c.collaborators_.fullScreenCaptureSoundPlayer();
        c.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "full_screen_capture_completed",
              sizeMetadata(shot->pointSize()));
        platform::systemLogf("tarnix full-screen capture completed: %.0fx%.0f", shot->pointSize().width,
                             shot->pointSize().height);
    }
    // The slot is emptied before endSession(), because isBusy() would otherwise still report this
    // capture to a shell that reacts to the end signal.
    c.fullScreenCaptureTask_.reset();
    c.endSession();
    if (!shot) c.tellGrabFailed();
}

// The coordinator's own close: the preview's close callback is dropped first, so that its
// deferred release can never hit a newer preview.
void CaptureCoordinator::closeFullScreenPreview() {
    if (!fullScreenCapturePreview_) return;
    fullScreenCapturePreview_->setOnClose(nullptr);
    fullScreenCapturePreview_->close();
    fullScreenCapturePreview_.reset();
}

void CaptureCoordinator::presentFullScreenPreview(const Image& image) {
    closeFullScreenPreview();
    const Rect visible = collaborators_.fullScreenCaptureVisibleFrameResolver();
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // Wraps an action so that it runs just while the coordinator exists. The preview can then hold
    // plain callbacks without knowing about lifetime_.
    auto with = [weak](std::function<void(CaptureCoordinator&)> body) {
        return [weak, body] {
            if (auto self = weak.lock()) body(**self);
        };
    };
    // The seed through which the editor opens the full-screen image: the whole desktop, nothing
    // drawn yet.
    ScrollCaptureSeed seed;
    seed.screenRect = platform::screensFrameUnion();
    seed.snapshotRect = Rect(Point(), image.pointSize());
    seed.frozenImage = image;
    // The actions carry their own copy of the image. A button therefore acts on the picture that
    // the preview shows, even after a later capture has replaced lastCapture_.
    FullScreenCapturePreviewActions actions{
        with([image, seed](CaptureCoordinator& c) {
            c.presentLongImageEditor(image, seed, LongImageEditorTitleStyle::fullScreenCapture);
        }),
        with([image](CaptureCoordinator& c) { c.copyImageToPasteboard(image); }),
        with([image](CaptureCoordinator& c) { c.saveCapture(image); }),
        with([image, visible](CaptureCoordinator& c) { c.presentPinnedWindow(image, visible); })};
    auto preview =
        collaborators_.fullScreenCapturePreviewFactory({image, visible, language_, std::move(actions)});
    FullScreenCapturePreviewPresenting* raw = preview.get();
    preview->setOnClose([weak, raw] {
        auto self = weak.lock();
        // A close callback from a preview that is no longer the current one is ignored.
        if (!self || (*self)->fullScreenCapturePreview_.get() != raw) return;
        // Released on the next turn: the preview may be closing from its own click.
        platform::MainQueue::async([weak, raw] {
            auto again = weak.lock();
            // Compared once more because a newer preview may have taken the slot between the two
            // turns; resetting without this test would close that one.
            if (again && (*again)->fullScreenCapturePreview_.get() == raw)
                (*again)->fullScreenCapturePreview_.reset();
        });
    });
    // Stored before present(), so that a preview closed while it is being shown already matches
    // the slot and gets released.
    fullScreenCapturePreview_ = std::move(preview);
    fullScreenCapturePreview_->present();
}

// ---- long-image editor --------------------------------------------------------------------

// The usable area of the screen under a capture: the screen holding its midpoint, else the
// first one it meets, else the main screen, else the rectangle itself.
Rect CaptureCoordinator::longImageEditorVisibleFrame(const Rect& rect) {
    const auto screens = platform::Screen::screens();
    // For two screens of 1920 points side by side, a capture from x = 1800 with width 400 has its
    // midpoint at x = 2000 and so belongs to the second screen, though it starts on the first. The
    // intersection test below helps where the midpoint falls into a gap between screens.
    const Point middle = rect.center();
    for (const auto& screen : screens)
        if (screen.frame.contains(middle)) return screen.visibleFrame;
    for (const auto& screen : screens)
        if (screen.frame.intersects(rect)) return screen.visibleFrame;
    if (auto main = platform::Screen::main()) return main->visibleFrame;
    return rect;
}

void CaptureCoordinator::presentLongImageEditor(const Image& image, const ScrollCaptureSeed& seed,
                                                LongImageEditorTitleStyle titleStyle) {
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // A pin made from the editor appears where the capture began, but with the size of the whole
    // image and not of the selected viewport, which a long capture exceeds in height.
    const Rect pinRect(seed.screenRect.origin, image.pointSize());
    // The three actions are copy, save and pin, and their result tells the editor whether they
    // worked. An injected handler takes the place of the built-in copy or save; a coordinator that
    // is gone counts as failure.
    LongImageEditorActions actions{[weak](const Image& complete) {
                                       auto self = weak.lock();
                                       if (!self) return false;
                                       CaptureCoordinator& c = **self;
                                       return c.collaborators_.longImageCopyHandler
                                                  ? c.collaborators_.longImageCopyHandler(complete)
                                                  : c.copyImageToPasteboard(complete);
                                   },
                                   [weak](const Image& complete) {
                                       auto self = weak.lock();
                                       if (!self) return false;
                                       CaptureCoordinator& c = **self;
                                       return c.collaborators_.longImageSaveHandler
                                                  ? c.collaborators_.longImageSaveHandler(complete)
                                                  : c.saveCapture(complete);
                                   },
                                   [weak, pinRect](const Image& complete) {
                                       auto self = weak.lock();
                                       if (!self) return false;
                                       (*self)->presentPinnedWindow(complete, pinRect);
                                       return true;
                                   }};
    auto editor = collaborators_.longImageEditorFactory(image, seed, std::move(actions));
    // The factory can fail in two ways, with an error text or with a null editor. Both lead to the
    // save offer, so the captured image is not lost, but error() may be read in the first case
    // alone.
    if (!editor || !*editor) {
        if (!editor) platform::systemLog("tarnix long image editor could not open: " + editor.error());
        offerLongImageFallbackSave(image);
        return;
    }
    std::shared_ptr<LongImageEditorPresenting> opened = *editor;
    opened->setTitleStyle(titleStyle);
    // The list keeps the editor alive after this function returns; the close callback takes it out
    // again by comparing pointers.
    longImageEditors_.push_back(opened);
    LongImageEditorPresenting* raw = opened.get();
    opened->setOnClose([weak, raw] {
        auto self = weak.lock();
        if (self) std::erase_if((*self)->longImageEditors_, [raw](const auto& e) { return e.get() == raw; });
        // The editor freed the image, its slices and its complete render: the allocator gives
        // that memory back to the system, as after a capture session.
        platform::MainQueue::async([] { malloc_trim(0); });
    });
    opened->present();
}

// The editor's fallback when it cannot open: the offer to save the image as PNG, asked again
// until the image is saved or the user cancels.
void CaptureCoordinator::offerLongImageFallbackSave(const Image& image) {
    const bool english = language_ == AppLanguage::english;
    const platform::AlertChoiceText text =
        english ? platform::AlertChoiceText{"Unable to Open Long Capture Editor",
                                            "The complete long capture is preserved. Save it as PNG now?",
                                            "Save", "Cancel"}
                : platform::AlertChoiceText{"无法打开长截图编辑器", "完整长截图已保留。是否立即保存为 PNG？",
                                            "保存", "取消"};
    // A true answer from the alert leads to the save, a false one ends the loop. A save dialog
    // that is cancelled makes saveCapture() return false, so the offer comes back instead of the
    // image being dropped without a question.
    while (collaborators_.alertPresenter(text))
        if (saveCapture(image)) return;
}

// Switches the windows that are already open to another language. The field language_ is set
// first, so that text rebuilt further down can use it.
void CaptureCoordinator::applyLanguage(AppLanguage language) {
    language_ = language;
    if (scrollCapturePresentation_) {
        scrollCapturePresentation_->applyLanguage(language);
        // A scrolling-capture message that is showing was worded in the old language. Its key and
        // arguments are kept for this purpose, so the message can be built again instead of being
        // translated from its text.
        if (scrollCaptureMessageKey_)
            showScrollCaptureMessage(*scrollCaptureMessageKey_, scrollCaptureMessageIsPause_,
                                     scrollCaptureMessageFolder_, scrollCaptureMessageReason_);
    }
    if (fullScreenCapturePreview_) fullScreenCapturePreview_->applyLanguage(language);
    for (const auto& pin : pinnedWindowControllers_) pin->applyLanguage(language);
    for (const auto& editor : longImageEditors_) editor->applyLanguage(language);
}

}  // namespace tarnix
