#pragma once
// Text recognition in passes over one image: a primary pass with automatic language
// detection (with a Korean correction where Korean looks misread as Chinese); for images
// taller than wide or without text, passes over strips rebuilt from vertical text columns;
// then the reading with the higher recognition score. Passes run one after another.

#include <memory>
#include <string>
#include <string_view>

#include "recognition/ocr_text_recognizing.h"
#include "recognition/text_recognizer.h"

namespace tarnix {

class OCRTextRecognitionService final : public OCRTextRecognizing {
  public:
    explicit OCRTextRecognitionService(std::shared_ptr<TextRecognizer> recognizer);

    std::expected<std::string, OCRTextRecognitionError> recognizeText(const platform::Image& image) override;
    void warmUp() override {
        if (recognizer_) recognizer_->warmUp();
    }
    void releaseIdleResources() override {
        if (recognizer_) recognizer_->releaseIdleResources();
    }

  private:
    std::expected<std::string, OCRTextRecognitionError> recognizeTextPass(
        const platform::Image& image, const RecognitionLanguages& languages);
    // The strips' pieces joined by line feeds; an empty text when no strip can be made.
    std::expected<std::string, OCRTextRecognitionError> stripText(const platform::Image& image);
    std::expected<std::string, OCRTextRecognitionError> stripPiece(const platform::Image& strip);

    std::shared_ptr<TextRecognizer> recognizer_;
};

// The text with every whitespace and newline character removed.
std::string removingWhitespace(std::string_view text);

}  // namespace tarnix
