#pragma once
// CaptureCoordinator: the one owner of capture sessions. It runs one capture at a time,
// takes the desktop snapshot, opens the selection overlay in the role the request needs,
// performs what the overlay hands back (copy, save, pin), runs the full-screen capture with
// its preview, keeps the pinned windows, and records every step in the diagnostic log.
//
// Main thread only. Its asynchronous steps are platform::Task bodies that start on a later
// turn of the main loop and hold the coordinator weakly (through lifetime_). Screen grabs are
// synchronous here: an X11 grab of the whole desktop takes milliseconds.
//
// Windows of a finished overlay are released on the next turn of the main loop, with their
// frozen snapshot: nothing of a session outlives it but its final image (lastCapture) and
// the windows the user asked for (pins, the preview).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "capture/full_screen_capture_preview.h"
#include "capture/screen_capture_service.h"
#include "diagnostics/diagnostic_logging.h"
#include "overlay/core/capture_selection_result.h"
#include "overlay/core/selection_overlay.h"
#include "platform/core/task.h"
#include "platform/ui/alert_choice.h"
#include "platform/ui/file_reveal.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/save_panel.h"
#include "platform/ui/window.h"
#include "platform/x11/frontmost_application.h"
#include "recognition/ocr_result_presenting.h"
#include "recognition/ocr_text_recognizing.h"
#include "recognition/qr_code_recognizing.h"
#include "results/long_image_editor/long_image_editor_presenting.h"
#include "results/pinned_image_window_controller.h"
#include "scroll/scroll_capture_presenting.h"
#include "scroll/scroll_capture_session.h"
#include "scroll/scroll_capture_target_detecting.h"
#include "scroll/super_long_capture_warning_window_controller.h"
#include "scroll/super_long_save_progress_presenting.h"
#include "settings/capture_filename_provider.h"
#include "settings/l10n.h"
#include "settings/neighbours/capture_coordinating.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

namespace tarnix {

class SelectionOverlayWindow;

std::string_view flowName(CaptureOverlayMode mode);
DiagnosticLogCategory diagnosticCategory(CaptureOverlayMode mode);
// "width" and "height" of a size in points, rounded half away from zero.
DiagnosticMetadata sizeMetadata(platform::Size size);
// A part of an image given in its points (y up from the bottom), cut at its pixel density;
// none when the part is empty or outside the image.
std::optional<platform::Image> cropSnapshot(const platform::Image& image, const platform::Rect& rect);

// The services the coordinator reaches; the caller owns them and keeps them alive.
struct CaptureCoordinatorServices {
    ScreenCaptureService& screenCaptureService;
    AppSettingsStoring& settingsStore;
    PreferencesSettingsStoring& preferencesSettingsStore;
    CaptureFilenameProviding& filenameProvider;
    DiagnosticLogging& diagnosticLogger;
    platform::Pasteboard& pasteboard;
    platform::SavePanel& savePanel;
    platform::FrontmostApplication& frontmostApplication;
    AnnotationToolPreferencesStoring& toolPreferencesStore;
};

// The collaborators that tests replace; unset members take their production defaults.
struct CaptureCoordinatorCollaborators {
    std::function<std::shared_ptr<PinnedImageWindowPresenting>(const platform::Image&, const platform::Rect&)>
        pinnedWindowFactory;
    std::function<CaptureResult(const platform::Rect&)> selectionFallbackCapture;
    std::function<CaptureResult(const platform::Rect&)> textRecognitionCapture;
    std::function<CaptureResult()> desktopFallbackCapture;
    std::function<CaptureResult()> refreshDesktopCapture;
    // The full-screen image: all displays as the windows are now, so that the preview closed
    // just before is never in it.
    std::function<CaptureResult()> fullScreenCapture;
    std::function<std::unique_ptr<FullScreenCapturePreviewPresenting>(FullScreenCapturePreviewContext)>
        fullScreenCapturePreviewFactory;
    // The long-image editor for an image, the seed's annotations and the actions; an error
    // when none can be opened (the coordinator then offers to save the image).
    LongImageEditorFactory longImageEditorFactory;
    // The editor's copy and save; none: the coordinator's own pasteboard copy and save panel.
    std::function<bool(const platform::Image&)> longImageCopyHandler;
    std::function<bool(const platform::Image&)> longImageSaveHandler;
    std::function<platform::Rect()> fullScreenCaptureVisibleFrameResolver;
    std::function<void()> fullScreenCaptureSoundPlayer;
    std::function<std::optional<platform::RunningApplication>()> frontmostApplicationResolver;
    // Modal two-button alerts (permission, failures, the long-capture fallback).
    std::function<bool(const platform::AlertChoiceText&)> alertPresenter;
    // The final image of a capture: the annotation renderer (none: it could not be rendered
    // with its redactions), and the largest bitmap it may make.
    std::function<std::optional<platform::Image>(
        const platform::Image&, const std::vector<CaptureAnnotation>&, const std::vector<EraserMask>&)>
        finalImageRenderer;
    int64_t maximumRenderBytes = platform::Image::kMaximumBytes;
    // Opens an overlay; the default builds a SelectionOverlayWindow with its view and presents it.
    std::function<bool(CaptureOverlayMode mode, std::optional<platform::Image> snapshot)> overlayPresenter;
    // Text and QR-code recognition of a selection and the card that reports it. A missing
    // recogniser counts as one that failed; without a presenter no card is shown.
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer;
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer;
    std::shared_ptr<OCRResultPresenting> ocrResultPresenter;

