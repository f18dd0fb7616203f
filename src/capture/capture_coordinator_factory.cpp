/*
 * Builds the capture coordinator together with the platform services it works on, and hands both
 * out as one object behind the CaptureCoordinating interface. The settings stores, the filename
 * provider and the logger come in by reference and stay the caller's, so they have to outlive the
 * result; the recognizers and the target detector are shared. Construction follows a fixed order:
 * services, warm-up, collaborators, coordinator, and last the request for an overlay window. After
 * that the public methods just forward to the coordinator.
 */
#include "capture/capture_coordinator.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/sound_player.h"
#include "platform/x11/screen_grabber.h"
#include "recognition/ocr_result_presentation_controller.h"

namespace tarnix {

namespace {

// The production coordinator together with the platform services it was built on, which must
// outlive it: members are destroyed in reverse order, the coordinator first.
class ProductionCaptureCoordinator final : public CaptureCoordinating {
  public:
    ProductionCaptureCoordinator(AppSettingsStoring& settingsStore,
                                 PreferencesSettingsStoring& preferencesSettingsStore,
                                 CaptureFilenameProviding& filenameProvider,
                                 DiagnosticLogging& diagnosticLogger,
                                 std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer,
                                 std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer,
                                 std::shared_ptr<ScrollCaptureTargetDetecting> scrollCaptureTargetDetector)
        : grabber_(platform::makeScreenGrabber()),
          service_(*grabber_),
          pasteboard_(platform::makePasteboard()),
          savePanel_(platform::makeSavePanel()),
          frontmost_(platform::makeFrontmostApplication()),
          sound_(platform::loadResourceSound("fullscreencutsound", "wav")),
          toolPreferences_(platform::UserDefaults::standard()) {
        // The first capture finds the display list cached and the shared memory attached.
        service_.warmUp();
        // Collaborators not set below are left at their defaults. For the scrolling capture,
        // installScrollCaptureDefaults fills the slots that are still empty.
        CaptureCoordinatorCollaborators collaborators;
        // The lambda holds a raw pointer, which stays valid because sound_ is declared before
        // coordinator_ and so is destroyed after it. The pointer is null when the sound could not
        // be loaded, and the capture is then silent.
        collaborators.fullScreenCaptureSoundPlayer = [sound = sound_.get()] {
            if (sound) sound->play();
        };
        collaborators.qrCodeRecognizer = std::move(qrCodeRecognizer);
        collaborators.ocrTextRecognizer = std::move(ocrTextRecognizer);
        collaborators.scrollCaptureTargetDetector = std::move(scrollCaptureTargetDetector);
        // The language is read from the store when the presenter asks for it, not once here, so a
        // language changed later is picked up. The lambda refers to settingsStore, one more reason
        // for the store to outlive this object.
        collaborators.ocrResultPresenter = std::make_shared<OCRResultPresentationController>(
            [&settingsStore] { return settingsStore.load().language; });
        coordinator_ = std::make_unique<CaptureCoordinator>(
            CaptureCoordinatorServices{service_, settingsStore, preferencesSettingsStore, filenameProvider,
                                       diagnosticLogger, *pasteboard_, *savePanel_, *frontmost_,
                                       toolPreferences_},
            std::move(collaborators));
        coordinator_->prepareOverlayWindowSoon();
    }

    void startCapture(CaptureOverlayMode mode) override { coordinator_->startCapture(mode); }
    void startFullScreenCapture() override { coordinator_->startFullScreenCapture(); }
    void toggleTeachingPen() override { coordinator_->toggleTeachingPen(); }
    void applyLanguage(AppLanguage language) override { coordinator_->applyLanguage(language); }
    void setShortcutFeedbackDidRequest(std::function<void(const platform::KeyEvent&)> handler) override {
        coordinator_->setShortcutFeedbackDidRequest(std::move(handler));
    }
    void setCaptureOverlayDidPresent(std::function<void()> handler) override {
        coordinator_->setCaptureOverlayDidPresent(std::move(handler));
    }
    void setCaptureSessionDidEnd(std::function<void()> handler) override {
        coordinator_->setCaptureSessionDidEnd(std::move(handler));
    }
    bool hasOverlayWindow() const override { return coordinator_->hasOverlayWindow(); }
    std::shared_ptr<HiddenPinnedWindow> takeMostRecentlyHiddenPinnedWindow() override {
        return coordinator_->takeMostRecentlyHiddenPinnedWindow();
    }
    void finishSavingBeforeExit(std::chrono::milliseconds grace, std::function<void()> proceed) override {
        coordinator_->finishSavingBeforeExit(grace, std::move(proceed));
    }

  private:
    // Members are initialized in the order of declaration, whatever the constructor's list says.
    // This one must stay above service_, which is constructed from the object it points to.
    std::unique_ptr<platform::ScreenGrabber> grabber_;
    ScreenCaptureService service_;
    std::unique_ptr<platform::Pasteboard> pasteboard_;
    std::unique_ptr<platform::SavePanel> savePanel_;
    std::unique_ptr<platform::FrontmostApplication> frontmost_;
    std::unique_ptr<platform::SoundPlayer> sound_;
    AnnotationToolPreferencesStore toolPreferences_;
    std::unique_ptr<CaptureCoordinator> coordinator_;
};

}  // namespace

// The concrete class is local to this source, so a caller can reach nothing but the interface.
// Releasing the returned pointer takes down the coordinator and its services together, in the
// order the class relies on.
std::unique_ptr<CaptureCoordinating> makeCaptureCoordinator(
    AppSettingsStoring& settingsStore, PreferencesSettingsStoring& preferencesSettingsStore,
    CaptureFilenameProviding& filenameProvider, DiagnosticLogging& diagnosticLogger,
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer,
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer,
    std::shared_ptr<ScrollCaptureTargetDetecting> scrollCaptureTargetDetector) {
    return std::make_unique<ProductionCaptureCoordinator>(
        settingsStore, preferencesSettingsStore, filenameProvider, diagnosticLogger,
        std::move(qrCodeRecognizer), std::move(ocrTextRecognizer), std::move(scrollCaptureTargetDetector));
}

}  // namespace tarnix
