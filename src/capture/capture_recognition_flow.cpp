// The text-recognition mode's ending: the selection read as a QR code and as text off the
// main thread, one result copied as text, reported with the result card, a diagnostic event
// and a system-log line; then the session ends.

#include <chrono>
#include <new>

#include "capture/capture_coordinator.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"

namespace tarnix {

namespace {

// The first non-empty candidate, the QR payload before the text, each trimmed; nothing when
// neither recogniser gave one.
std::optional<std::string> chosenCandidate(const SelectionReadings& readings) {
    // Insertion order is the priority, so the payload must be pushed before the text. With a
    // payload of blanks and the text " abc ", the list is "" and "abc", and the text wins.
    std::vector<std::string> candidates;
    if (readings.qrPayload && *readings.qrPayload)
        candidates.push_back(platform::trimmed(**readings.qrPayload));
    if (readings.text) candidates.push_back(platform::trimmed(*readings.text));
    for (auto& candidate : candidates) {
        if (!candidate.empty()) return std::move(candidate);
    }
    return std::nullopt;
}

// The chosen string carries no note of its source, so it is compared with the payload again,
// trimmed the same way. Recognised text cannot pass for a code: it is chosen only when the trimmed
// payload is missing or empty, and a chosen candidate is not empty.
bool isQRPayload(const SelectionReadings& readings, const std::string& candidate) {
    return readings.qrPayload && *readings.qrPayload && platform::trimmed(**readings.qrPayload) == candidate;
}

}  // namespace

// QR detection takes milliseconds beside text recognition, so both run in one background
// job, the QR code first; a recogniser that fails or throws only loses its candidate.
SelectionReadings CaptureCoordinator::readSelection(std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer,
                                                    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer,
                                                    platform::Image image) {
    SelectionReadings readings;
    // Each recogniser has its own try block, so running out of memory on the QR code still leaves
    // the text its turn, and a stored payload survives such a failure in the text.
    try {
        if (qrCodeRecognizer) {
            auto code = qrCodeRecognizer->recognizeQRCode(image);
            // The payload is an optional inside an optional: a pass that worked but saw no code
            // sets the outer one and leaves the inner one empty, while a failed pass leaves the
            // outer one empty. finishRecognition relies on the difference.
            if (code) readings.qrPayload = *code ? std::optional((*code)->payload) : std::nullopt;
        }
    } catch (const std::bad_alloc&) {
    }
    try {
        if (ocrTextRecognizer) {
            auto text = ocrTextRecognizer->recognizeText(image);
            if (text) readings.text = *text;
        }
    } catch (const std::bad_alloc&) {
    }
    return readings;
}

namespace {
// How long the recogniser keeps its models after a recognition, for the next one soon after.
constexpr std::chrono::milliseconds kRecognizerKeptAfterUse{3'000};
// After an overlay that ended without a recognition.
constexpr std::chrono::milliseconds kRecognizerKeptAfterWarmUp{60'000};
}  // namespace

void CaptureCoordinator::prepareRecognizer() {
    // Raising the count first makes releases scheduled earlier stale, so a timer left from the
    // last recognition cannot drop the models being warmed up for this one.
    ++recognizerUses_;
    auto recognizer = collaborators_.ocrTextRecognizer;
    if (!recognizer) return;
    warmUpRecognizer(recognizer);
    scheduleRecognizerRelease(kRecognizerKeptAfterWarmUp);
}

// Releases the recogniser's models after the delay, unless another recognition's overlay
// opened meanwhile or a recognition is running.
void CaptureCoordinator::scheduleRecognizerRelease(std::chrono::milliseconds delay) {
    std::weak_ptr<CaptureCoordinator*> weak = lifetime_;
    // Pending work items are not cancelled but compared by number: one scheduled at use 4 does
    // nothing once prepareRecognizer has moved the count to 5.
    const uint64_t use = recognizerUses_;
    platform::mainQueueAsyncAfter(delay, platform::WorkItem([weak, use] {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      CaptureCoordinator& coordinator = **self;
                                      // The count alone is not enough: a recognition overlay still
                                      // open when its own 60 seconds run out has the same number,
                                      // and the busy check keeps its models loaded.
                                      if (coordinator.recognizerUses_ != use ||
                                          (coordinator.isBusy() && coordinator.activeOverlayMode_ ==
                                                                       CaptureOverlayMode::textRecognition))
                                          return;
                                      if (auto recognizer = coordinator.collaborators_.ocrTextRecognizer)
                                          releaseRecognizer(recognizer);
                                  }));
}

platform::Task<void> CaptureCoordinator::warmUpRecognizer(std::shared_ptr<OCRTextRecognizing> recognizer) {
    co_await platform::runInBackground(&OCRTextRecognizing::warmUp, recognizer);
}

platform::Task<void> CaptureCoordinator::releaseRecognizer(std::shared_ptr<OCRTextRecognizing> recognizer) {
    co_await platform::runInBackground(&OCRTextRecognizing::releaseIdleResources, recognizer);
}

platform::Task<void> CaptureCoordinator::runRecognition(std::weak_ptr<CaptureCoordinator*> weak,
                                                        CompletionRecord record, platform::Image image) {
    std::shared_ptr<QRCodeRecognizing> qrCodeRecognizer;
    std::shared_ptr<OCRTextRecognizing> ocrTextRecognizer;
    // The lock must end with this block. lifetime_ shares only a pointer to the coordinator, so
    // holding it across the await would not keep the coordinator alive, only make a destroyed one
    // look present. If it is already gone, both recognisers stay null and the readings come back
    // empty.
    if (auto self = weak.lock()) {
        qrCodeRecognizer = (*self)->collaborators_.qrCodeRecognizer;
        ocrTextRecognizer = (*self)->collaborators_.ocrTextRecognizer;
    }
    const SelectionReadings readings = co_await platform::runInBackground(
        &CaptureCoordinator::readSelection, qrCodeRecognizer, ocrTextRecognizer, std::move(image));
    auto self = weak.lock();
    if (!self) {
        // Without a coordinator, finishCaptureCompletion cannot run, so the record's window is
        // taken off the screen here.
        if (record.window) record.window->orderOut();
        co_return;
    }
    (*self)->finishRecognition(record, readings);
}

void CaptureCoordinator::finishRecognition(CompletionRecord& record, const SelectionReadings& readings) {
    const platform::Rect screenRect = record.result.screenRect;
    auto presenter = collaborators_.ocrResultPresenter;
    const auto category = DiagnosticLogCategory::textRecognition;
    const std::optional<std::string> candidate = chosenCandidate(readings);
    if (!candidate) {
        if (presenter) presenter->present(OCRResultKind::failure, std::nullopt, screenRect);
        // A set outer optional means that pass worked. A QR pass that found no code beside a
        // failed text pass is thus a warning; an error needs both to have failed or been absent.
        const bool anySucceeded = readings.qrPayload.has_value() || readings.text.has_value();
        log(category, anySucceeded ? DiagnosticLogLevel::warning : DiagnosticLogLevel::error,
            anySucceeded ? "text_recognition_empty_result" : "text_recognition_failed");
        platform::systemLog("tarnix text and QR code recognition completed without a result");
    } else if (!services_.pasteboard.writeText(*candidate)) {
        if (presenter) presenter->present(OCRResultKind::failure, std::nullopt, screenRect);
        log(category, DiagnosticLogLevel::error, "text_recognition_copy_failed");
        platform::systemLog("tarnix text and QR code recognition copy failed");
    } else {
        // The condition above did the copying, so success is reported only after the pasteboard
        // took the text.
        const PreferencesSettings preferences = services_.preferencesSettingsStore.load();
        const bool playsSound = !preferences.disablesTextRecognitionSound;
        const bool showsNotification = !preferences.disablesTextRecognitionSuccessNotification;
        const bool qrCode = isQRPayload(readings, *candidate);
        if (presenter && qrCode)
            presenter->presentQRCodeSuccess(*candidate, playsSound, showsNotification, screenRect);
        if (presenter && !qrCode) presenter->presentTextSuccess(playsSound, showsNotification, screenRect);
        // Counted in graphemes, so an e followed by a combining accent is one character. Only this
        // number goes into the log entries, not the copied text.
        const std::string count = std::to_string(platform::graphemes(*candidate).size());
        log(category, DiagnosticLogLevel::info,
            qrCode ? "qr_code_recognition_completed" : "text_recognition_completed",
            {{"character_count", count}});
        platform::systemLog(std::string("tarnix ") + (qrCode ? "QR code" : "text") + " recognition copied " +
                            count + " characters");
    }
    // All three outcomes end here, so the session is completed even when nothing was read or
    // copied. The release scheduled next uses the current count, and a recognition overlay opened
    // within its 3 seconds voids it.
    finishCaptureCompletion(record);
    scheduleRecognizerRelease(kRecognizerKeptAfterUse);
}

}  // namespace tarnix
