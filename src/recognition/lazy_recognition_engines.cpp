#include "recognition/lazy_recognition_engines.h"

namespace tarnix {

// The engine, made by the first caller; the engine itself is safe for concurrent calls.
TextRecognizer* LazyTextRecognizer::engine() const {
    const std::lock_guard lock(mutex_);
    if (!engine_ && loader_) engine_ = loader_();
    return engine_.get();
}

bool LazyTextRecognizer::isLoaded() const {
    const std::lock_guard lock(mutex_);
    return engine_ != nullptr;
}

std::expected<std::vector<TextObservation>, OCRTextRecognitionError> LazyTextRecognizer::recognize(
    const platform::Image& image, const RecognitionLanguages& languages) {
    TextRecognizer* recognizer = engine();
    if (!recognizer) return std::unexpected(OCRTextRecognitionError::requestFailed);
    return recognizer->recognize(image, languages);
}

bool LazyTextRecognizer::readsKoreanAutomatically() const {
    const TextRecognizer* recognizer = engine();
    return recognizer && recognizer->readsKoreanAutomatically();
}

void LazyTextRecognizer::warmUp() {
    if (TextRecognizer* recognizer = engine()) recognizer->warmUp();
}

void LazyTextRecognizer::releaseIdleResources() {
    TextRecognizer* recognizer = nullptr;
    {
        const std::lock_guard lock(mutex_);
        recognizer = engine_.get();
    }
    if (recognizer) recognizer->releaseIdleResources();
}

bool LazyBarcodeDetector::isLoaded() const {
    const std::lock_guard lock(mutex_);
    return engine_ != nullptr;
}

std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> LazyBarcodeDetector::detect(
    const platform::Image& image, BarcodeSymbology symbology) {
    BarcodeDetector* detector = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (!engine_ && loader_) engine_ = loader_();
        detector = engine_.get();
    }
    if (!detector) return std::unexpected(QRCodeRecognitionError::requestFailed);
    return detector->detect(image, symbology);
}

}  // namespace tarnix
