#pragma once
// Recognised lines with a box per character, as every text pass works with them. Boxes are
// normalised image coordinates with the origin at the lower left (see text_recognizer.h).

#include <string>
#include <vector>

#include "recognition/text_recognizer.h"

namespace tarnix {

struct RecognizedTextGlyph {
    // The character's index in the line's text, counted in grapheme clusters from 0.
    // Characters without a box have no glyph, so offsets may skip.
    int offset = 0;
    std::string text;
    platform::Rect boundingBox;
    friend bool operator==(const RecognizedTextGlyph&, const RecognizedTextGlyph&) = default;
};

struct DetailedRecognizedText {
    // Exactly as read, not trimmed.
    std::string text;
    platform::Rect boundingBox;
    std::vector<RecognizedTextGlyph> glyphs;
    friend bool operator==(const DetailedRecognizedText&, const DetailedRecognizedText&) = default;
};

// One recognizer request on the image; the lines in the recognizer's order. Observations
// without a reading are skipped. Fails only with `requestFailed`.
std::expected<std::vector<DetailedRecognizedText>, OCRTextRecognitionError> recognizeHorizontalLines(
    TextRecognizer& recognizer, const platform::Image& image, const RecognitionLanguages& languages);

// One observation as a line; nothing when it has no reading.
std::optional<DetailedRecognizedText> detailedText(const TextObservation& observation);

}  // namespace tarnix