    // Scrolling capture. The session for a seed and its update callback (default: the session
    // over the region's frame stream, the stitching worker, the clock and the scroll monitor).
    std::function<std::shared_ptr<ScrollCaptureSessionRunning>(
        const ScrollCaptureSeed&, std::function<void(const ScrollCapturePresentationUpdate&)>)>
        scrollCaptureSessionFactory;
    ScrollCapturePresentationFactory scrollCapturePresentationFactory;
    // None: the capture runs on the user's selection.
    std::shared_ptr<ScrollCaptureTargetDetecting> scrollCaptureTargetDetector;
    std::function<void(const platform::RunningApplication&)> applicationActivator;
    // Shown instead of the super-long notice window when set.
    std::function<void(int64_t outputHeight)> superLongModePresenter;
    std::function<std::optional<std::filesystem::path>()> superLongSaveDestinationProvider;
    SuperLongSaveProgressFactory superLongSaveProgressFactory;
    // What follows a super-long PNG written (default: logged, and the file shown in the file
    // manager through fileRevealer, default the desktop's).
    std::function<void(const std::filesystem::path&)> superLongSaveCompletionHandler;
    std::shared_ptr<platform::FileRevealing> fileRevealer;
    // The folder of the capture's temporary files (named when its disk is full), and whether
    // files can be made there, with the reason when not (default: platform/core/paths.h).
    std::function<std::filesystem::path()> scrollCaptureTemporaryFolder;
    std::function<std::expected<void, std::string>()> scrollCaptureStorageCheck;
    // Takes the final image instead of the long-image editor when set.
    std::function<void(const platform::Image&, const ScrollCaptureSeed&)> longImageHandoff;
};

// The phases of a scrolling capture as the coordinator runs it.
enum class ScrollCaptureLifecyclePhase { idle, starting, finishPending, active, finishing, cancelling };
std::string_view toString(ScrollCaptureLifecyclePhase phase);

// What the two recognisers made of a selection: the QR code's payload (nothing when the
// detector failed; an empty inner value when it found no code) and the text (nothing when
// recognition failed).
struct SelectionReadings {
    std::optional<std::optional<std::string>> qrPayload;
    std::optional<std::string> text;
};

class CaptureCoordinator final : public CaptureCoordinating {
  public:
    CaptureCoordinator(CaptureCoordinatorServices services,
                       CaptureCoordinatorCollaborators collaborators = {});
    ~CaptureCoordinator() override;

    // CaptureCoordinating
    void startCapture(CaptureOverlayMode mode) override;
    void startFullScreenCapture() override;
    void toggleTeachingPen() override;
    void applyLanguage(AppLanguage language) override;
    void setShortcutFeedbackDidRequest(std::function<void(const platform::KeyEvent&)> handler) override {
        shortcutFeedbackDidRequest_ = std::move(handler);
    }
    void setCaptureOverlayDidPresent(std::function<void()> handler) override {
        captureOverlayDidPresent_ = std::move(handler);
    }
    void setCaptureSessionDidEnd(std::function<void()> handler) override {
        captureSessionDidEnd_ = std::move(handler);
    }
    bool hasOverlayWindow() const override { return overlayWindow_ != nullptr || overlayOpen_; }
    std::shared_ptr<HiddenPinnedWindow> takeMostRecentlyHiddenPinnedWindow() override;
    void finishSavingBeforeExit(std::chrono::milliseconds grace, std::function<void()> proceed) override;

