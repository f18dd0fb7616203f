#pragma once
// The text recognizer on Tesseract 5 (LSTM engine, automatic page segmentation, spaces kept
// as laid out so that Chinese and Japanese come back without a space between characters).
//
// Automatic language detection reads with one fixed set of languages that includes Korean;
// a language list is mapped to Tesseract's language codes ("ko-KR" to kor). Initialising
// an engine costs far more than a recognition, so initialised engines are kept in a pool
// per language set, shared by concurrent calls (one engine per call at a time) and cleared
// after each use, so that nothing of one call is seen by the next. OpenMP inside the
// engines runs single-threaded: recognitions run side by side instead.
//
// Small text is enlarged before recognition (up to three times, within a pixel budget):
// Tesseract reads text lines of about 32 pixels far better than the 12 to 20 pixels of an
// ordinary screenshot.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "recognition/text_recognizer.h"

namespace tarnix {

class TextRecognizerTesseract final : public TextRecognizer {
  public:
    struct Options {
        // Folder of the .traineddata files; empty for Tesseract's own default.
        std::string dataPath;
        // The languages of automatic detection, the first one leading.
        std::string automaticLanguages = "chi_sim+eng+chi_tra+jpn+kor";
        // Larger images are refused before any allocation.
        int64_t maximumPixels = 100'000'000;
        // Enlarging small text stops at this many pixels.
        int64_t maximumEnlargedPixels = 24'000'000;
        // Idle engines kept per language set.
        size_t maximumIdleEngines = 2;
        // A recognition still running after this long is abandoned and fails, so that a
        // pathological image cannot keep a call busy for ever.
        std::chrono::milliseconds requestTimeout{300'000};
    };

    TextRecognizerTesseract();
    explicit TextRecognizerTesseract(Options options);
    ~TextRecognizerTesseract() override;
    TextRecognizerTesseract(const TextRecognizerTesseract&) = delete;
    TextRecognizerTesseract& operator=(const TextRecognizerTesseract&) = delete;

    std::expected<std::vector<TextObservation>, OCRTextRecognitionError> recognize(
        const platform::Image& image, const RecognitionLanguages& languages) override;

    // Tesseract's language codes for a list of recognition-language identifiers, joined by
    // "+"; nothing when the list is empty or names a language without data here.
    static std::optional<std::string> tesseractLanguages(const std::vector<std::string>& identifiers);

    // The enlargement factor (1 to 3) for text whose typical line is this many pixels high.
    static int enlargementFactor(int lineHeight);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix
