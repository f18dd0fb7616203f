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

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "capture/full_screen_capture_preview.h"
#include "capture/screen_capture_service.h"
#include "diagnostics/diagnostic_logging.h"
#include "overlay/selection/capture_selection_result.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/alert_choice.h"
#include "platform/frontmost_application.h"
#include "platform/pasteboard.h"
#include "platform/save_panel.h"
#include "platform/task.h"
#include "platform/window.h"
#include "recognition/ocr_result_presenting.h"
#include "recognition/ocr_text_recognizing.h"
#include "recognition/qr_code_recognizing.h"
#include "results/long_image_editor/long_image_editor_presenting.h"
#include "results/pinned_image_window_controller.h"
#include "settings/capture_coordinating.h"
#include "settings/capture_filename_provider.h"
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

class ScreenCapturePermissionCoordinating {
  public:
    virtual ~ScreenCapturePermissionCoordinating() = default;
    virtual bool hasScreenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccessIfNeeded() = 0;
    virtual void openScreenCaptureSettings() = 0;
};

// X11 lets every client read the screen: access is always granted and nothing is requested.
class PermissionCoordinator final : public ScreenCapturePermissionCoordinating {
  public:
    bool hasScreenCaptureAccess() override { return true; }
    bool requestScreenCaptureAccessIfNeeded() override { return true; }
    void openScreenCaptureSettings() override {}
};

// The services the coordinator reaches; the caller owns them and keeps them alive.
struct CaptureCoordinatorServices {
    ScreenCapturePermissionCoordinating& permissionCoordinator;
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
};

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
    // Makes the overlay's desktop-sized window and its backing store now (at launch), so the
    // first frame of a capture does not wait for them; the window is kept for the next capture.
    void prepareOverlayWindow();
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

    // Both recognisers over the selection's image; runs off the main thread.
    static SelectionReadings readSelection(std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer,
                                           std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer,
                                           platform::Image image);

    // What a failed render (redaction not applied, image too large) tells the user.
    static platform::AlertChoiceText renderFailureAlert(AppLanguage language, bool tooLarge);
    static platform::AlertChoiceText saveFailureAlert(AppLanguage language);

  private:
    struct CompletionRecord {
        std::shared_ptr<SelectionOverlayWindow> window;
        CaptureSelectionResult result;
        std::optional<CaptureOverlayMode> mode;
    };

    void installDefaults();
    void log(DiagnosticLogCategory category, DiagnosticLogLevel level, std::string_view event,
             DiagnosticMetadata metadata = {});
    void handlePermissionMissing(std::string_view event, DiagnosticLogCategory category, bool writeSystemLog);
    static platform::Task<void> runStart(std::weak_ptr<CaptureCoordinator*> weak, CaptureOverlayMode mode,
                                         std::shared_ptr<SelectionOverlayWindow> penToSuspend);
    void startOverlay(CaptureOverlayMode mode, std::shared_ptr<SelectionOverlayWindow> penToSuspend);
    void abandonStart();
    void suspendTeachingPenOverlay(std::shared_ptr<SelectionOverlayWindow> pen, CaptureOverlayMode mode);
    void notifyOverlayDidPresentLater();
    bool presentOverlay(CaptureOverlayMode mode, std::optional<platform::Image> snapshot);
    platform::Task<SelectionOverlayView::RefreshResult> refreshFrozenDesktop(
        std::optional<platform::RunningApplication> target);
    static platform::Task<void> runCaptureCompletion(std::weak_ptr<CaptureCoordinator*> weak,
                                                     CompletionRecord record);
    void completeCapture(CompletionRecord& record);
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
    std::shared_ptr<CaptureCoordinator*> lifetime_;
};

// The coordinator with its production platform services, owned together: what the shell builds.
std::unique_ptr<CaptureCoordinating> makeCaptureCoordinator(
    AppSettingsStoring& settingsStore, PreferencesSettingsStoring& preferencesSettingsStore,
    CaptureFilenameProviding& filenameProvider, DiagnosticLogging& diagnosticLogger,
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer = nullptr,
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer = nullptr);

}  // namespace tarnix