    // The overlay's result (none: cancelled).
    void handleSelectionResult(std::optional<CaptureSelectionResult> result);
    bool copyImageToPasteboard(const platform::Image& image);
    bool saveCapture(std::optional<platform::Image> image);
    void presentPinnedWindow(const platform::Image& image, const platform::Rect& screenRect);
    void restoreMostRecentlyHiddenPinnedWindow();
    // Opens the long-image editor for an image (a finished scrolling capture or a full-screen
    // capture); when it cannot open, offers to save the image instead.
    void presentLongImageEditor(const platform::Image& image, const ScrollCaptureSeed& seed,
                                LongImageEditorTitleStyle titleStyle);
    // The editor opened last that is still open; every open editor stays until its window closes.
    LongImageEditorPresenting* longImageEditor() const {
        return longImageEditors_.empty() ? nullptr : longImageEditors_.back().get();
    }
    size_t longImageEditorCount() const { return longImageEditors_.size(); }

    bool isBusy() const;
    // Makes the overlay's desktop-sized window and its backing store now (at launch, allocated
    // but not touched), so the first frame of a capture does not wait for them; the window is
    // kept for the next capture, its pixels given back a few seconds after it is hidden.
    void prepareOverlayWindow();
    // The same on a later turn of the main loop: at launch, after the hot keys are registered
    // and the tray icon is up (it takes longer than the rest of the start).
    void prepareOverlayWindowSoon();
    const std::optional<platform::Image>& lastCapture() const { return lastCapture_; }
    const std::optional<platform::Image>& frozenDesktopImage() const { return frozenDesktopImage_; }
    std::optional<CaptureOverlayMode> activeOverlayMode() const { return activeOverlayMode_; }
    SelectionOverlayWindow* overlayWindow() const { return overlayWindow_.get(); }
    // A presentation pen put aside while text recognition runs over it.
    SelectionOverlayWindow* suspendedTeachingPenOverlay() const { return suspendedTeachingPenOverlay_.get(); }
    // Brings the put-aside pen back as the overlay that is up; false when there is none.
    bool restoreSuspendedTeachingPenOverlay();
    size_t pinnedWindowCount() const { return pinnedWindowControllers_.size(); }
    FullScreenCapturePreviewPresenting* fullScreenCapturePreview() const {
        return fullScreenCapturePreview_.get();
    }
    AppLanguage language() const { return language_; }

    // Scrolling capture (capture_coordinator_scroll.cpp).
    void startScrollCapture(ScrollCaptureSeed seed);
    void finishScrollCapture();
    void cancelScrollCapture();
    ScrollCaptureLifecyclePhase scrollCapturePhase() const { return scrollCapturePhase_; }
    ScrollCapturePresenting* scrollCapturePresentation() const { return scrollCapturePresentation_.get(); }
    SuperLongSaveProgressPresenting* superLongSaveProgress() const { return superLongSaveProgress_.get(); }
    const std::optional<ScrollCaptureSeed>& scrollCaptureSeed() const { return scrollCaptureSeed_; }

    // Both recognisers over the selection's image; runs off the main thread.
    static SelectionReadings readSelection(std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer,
                                           std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer,
                                           platform::Image image);

    // What a failed render (redaction not applied, image too large) tells the user.
    static platform::AlertChoiceText renderFailureAlert(AppLanguage language, bool tooLarge);
    // A file name longer than the file system's limit (kMaximumFileNameBytes).
    static platform::AlertChoiceText fileNameTooLongAlert(AppLanguage language);
    // What a capture whose screen grab failed tells the user.
    static platform::AlertChoiceText grabFailureAlert(AppLanguage language);

  private:
    struct CompletionRecord {
        std::shared_ptr<SelectionOverlayWindow> window;
        CaptureSelectionResult result;
        std::optional<CaptureOverlayMode> mode;
    };

