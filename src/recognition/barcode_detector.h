#pragma once
// The barcode detector behind QR-code recognition: reports what it sees in an image, with
// boxes in normalised image coordinates (0 to 1 on both axes, origin at the lower left).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "recognition/qr_code_recognition_error.h"

namespace tarnix {

enum class BarcodeSymbology { qr, other };

struct BarcodeObservation {
    BarcodeSymbology symbology = BarcodeSymbology::other;
    // The decoded text; nothing when the code carries data that cannot be read as text.
    std::optional<std::string> payload;
    platform::Rect boundingBox;
    friend bool operator==(const BarcodeObservation&, const BarcodeObservation&) = default;
};

class BarcodeDetector {
  public:
    virtual ~BarcodeDetector() = default;
    // The codes of the given symbology, in the detector's order. A detector that cannot run
    // on the image fails with `requestFailed`.
    virtual std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> detect(
        const platform::Image& image, BarcodeSymbology symbology) = 0;
};

}  // namespace tarnix
