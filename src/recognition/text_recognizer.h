#pragma once
// The text recognizer behind every text pass: reads an image as horizontal lines.
//
// Boxes are normalised image coordinates: both axes run from 0 to 1 over the image and the
// origin is the image's lower-left corner (a larger y lies higher in the image).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "recognition/ocr_text_recognition_error.h"

namespace tarnix {

// Recognition-language identifiers such as "ko-KR"; nothing means automatic detection.
using RecognitionLanguages = std::optional<std::vector<std::string>>;

struct TextObservation {
    // The best reading of the line; nothing when the recognizer has no reading for it.
    std::optional<std::string> text;
    platform::Rect boundingBox;
    // One entry per character (extended grapheme cluster) of `text`, in order: the box of
    // that character, or nothing where the recognizer cannot place it. May be shorter than
    // the text; missing entries count as nothing.
    std::vector<std::optional<platform::Rect>> characterBoxes;
};

class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    // The observations of one image, in the recognizer's order. Fails with `requestFailed`
    // when the recognizer cannot run on the image or with these languages.
    virtual std::expected<std::vector<TextObservation>, OCRTextRecognitionError> recognize(
        const platform::Image& image, const RecognitionLanguages& languages) = 0;

    // Whether automatic detection itself reads Korean writing as Hangul. A recognizer that
    // may read it as Han ideographs needs the Korean run correction after an automatic pass;
    // one that chooses Korean itself does not, and the correction would only cost passes
    // and risk turning Chinese into Hangul.
    virtual bool readsKoreanAutomatically() const { return false; }

    // Loads what automatic detection reads with first. Blocks.
    virtual void warmUp() {}
    // Unloads what idle engines hold; engines in use stay. Blocks.
    virtual void releaseIdleResources() {}
};

}  // namespace tarnix