    void installDefaults();
    void log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
             DiagnosticMetadata metadata = {});
    static platform::Task<void> runStart(std::weak_ptr<CaptureCoordinator*> weak, CaptureOverlayMode mode,
                                         std::shared_ptr<SelectionOverlayWindow> penToSuspend);
    void startOverlay(CaptureOverlayMode mode, std::shared_ptr<SelectionOverlayWindow> penToSuspend);
    void abandonStart();
    void failStart(CaptureOverlayMode mode);
    void tellGrabFailed();
    void suspendTeachingPenOverlay(std::shared_ptr<SelectionOverlayWindow> pen, CaptureOverlayMode mode);
    void notifyOverlayDidPresentLater();
    bool presentOverlay(CaptureOverlayMode mode, std::optional<platform::Image> snapshot);
    platform::Task<SelectionOverlaying::RefreshResult> refreshFrozenDesktop(
        std::optional<platform::RunningApplication> target);
    static platform::Task<void> runCaptureCompletion(std::weak_ptr<CaptureCoordinator*> weak,
                                                     CompletionRecord record);
    void completeCapture(CompletionRecord& record);
    enum class SaveOutcome { written, cancelled, failed };
    SaveOutcome saveCaptureOutcome(std::optional<platform::Image> image);
    void returnToOverlay(CompletionRecord& record, std::optional<platform::Image> frozen);
    // The recogniser's language models are loaded when a recognition's overlay opens (while the
    // user selects) and given back a few seconds after the last recognition, not kept from launch.
    void prepareRecognizer();
    void scheduleRecognizerRelease(std::chrono::milliseconds delay);
    static platform::Task<void> warmUpRecognizer(std::shared_ptr<OCRTextRecognizing> recognizer);
    static platform::Task<void> releaseRecognizer(std::shared_ptr<OCRTextRecognizing> recognizer);
    static platform::Task<void> runRecognition(std::weak_ptr<CaptureCoordinator*> weak,
                                               CompletionRecord record, platform::Image image);
    void finishRecognition(CompletionRecord& record, const SelectionReadings& readings);
    bool pinImmediately(CompletionRecord& record);
    std::optional<platform::Image> sourceImage(const CaptureSelectionResult& result);
    std::expected<platform::Image, bool> renderFinalImage(const platform::Image& source,
                                                          const CaptureSelectionResult& result);
    std::optional<platform::Image> renderedOrFailed(const platform::Image& source, CompletionRecord& record);
    void failCapture(const CompletionRecord& record, const std::string& errorType,
                     const std::string& description);
    void finishCaptureCompletion(CompletionRecord& record);
    void endSession();
    void retireOverlayWindow(std::shared_ptr<SelectionOverlayWindow> window, bool orderOut);
    static platform::Task<void> runFullScreenCapture(std::weak_ptr<CaptureCoordinator*> weak);
    void presentFullScreenPreview(const platform::Image& image);
    void closeFullScreenPreview();
    void offerLongImageFallbackSave(const platform::Image& image);
    static platform::Rect longImageEditorVisibleFrame(const platform::Rect& rect);
    void pinnedWindowDidHide(PinnedImageWindowPresenting* window);
    void installScrollCaptureDefaults();
    static platform::Task<void> runScrollTargetResolution(std::weak_ptr<CaptureCoordinator*> weak,
                                                          std::weak_ptr<SelectionOverlayWindow> window,
                                                          ScrollCaptureSeed seed, uint64_t generation,
                                                          std::optional<int32_t> processIdentifier);
    void beginScrollCaptureSession(ScrollCaptureSeed seed,
                                   const std::shared_ptr<SelectionOverlayWindow>& window,
                                   uint64_t generation);
    static platform::Task<void> runScrollSessionStart(std::weak_ptr<CaptureCoordinator*> weak,
                                                      std::shared_ptr<ScrollCaptureSessionRunning> session,
                                                      uint64_t generation);
    void abandonScrollCaptureStart(uint64_t generation);
    void handleScrollCaptureUpdate(const ScrollCapturePresentationUpdate& update, uint64_t generation);
    // "{folder}" in the text stands for folder (the temporary files' folder when none), "{reason}"
    // for reason.
    void showScrollCaptureMessage(L10n::Key key, bool asPause,
                                  std::optional<std::filesystem::path> folder = std::nullopt,
                                  std::string reason = {});
    void presentSuperLongMode(int64_t outputHeight);
    void returnFocusToScrollCaptureTarget();
    static platform::Task<void> runScrollCaptureFinish(std::weak_ptr<CaptureCoordinator*> weak,
                                                       std::shared_ptr<ScrollCaptureSessionRunning> session,
                                                       std::optional<std::filesystem::path> destination,
                                                       uint64_t generation, ScrollCaptureSeed seed);
    void completeScrollCaptureFinish(std::optional<platform::Image> image,
                                     std::optional<std::filesystem::path> destination,
                                     const ScrollCaptureSeed& seed);
    void failScrollCaptureFinish(const ScrollCaptureError& error, bool cancelled,
                                 const std::optional<std::filesystem::path>& destination);
    void abortScrollCaptureFinish();
    void closeOverlayAfterScrollCapture();
    void closeSuperLongSaveProgress();
    void rearmScrollCaptureControls();
    std::optional<std::filesystem::path> chooseSuperLongDestination();
    void giveBackScrollCaptureAfterSaveDialog();
    void tellSuperLongSaveFailure(const ScrollCaptureError& error, const std::filesystem::path& destination);
    void tellScrollCaptureStorageUnusable(const std::string& reason);
    void pinnedWindowDidClose(PinnedImageWindowPresenting* window);

