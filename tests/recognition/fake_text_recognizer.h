#pragma once
// A scripted text recognizer: answers each request from a function of the image and the
// languages, and records the requests it got.

#include <functional>
#include <mutex>
#include <vector>

#include "recognition/text_recognizer.h"

namespace tarnix::test {

struct RecordedRequest {
    int width = 0;
    int height = 0;
    RecognitionLanguages languages;
};

class FakeTextRecognizer final : public TextRecognizer {
  public:
    using Answer = std::function<std::expected<std::vector<TextObservation>, OCRTextRecognitionError>(
        const platform::Image&, const RecognitionLanguages&)>;

    explicit FakeTextRecognizer(Answer answer) : answer_(std::move(answer)) {}

    std::expected<std::vector<TextObservation>, OCRTextRecognitionError> recognize(
        const platform::Image& image, const RecognitionLanguages& languages) override {
        requests.push_back({image.pixelWidth(), image.pixelHeight(), languages});
        return answer_(image, languages);
    }
    bool readsKoreanAutomatically() const override { return readsKorean; }

    std::vector<RecordedRequest> requests;
    bool readsKorean = false;

  private:
    Answer answer_;
};

inline bool isKoreanOnly(const RecognitionLanguages& languages) {
    return languages && *languages == std::vector<std::string>{"ko-KR"};
}

// An observation whose every character has a box of the given width, side by side from x.
inline TextObservation observedLine(std::string text, double x, double y, double characterWidth,
                                    double height = 0.1, size_t characters = 0) {
    TextObservation observation{text, platform::Rect(x, y, characterWidth * double(characters), height), {}};
    for (size_t i = 0; i < characters; ++i) {
        observation.characterBoxes.push_back(
            platform::Rect(x + characterWidth * double(i), y, characterWidth, height));
    }
    return observation;
}

}  // namespace tarnix::test
