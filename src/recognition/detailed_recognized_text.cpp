/*
 * Turns recognizer observations into lines: recognizeHorizontalLines makes the request and passes
 * each observation to detailedText, which pairs the text's grapheme clusters with their boxes by
 * index.
 */
#include "recognition/detailed_recognized_text.h"

#include "platform/core/text.h"

namespace tarnix {

std::optional<DetailedRecognizedText> detailedText(const TextObservation& observation) {
    if (!observation.text) return std::nullopt;
    DetailedRecognizedText line{*observation.text, observation.boundingBox, {}};
    int offset = 0;
    for (auto& character : platform::graphemes(*observation.text)) {
        const size_t index = size_t(offset);
        // The box list may be shorter than the text or have gaps: boxes for characters 0 and 2 of
        // a three-character text give glyphs with offsets 0 and 2.
        if (index < observation.characterBoxes.size() && observation.characterBoxes[index]) {
            line.glyphs.push_back({offset, std::move(character), *observation.characterBoxes[index]});
        }
        ++offset;
    }
    return line;
}

std::expected<std::vector<DetailedRecognizedText>, OCRTextRecognitionError> recognizeHorizontalLines(
    TextRecognizer& recognizer, const platform::Image& image, const RecognitionLanguages& languages) {
    auto observations = recognizer.recognize(image, languages);
    // Whatever error the recognizer gave is replaced.
    if (!observations) return std::unexpected(OCRTextRecognitionError::requestFailed);
    std::vector<DetailedRecognizedText> lines;
    for (const auto& observation : *observations) {
        if (auto line = detailedText(observation)) lines.push_back(std::move(*line));
    }
    return lines;
}

}  // namespace tarnix