    CaptureCoordinatorServices services_;
    CaptureCoordinatorCollaborators collaborators_;
    AppLanguage language_;
    std::optional<platform::Image> lastCapture_;
    std::optional<platform::Image> frozenDesktopImage_;
    std::optional<platform::Task<void>> captureTask_;
    std::optional<platform::Task<void>> fullScreenCaptureTask_;
    std::optional<platform::Task<void>> startTask_;
    std::shared_ptr<SelectionOverlayWindow> overlayWindow_;
    std::shared_ptr<SelectionOverlayWindow> suspendedTeachingPenOverlay_;
    std::shared_ptr<platform::WindowReserve> overlayWindowReserve_;
    bool overlayOpen_ = false;  // an overlay shown by an injected presenter
    uint64_t sessionSerial_ = 0;
    std::optional<CaptureOverlayMode> activeOverlayMode_;
    std::optional<platform::RunningApplication> captureTargetApplication_;
    std::vector<std::shared_ptr<PinnedImageWindowPresenting>> pinnedWindowControllers_;
    std::shared_ptr<PinnedImageWindowPresenting> mostRecentlyHiddenPinnedWindow_;
    std::unique_ptr<FullScreenCapturePreviewPresenting> fullScreenCapturePreview_;
    std::vector<std::shared_ptr<LongImageEditorPresenting>> longImageEditors_;
    std::function<void(const platform::KeyEvent&)> shortcutFeedbackDidRequest_;
    std::function<void()> captureOverlayDidPresent_;
    std::function<void()> captureSessionDidEnd_;
    // Scrolling capture.
    ScrollCaptureLifecyclePhase scrollCapturePhase_ = ScrollCaptureLifecyclePhase::idle;
    uint64_t scrollCaptureGeneration_ = 0;
    std::optional<platform::Task<void>> scrollCaptureTask_;
    // Cancels the session operation the finishing task awaits (the direct PNG write).
    std::function<void()> cancelScrollCaptureOperation_;
    std::shared_ptr<ScrollCaptureSessionRunning> scrollCaptureSession_;
    std::unique_ptr<ScrollCapturePresenting> scrollCapturePresentation_;
    std::optional<ScrollCaptureSeed> scrollCaptureSeed_;
    bool scrollCaptureFinishPending_ = false;
    std::optional<L10n::Key> scrollCaptureMessageKey_;
    bool scrollCaptureMessageIsPause_ = false;
    std::optional<std::filesystem::path> scrollCaptureMessageFolder_;
    std::string scrollCaptureMessageReason_;
    bool scrollCaptureSuperLongModePresented_ = false;
    bool scrollCaptureChoosingDestination_ = false;
    bool superLongSaveWriting_ = false;             // a super-long capture's PNG is being written
    std::function<void()> exitAfterSuperLongSave_;  // a termination waiting for that write  // the save
                                                    // dialog of a super-long capture is up
    std::unique_ptr<SuperLongCaptureWarningWindowController> superLongWarning_;
    std::unique_ptr<SuperLongSaveProgressPresenting> superLongSaveProgress_;
    std::shared_ptr<CaptureCoordinator*> lifetime_;
    // Counts the recognitions' overlays opened; a scheduled release of the recogniser is void
    // once another has opened.
    uint64_t recognizerUses_ = 0;
};

// The coordinator with its production platform services, owned together: what the shell builds.
std::unique_ptr<CaptureCoordinating> makeCaptureCoordinator(
    AppSettingsStoring& settingsStore, PreferencesSettingsStoring& preferencesSettingsStore,
    CaptureFilenameProviding& filenameProvider, DiagnosticLogging& diagnosticLogger,
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer = nullptr,
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer = nullptr,
    std::shared_ptr<ScrollCaptureTargetDetecting> scrollCaptureTargetDetector = nullptr);

}  // namespace tarnix
