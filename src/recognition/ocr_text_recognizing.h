#pragma once
// Text recognition as the capture flow sees it.

#include <expected>
#include <string>

#include "platform/drawing/image.h"
#include "recognition/ocr_text_recognition_error.h"

namespace tarnix {

class OCRTextRecognizing {
  public:
    virtual ~OCRTextRecognizing() = default;

    // Blocks while the recognizer runs its passes: callers run it off the main thread. It
    // keeps no state between calls and may run at the same time as QR-code recognition of
    // the same image. The result holds lines separated by one line feed, the pieces of one
    // line separated by one space, or, for vertical writing, one line per column without
    // spaces. An image without text gives the empty text. Fails only with `requestFailed`.
    virtual std::expected<std::string, OCRTextRecognitionError> recognizeText(
        const platform::Image& image) = 0;

    // Prepares now what the first recognition would otherwise prepare (loading language
    // models), so that it is not slower than the next ones. Blocks; call it off the main thread.
    virtual void warmUp() {}

    // Gives back what idle recognition keeps between calls (loaded language models), so that
    // memory returns to its level before the first recognition; the next one loads them
    // again. Blocks; call it off the main thread.
    virtual void releaseIdleResources() {}
};

}  // namespace tarnix
