/*
 * Reads an image's text with automatic language choice and, when the image is tall or that reading
 * is empty, reads it again strip by strip and keeps the better score. recognizeText() must run
 * recognizeTextPass() first: it turns a null recogniser into an error, while the strip methods
 * dereference it directly.
 */
#include "recognition/ocr_text_recognition_service.h"

#include "platform/core/text.h"
#include "recognition/detailed_recognized_text.h"
#include "recognition/korean_run_correction.h"
#include "recognition/line_assembly.h"
#include "recognition/vertical_column_strips.h"

namespace tarnix {

namespace {

const RecognitionLanguages koreanOnly{std::vector<std::string>{"ko-KR"}};

// The joined text of lines read automatically, corrected where Korean looks misread.
std::string correctedText(TextRecognizer& recognizer, const std::vector<DetailedRecognizedText>& lines,
                          const platform::Image& image) {
    std::string text = joinedText(lines);
    // The correction works on the lines and the image they were read from, not on joined text, so
    // its result is joined afresh.
    if (!recognizer.readsKoreanAutomatically() && looksLikeMisreadKorean(text))
        text = joinedText(correctingHangulRuns(recognizer, lines, image));
    return text;
}

}  // namespace

OCRTextRecognitionService::OCRTextRecognitionService(std::shared_ptr<TextRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

std::expected<std::string, OCRTextRecognitionError> OCRTextRecognitionService::recognizeText(
    const platform::Image& image) {
    auto primary = recognizeTextPass(image, std::nullopt);
    if (!primary) return std::unexpected(OCRTextRecognitionError::requestFailed);
    // An 800 by 600 image with text ends here; a 600 by 800 one goes on even if text was found.
    if (image.pixelWidth() >= image.pixelHeight() && !primary->empty()) return primary;

    auto strips = stripText(image);
    if (!strips) return std::unexpected(OCRTextRecognitionError::requestFailed);
    // A tie keeps the first reading, as does an image without strips, whose empty text scores 0.
    if (recognitionScore(*strips) > recognitionScore(*primary)) return strips;
    return primary;
}

std::expected<std::string, OCRTextRecognitionError> OCRTextRecognitionService::recognizeTextPass(
    const platform::Image& image, const RecognitionLanguages& languages) {
    if (!recognizer_) return std::unexpected(OCRTextRecognitionError::requestFailed);
    auto lines = recognizeHorizontalLines(*recognizer_, image, languages);
    if (!lines) return std::unexpected(OCRTextRecognitionError::requestFailed);
    if (languages) return joinedText(*lines);
    return correctedText(*recognizer_, *lines, image);
}

std::expected<std::string, OCRTextRecognitionError> OCRTextRecognitionService::stripText(
    const platform::Image& image) {
    auto strips = verticalColumnStrips(image);
    if (!strips) return std::string();
    std::string text;
    for (const auto& strip : *strips) {
        auto piece = stripPiece(strip);
        // One failed strip fails the whole reading, whereas an empty strip is merely skipped and
        // leaves no blank line.
        if (!piece) return std::unexpected(OCRTextRecognitionError::requestFailed);
        if (piece->empty()) continue;
        if (!text.empty()) text += '\n';
        text += *piece;
    }
    return text;
}

std::expected<std::string, OCRTextRecognitionError> OCRTextRecognitionService::stripPiece(
    const platform::Image& strip) {
    auto lines = recognizeHorizontalLines(*recognizer_, strip, std::nullopt);
    if (!lines) return std::unexpected(OCRTextRecognitionError::requestFailed);
    const std::string text = correctedText(*recognizer_, *lines, strip);
    // Text without Hangul gains nothing from a Korean reading, so the second request is saved.
    if (!text.empty() && !containsHangul(text)) return removingWhitespace(text);

    // Empty, or with Hangul: a reading restricted to Korean may do better; its failure
    // leaves the automatic reading standing.
    auto koreanLines = recognizeHorizontalLines(*recognizer_, strip, koreanOnly);
    if (!koreanLines) return removingWhitespace(text);
    const std::string korean = joinedText(*koreanLines);
    // Scores are compared before white space is removed, and the Korean reading must score
    // strictly higher to win.
    return removingWhitespace(recognitionScore(korean) > recognitionScore(text) ? korean : text);
}

std::string removingWhitespace(std::string_view text) {
    std::u32string kept;
    // Goes by whole scalars, since a white-space character can take several UTF-8 bytes.
    for (char32_t c : platform::toUtf32(text)) {
        if (!platform::isWhitespace(c)) kept.push_back(c);
    }
    return platform::toUtf8(kept);
}

}  // namespace tarnix
