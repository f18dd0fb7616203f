#pragma once
// A text recognizer and a barcode detector that make the real engine on first use, through a
// loader (the recognition module's factory in the program, a fake in tests). Until then they
// hold nothing, so building them at launch loads no engine library. A loader that fails is
// asked again at the next use; meanwhile each use fails with the engine's own error
// (`requestFailed`).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "recognition/barcode_detector.h"
#include "recognition/text_recognizer.h"

namespace tarnix {

class LazyTextRecognizer final : public TextRecognizer {
  public:
    using Loader = std::function<std::unique_ptr<TextRecognizer>()>;
    explicit LazyTextRecognizer(Loader loader) : loader_(std::move(loader)) {}

    std::expected<std::vector<TextObservation>, OCRTextRecognitionError> recognize(
        const platform::Image& image, const RecognitionLanguages& languages) override;
    bool readsKoreanAutomatically() const override;
    void warmUp() override;
    // Releases only an engine already made: nothing is loaded to be released.
    void releaseIdleResources() override;

    bool isLoaded() const;

  private:
    TextRecognizer* engine() const;

    Loader loader_;
    // Held while the engine is made (loading a module takes a while): releasing and asking
    // whether it is loaded read `loaded_` instead and never wait for it.
    mutable std::mutex mutex_;
    mutable std::unique_ptr<TextRecognizer> engine_;
    mutable std::atomic<TextRecognizer*> loaded_{nullptr};
};

class LazyBarcodeDetector final : public BarcodeDetector {
  public:
    using Loader = std::function<std::unique_ptr<BarcodeDetector>()>;
    explicit LazyBarcodeDetector(Loader loader) : loader_(std::move(loader)) {}

    std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> detect(
        const platform::Image& image, BarcodeSymbology symbology) override;

    bool isLoaded() const;

  private:
    Loader loader_;
    mutable std::mutex mutex_;  // held while the engine is made
    std::unique_ptr<BarcodeDetector> engine_;
    std::atomic<BarcodeDetector*> loaded_{nullptr};
};

}  // namespace tarnix
