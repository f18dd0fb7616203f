/*
 * Both wrappers use double-checked creation: a lock-free read of `loaded_` serves calls once the
 * engine exists, and the mutex lets one caller at a time run the loader. `engine_` owns the object
 * and is not reset once made, so the raw pointer in `loaded_` stays valid for the wrapper's
 * lifetime. The lock is released before the engine is called.
 */
#include "recognition/lazy_recognition_engines.h"

namespace tarnix {

// The engine, made by the first caller; the engine itself is safe for concurrent calls.
TextRecognizer* LazyTextRecognizer::engine() const {
    if (TextRecognizer* recognizer = loaded_.load(std::memory_order_acquire)) return recognizer;
    const std::lock_guard lock(mutex_);
    // Checked again under the lock, as another thread may have made the engine while this one
    // waited.
    if (!engine_ && loader_) {
        engine_ = loader_();
        // Release pairs with the acquire loads, so a thread that sees the pointer also sees the
        // finished engine.
        loaded_.store(engine_.get(), std::memory_order_release);
    }
    return engine_.get();
}

bool LazyTextRecognizer::isLoaded() const {
    return loaded_.load(std::memory_order_acquire) != nullptr;
}

std::expected<std::vector<TextObservation>, OCRTextRecognitionError> LazyTextRecognizer::recognize(
    const platform::Image& image, const RecognitionLanguages& languages) {
    TextRecognizer* recognizer = engine();
    if (!recognizer) return std::unexpected(OCRTextRecognitionError::requestFailed);
    return recognizer->recognize(image, languages);
}

// Even this question makes the engine; the answer is false when none can be made.
bool LazyTextRecognizer::readsKoreanAutomatically() const {
    const TextRecognizer* recognizer = engine();
    return recognizer && recognizer->readsKoreanAutomatically();
}

void LazyTextRecognizer::warmUp() {
    if (TextRecognizer* recognizer = engine()) recognizer->warmUp();
}

void LazyTextRecognizer::releaseIdleResources() {
    if (TextRecognizer* recognizer = loaded_.load(std::memory_order_acquire))
        recognizer->releaseIdleResources();
}

bool LazyBarcodeDetector::isLoaded() const {
    return loaded_.load(std::memory_order_acquire) != nullptr;
}

std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> LazyBarcodeDetector::detect(
    const platform::Image& image, BarcodeSymbology symbology) {
    BarcodeDetector* detector = loaded_.load(std::memory_order_acquire);
    if (!detector) {
        const std::lock_guard lock(mutex_);
        if (!engine_ && loader_) {
            engine_ = loader_();
            loaded_.store(engine_.get(), std::memory_order_release);
        }
        detector = engine_.get();
    }
    if (!detector) return std::unexpected(QRCodeRecognitionError::requestFailed);
    return detector->detect(image, symbology);
}

}  // namespace tarnix
