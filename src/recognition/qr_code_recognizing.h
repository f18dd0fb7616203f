#pragma once
// QR-code recognition as the capture flow sees it.
//
// Boxes are normalised image coordinates: both axes run from 0 to 1 over the image and the
// origin is the image's lower-left corner (a larger y lies higher in the image).

#include <expected>
#include <optional>
#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "recognition/qr_code_recognition_error.h"

namespace tarnix {

struct QRCodeCandidate {
    std::string payload;
    platform::Rect boundingBox;
    friend bool operator==(const QRCodeCandidate&, const QRCodeCandidate&) = default;
};

class QRCodeRecognizing {
  public:
    virtual ~QRCodeRecognizing() = default;

    // Blocks while the detector runs: callers run it off the main thread. It keeps no state
    // between calls and may run at the same time as text recognition of the same image.
    // Nothing when the image holds no QR code with a non-blank text payload; otherwise the
    // largest code (then the one nearest the centre), its payload trimmed. Fails only with
    // `requestFailed`.
    virtual std::expected<std::optional<QRCodeCandidate>, QRCodeRecognitionError> recognizeQRCode(
        const platform::Image& image) = 0;
};

}  // namespace tarnix
