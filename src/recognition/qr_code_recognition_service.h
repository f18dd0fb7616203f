#pragma once
// QR-code recognition over a barcode detector: QR codes only, codes without a text payload
// dropped, one code chosen when several are visible.

#include <memory>
#include <vector>

#include "recognition/barcode_detector.h"
#include "recognition/qr_code_recognizing.h"

namespace tarnix {

class QRCodeRecognitionService final : public QRCodeRecognizing {
  public:
    explicit QRCodeRecognitionService(std::shared_ptr<BarcodeDetector> detector);

    std::expected<std::optional<QRCodeCandidate>, QRCodeRecognitionError> recognizeQRCode(
        const platform::Image& image) override;

  private:
    std::shared_ptr<BarcodeDetector> detector_;
};

// The choice among the candidates, in the detector's order: payloads trimmed, blank ones
// dropped, then the largest box, then the box whose midpoint lies nearest the image centre,
// then the detector's order.
std::optional<QRCodeCandidate> preferredQRCodeCandidate(std::vector<QRCodeCandidate> candidates);

}  // namespace tarnix
